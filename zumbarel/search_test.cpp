#include "search.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "stop.h"

namespace zumbarel {
namespace {

void startRun(int cells) {
    buildCountTable(cells);
    buildMemoTable();
}


std::vector<int> repeated(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> cells;
    for (auto [count, value] : runs) cells.insert(cells.end(), count, value);
    return cells;
}

TEST(Solver, KnownOutcomes) {
    struct Case {
        std::vector<int> cells;
        std::string code;
    };
    const Case cases[] = {
        {{2}, "2"},
        {{0, 4}, "2"}, {{4, 0}, "2"}, {{1, 3}, "1"}, {{3, 1}, "1"}, {{2, 2}, "0"},
        {{0, 2, 4}, "1"}, {{0, 3, 3}, "2"}, {{1, 1, 4}, "2"}, {{1, 2, 3}, "1"}, {{2, 2, 2}, "2"},
        {{3, 1, 2}, "1"}, {{4, 2, 0}, "1"},
        {{1, 2, 2, 3}, "1"}, {{3, 2, 1, 2}, "1"}, {{0, 0, 4, 4}, "0"}, {{0, 1, 3, 4}, "0"},
        {{0, 2, 2, 4}, "0"}, {{0, 2, 3, 3}, "0"}, {{1, 1, 2, 4}, "0"}, {{1, 1, 3, 3}, "0"},
        {{2, 2, 2, 2}, "0"},
        {repeated({{10, 0}, {1, 2}, {10, 4}}), "1"},
        {repeated({{21, 2}}), "2"},
        {repeated({{29, 2}}), "2"},
        {repeated({{30, 2}}), "0"},
    };
    for (const Case& c : cases) {
        startRun(static_cast<int>(c.cells.size()));
        EXPECT_EQ(resultCode(solveTest(positionOf(c.cells))), c.code) << ::testing::PrintToString(c.cells);
    }
}

// A state outside the game is a fault of the caller: the search stops rather than fill the memo
// with values of states that do not exist.
TEST(SolverDeathTest, SolvePositionStopsOnAStateOutsideTheGame) {
    startRun(3);
    const int32_t zeroTwoFour = rankPosition(positionOf(std::vector<int>{0, 2, 4}));  // one 2-cell
    EXPECT_EXIT(solvePosition(zeroTwoFour, 2), testing::ExitedWithCode(kit::ExitKitFault), "");
    EXPECT_EXIT(solvePosition(0, 0), testing::ExitedWithCode(kit::ExitKitFault), "");
    EXPECT_EXIT(solvePosition(positionCount + 1, 0), testing::ExitedWithCode(kit::ExitKitFault), "");
    // The edges themselves are states of the game, and solved.
    solvePosition(zeroTwoFour, 1);
    EXPECT_NE(memoEntry(zeroTwoFour, 1), GameValue::Unsolved);
    solvePosition(positionCount, 3);
    EXPECT_NE(memoEntry(positionCount, 3), GameValue::Unsolved);
}

TEST(Solver, ARepeatedTestReadsTheMemoWithoutANewSearch) {
    startRun(21);
    const Position start = positionOf(repeated({{10, 0}, {1, 2}, {10, 4}}));
    ASSERT_EQ(solveTest(start), GameValue::Win);
    // A planted value comes back only if the second test reads the entry instead of searching.
    memoEntry(1, 0) = GameValue::Draw;
    EXPECT_EQ(solveTest(start), GameValue::Draw);
}

// An independent minimax over the whole game: cells in any order with an explicit owner each
// (0 none, 1 the first player, 2 the second), every pair of cells tried as a move, and a memo on
// the full state. The value is the first player's: +1 a win, 0 a draw, -1 a loss.
class Minimax {
public:
    int value(std::vector<int> cells, std::vector<int> owners, int mover) {
        std::string key;
        for (size_t c = 0; c < cells.size(); ++c) key += static_cast<char>('0' + cells[c] * 3 + owners[c]);
        key += static_cast<char>('0' + mover);
        auto found = memo_.find(key);
        if (found != memo_.end()) return found->second;

        bool over = true;
        int margin = 0;
        for (size_t c = 0; c < cells.size(); ++c) {
            over = over && cells[c] == 2;
            margin += owners[c] == 1 ? 1 : owners[c] == 2 ? -1 : 0;
        }
        int best = mover == 1 ? -2 : 2;
        if (over) best = margin > 0 ? 1 : margin < 0 ? -1 : 0;
        for (size_t giver = 0; !over && giver < cells.size(); ++giver) {
            for (size_t receiver = 0; receiver < cells.size(); ++receiver) {
                if (cells[giver] - cells[receiver] < 2) continue;
                std::vector<int> nextCells = cells;
                std::vector<int> nextOwners = owners;
                --nextCells[giver];
                ++nextCells[receiver];
                nextOwners[giver] = nextCells[giver] == 2 ? mover : 0;
                nextOwners[receiver] = nextCells[receiver] == 2 ? mover : 0;
                int child = value(nextCells, nextOwners, 3 - mover);
                best = mover == 1 ? std::max(best, child) : std::min(best, child);
            }
        }
        memo_[key] = best;
        return best;
    }

private:
    std::map<std::string, int> memo_;
};

GameValue fromFirstPlayer(int value) {
    return value > 0 ? GameValue::Win : value < 0 ? GameValue::Loss : GameValue::Draw;
}

// Every state of every position up to 8 cells, the first player to move owning any share of
// the 2-cells. The minimax sees the cells in reversed order, so nothing rests on sorting.
TEST(Solver, AgreesWithAPlainMinimaxOnEveryStateOfSmallGames) {
    for (int cells = 1; cells <= 8; ++cells) {
        startRun(cells);
        Minimax minimax;
        for (int32_t rank = 1; rank <= positionCount; ++rank) {
            Position position;
            unrankPosition(rank, position);
            std::vector<int> values(position.rbegin() + (MaxCells - cells), position.rend() - 1);
            int twos = 0;
            for (int v : values) twos += v == 2;
            for (int owned = 0; owned <= twos; ++owned) {
                std::vector<int> owners(values.size(), 0);
                int given = 0;
                for (size_t c = 0; c < values.size(); ++c) {
                    if (values[c] == 2) owners[c] = given++ < owned ? 1 : 2;
                }
                if (memoEntry(rank, owned) == GameValue::Unsolved) solvePosition(rank, static_cast<uint8_t>(owned));
                EXPECT_EQ(memoEntry(rank, owned), fromFirstPlayer(minimax.value(values, owners, 1)))
                    << ::testing::PrintToString(values) << ", the mover owning " << owned;
            }
        }
    }
}

// The search as a walk over the cells of the unranked, sorted position, kept plain: the owners
// marked cell by cell, the givers from the last cell down and the receivers from cell 1 up, one
// of each (value, mark) class, every child sorted and ranked. Its memo is its own.
class PlainSearch {
public:
    PlainSearch() : memo_(static_cast<size_t>(positionCount) * (MaxCells + 1), GameValue::Unsolved) {}

