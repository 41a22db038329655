#include "real6_bits.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>

#include "recurrence.h"

namespace job {
namespace {

// The same value with the same bits (a zero keeps its sign).
void expectSame(long double value) {
    long double expected = kit::toReal6(value);
    long double got = roundToReal6(value);
    EXPECT_EQ(std::memcmp(&expected, &got, 10), 0)
        << std::hexfloat << value << " -> " << got << ", not " << expected;
}

TEST(RoundToReal6, AgreesWithTheCommonRoundingAtItsEdges) {
    const long double ulp = 0x1p-39L;  // the last kept bit of a value in [1, 2)
    for (long double scale : {0x1p-128L, 0x1p-100L, 1.0L, 0x1p40L, 0x1p100L, 0x1p125L}) {
        for (long double unit :
             {1.0L, 1.0L + ulp, 1.0L + ulp / 2, 1.0L + ulp / 2 - 0x1p-63L, 1.0L + 3 * ulp / 2,
              2.0L - ulp / 2, 2.0L - ulp / 2 - 0x1p-63L, 2.0L - 0x1p-63L, 1.0L / 10, 1.0L / 3}) {
            expectSame(unit * scale);
            expectSame(-unit * scale);
        }
    }
    for (long double value : {0.0L, -0.0L, 0x1p-129L, 0x1p-128L - 0x1p-191L, -0x1p-128L,
                              0x1p-16400L, 0x1p127L - 0x1p87L, 0x1p127L - 0x1p86L - 0x1p63L,
                              -(0x1p127L - 0x1p86L - 0x1p63L), 0x1p126L}) {
        expectSame(value);
    }
}

TEST(RoundToReal6, AgreesWithTheCommonRoundingOnRandomBits) {
    std::mt19937_64 random(40);
    for (int trial = 0; trial < 200000; ++trial) {
        uint64_t significand = random() | (uint64_t{1} << 63);
        // Exponents around the whole Real6 range, its edges included.
        uint16_t signExponent = static_cast<uint16_t>(16383 - 140 + random() % 280);
        if (random() & 1) signExponent |= 0x8000;
        long double value = 0;
        std::memcpy(&value, &significand, 8);
        std::memcpy(reinterpret_cast<char*>(&value) + 8, &signExponent, 2);
        if (std::fabs(value) >= 0x1p127L - 0x1p86L) continue;  // overflows: below
        expectSame(value);
    }
}

void stdoutToStderr() { dup2(STDERR_FILENO, STDOUT_FILENO); }

TEST(RoundToReal6DeathTest, OverflowStopsWith205) {
    for (long double value : {0x1p127L - 0x1p86L, -(0x1p127L - 0x1p86L), 0x1p127L, 0x1p200L,
                              static_cast<long double>(INFINITY), static_cast<long double>(NAN)}) {
        EXPECT_EXIT((stdoutToStderr(), roundToReal6(value)), testing::ExitedWithCode(205),
                    "Runtime error 205 at 0006:0000\\.")
            << std::hexfloat << value;
    }
}

// The rounded candidate replaces the entry only when strictly smaller.
TEST(OfferCandidate, KeepsTheStrictlySmallerRoundedValue) {
    const long double ulp = 0x1p-39L;  // of a value in [1, 2)
    struct Case {
        long double entry;
        long double candidate;
        long double after;
    } cases[] = {
        {Unreachable, 1.5L, 1.5L},                              // the first candidate always counts
        {Unreachable, -0x1p-129L, 0.0L},                        // flushed to 0, still a cost
        {Unreachable, 0x1p127L - 0x1p87L, 0x1p127L - 0x1p87L},  // the largest Real6 value
        {1.5L, 1.25L, 1.25L},
        {1.5L, 1.75L, 1.5L},
        {1.5L, 1.5L, 1.5L},                             // equal: the earlier one stays
        {1.5L, 1.5L - ulp / 2, 1.5L},                   // below, but rounds up to equal
        {1.5L, 1.5L - ulp / 2 - 0x1p-63L, 1.5L - ulp},  // below once rounded
        {1.5L, 1.5L + 0x1p-63L, 1.5L},
        {-1.0L, -1.0L - ulp / 2, -1.0L - ulp},  // a half away from zero
    };
    for (const Case& c : cases) {
        long double entry = c.entry;
        offerCandidate(c.candidate, entry);
        EXPECT_EQ(entry, c.after) << std::hexfloat << c.candidate;
        if (entry == 0) {
            EXPECT_FALSE(std::signbit(entry)) << "no negative zero";
        }
    }
}

// A candidate that overflows stops the program even where it could not win.
TEST(OfferCandidateDeathTest, OverflowStopsEvenWhenNotSmaller) {
    long double entry = 1.0L;
    EXPECT_EXIT((stdoutToStderr(), offerCandidate(0x1p127L - 0x1p86L, entry)),
                testing::ExitedWithCode(205), "Runtime error 205 at 0006:0000\\.");
    EXPECT_EXIT((stdoutToStderr(), offerCandidate(-0x1p130L, entry)), testing::ExitedWithCode(205),
                "Runtime error 205 at 0006:0000\\.");
}

}  // namespace
}  // namespace job
