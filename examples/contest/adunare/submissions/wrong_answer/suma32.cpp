// Wrong on purpose: the sum in 32 bits, which overflows past 2^31.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

static void solve(std::istream& in) {
    long long n = 0, largest = 0;
    int sum = 0;
    in >> n;
    for (long long i = 0; i < n; ++i) {
        long long x = 0;
        in >> x;
        sum += x;
        if (i == 0 || x > largest) largest = x;
    }
    std::cout << sum << "\n" << largest << "\n";
}

int main() {
    std::string first;
    std::cin >> first;
    if (first == "fisier") {
        std::string name;
        std::cin >> name;
        std::ifstream file(name);
        solve(file);
        return 0;
    }
    long long n = std::stoll(first);
    std::cout << "";
    std::string rest = std::to_string(n) + " ";
    for (std::string word; std::cin >> word;) rest += word + " ";
    std::istringstream again(rest);
    solve(again);
    return 0;
}
