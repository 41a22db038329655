#include "greedy.h"

#include <bit>
#include <climits>
#include <cstring>

namespace zumbarel {

namespace {

uint32_t bitOf(int cell) { return uint32_t{1} << cell; }

// What a cell of the class adds to the player's score: +1 for one of the player's 2-cells, -1
// for any other 2-cell, nothing for a cell that does not hold 2.
int scoreOf(int value, int owner, uint8_t player) {
    if (value != 2) return 0;
    return owner == player ? 1 : -1;
}

// A move changes the score only through its two cells: each loses what it added, and each that
// ends at 2 adds 1, being the mover's.
int giverGain(int value, int owner, uint8_t player) { return (value == 3) - scoreOf(value, owner, player); }
int receiverGain(int value, int owner, uint8_t player) { return (value == 1) - scoreOf(value, owner, player); }

struct Receiver {
    int gain = INT_MIN;
    int cell = 0;  // 0: no cell
};

// Of the cells holding the value, the first with the highest gain.
Receiver bestReceiverHolding(const Board& board, int value, uint8_t player) {
    Receiver best;
    for (int owner = 0; owner < OwnerKinds; ++owner) {
        const uint32_t cells = board.cellsOf[value][owner];
        if (cells == 0) continue;
        const int gain = receiverGain(value, owner, player);
        const int cell = std::countr_zero(cells);
        if (gain > best.gain || (gain == best.gain && cell < best.cell)) best = {gain, cell};
    }
    return best;
}

// Of two receivers, the one with the higher gain, the lower-numbered of equal ones.
Receiver better(Receiver a, Receiver b) {
    if (a.cell == 0) return b;
    if (b.cell == 0) return a;
    if (a.gain != b.gain) return a.gain > b.gain ? a : b;
    return a.cell < b.cell ? a : b;
}

// The first cell of the set in the order of the givers.
int firstGiver(uint32_t cells, GiverOrder order) {
    return order == GiverOrder::FromLast ? std::bit_width(cells) - 1 : std::countr_zero(cells);
}

bool comesBefore(int cell, int other, GiverOrder order) {
    return order == GiverOrder::FromLast ? cell > other : cell < other;
}

void leaveClass(Board& board, int cell) { board.cellsOf[board.cell[cell]][board.owner[cell]] &= ~bitOf(cell); }
void joinClass(Board& board, int cell) { board.cellsOf[board.cell[cell]][board.owner[cell]] |= bitOf(cell); }

uint32_t cellsHolding(const Board& board, int value) {
    uint32_t cells = 0;
    for (int owner = 0; owner < OwnerKinds; ++owner) cells |= board.cellsOf[value][owner];
    return cells;
}

bool allTwos(const Board& board, int cells) {
    const uint32_t all = ((uint32_t{1} << cells) - 1) << 1;
    return cellsHolding(board, 2) == all;
}

int firstPlayerCount(const Board& board) {
    int count = 0;
    for (int value = 0; value <= MaxValue; ++value) count += std::popcount(board.cellsOf[value][FirstPlayer]);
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
    buildClasses(board, cells);
    return board;
}

void buildClasses(Board& board, int cells) {
    std::memset(board.cellsOf, 0, sizeof board.cellsOf);
    for (int cell = 1; cell <= cells; ++cell) joinClass(board, cell);
}

void makeMove(Board& board, Move move, uint8_t player) {
    leaveClass(board, move.giver);
    leaveClass(board, move.receiver);
    board.owner[move.giver] = NoOwner;
    board.owner[move.receiver] = NoOwner;
    --board.cell[move.giver];
    ++board.cell[move.receiver];
    if (board.cell[move.giver] == 2) board.owner[move.giver] = player;
    if (board.cell[move.receiver] == 2) board.owner[move.receiver] = player;
    joinClass(board, move.giver);
    joinClass(board, move.receiver);
}

// The score after a move is the score before it plus the gains of its giver and receiver, and
// the gains depend only on the class (value, owner) of the cell. So the pair that scanning every
// legal pair keeps (the first of the highest score) is, over the classes of givers, the first
// giver of the class whose gain with its best receiver is the highest, the earlier giver of
// equal ones, together with that receiver: a few steps a class instead of O(N) for each of the
// O(N^2) pairs.
Move greedyMove(const Board& board, uint8_t player, GiverOrder order) {
    int bestGain = INT_MIN;
    Move best;
    // The receivers of a giver holding v are the cells holding at most v - 2; scanning them from
    // cell 1 up keeps the first with the highest gain.
    Receiver receiver;
    for (int value = 2; value <= MaxValue; ++value) {
        receiver = better(receiver, bestReceiverHolding(board, value - 2, player));
        if (receiver.cell == 0) continue;
        for (int owner = 0; owner < OwnerKinds; ++owner) {
            const uint32_t givers = board.cellsOf[value][owner];
            if (givers == 0) continue;
            const int gain = giverGain(value, owner, player) + receiver.gain;
            const int giver = firstGiver(givers, order);
            if (gain > bestGain || (gain == bestGain && comesBefore(giver, best.giver, order))) {
                bestGain = gain;
                best = {giver, receiver.cell};
            }
        }
    }
    return best;
}

// Always ends: every move lowers the sum of the squared values by at least 2, and with a sum of
// 2N some move is legal until every cell holds 2.
const char* playOut(Board& board, int cells, GiverOrder order) {
    uint8_t player = FirstPlayer;
    while (!allTwos(board, cells)) {
        makeMove(board, greedyMove(board, player, order), player);
        player = static_cast<uint8_t>(3 - player);
    }
    const int first = firstPlayerCount(board);
    if (cells - first < first) return "1";
    if (cells - first == first) return "0";
    return "2";
}

}  // namespace zumbarel
