// The game's positions: the rules that bound them, the counting table and the ranking.
//
// A position is the multiset of the cell values, apart from who owns the 2-cells. It is held
// sorted in slots 1..N of a 31-byte array; slot 0 holds 0 as the lower bound of cell 1, and the
// slots above N hold 0. Positions of N cells are numbered by rank 1..positionCount in
// lexicographic order of their sorted cells; the all-2 position is always the last.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zumbarel {

// The rules of a test: 1..MaxCells cells, each holding 0..MaxValue, together 2N.
inline constexpr int MaxCells = 30;
inline constexpr int MaxValue = 4;
inline constexpr int MaxSum = 2 * MaxCells;

using Position = std::array<uint8_t, MaxCells + 1>;

// count[n - 1][k]: the non-decreasing sequences of n values from 0..MaxValue that start with k
// and add up to the block's sum.
struct CountBlock {
    int32_t count[MaxCells][MaxValue + 1];
};

// One block per sum 0..2N, obtained by buildCountTable; the others stay empty.
struct CountTable {
    CountBlock* bySum[MaxSum + 1];
};

extern CountTable countTable;
extern int cellCount;          // N of the current run
extern int32_t positionCount;  // positions of cellCount cells, the rank of the all-2 position

// For N cells (1..MaxCells): fills the table for sums 0..2N and lengths 1..N, and sets
// cellCount and positionCount. A block is obtained once and kept for the run; a block that
// cannot be had stops the program with run-time error 203.
void buildCountTable(int cells);

// The 1-based rank of a sorted position of cellCount cells adding up to 2N: rankOfCounts of its
// counts.
int32_t rankPosition(const Position& position);

// The sorted position of a rank 1..positionCount, slot 0 and the slots above N set to 0.
void unrankPosition(int32_t rank, Position& position);

// How many of cells 1..cellCount hold each value: all that a sorted position is.
using ValueCounts = std::array<int, MaxValue + 1>;
ValueCounts valueCountsOf(const Position& position);

// The rank of the sorted position with these counts.
int32_t rankOfCounts(const ValueCounts& counts);

// The position whose cells 1..N hold the values in their order (not sorted: ranking and the
// search take the counts of the values, which need no sort); the slots above N hold 0.
Position positionOf(std::span<const int32_t> values);

// Sorts slots 1..cellCount into non-decreasing order; slot 0 is not touched.
void sortCells(Position& position);

}  // namespace zumbarel
