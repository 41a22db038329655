#include "real6.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace kit {
namespace {

// The rounding written out on the value instead of the bits, to prove the kit's against: cut
// the significand to 40 bits through frexp and ldexp, then add the first dropped bit.
long double referenceReal6(long double value) {
    long double magnitude = std::fabs(value);
    if (magnitude < Real6Smallest) return 0.0L;
    int exponent = 0;
    long double fraction = std::frexp(magnitude, &exponent);  // in [0.5, 1), exact
    long double kept = std::trunc(std::ldexp(fraction, 41));  // 40 kept bits and the first dropped
    long double cut = std::trunc(kept / 2.0L);
    if (kept - cut * 2.0L != 0.0L) cut += 1.0L;
    long double rounded = std::ldexp(cut, exponent - 40);
    return value < 0.0L ? -rounded : rounded;
}

// The same value with the same bits (a zero keeps its sign).
testing::AssertionResult roundsAsReference(long double value) {
    long double expected = referenceReal6(value);
    long double got = toReal6(value);
    if (std::memcmp(&expected, &got, 10) == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hexfloat << value << " -> " << got << ", not " << expected;
}

TEST(Real6, AgreesWithTheReferenceAtItsEdges) {
    const long double ulp = 0x1p-39L;  // the last kept bit of a value in [1, 2)
    for (long double scale : {0x1p-128L, 0x1p-100L, 1.0L, 0x1p40L, 0x1p100L, 0x1p125L}) {
        for (long double unit :
             {1.0L, 1.0L + ulp, 1.0L + ulp / 2, 1.0L + ulp / 2 - 0x1p-63L, 1.0L + 3 * ulp / 2,
              2.0L - ulp / 2, 2.0L - ulp / 2 - 0x1p-63L, 2.0L - 0x1p-63L, 1.0L / 10, 1.0L / 3}) {
            EXPECT_TRUE(roundsAsReference(unit * scale));
            EXPECT_TRUE(roundsAsReference(-unit * scale));
        }
    }
    for (long double value : {0.0L, -0.0L, 0x1p-129L, 0x1p-128L - 0x1p-191L, -0x1p-128L,
                              0x1p-16400L, 0x1p127L - 0x1p87L, 0x1p127L - 0x1p86L - 0x1p63L,
                              -(0x1p127L - 0x1p86L - 0x1p63L), 0x1p126L}) {
        EXPECT_TRUE(roundsAsReference(value));
    }
}

TEST(Real6, AgreesWithTheReferenceOnRandomBits) {
    std::mt19937_64 random(40);
    for (int trial = 0; trial < 200000; ++trial) {
        uint64_t significand = random() | (uint64_t{1} << 63);
        // Exponents around the whole Real6 range, its edges included.
        uint16_t signExponent = static_cast<uint16_t>(16383 - 140 + random() % 280);
        if (random() & 1) signExponent |= 0x8000;
        long double value = 0;
        std::memcpy(&value, &significand, 8);
        std::memcpy(reinterpret_cast<char*>(&value) + 8, &signExponent, 2);
        if (std::fabs(value) >= 0x1p127L - 0x1p86L) continue;  // overflows: tested below
        EXPECT_TRUE(roundsAsReference(value));
    }
}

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
    EXPECT_EXIT(toReal6(NAN), testing::ExitedWithCode(205), "");
    EXPECT_EXIT(toReal6(-0x1p200L), testing::ExitedWithCode(205), "");
    EXPECT_EQ(toReal6(0x1p127L - 0x1p87L), 0x1p127L - 0x1p87L);
}

}  // namespace
}  // namespace kit
