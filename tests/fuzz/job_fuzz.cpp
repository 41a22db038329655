// The job solver's whole run on any "job.in": reading n, m, the positions and weights, the two
// matrices and the answer. Checks what the program promises for each way it ends: an answer line
// in "job.out", or an emptied "job.out" after a refusal, a malformed number or an overflow of a
// 6-byte real (the file is emptied before anything is read). Then runs it again on the same
// file with every run of separators (codes 0..32 but 26) made one blank, which must change
// nothing: the way the numbers are split into lines does not matter.
#include <string>

#include "harness.h"

int jobProgramMain();

namespace {

bool isAnswerLine(const std::string& out) {
    if (out.size() < 3 || out.compare(out.size() - 2, 2, "\r\n") != 0) return false;
    std::string line = out.substr(0, out.size() - 2);
    // A magnitude of 10^36 or more: " d.<17 digits>E+dddd" (or "-" for the blank).
    if (line.size() == 26 && (line[0] == ' ' || line[0] == '-') && line[2] == '.' &&
        line.compare(20, 2, "E+") == 0) {
        return true;
    }
    size_t start = line[0] == '-' ? 1 : 0;
    if (start == line.size() || line.size() - start > 36) return false;
    if (line[start] == '0' && line.size() - start > 1) return false;
    for (size_t i = start; i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
    }
    return true;
}

std::string withBlankSeparators(const uint8_t* data, size_t size) {
    std::string text;
    bool inSeparators = false;
    for (size_t i = 0; i < size; ++i) {
        const bool separator = data[i] <= 32 && data[i] != 26;
        if (!separator) text.push_back(static_cast<char>(data[i]));
        if (separator && !inSeparators) text.push_back(' ');
        inSeparators = separator;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepare();
    fuzz::silenceStandardOutput();
    fuzz::freshDirectory();
    fuzz::putFile("job.in", data, size);
    const int status = fuzz::runProgram([] { return jobProgramMain(); });
    std::string out;
    const bool written = fuzz::readFile("job.out", out);
    switch (status) {
    case 0:
        fuzz::check(written && isAnswerLine(out), "an answer line after status 0");
        break;
    case 65:
    case 106:
    case 205:
        fuzz::check(written && out.empty(), "an emptied job.out after a refusal, error 106 or 205");
        break;
    default:
        fuzz::check(false, "a documented exit status");
    }

    fuzz::freshDirectory();
    fuzz::putFile("job.in", withBlankSeparators(data, size));
    const int again = fuzz::runProgram([] { return jobProgramMain(); });
    std::string outAgain;
    const bool writtenAgain = fuzz::readFile("job.out", outAgain);
    fuzz::check(again == status && writtenAgain == written && outAgain == out,
                "the same outcome with blanks for separators");
    return 0;
}
