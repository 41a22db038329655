// The floor of every whole-run figure: a C++ program that does nothing, built like the kit.
int main() { return 0; }
