// The output validator of the example task: the team's two lines (the sum, then the largest
// number) against the answer's. Invoked as
//
//   validator testcase.in testcase.ans feedback/ [partial]  < team's output
//
// Both numbers right: accepted (42). With "partial" (the groups that score each test), the sum
// right and the largest wrong is accepted with half the test's score: score_multiplier.txt holds
// 0.5. Anything else is a wrong answer (43). What was wrong goes to judgemessage.txt for the jury
// and, shorter, to teammessage.txt for the contestant.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr int Accepted = 42;
constexpr int WrongAnswer = 43;
constexpr size_t LongestToken = 32;

// The next whitespace-separated token of the stream, at most LongestToken bytes (a longer one is
// no number of this task anyway); none at the end.
std::optional<std::string> token(std::istream& in) {
    std::string word;
    int c = in.get();
    while (c != EOF && std::isspace(c)) c = in.get();
    while (c != EOF && !std::isspace(c)) {
        if (word.size() <= LongestToken) word += static_cast<char>(c);
        c = in.get();
    }
    if (word.empty()) return std::nullopt;
    return word;
}

// An optional minus and 1 to 18 digits, without leading zeros: every number of the task.
std::optional<long long> integer(const std::optional<std::string>& word) {
    if (!word) return std::nullopt;
    const std::string& w = *word;
    size_t digits = w[0] == '-' ? 1 : 0;
    if (w.size() == digits || w.size() - digits > 18) return std::nullopt;
    if (w[digits] == '0' && w.size() > digits + 1) return std::nullopt;
    if (w == "-0") return std::nullopt;
    for (size_t i = digits; i < w.size(); ++i) {
        if (w[i] < '0' || w[i] > '9') return std::nullopt;
    }
    return std::stoll(w);
}

void writeFeedback(const std::string& folder, const char* name, const std::string& text) {
    std::ofstream(folder + name) << text << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "folosire: validator testcase.in testcase.ans feedback/ [partial]\n");
        return 1;
    }
    std::string feedback = argv[3];
    bool partial = argc > 4 && std::strcmp(argv[4], "partial") == 0;
    std::ifstream answerFile(argv[2]);
    std::optional<long long> sum = integer(token(answerFile));
    std::optional<long long> largest = integer(token(answerFile));
    if (!sum || !largest) {
        std::fprintf(stderr, "testcase.ans nu tine doua numere\n");
        return 1;
    }
    std::optional<long long> teamSum = integer(token(std::cin));
    std::optional<long long> teamLargest = integer(token(std::cin));
    bool extra = token(std::cin).has_value();
    if (teamSum == sum && teamLargest == largest && !extra) return Accepted;
    if (teamSum != sum || extra) {
        writeFeedback(feedback, "judgemessage.txt",
                      extra ? "iesirea are mai mult de doua numere" : "suma gresita; se astepta " + std::to_string(*sum));
        writeFeedback(feedback, "teammessage.txt", extra ? "iesire prea lunga" : "suma gresita");
        return WrongAnswer;
    }
    writeFeedback(feedback, "judgemessage.txt", "suma corecta, maximul gresit; se astepta " + std::to_string(*largest));
    writeFeedback(feedback, "teammessage.txt", "suma corecta, maximul gresit");
    if (!partial) return WrongAnswer;
    writeFeedback(feedback, "score_multiplier.txt", "0.5");
    return Accepted;
}
