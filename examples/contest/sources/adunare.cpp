// The example task "adunare", solved: the sum and the largest of N numbers, read from standard
// input or, when the input is "fisier NAME", from that file of the working directory.
//
// Built with one of these defined, it is a contestant of the example that fails on purpose:
//   ADUNARE_INT32      adds in 32 bits: a wrong answer once the sum leaves their range
//   ADUNARE_FIRST_TEN  looks for the largest among the first ten numbers only: half a test's
//                      score where the validator gives it
//   ADUNARE_SLOW       right, but above 4000 numbers it never ends: time limit
//   ADUNARE_CRASH      right, but above 1000 numbers it writes past its array's end, checked: a
//                      run-time error (the exception ends it by abort)
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main() {
    std::ios::sync_with_stdio(false);
    std::string first;
    std::cin >> first;
    std::ifstream file;
    std::istream* in = &std::cin;
    long long n = 0;
    if (first == "fisier") {
        std::string name;
        std::cin >> name;
        file.open(name);
        in = &file;
        *in >> n;
    } else {
        n = std::stoll(first);
    }
#ifdef ADUNARE_SLOW
    [[maybe_unused]] volatile bool spinning = false;
    while (n > 4000) spinning = true;
#endif
#ifdef ADUNARE_INT32
    int sum = 0;
#else
    long long sum = 0;
#endif
    long long largest = 0;
    std::vector<long long> kept(1000);
    for (long long i = 0; i < n; ++i) {
        long long value = 0;
        *in >> value;
#ifdef ADUNARE_CRASH
        kept.at(static_cast<size_t>(i)) = value;
#endif
        sum += static_cast<decltype(sum)>(value);
#ifdef ADUNARE_FIRST_TEN
        if (i < 10 && (i == 0 || value > largest)) largest = value;
#else
        if (i == 0 || value > largest) largest = value;
#endif
    }
    std::cout << sum << "\n" << largest << "\n";
}
