/*
 * Checks the tick arithmetic on chosen moments, where results are exact, and then once on the real
 * clock, where only loose bounds can hold.
 */
#include "ticks.h"

#include <gtest/gtest.h>

namespace {

// 65536 / 1193182 seconds, in nanoseconds, rounded down.
constexpr int64_t PeriodFloor = 54925446;

TEST(TickClock, BoundariesAndMomentsAgreeEvenAfterLongUptime) {
    const int64_t year = 365LL * 24 * 3600 * 1'000'000'000LL;
    // The last index, a year of ticks, is about 574 million; times 65536 * 10^9 it far exceeds 64
    // bits.
    for (int64_t k : {int64_t{1}, int64_t{2}, int64_t{37}, int64_t{1193182}, year / PeriodFloor}) {
        int64_t moment = kit::boundaryMoment(k);
        EXPECT_EQ(kit::boundaryIndexAt(moment), k) << k;
        // Moments round up and indexes round down, so one nanosecond earlier must still belong to
        // the boundary before.
        EXPECT_EQ(kit::boundaryIndexAt(moment - 1), k - 1) << k;
    }
    // 1193182 ticks take exactly 65536 seconds.
    EXPECT_EQ(kit::boundaryMoment(1193182), 65536LL * 1'000'000'000LL);
}

TEST(TickClock, FirstBoundaryFallsWithinOnePeriodAfterArming) {
    for (int64_t armed : {int64_t{0}, int64_t{1}, PeriodFloor, PeriodFloor + 1, int64_t{987654321987}}) {
        kit::TickClock clock;
        clock.armAt(armed);
        EXPECT_EQ(clock.ticksAt(armed), 0);
        int64_t first = clock.momentOfTick(1);
        // Strictly later, even when armed exactly on a boundary, as at 0: that boundary is already
        // in the base.
        EXPECT_GT(first, armed);
        EXPECT_LE(first - armed, PeriodFloor + 1);
        EXPECT_EQ(clock.ticksAt(first - 1), 0);
        EXPECT_EQ(clock.ticksAt(first), 1);
        // The limit of 37 ticks leaves between 36 and 37 periods.
        int64_t limit = clock.momentOfTick(37) - armed;
        EXPECT_GT(limit, 36 * PeriodFloor);
        EXPECT_LE(limit, 37 * (PeriodFloor + 1));
    }
}

TEST(TickClock, CountsOnTheMonotonicClock) {
    kit::TickClock clock;
    clock.arm();
    timespec pause{0, 3 * PeriodFloor};
    nanosleep(&pause, nullptr);
    EXPECT_GE(clock.ticksNow(), 2);
    // 40 ticks are about 2.2 seconds, which leaves room for a slow wake-up.
    EXPECT_LE(clock.ticksNow(), 40);
}

}  // namespace
