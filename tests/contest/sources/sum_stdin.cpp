// A package contestant's source: the sum of two numbers, read from standard input.
#include <iostream>

int main() {
    long long a = 0, b = 0;
    if (!(std::cin >> a >> b)) return 1;
    std::cout << a + b << "\n";
}
