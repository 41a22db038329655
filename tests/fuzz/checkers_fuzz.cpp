// eval-zumbarel's and eval-expresie's whole run on any reference and answer, against a model of
// the line rule written out plainly here. The input is one flag byte, then parts cut at the bytes
// 0x1E 0x1F: the command tail, the reference file, the answer. Flag bits: 0 the reference exists,
// 1 the answer exists, 2 the expression task (else the game), 3 the answer's name in capitals.
//
// Checks the exit status, every byte of standard output, and the score files of a fresh
// directory: after a verdict the sheet holds its header and the one verdict line and the points
// file the one points line; after any stop neither exists.
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "args.h"
#include "display.h"
#include "harness.h"

int zumbarelCheckerMain(int argc, char** argv);
int expresieCheckerMain(int argc, char** argv);

namespace {

constexpr size_t LongestLine = 255;

// The lines of a text: it ends at its first code 26; a CR ends a line, and an LF right after it
// belongs to that end; what follows the last CR, if anything, is one more line.
std::vector<std::string> linesOf(std::string_view bytes) {
    const std::string_view text = bytes.substr(0, bytes.find('\x1a'));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t cr = text.find('\r', start);
        if (cr == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, cr - start));
        start = cr + 1;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

// A line holds a code when it is not too long and exactly one of its characters is above code
// 32 (the others are then blanks at its two ends), and that one is a code of the task.
std::optional<char> codeOf(const std::string& line, std::string_view codes) {
    if (line.size() > LongestLine) return std::nullopt;
    std::optional<char> seen;
    int visible = 0;
    for (char c : line) {
        if (static_cast<unsigned char>(c) > 32) {
            ++visible;
            seen = c;
        }
    }
    if (visible != 1 || codes.find(*seen) == std::string_view::npos) return std::nullopt;
    return seen;
}

std::string shown(const std::string& line) {
    if (line.empty()) return "(linie goala)";
    std::string text;
    for (size_t i = 0; i < line.size() && i < 32; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        text += c == 127 ? std::string("^?") : c < 32 ? std::string{'^', static_cast<char>('@' + c)}
                                                       : std::string(1, line[i]);
    }
    return line.size() > 32 ? text + "..." : text;
}

struct Outcome {
    int status = 0;
    std::string screen;
    std::string sheetLine;  // after a verdict
    std::string points;
};

const std::string End = "(sfarsitul fisierului)";

std::string difference(const std::string& t, size_t line, const std::string& answer, const std::string& expected) {
    std::string where = "Linia " + std::to_string(line);
    where.append(17 - where.size(), ' ');
    // The answer's text reaches the terminal made safe, as every text of a contestant's does.
    return "Test " + t + " INCORECT 0 puncte\r\n" + where + "Tu:" + kit::relayedText(answer) + "\r\n" + std::string(17, ' ') +
           "OK:" + expected + "\r\n";
}

// What the checker must do, from the files alone.
Outcome expectedOutcome(const std::string& test, bool referenceExists, std::string_view reference,
                        bool answerExists, std::string_view answer, std::string_view codes,
                        const std::string& answerName, const std::string& contestant) {
    Outcome outcome;
    if (test.empty() || test[0] == '/') return {64, "", "", ""};
    if (!referenceExists) return {2, "Runtime error 002 at 0001:0000.\r\n", "", ""};
    std::string expected;
    for (const std::string& line : linesOf(reference)) {
        const std::optional<char> code = codeOf(line, codes);
        if (!code) return {106, "Runtime error 106 at 0002:0000.\r\n", "", ""};
        expected.push_back(*code);
    }
    const std::string t(1, test[0] >= '0' && test[0] <= '9' ? test[0] : '0');
    if (!answerExists) {
        const std::string message = "Fisierul de iesire " + answerName + " ABSENT! - 0 puncte";
        return {0, message + "\r\n", "Test " + t + " " + message + "\r\n", "0\r\n"};
    }
    const std::vector<std::string> lines = linesOf(answer);
    const std::string wrong = "Test " + t + " INCORECT 0 puncte\r\n";
    for (size_t k = 0; k < expected.size(); ++k) {
        const std::string code(1, expected[k]);
        if (k >= lines.size()) return {0, difference(t, k + 1, End, code), wrong, "0\r\n"};
        if (codeOf(lines[k], codes) != expected[k]) {
            return {0, difference(t, k + 1, shown(lines[k]), code), wrong, "0\r\n"};
        }
    }
    if (lines.size() > expected.size()) {
        return {0, difference(t, expected.size() + 1, shown(lines[expected.size()]), End), wrong, "0\r\n"};
    }
    const std::string right = "TESTUL " + t + " CORECT - 10 puncte\r\n";
    return {0, "CONCURENT: " + kit::relayedText(contestant) + "\r\n" + right, right, "10\r\n"};
}

// Standard output goes to a file in memory, emptied before each run.
int screenFile() {
    static int fd = -1;
    if (fd < 0) {
        fd = ::memfd_create("screen", 0);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) fuzz::check(false, "standard output in memory");
    }
    fuzz::check(::ftruncate(STDOUT_FILENO, 0) == 0 && ::lseek(STDOUT_FILENO, 0, SEEK_SET) == 0,
                "standard output emptied");
    return fd;
}

