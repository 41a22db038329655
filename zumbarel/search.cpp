#include "search.h"

#include <new>

#include "stop.h"

namespace zumbarel {

MemoTable memoTable {};

namespace {

// Moves are told apart by the (value, mark) class of the giver and of the receiver: two cells
// of one class lead to the same child state.
constexpr int ClassCount = (MaxValue + 1) * 3;

int classOf(uint8_t value, OwnerMark mark) { return value * 3 + static_cast<int>(mark); }

// The first owned 2-cells are the mover's: any choice among equal cells gives the same state.
int markOwners(const Position& position, int owned, OwnerMark marks[]) {
    int twos = 0;
    for (int cell = 1; cell <= cellCount; ++cell) {
        if (position[cell] != 2) {
            marks[cell] = OwnerMark::NotOwned;
            continue;
        }
        ++twos;
        marks[cell] = twos <= owned ? OwnerMark::MoverOwned : OwnerMark::OpponentOwned;
    }
    return twos;
}

GameValue endOfGame(int owned) {
    const int half = cellCount / 2;
    if (owned > half) return GameValue::Win;
    if (2 * half == cellCount && owned == half) return GameValue::Draw;
    return GameValue::Loss;
}

// The value of the state after the move, for the player who is then to move. That player
// keeps the 2-cells they owned that stay 2; the mover's cells and the cells the move made 2
// belong to their opponent. Only one of giver and receiver can hold 2.
GameValue playMove(const Position& position, const OwnerMark marks[], int twos, int owned,
                   int giver, int receiver) {
    Position child = position;
    --child[giver];
    ++child[receiver];
    sortCells(child);
    int childOwned = twos - owned;
    if (marks[receiver] == OwnerMark::OpponentOwned) --childOwned;
    if (marks[giver] == OwnerMark::OpponentOwned) --childOwned;
    int32_t childRank = rankPosition(child);
    GameValue& value = memoEntry(childRank, childOwned);
    if (value == GameValue::Unsolved) solvePosition(childRank, static_cast<uint8_t>(childOwned));
    return value;
}

}  // namespace

void buildMemoTable() {
    for (int32_t rank = 1; rank <= positionCount; ++rank) {
        MemoBlock*& block = memoTable.byRank[rank - 1];
        if (block == nullptr) {
            block = new (std::nothrow) MemoBlock;
            if (block == nullptr) kit::runtimeError(kit::ErrorOutOfMemory, kit::Place::Memory);
        }
        for (int owned = 0; owned <= cellCount; ++owned) block->byOwned[owned] = GameValue::Unsolved;
    }
}

GameValue& memoEntry(int32_t rank, int owned) { return memoTable.byRank[rank - 1]->byOwned[owned]; }

void solvePosition(int32_t rank, uint8_t owned) {
    Position position;
    unrankPosition(rank, position);
    // Loss stands until a child proves better.
    GameValue& value = memoEntry(rank, owned);
    value = GameValue::Loss;
    OwnerMark marks[MaxCells + 1];
    const int twos = markOwners(position, owned, marks);
    if (rank == positionCount) {
        value = endOfGame(owned);
        return;
    }
    // Givers from the last cell down: a later giver of a class already tried could reach only
    // receivers the first one reached.
    bool giverTried[ClassCount] = {};
    for (int giver = cellCount; giver >= 2; --giver) {
        const int giverClass = classOf(position[giver], marks[giver]);
        if (giverTried[giverClass]) continue;
        giverTried[giverClass] = true;
        bool receiverUsed[ClassCount] = {};
        for (int receiver = 1; receiver < giver; ++receiver) {
            const int receiverClass = classOf(position[receiver], marks[receiver]);
            if (receiverUsed[receiverClass] || position[giver] - position[receiver] < 2) continue;
            receiverUsed[receiverClass] = true;
            GameValue child = playMove(position, marks, twos, owned, giver, receiver);
            if (child == GameValue::Loss) {
                value = GameValue::Win;
            } else if (child == GameValue::Draw && value == GameValue::Loss) {
                value = GameValue::Draw;
            }
        }
        if (value == GameValue::Win) return;
    }
}

GameValue solveTest(Position position) {
    sortCells(position);
    int twos = 0;
    for (int cell = 1; cell <= cellCount; ++cell) twos += position[cell] == 2;
    const int owned = twos / 2;
    const int32_t rank = rankPosition(position);
    if (memoEntry(rank, owned) == GameValue::Unsolved) solvePosition(rank, static_cast<uint8_t>(owned));
    return memoEntry(rank, owned);
}

const char* resultCode(GameValue firstPlayer) {
    switch (firstPlayer) {
    case GameValue::Win: return "1";
    case GameValue::Draw: return "0";
    default: return "2";
    }
}

}  // namespace zumbarel
