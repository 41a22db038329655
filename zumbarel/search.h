// The game value search: a memo of the outcome of every state met in the run, filled by an
// exhaustive search over ranked positions.
//
// A state is a position and the number of its 2-cells that the player to move owns. Which of
// the equal 2-cells are whose does not matter, so that number is all the search keeps of the
// ownership. Every move lowers the sum of the squared values, so a search never meets its own
// state again and goes at most as deep as the longest game: 58 moves at 30 cells.
#pragma once

#include <cstdint>

#include "positions.h"

namespace zumbarel {

// The outcome of a state for the player to move.
enum class GameValue : uint8_t { Loss = 0, Win = 1, Draw = 3, Unsolved = 255 };

// A cell's owner as seen by the player to move.
enum class OwnerMark : uint8_t { NotOwned = 0, MoverOwned = 1, OpponentOwned = 2 };

inline constexpr int MaxPositions = 1000;

// One block per rank 1..positionCount, indexed by the owned count 0..N.
struct MemoBlock {
    GameValue byOwned[MaxCells + 1];
};

struct MemoTable {
    MemoBlock* byRank[MaxPositions];  // rank r at index r - 1
};

extern MemoTable memoTable;

// After buildCountTable: a block for every rank (obtained once, kept for the run; 203 when it
// cannot be had), its entries 0..N set to Unsolved.
void buildMemoTable();

GameValue& memoEntry(int32_t rank, int owned);

// Solves a state whose entry is Unsolved, and on the way every Unsolved state its search
// reaches. The state must be one of the game: rank 1..positionCount, and owned at most the
// number of 2-cells of that position; any other stops the program as a fault of the kit.
void solvePosition(int32_t rank, uint8_t owned);

// The outcome for the first player of a test's position (in any cell order), the 2-cells split
// between the players as the game starts: the first player gets the smaller half.
GameValue solveTest(Position position);

// "1" the first player wins, "2" the second player wins, "0" a draw.
const char* resultCode(GameValue firstPlayer);

}  // namespace zumbarel
