// Crashes on purpose: right, but above 1000 numbers it stops by abort().
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

static void solve(std::istream& in) {
    long long n = 0, sum = 0, largest = 0;
    in >> n;
    if (n > 1000) std::abort();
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
