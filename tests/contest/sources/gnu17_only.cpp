// Compiles as gnu++17 and not as gnu++20: "requires" is a keyword only from C++20 on.
int requires = 1;
int main() { return requires - 1; }
