// A package contestant's source that needs the task's own header: the sum of two numbers from
// standard input, from the header's base, plus what plus.txt holds when the test gives one.
#include "baza.h"

#include <fstream>
#include <iostream>

int main() {
    long long a = 0, b = 0, plus = 0;
    if (!(std::cin >> a >> b)) return 1;
    std::ifstream extra("plus.txt");
    if (extra) extra >> plus;
    std::cout << baza() + a + b + plus << "\n";
}
