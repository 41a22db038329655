// expresie's whole run on any "expresie.in": lexer, symbol table, parser, cell store, equality
// and every limit (130 symbols, 200 cells, 200 pairs, names bound in a ring). Whatever the file
// holds the run ends with status 0 (its own stops included, which find standard input empty),
// and "expresie.out" holds only answer lines, at most one per question mark of the input. A
// second run on the file with the case of every letter turned and every tab made a blank must
// give the same answers: names and keywords are read in any case, and tabs separate as blanks do.
#include <algorithm>
#include <string>

#include "harness.h"

int expresieProgramMain();

namespace {

std::string turnedCase(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c == '\t') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepare();
    fuzz::silenceStandardOutput();
    fuzz::emptyStandardInput();
    fuzz::freshDirectory();
    fuzz::putFile("expresie.in", data, size);
    const int status = fuzz::runProgram([] { return expresieProgramMain(); });
    fuzz::check(status == 0, "status 0 after a run or the program's own stop");
    std::string out;
    fuzz::check(fuzz::readFile("expresie.out", out), "expresie.out is created");
    fuzz::check(out.size() % 3 == 0, "whole answer lines");
    for (size_t at = 0; at < out.size(); at += 3) {
        fuzz::check((out[at] == '0' || out[at] == '1') && out.compare(at + 1, 2, "\r\n") == 0,
                    "an answer line is 0 or 1");
    }
    const auto questions = std::count(data, data + size, static_cast<uint8_t>('?'));
    fuzz::check(static_cast<long>(out.size() / 3) <= questions, "at most one answer per query");

    fuzz::freshDirectory();
    fuzz::putFile("expresie.in", turnedCase(data, size));
    fuzz::check(fuzz::runProgram([] { return expresieProgramMain(); }) == 0, "status 0 again");
    std::string again;
    fuzz::check(fuzz::readFile("expresie.out", again) && again == out,
                "the same answers in the other case");
    return 0;
}
