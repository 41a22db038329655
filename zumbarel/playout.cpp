// zumbarel-sim and zumbarel-sim2: answer each test of the game task by one greedy play-out.
//
// Both players look one move ahead: of all legal moves, the one that leaves the mover the most
// owned 2-cells more than the opponent, the first of equal ones in the order of scanning. The
// two programs are this one source; ZUMBAREL_GIVERS_FROM_LAST picks the order of the givers
// (zumbarel-sim: 0, givers 1 up to N; zumbarel-sim2: 1, N down to 1), receivers always 1 up to N.
// The answer is the outcome of that play-out, not the value of the game.
//
// Files (current directory): reads "zumbarel.in" (N and T on the first line, the rest of which
// is skipped, then N values per test read one after another: a number after a test's N-th on
// the same line is the next test's first; the cells keep their file order); creates
// "zumbarel.out" only after the first line has been read and checked, one line per test:
// "1" the first player ends with more cells, "2" the second player, "0" equal.
// N and T are kept in 16 bits and the cells in 8, after the checks.
//
// Messages and exit statuses:
//   0    normal run
//   2    "Runtime error 002 at 0001:0000." no "zumbarel.in" (nothing is created)
//   106  "Runtime error 106 at 0002:0000." a malformed number
//   65   a file outside the rules of the game, one line naming the test and the reason (the
//        table in testinput.h): N outside 1..30 or T outside 16 bits, before "zumbarel.out" is
//        created; a test with a value outside 0..4 or a sum other than 2N, or cut off by the end
//        of the file, after the answers before it
//   and the run-time error line of any other failing file operation.
// Answers already written stay in "zumbarel.out" at every stop.
#include <cstdint>

#include "greedy.h"
#include "startup.h"
#include "testinput.h"
#include "textin.h"
#include "textout.h"

#ifndef ZUMBAREL_GIVERS_FROM_LAST
#error "ZUMBAREL_GIVERS_FROM_LAST must be 0 (zumbarel-sim) or 1 (zumbarel-sim2)"
#endif

namespace {

constexpr zumbarel::GiverOrder Givers =
    ZUMBAREL_GIVERS_FROM_LAST != 0 ? zumbarel::GiverOrder::FromLast : zumbarel::GiverOrder::FromFirst;

}  // namespace

int main() {
    kit::prepareStandardStreams();
    kit::TextIn in;
    kit::TextOut out;
    in.open("zumbarel.in");
    const int32_t cellsRead = in.readIntegerOrStop();
    const int32_t testsRead = in.readIntegerOrStop();
    in.skipLine();
    zumbarel::checkCellCount(cellsRead);
    zumbarel::checkTestCount(testsRead);
    const int16_t cells = static_cast<int16_t>(cellsRead);
    int16_t tests = static_cast<int16_t>(testsRead);
    out.create("zumbarel.out");

    for (int test = 1; tests > 0; ++test, --tests) {
        const zumbarel::TestValues values = zumbarel::readTestValues(in, cells);
        zumbarel::checkTest(test, values, cells);
        zumbarel::Board board = zumbarel::startingBoard(values, cells);
        out.writeLine(zumbarel::playOut(board, cells, Givers));
    }

    in.close();
    out.close();
    return 0;
}
