/*
 * Checks the counting table, the ranking, the unranking and the cell sort against short lists
 * written out by hand and against a plain recursive enumeration that shares none of the table's
 * arithmetic. Each test first calls buildCountTable, because it sets the global cell count and
 * position count that ranking, sorting and the cellsOf helper read. The tables are rebuilt for one
 * size after another in the same process, so leftovers of an earlier size would show as wrong
 * counts.
 */
#include "positions.h"

#include <gtest/gtest.h>

#include <vector>

namespace zumbarel {
namespace {

std::vector<int> cellsOf(const Position& position) {
    return std::vector<int>(position.begin() + 1, position.begin() + 1 + cellCount);
}

// Each pair is (count, value), in that order: {{10, 0}, {1, 2}, {10, 4}} gives ten 0s, one 2 and
// ten 4s.
std::vector<int> repeated(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> cells;
    for (auto [count, value] : runs) cells.insert(cells.end(), count, value);
    return cells;
}

// Every non-decreasing sequence of n values 0..4 adding up to 2n, in lexicographic order,
// found by plain enumeration.
void enumerate(int n, int left, int least, std::vector<int>& prefix, std::vector<std::vector<int>>& all) {
    if (static_cast<int>(prefix.size()) == n) {
        if (left == 0) all.push_back(prefix);
        return;
    }
    // Starting at the previous value keeps the sequence non-decreasing, and trying values upward
    // yields lexicographic order, the order of the ranks.
    for (int value = least; value <= MaxValue && value <= left; ++value) {
        prefix.push_back(value);
        enumerate(n, left - value, value, prefix, all);
        prefix.pop_back();
    }
}

TEST(PositionCount, MatchesTheKnownCounts) {
    const std::pair<int, int32_t> known[] = {{1, 1},  {2, 3},   {3, 5},   {4, 8},   {5, 12},
                                             {10, 55}, {20, 318}, {21, 362}, {29, 870}, {30, 956}};
    for (auto [cells, count] : known) {
        buildCountTable(cells);
        EXPECT_EQ(positionCount, count) << cells << " cells";
    }
}

TEST(Ranking, ThreeCellsInRankOrder) {
    buildCountTable(3);
    const std::vector<int> order[] = {{0, 2, 4}, {0, 3, 3}, {1, 1, 4}, {1, 2, 3}, {2, 2, 2}};
    for (int32_t rank = 1; rank <= 5; ++rank) {
        Position position;
        unrankPosition(rank, position);
        EXPECT_EQ(cellsOf(position), order[rank - 1]) << "rank " << rank;
        EXPECT_EQ(rankPosition(positionOf(order[rank - 1])), rank);
    }
}

TEST(Ranking, FirstAndLastRanks) {
    struct Case {
        int cells;
        int32_t rank;
        std::vector<int> position;
    };
    // Rank 1 packs in as many 0s as the sum allows: half 0s and half 4s for an even N, with a
    // single 2 between them for an odd one (2 + 10 * 4 = 42 at 21 cells).
    const Case cases[] = {
        {1, 1, {2}},
        {4, 1, {0, 0, 4, 4}},
        {4, 8, {2, 2, 2, 2}},
        {21, 1, repeated({{10, 0}, {1, 2}, {10, 4}})},
        {21, 362, repeated({{21, 2}})},
        {30, 1, repeated({{15, 0}, {15, 4}})},
        {30, 956, repeated({{30, 2}})},
    };
    for (const Case& c : cases) {
        buildCountTable(c.cells);
        Position position;
        unrankPosition(c.rank, position);
        EXPECT_EQ(cellsOf(position), c.position) << c.cells << " cells, rank " << c.rank;
        EXPECT_EQ(rankPosition(positionOf(c.position)), c.rank);
    }
}

// For every size, unranking walks the positions in the order a plain enumeration finds them,
// fills nothing beyond the cells, and ranking gives each rank back, from the cells and from the
// counts of their values alike.
TEST(Ranking, UnrankAndRankAreInversesAtEveryRankAndSize) {
    for (int cells = 1; cells <= MaxCells; ++cells) {
        std::vector<std::vector<int>> all;
        std::vector<int> prefix;
        enumerate(cells, 2 * cells, 0, prefix, all);
        buildCountTable(cells);
        ASSERT_EQ(positionCount, static_cast<int32_t>(all.size())) << cells << " cells";
        for (int32_t rank = 1; rank <= positionCount; ++rank) {
            Position position;
            // The 9s make any slot that unrankPosition leaves unwritten visible in the checks of
            // slot 0 and of the slots above N.
            position.fill(9);
            unrankPosition(rank, position);
            ASSERT_EQ(cellsOf(position), all[rank - 1]) << cells << " cells, rank " << rank;
            EXPECT_EQ(position[0], 0);
            for (int slot = cells + 1; slot <= MaxCells; ++slot) EXPECT_EQ(position[slot], 0);
            ASSERT_EQ(rankPosition(position), rank) << cells << " cells";
            ASSERT_EQ(rankOfCounts(valueCountsOf(position)), rank) << cells << " cells";
        }
    }
}

TEST(SortCells, AnyCellOrderRanksAsItsSortedForm) {
    buildCountTable(3);
    Position position = positionOf(std::vector<int>{3, 1, 2});
    position[0] = 7;  // slot 0 is not the sort's to touch
    sortCells(position);
    EXPECT_EQ(cellsOf(position), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(position[0], 7);
    position[0] = 0;
    // Two positions start with 0 and one with 1, 1, so 1, 2, 3 ranks 1 + 2 + 1 = 4.
    EXPECT_EQ(rankPosition(position), 4);

    // sortCells takes its length from the global count; left at 3, it would sort only the first
    // three cells.
    buildCountTable(6);
    position = positionOf(std::vector<int>{4, 0, 2, 4, 0, 2});
    sortCells(position);
    EXPECT_EQ(cellsOf(position), (std::vector<int>{0, 0, 2, 2, 4, 4}));
}

}  // namespace
}  // namespace zumbarel
