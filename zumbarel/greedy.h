// The greedy play-out of the game's alternative answerers (zumbarel-sim and zumbarel-sim2).
//
// Both players look one move ahead: of all legal moves, the one that leaves the mover the most
// owned 2-cells more than the opponent, the first of equal ones in the order of scanning (givers
// in the program's order, receivers 1 up to N). The cells keep their file order and the owners
// are the players by name, never relative to the player to move.
#pragma once

#include <cstdint>

#include "positions.h"
#include "testinput.h"

namespace zumbarel {

enum class GiverOrder : uint8_t { FromFirst, FromLast };

inline constexpr uint8_t NoOwner = 0;
inline constexpr uint8_t FirstPlayer = 1;
inline constexpr uint8_t SecondPlayer = 2;

// The kinds of owner a cell can have: none, the first player, the second player.
inline constexpr int OwnerKinds = 3;

// Cells and owners numbered 1..N; slot 0 is unused. A cell has an owner exactly when it holds 2,
// and every value stays within 0..MaxValue: the checks of a test and the moves keep both true.
// cellsOf[v][o] holds bit c when cell c holds v and its owner is o: the greedy rule needs only
// the first cell of each such class, so it looks at classes instead of cells.
struct Board {
    uint8_t cell[MaxCells + 1];
    uint8_t owner[MaxCells + 1];
    uint32_t cellsOf[MaxValue + 1][OwnerKinds];
};

struct Move {
    int giver = 0;
    int receiver = 0;
};

// The test's values in file order; of the c cells holding 2, the c div 2 lowest-numbered go to
// the first player and the rest to the second.
Board startingBoard(const TestValues& values, int cells);

// Builds cellsOf afresh from the cells and owners of 1..N.
void buildClasses(Board& board, int cells);

// Both cells lose their owner, the giver loses 1 and the receiver gains 1, and each that now
// holds 2 becomes the player's.
void makeMove(Board& board, Move move, uint8_t player);

// The move the greedy rule picks for the player; {0, 0} when every cell holds 2.
// The board's cellsOf must be up to date.
Move greedyMove(const Board& board, uint8_t player, GiverOrder order);

// Plays the board to its end, both players greedy, the first to move first: "1" the first player
// ends with more cells, "2" the second, "0" equal.
const char* playOut(Board& board, int cells, GiverOrder order);

}  // namespace zumbarel
