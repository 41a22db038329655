#include "search.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zumbarel {
namespace {

void startRun(int cells) {
    buildCountTable(cells);
    buildMemoTable();
}

Position positionOf(const std::vector<int>& cells) {
    Position position {};
    for (size_t i = 0; i < cells.size(); ++i) position[i + 1] = static_cast<uint8_t>(cells[i]);
    return position;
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

}  // namespace
}  // namespace zumbarel
