#include "search.h"

#include <new>

#include "stop.h"

namespace zumbarel {

MemoTable memoTable {};

namespace {

static_assert(MaxValue == 4, "the classes below are those of cells holding 0 to 4");

// Moves are told apart by the (value, mark) class of the giver and of the receiver: two cells
// of one class lead to the same child state. In a sorted position the cells of a class stand
// together (the first of the 2-cells are the mover's, any choice among equal cells giving the
// same state), so the classes come in a fixed order. Givers are met from the last cell down,
// and a later giver of a class already tried could reach only receivers the first one reached;
// the 1s and 0s can give to no cell. The receivers of a giver are met from cell 1 up.
struct CellClass {
    int value;
    OwnerMark mark;
};

constexpr CellClass GiverClasses[] = {
    {4, OwnerMark::NotOwned}, {3, OwnerMark::NotOwned}, {2, OwnerMark::OpponentOwned}, {2, OwnerMark::MoverOwned}};
constexpr CellClass ReceiverClasses[] = {
    {0, OwnerMark::NotOwned}, {1, OwnerMark::NotOwned}, {2, OwnerMark::MoverOwned}, {2, OwnerMark::OpponentOwned}};

int cellsOfClass(const ValueCounts& counts, int owned, CellClass cellClass) {
    if (cellClass.value != 2) return counts[cellClass.value];
    const int mover = owned < counts[2] ? owned : counts[2];
    return cellClass.mark == OwnerMark::MoverOwned ? mover : counts[2] - mover;
}

GameValue endOfGame(int owned) {
    const int half = cellCount / 2;
    if (owned > half) return GameValue::Win;
    if (2 * half == cellCount && owned == half) return GameValue::Draw;
    return GameValue::Loss;
}

void solveState(int32_t rank, const ValueCounts& counts, int owned);

// The value of the state after the move, for the player who is then to move. That player
// keeps the 2-cells they owned that stay 2; the mover's cells and the cells the move made 2
// belong to their opponent. Only one of giver and receiver can hold 2.
GameValue playMove(const ValueCounts& counts, int owned, CellClass giver, CellClass receiver) {
    ValueCounts child = counts;
    --child[giver.value];
    ++child[giver.value - 1];
    --child[receiver.value];
    ++child[receiver.value + 1];
    int childOwned = counts[2] - owned;
    if (receiver.mark == OwnerMark::OpponentOwned) --childOwned;
    if (giver.mark == OwnerMark::OpponentOwned) --childOwned;
    const int32_t childRank = rankOfCounts(child);
    GameValue& value = memoEntry(childRank, childOwned);
    if (value == GameValue::Unsolved) solveState(childRank, child, childOwned);
    return value;
}

// The search of solvePosition on the counts of the position's values, which the parent of a
// state already has, so that no state is unranked or sorted.
void solveState(int32_t rank, const ValueCounts& counts, int owned) {
    // Loss stands until a child proves better.
    GameValue& value = memoEntry(rank, owned);
    value = GameValue::Loss;
    if (rank == positionCount) {
        value = endOfGame(owned);
        return;
    }
    for (CellClass giver : GiverClasses) {
        if (cellsOfClass(counts, owned, giver) == 0) continue;
        // Every receiver of a giver is tried, even after one has given a win.
        for (CellClass receiver : ReceiverClasses) {
            if (giver.value - receiver.value < 2 || cellsOfClass(counts, owned, receiver) == 0) continue;
            const GameValue child = playMove(counts, owned, giver, receiver);
            if (child == GameValue::Loss) {
                value = GameValue::Win;
            } else if (child == GameValue::Draw && value == GameValue::Loss) {
                value = GameValue::Draw;
            }
        }
        if (value == GameValue::Win) return;
    }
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
    if (rank < 1 || rank > positionCount) {
        kit::kitFault("Eroare interna: solvePosition primeste un rang in afara pozitiilor");
    }
    Position position;
    unrankPosition(rank, position);
    const ValueCounts counts = valueCountsOf(position);
    if (owned > counts[2]) {
        kit::kitFault("Eroare interna: solvePosition primeste mai multe celule 2 detinute decat are pozitia");
    }
    solveState(rank, counts, owned);
}

// The counts of the values are those of the sorted position, so no sort is needed.
GameValue solveTest(Position position) {
    const ValueCounts counts = valueCountsOf(position);
    const int owned = counts[2] / 2;
    const int32_t rank = rankOfCounts(counts);
    if (memoEntry(rank, owned) == GameValue::Unsolved) solveState(rank, counts, owned);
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