    GameValue& entry(int32_t rank, int owned) { return memo_[static_cast<size_t>(rank - 1) * (MaxCells + 1) + owned]; }

    void solve(int32_t rank, int owned) {
        Position position;
        unrankPosition(rank, position);
        GameValue& value = entry(rank, owned);
        value = GameValue::Loss;
        int marks[MaxCells + 1] = {};
        int twos = 0;
        for (int cell = 1; cell <= cellCount; ++cell) {
            if (position[cell] == 2) marks[cell] = ++twos <= owned ? 1 : 2;
        }
        if (rank == positionCount) {
            const int half = cellCount / 2;
            value = owned > half                               ? GameValue::Win
                    : (2 * half == cellCount && owned == half) ? GameValue::Draw
                                                               : GameValue::Loss;
            return;
        }
        bool giverTried[15] = {};
        for (int giver = cellCount; giver >= 2; --giver) {
            const int giverClass = position[giver] * 3 + marks[giver];
            if (giverTried[giverClass]) continue;
            giverTried[giverClass] = true;
            bool receiverUsed[15] = {};
            for (int receiver = 1; receiver < giver; ++receiver) {
                const int receiverClass = position[receiver] * 3 + marks[receiver];
                if (receiverUsed[receiverClass] || position[giver] - position[receiver] < 2) continue;
                receiverUsed[receiverClass] = true;
                Position child = position;
                --child[giver];
                ++child[receiver];
                sortCells(child);
                const int childOwned = twos - owned - (marks[receiver] == 2) - (marks[giver] == 2);
                const int32_t childRank = rankPosition(child);
                if (entry(childRank, childOwned) == GameValue::Unsolved) solve(childRank, childOwned);
                const GameValue result = entry(childRank, childOwned);
                if (result == GameValue::Loss) {
                    value = GameValue::Win;
                } else if (result == GameValue::Draw && value == GameValue::Loss) {
                    value = GameValue::Draw;
                }
            }
            if (value == GameValue::Win) return;
        }
    }

private:
    std::vector<GameValue> memo_;
};

// The cut after a winning giver decides which states a search meets, so one test from an empty
// memo must leave exactly the entries, solved or not, that the plain walk leaves: every test of
// up to 14 cells, and of 30 cells every tenth.
TEST(Solver, ReachesTheStatesOfThePlainWalkAndNoOthers) {
    for (int cells : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 30}) {
        startRun(cells);
        for (int32_t rank = 1; rank <= positionCount; rank += cells == 30 ? 10 : 1) {
            buildMemoTable();
            PlainSearch plain;
            Position position;
            unrankPosition(rank, position);
            int twos = 0;
            for (int cell = 1; cell <= cells; ++cell) twos += position[cell] == 2;
            solveTest(position);
            plain.solve(rank, twos / 2);
            for (int32_t other = 1; other <= positionCount; ++other) {
                for (int owned = 0; owned <= cells; ++owned) {
                    ASSERT_EQ(memoEntry(other, owned), plain.entry(other, owned))
                        << cells << " cells, test of rank " << rank << ": rank " << other << ", owned " << owned;
                }
            }
        }
    }
}

}  // namespace
}  // namespace zumbarel
