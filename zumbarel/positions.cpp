#include "positions.h"

#include <cstring>
#include <new>
#include <utility>

#include "stop.h"

namespace zumbarel {

CountTable countTable {};
int cellCount = 0;
int32_t positionCount = 0;

namespace {

int32_t& entry(int sum, int length, int first) {
    return countTable.bySum[sum]->count[length - 1][first];
}

CountBlock* emptyBlock(int sum) {
    CountBlock*& block = countTable.bySum[sum];
    if (block == nullptr) {
        block = new (std::nothrow) CountBlock;
        if (block == nullptr) kit::runtimeError(kit::ErrorOutOfMemory, kit::Place::Memory);
    }
    std::memset(block, 0, sizeof *block);
    return block;
}

}  // namespace

void buildCountTable(int cells) {
    cellCount = cells;
    const int total = 2 * cells;
    for (int sum = 0; sum <= total; ++sum) emptyBlock(sum);
    for (int value = 0; value <= MaxValue && value <= total; ++value) entry(value, 1, value) = 1;
    // A sequence that starts with first continues with length - 1 values starting at some
    // next >= first and adding up to the rest of the sum.
    for (int length = 2; length <= cells; ++length) {
        for (int sum = 0; sum <= total; ++sum) {
            for (int first = 0; first <= MaxValue && first <= sum; ++first) {
                int32_t ways = 0;
                for (int next = first; next <= MaxValue; ++next) ways += entry(sum - first, length - 1, next);
                entry(sum, length, first) = ways;
            }
        }
    }
    // N values that start at 3 or more add up to at least 3N, more than 2N.
    positionCount = entry(total, cells, 0) + entry(total, cells, 1) + entry(total, cells, 2);
}

int32_t rankPosition(const Position& position) { return rankOfCounts(valueCountsOf(position)); }

ValueCounts valueCountsOf(const Position& position) {
    ValueCounts counts {};
    for (int cell = 1; cell <= cellCount; ++cell) ++counts[position[cell]];
    return counts;
}

// Every position that agrees with this one up to the cell before a cell and holds a smaller value
// in it comes before this one. Within a run of equal values nothing smaller can stand (the cells
// are sorted), so only the first cell of each value adds to the rank.
int32_t rankOfCounts(const ValueCounts& counts) {
    int32_t rank = 1;
    int left = 2 * cellCount;
    int cell = 1;  // the first cell of the value
    int previous = 0;  // the value of the cell before it
    for (int value = 0; value <= MaxValue; ++value) {
        if (counts[value] == 0) continue;
        for (int smaller = previous; smaller < value; ++smaller) {
            rank += entry(left, cellCount - cell + 1, smaller);
        }
        previous = value;
        cell += counts[value];
        left -= value * counts[value];
    }
    return rank;
}

void unrankPosition(int32_t rank, Position& position) {
    position.fill(0);
    int left = 2 * cellCount;
    for (int cell = 1; cell <= cellCount; ++cell) {
        int value = position[cell - 1];
        for (; value < MaxValue; ++value) {
            int32_t ways = entry(left, cellCount - cell + 1, value);
            if (ways >= rank) break;
            rank -= ways;
        }
        position[cell] = static_cast<uint8_t>(value);
        left -= value;
    }
}

Position positionOf(std::span<const int32_t> values) {
    Position position {};
    for (size_t i = 0; i < values.size(); ++i) position[i + 1] = static_cast<uint8_t>(values[i]);
    return position;
}

// An insertion sort, quick on the nearly sorted positions it is given: a sorted position with
// two of its cells moved by one (a move of the game) takes a few steps.
void sortCells(Position& position) {
    for (int i = 2; i <= cellCount; ++i) {
        const uint8_t value = position[i];
        int j = i;
        for (; j > 1 && position[j - 1] > value; --j) position[j] = position[j - 1];
        position[j] = value;
    }
}

}  // namespace zumbarel
