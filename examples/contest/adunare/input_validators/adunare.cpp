// The input validator of the example task: the input exactly as the statement gives it, and
// nothing else. Invoked as
//
//   adunare [--max-n N] < testcase.in
//
// The input is either "N" on a line and the N numbers on the next, separated by one space each,
// or the one line "fisier NAME", NAME a file of the working directory holding the same two
// lines. 1 <= N <= 5000 (or the --max-n given: a group's own bound); every number at most 10^9
// in absolute value, written without leading zeros or "+", "-0" none. Exit 42: valid; 43: not,
// with why on standard output.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

constexpr int Valid = 42;
constexpr int Invalid = 43;
constexpr long long MostNumbers = 5000;
constexpr long long Largest = 1000000000;

[[noreturn]] void invalid(const std::string& why) {
    std::cout << why << "\n";
    std::exit(Invalid);
}

// Reads the whole text and walks it byte by byte, so that every space and line end is seen.
class Reader {
public:
    explicit Reader(std::string text) : text_(std::move(text)) {}

    long long integer(const char* what) {
        size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        size_t count = at_ - digits;
        if (count == 0) invalid(std::string(what) + ": lipseste numarul la octetul " + std::to_string(start));
        if (count > 10) invalid(std::string(what) + ": prea multe cifre la octetul " + std::to_string(start));
        if (count > 1 && text_[digits] == '0') invalid(std::string(what) + ": zerouri in fata la octetul " + std::to_string(start));
        long long value = std::stoll(text_.substr(start, at_ - start));
        if (value == 0 && digits != start) invalid(std::string(what) + ": -0 la octetul " + std::to_string(start));
        return value;
    }
    void expect(char c, const char* what) {
        if (at_ >= text_.size() || text_[at_] != c) invalid(std::string("se astepta ") + what + " la octetul " + std::to_string(at_));
        ++at_;
    }
    bool startsWith(const std::string& word) const { return text_.compare(at_, word.size(), word) == 0; }
    std::string restOfLine() {
        size_t end = text_.find('\n', at_);
        if (end == std::string::npos) invalid("lipseste sfarsitul liniei");
        std::string line = text_.substr(at_, end - at_);
        at_ = end;
        return line;
    }
    void end() {
        if (at_ != text_.size()) invalid("ceva dupa ultima linie, la octetul " + std::to_string(at_));
    }

private:
    std::string text_;
    size_t at_ = 0;
};

std::string wholeOf(std::istream& in) { return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}; }

void numbers(Reader& reader, long long mostNumbers) {
    long long n = reader.integer("N");
    if (n < 1 || n > mostNumbers) invalid("N = " + std::to_string(n) + " nu este intre 1 si " + std::to_string(mostNumbers));
    reader.expect('\n', "sfarsitul primei linii");
    for (long long i = 0; i < n; ++i) {
        if (i > 0) reader.expect(' ', "un spatiu intre numere");
        long long value = reader.integer("numarul");
        if (value < -Largest || value > Largest) invalid("numarul " + std::to_string(value) + " este prea mare");
    }
    reader.expect('\n', "sfarsitul liniei numerelor");
    reader.end();
}

long long mostNumbersOf(int argc, char** argv) {
    if (argc == 1) return MostNumbers;
    if (argc == 3 && std::string(argv[1]) == "--max-n") return std::atoll(argv[2]);
    std::cerr << "folosire: adunare [--max-n N] < intrare\n";
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    long long mostNumbers = mostNumbersOf(argc, argv);
    Reader input(wholeOf(std::cin));
    if (input.startsWith("fisier ")) {
        std::string line = input.restOfLine();
        input.expect('\n', "sfarsitul liniei");
        input.end();
        std::string name = line.substr(7);
        if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') invalid("nume de fisier nepermis: " + name);
        std::ifstream file(name, std::ios::binary);
        if (!file) invalid("fisierul " + name + " lipseste");
        Reader inside(wholeOf(file));
        numbers(inside, mostNumbers);
    } else {
        numbers(input, mostNumbers);
    }
    return Valid;
}
