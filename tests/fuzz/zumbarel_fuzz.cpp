// Every answerer of the game task on any "zumbarel.in": the solver (its reading, checks, counting
// table, memo and search), the play-out answerer (givers from the first cell; the other order
// shares all of its reading and checks) and the random answerer.
//
// Checks: each ends with a documented status; "zumbarel.out" holds only result-code lines, never
// "0" for an odd N, and after a normal run exactly one line per test; the play-out answerer
// creates no "zumbarel.out" when it stops on the first line.
#include <string>

#include "harness.h"
#include "textin.h"

int zumbarelProgramMain();
int simProgramMain();
int randProgramMain();

namespace {

struct FirstLine {
    int32_t cells = 0;
    int32_t tests = 0;
    bool malformed = false;
};

FirstLine readFirstLine() {
    FirstLine line;
    kit::TextIn in;
    in.open("zumbarel.in");
    kit::IntegerRead cells = in.readInteger();
    kit::IntegerRead tests = cells.malformed ? kit::IntegerRead{} : in.readInteger();
    line.cells = cells.value;
    line.tests = tests.value;
    line.malformed = cells.malformed || tests.malformed;
    return line;
}

// The number of result-code lines, or -1 when the file holds anything else.
long answerLines(const std::string& out, bool oddCells) {
    if (out.size() % 3 != 0) return -1;
    for (size_t at = 0; at < out.size(); at += 3) {
        const char code = out[at];
        if (out.compare(at + 1, 2, "\r\n") != 0) return -1;
        if (code != '1' && code != '2' && (code != '0' || oddCells)) return -1;
    }
    return static_cast<long>(out.size() / 3);
}

bool cellsFit(const FirstLine& first) { return first.cells >= 1 && first.cells <= 30; }
bool testsFit(const FirstLine& first) { return first.tests >= -32768 && first.tests <= 32767; }

// The solver creates "zumbarel.out" before it reads; the play-out answerer only once the first
// line has passed its checks, which look at T too.
void checkAnswerer(bool solver, int status, const FirstLine& first) {
    std::string out;
    const bool written = fuzz::readFile("zumbarel.out", out);
    fuzz::check(status == 0 || status == 65 || status == 106, "a documented exit status");
    const bool firstLineFails = first.malformed || !cellsFit(first) || (!solver && !testsFit(first));
    if (firstLineFails) {
        fuzz::check(status == (first.malformed ? 106 : 65), "a stop on the first line");
        fuzz::check(solver ? written && out.empty() : !written, "no answer after the first line");
        return;
    }
    fuzz::check(written, "zumbarel.out is created");
    const long lines = answerLines(out, (first.cells & 1) != 0);
    fuzz::check(lines >= 0, "only result-code lines, no draw for an odd N");
    if (status == 0) {
        fuzz::check(lines == (first.tests > 0 ? first.tests : 0), "one line per test");
    } else {
        fuzz::check(lines < first.tests, "fewer lines than tests after a stop");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepare();
    fuzz::silenceStandardOutput();
    fuzz::freshDirectory();
    fuzz::putFile("zumbarel.in", data, size);
    const FirstLine first = readFirstLine();

    int status = fuzz::runProgram([] { return zumbarelProgramMain(); });
    checkAnswerer(true, status, first);

    fuzz::freshDirectory();
    fuzz::putFile("zumbarel.in", data, size);
    status = fuzz::runProgram([] { return simProgramMain(); });
    checkAnswerer(false, status, first);

    // Only the first line matters to the random answerer; a large T costs little.
    fuzz::freshDirectory();
    fuzz::putFile("zumbarel.in", data, size);
    status = fuzz::runProgram([] { return randProgramMain(); });
    std::string out;
    fuzz::check(fuzz::readFile("zumbarel.out", out), "zumbarel-rand creates zumbarel.out first");
    if (first.malformed) {
        fuzz::check(status == 106 && out.empty(), "zumbarel-rand: 106 with an empty file");
    } else if (!testsFit(first)) {
        fuzz::check(status == 65 && out.empty(), "zumbarel-rand: T refused");
    } else {
        fuzz::check(status == 0, "zumbarel-rand: a normal run");
        const long lines = answerLines(out, (first.cells & 1) != 0);
        fuzz::check(lines == (first.tests > 0 ? first.tests : 0), "zumbarel-rand: one line per test");
        if ((first.cells & 1) == 0) fuzz::check(out.find('2') == std::string::npos, "0 or 1 for even N");
    }
    return 0;
}