std::string screenText() {
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(STDOUT_FILENO, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::prepare();
    fuzz::freshDirectory();
    screenFile();
    const uint8_t flags = data[0];
    std::vector<std::string_view> parts = fuzz::splitParts(data + 1, size - 1);
    parts.resize(3);

    // The command line as the checker gets it: one argument, split by the kit's rule.
    std::string tail(parts[0].data(), parts[0].size());
    tail = tail.c_str();
    const std::vector<std::string> words = kit::splitCommandTail(tail);
    const std::string test = words.empty() ? std::string() : words[0];
    const std::string contestant = words.size() > 1 ? words[1] : std::string();

    const bool expresie = (flags & 0x04) != 0;
    const std::string task = expresie ? "expresie" : "zumbarel";
    const std::string answerName = task + ".OUT";
    const bool referenceExists = (flags & 0x01) != 0 && !test.empty() && test[0] != '/';
    const bool answerExists = (flags & 0x02) != 0;
    if (referenceExists) fuzz::putFile(std::string(1, test[0]) + ".OUT", parts[1]);
    // The reference may be named like the answer ("z.OUT" is not, "Z" would need the task's name).
    if (answerExists) fuzz::putFile((flags & 0x08) ? (expresie ? "EXPRESIE.OUT" : "ZUMBAREL.OUT") : task + ".out", parts[2]);

    const Outcome expected = expectedOutcome(test, referenceExists, parts[1], answerExists, parts[2],
                                             expresie ? "01" : "012", answerName, contestant);

    std::string program = "eval-" + task;
    char* argv[] = {program.data(), tail.data(), nullptr};
    const int status = fuzz::runProgram([&] {
        return expresie ? expresieCheckerMain(2, argv) : zumbarelCheckerMain(2, argv);
    });

    fuzz::check(status == expected.status, "the exit status");
    if (expected.status != 64) fuzz::check(screenText() == expected.screen, "standard output");
    std::string sheet;
    std::string points;
    const bool sheetExists = fuzz::readFile("borderou.rez", sheet);
    const bool pointsExist = fuzz::readFile("PUNCTAJ.TXT", points);
    if (expected.status != 0) {
        fuzz::check(!sheetExists && !pointsExist, "no score file after a stop");
        return 0;
    }
    const std::string header = expresie ? "Problema EXPRESIE\r\n" : "Problema ZUMBAREL\r\n";
    fuzz::check(sheetExists && sheet == header + expected.sheetLine, "the sheet");
    fuzz::check(pointsExist && points == expected.points, "the points file");
    return 0;
}
