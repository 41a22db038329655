// A contestant that never ends: the time limit must strike.
int main() {
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
}
