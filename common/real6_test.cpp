#include "real6.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kit {
namespace {

// One unit in the 40th bit of a value in [1, 2).
constexpr long double Ulp = 0x1p-39L;

TEST(Real6, KeepsFortyBitsAndRoundsHalvesAwayFromZero) {
    EXPECT_EQ(toReal6(1.0L), 1.0L);
    EXPECT_EQ(toReal6(1.0L + Ulp), 1.0L + Ulp);
    EXPECT_EQ(toReal6(1.0L + Ulp / 2), 1.0L + Ulp);              // exact half: up
    EXPECT_EQ(toReal6(1.0L + 2 * Ulp + Ulp / 2), 1.0L + 3 * Ulp);  // half, odd or even: up
    EXPECT_EQ(toReal6(1.0L + Ulp / 2 - 0x1p-63L), 1.0L);          // just below half: down
    EXPECT_EQ(toReal6(-(1.0L + Ulp / 2)), -(1.0L + Ulp));          // away from zero
    EXPECT_EQ(toReal6(2.0L - Ulp / 2), 2.0L);                      // carry into the exponent
}

TEST(Real6, PointOneIsNotTheDoubleOrTheExtended) {
    long double tenth = 1.0L / 10.0L;
    long double r = toReal6(tenth);
    EXPECT_NE(r, tenth);
    EXPECT_NE(r, static_cast<long double>(0.1));
    // The 40-bit significand of 0.1: 0.1 = 0.CCCC...h scaled; rounded up at the cut.
    EXPECT_EQ(r, std::ldexp(static_cast<long double>(0xCCCCCCCCCDull), -43));
}

TEST(Real6, FlushesTinyMagnitudesToZero) {
    EXPECT_EQ(toReal6(0x1p-129L), 0.0L);
    EXPECT_EQ(toReal6(-0x1p-129L), 0.0L);
    EXPECT_EQ(toReal6(0x1p-128L), 0x1p-128L);
    EXPECT_EQ(toReal6(0x1p-128L - 0x1p-190L), 0.0L);
}

TEST(Real6DeathTest, OverflowStopsWithRunTimeError205) {
    EXPECT_EXIT(toReal6(0x1p127L), testing::ExitedWithCode(205), "");
    EXPECT_EXIT(toReal6(-0x1p127L), testing::ExitedWithCode(205), "");
    // Rounds up to 2^127.
    EXPECT_EXIT(toReal6(0x1p127L - 0x1p80L), testing::ExitedWithCode(205), "");
    EXPECT_EXIT(toReal6(INFINITY), testing::ExitedWithCode(205), "");
    EXPECT_EQ(toReal6(0x1p127L - 0x1p87L), 0x1p127L - 0x1p87L);
}

}  // namespace
}  // namespace kit
