#include "greedy.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace zumbarel {

namespace {

// What a cell adds to the player's score: +1 for one of the player's 2-cells, -1 for any other
// 2-cell, nothing for a cell that does not hold 2.
int scoreOf(const Board& board, int cell, uint8_t player) {
    if (board.cell[cell] != 2) return 0;
    return board.owner[cell] == player ? 1 : -1;
}

// A move changes the score only through its two cells: each loses what it added, and each that
// ends at 2 adds 1, being the mover's.
int giverGain(const Board& board, int giver, uint8_t player) {
    return (board.cell[giver] == 3) - scoreOf(board, giver, player);
}

int receiverGain(const Board& board, int receiver, uint8_t player) {
    return (board.cell[receiver] == 1) - scoreOf(board, receiver, player);
}

struct Receiver {
    int gain = 0;
    int cell = 0;  // 0: no cell
};

// Of two receivers, the one with the higher gain, the lower-numbered of equal ones.
Receiver better(Receiver a, Receiver b) {
    if (a.cell == 0) return b;
    if (b.cell == 0) return a;
    if (a.gain != b.gain) return a.gain > b.gain ? a : b;
    return a.cell < b.cell ? a : b;
}

// [v]: of the cells that hold at most v, the first with the highest gain. A giver that holds g
// may give to any cell holding at most g - 2, and the scan takes the first of its best receivers.
std::array<Receiver, MaxValue + 1> bestReceivers(const Board& board, int cells, uint8_t player) {
    std::array<Receiver, MaxValue + 1> byValue {};
    for (int cell = 1; cell <= cells; ++cell) {
        Receiver& best = byValue[board.cell[cell]];
        const int gain = receiverGain(board, cell, player);
        if (best.cell == 0 || gain > best.gain) best = {gain, cell};
    }
    for (int value = 1; value <= MaxValue; ++value) byValue[value] = better(byValue[value - 1], byValue[value]);
    return byValue;
}

bool allTwos(const Board& board, int cells) {
    for (int cell = 1; cell <= cells; ++cell) {
        if (board.cell[cell] != 2) return false;
    }
    return true;
}

int firstPlayerCount(const Board& board, int cells) {
    int count = 0;
    for (int cell = 1; cell <= cells; ++cell) count += board.owner[cell] == FirstPlayer;
    return count;
}

}  // namespace

Board startingBoard(const TestValues& values, int cells) {
    Board board;
    std::memset(&board, 0, sizeof board);
    int twos = 0;
    for (int cell = 1; cell <= cells; ++cell) {
        board.cell[cell] = static_cast<uint8_t>(values.cell[cell]);
        twos += board.cell[cell] == 2;
    }
    int firstShare = 0;
    for (int cell = 1; cell <= cells; ++cell) {
        if (board.cell[cell] != 2) continue;
        board.owner[cell] = firstShare < twos / 2 ? FirstPlayer : SecondPlayer;
        firstShare += board.owner[cell] == FirstPlayer;
    }
    return board;
}

void makeMove(Board& board, Move move, uint8_t player) {
    board.owner[move.giver] = NoOwner;
    board.owner[move.receiver] = NoOwner;
    --board.cell[move.giver];
    ++board.cell[move.receiver];
    if (board.cell[move.giver] == 2) board.owner[move.giver] = player;
    if (board.cell[move.receiver] == 2) board.owner[move.receiver] = player;
}

// The score after a move is the score before it plus the gains of its giver and receiver, so
// the best pair is the first giver in order whose gain with its best receiver is the highest:
// the same pair as scoring every legal pair on a copy of the board and keeping the first of the
// highest, in O(N) instead of O(N^3).
Move greedyMove(const Board& board, int cells, uint8_t player, GiverOrder order) {
    const std::array<Receiver, MaxValue + 1> receivers = bestReceivers(board, cells, player);
    int bestGain = INT_MIN;
    Move best;
    for (int step = 1; step <= cells; ++step) {
        const int giver = order == GiverOrder::FromLast ? cells + 1 - step : step;
        if (board.cell[giver] < 2) continue;
        const Receiver receiver = receivers[std::min(board.cell[giver] - 2, MaxValue)];
        if (receiver.cell == 0) continue;
        const int gain = giverGain(board, giver, player) + receiver.gain;
        // An equal gain keeps the move found first.
        if (gain > bestGain) {
            bestGain = gain;
            best = {giver, receiver.cell};
        }
    }
    return best;
}

// Always ends: every move lowers the sum of the squared values by at least 2, and with a sum of
// 2N some move is legal until every cell holds 2.
const char* playOut(Board& board, int cells, GiverOrder order) {
    uint8_t player = FirstPlayer;
    while (!allTwos(board, cells)) {
        makeMove(board, greedyMove(board, cells, player, order), player);
        player = static_cast<uint8_t>(3 - player);
    }
    const int first = firstPlayerCount(board, cells);
    if (cells - first < first) return "1";
    if (cells - first == first) return "0";
    return "2";
}

}  // namespace zumbarel
