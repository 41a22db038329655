// zumbarel: the outcome under best play of every test of the game task.
//
// Files (current directory): reads "zumbarel.in" (N and T on the first line, then per test N
// cell values, the rest of the line after the N-th skipped); creates "zumbarel.out", one line
// per test: "1" the first player wins, "2" the second player wins, "0" a draw.
// All tests of a run share one memo of game values, so a repeated test costs no new search.
//
// Messages and exit statuses:
//   0    normal run
//   2    "Runtime error 002 at 0001:0000." no "zumbarel.in" (nothing is created)
//   106  "Runtime error 106 at 0002:0000." a malformed number
//   203  "Runtime error 203 at 0005:0000." no memory for a table block
//   65   a file outside the rules of the game, one line naming the test and the reason (the
//        table in testinput.h); N is checked as soon as the first line is read
//   and the run-time error line of any other failing file operation.
// Answers already written stay in "zumbarel.out" at every stop.
#include "positions.h"
#include "search.h"
#include "startup.h"
#include "testinput.h"
#include "textin.h"
#include "textout.h"

using namespace zumbarel;

namespace {

Position positionOf(const TestValues& values) {
    Position position {};
    for (int cell = 1; cell <= cellCount; ++cell) position[cell] = static_cast<uint8_t>(values.cell[cell]);
    return position;
}

}  // namespace

int main() {
    kit::prepareStandardStreams();
    kit::TextIn in;
    kit::TextOut out;
    in.open("zumbarel.in");
    out.create("zumbarel.out");

    const int32_t cells = in.readIntegerOrStop();
    int32_t tests = in.readIntegerOrStop();
    in.skipLine();
    checkCellCount(cells);

    buildCountTable(cells);
    buildMemoTable();
    for (int64_t test = 1; tests > 0; ++test, --tests) {
        TestValues values = readTestValues(in, cells);
        in.skipLine();
        checkTest(test, values, cells);
        out.writeLine(resultCode(solveTest(positionOf(values))));
    }

    in.close();
    out.close();
    return 0;
}
