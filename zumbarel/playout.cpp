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
#include <cstring>

#include "positions.h"
#include "testinput.h"
#include "textin.h"
#include "textout.h"

#ifndef ZUMBAREL_GIVERS_FROM_LAST
#error "ZUMBAREL_GIVERS_FROM_LAST must be 0 (zumbarel-sim) or 1 (zumbarel-sim2)"
#endif

using zumbarel::MaxCells;

namespace {

constexpr bool GiversFromLast = ZUMBAREL_GIVERS_FROM_LAST != 0;

// Owners are the players by name, never relative to the player to move.
constexpr uint8_t NoOwner = 0;
constexpr uint8_t FirstPlayer = 1;
constexpr uint8_t SecondPlayer = 2;

// Cells and owners numbered 1..N; slot 0 is unused.
struct Board {
    uint8_t cell[MaxCells + 1];
    uint8_t owner[MaxCells + 1];
};

int16_t cells = 0;

int giverAt(int step) { return GiversFromLast ? cells + 1 - step : step; }

void makeMove(Board& board, int giver, int receiver, uint8_t player) {
    board.owner[giver] = NoOwner;
    board.owner[receiver] = NoOwner;
    --board.cell[giver];
    ++board.cell[receiver];
    if (board.cell[giver] == 2) board.owner[giver] = player;
    if (board.cell[receiver] == 2) board.owner[receiver] = player;
}

// The player's 2-cells less the other player's.
int16_t scoreFor(const Board& board, uint8_t player) {
    int16_t total = 0;
    int16_t own = 0;
    for (int c = 1; c <= cells; ++c) {
        if (board.cell[c] != 2) continue;
        ++total;
        own += board.owner[c] == player;
    }
    return static_cast<int16_t>(own - (total - own));
}

void makeGreedyMove(Board& board, uint8_t player) {
    int16_t bestScore = -1000;
    int bestGiver = 0;
    int bestReceiver = 0;
    for (int step = 1; step <= cells; ++step) {
        const int giver = giverAt(step);
        for (int receiver = 1; receiver <= cells; ++receiver) {
            if (int{board.cell[giver]} - int{board.cell[receiver]} < 2) continue;
            Board trial = board;
            makeMove(trial, giver, receiver, player);
            const int16_t score = scoreFor(trial, player);
            // An equal score keeps the move found first.
            if (score > bestScore) {
                bestScore = score;
                bestGiver = giver;
                bestReceiver = receiver;
            }
        }
    }
    makeMove(board, bestGiver, bestReceiver, player);
}

bool allTwos(const Board& board) {
    for (int c = 1; c <= cells; ++c) {
        if (board.cell[c] != 2) return false;
    }
    return true;
}

int firstPlayerCount(const Board& board) {
    int count = 0;
    for (int c = 1; c <= cells; ++c) count += board.owner[c] == FirstPlayer;
    return count;
}

// The test's values in file order; of the c cells holding 2, the c div 2 lowest-numbered go to
// the first player and the rest to the second.
Board startingBoard(const zumbarel::TestValues& values) {
    Board board;
    std::memset(&board, 0, sizeof board);
    int twos = 0;
    for (int c = 1; c <= cells; ++c) {
        board.cell[c] = static_cast<uint8_t>(values.cell[c]);
        twos += board.cell[c] == 2;
    }
    int firstShare = 0;
    for (int c = 1; c <= cells; ++c) {
        if (board.cell[c] != 2) continue;
        board.owner[c] = firstShare < twos / 2 ? FirstPlayer : SecondPlayer;
        firstShare += board.owner[c] == FirstPlayer;
    }
    return board;
}

// Always ends: every move lowers the sum of the squared values by at least 2, and with a sum of
// 2N some move is legal until every cell holds 2.
const char* playOut(Board& board) {
    uint8_t player = FirstPlayer;
    while (!allTwos(board)) {
        makeGreedyMove(board, player);
        player = static_cast<uint8_t>(3 - player);
    }
    const int first = firstPlayerCount(board);
    if (cells - first < first) return "1";
    if (cells - first == first) return "0";
    return "2";
}

}  // namespace

int main() {
    kit::TextIn in;
    kit::TextOut out;
    in.open("zumbarel.in");
    const int32_t cellsRead = in.readIntegerOrStop();
    const int32_t testsRead = in.readIntegerOrStop();
    in.skipLine();
    zumbarel::checkCellCount(cellsRead);
    zumbarel::checkTestCount(testsRead);
    cells = static_cast<int16_t>(cellsRead);
    int16_t tests = static_cast<int16_t>(testsRead);
    out.create("zumbarel.out");

    for (int test = 1; tests > 0; ++test, --tests) {
        const zumbarel::TestValues values = zumbarel::readTestValues(in, cells);
        zumbarel::checkTest(test, values, cells);
        Board board = startingBoard(values);
        out.writeLine(playOut(board));
    }

    in.close();
    out.close();
    return 0;
}
