#include "candidates.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "recurrence.h"

namespace job {
namespace {

void stdoutToStderr() { dup2(STDERR_FILENO, STDOUT_FILENO); }

// The entry is the least candidate, rounded: the least of the rounded candidates, which a value
// below another before rounding may tie with after it.
TEST(LeastCandidate, IsTheLeastRoundedCandidate) {
    const long double ulp = 0x1p-39L;  // of a value in [1, 2)
    struct Case {
        std::vector<long double> candidates;
        long double entry;
    } cases[] = {
        {{1.5L}, 1.5L},                              // the first candidate always counts
        {{-0x1p-129L}, 0.0L},                        // flushed to 0, still a cost
        {{0x1p127L - 0x1p87L}, 0x1p127L - 0x1p87L},  // the largest Real6 value
        {{0x1p127L - 0x1p86L - 0x1p63L}, 0x1p127L - 0x1p87L},  // the largest that rounds to it
        {{1.5L, 1.25L}, 1.25L},
        {{1.5L, 1.75L}, 1.5L},
        {{1.5L, 1.5L}, 1.5L},
        {{1.5L, 1.5L - ulp / 2}, 1.5L},                   // below, but rounds up to equal
        {{1.5L - ulp / 2, 1.5L}, 1.5L},                   // the same the other way round
        {{1.5L, 1.5L - ulp / 2 - 0x1p-63L}, 1.5L - ulp},  // below once rounded
        {{1.5L, 1.5L + 0x1p-63L}, 1.5L},
        {{-1.0L, -1.0L - ulp / 2}, -1.0L - ulp},  // a half away from zero
        {{2.0L, 2.0L - ulp / 2, 3.0L}, 2.0L},     // up across the binade, to its edge
        {{-0x1p-129L, 0x1p-129L, 0.0L, -0.0L}, 0.0L},  // zeros of both signs
        {{-0.0L}, 0.0L},
        {{5.0L, -0x1p-128L, 7.0L, -0x1p-129L}, -0x1p-128L},
    };
    for (const Case& c : cases) {
        LeastCandidate least;
        for (long double candidate : c.candidates) least.offer(candidate);
        ASSERT_TRUE(least.any());
        long double entry = least.rounded();
        EXPECT_EQ(entry, c.entry) << std::hexfloat << c.candidates.back();
        if (entry == 0) {
            EXPECT_FALSE(std::signbit(entry)) << "no negative zero";
        }
        // Sought in two halves, odd and even places, and merged: the same bits.
        LeastCandidate even, odd;
        for (size_t k = 0; k < c.candidates.size(); ++k) (k % 2 ? odd : even).offer(c.candidates[k]);
        even.merge(odd);
        long double merged = even.rounded();
        EXPECT_EQ(std::memcmp(&merged, &entry, 10), 0) << std::hexfloat << merged << " " << entry;
    }
    EXPECT_FALSE(LeastCandidate().any());
    LeastCandidate none, one;
    one.offer(2.5L);
    none.merge(one);
    EXPECT_TRUE(none.any());
    EXPECT_EQ(none.rounded(), 2.5L);
}

// A candidate that overflows stops the program even where it is not the least, as its own
// rounding would: at either sign, an infinity and a NaN too.
void offerAfterOne(long double candidate) {
    LeastCandidate least;
    least.offer(1.0L);
    least.offer(candidate);
    least.offer(0.5L);
}

TEST(LeastCandidateDeathTest, OverflowStopsEvenWhenNotTheLeast) {
    for (long double candidate : {0x1p127L - 0x1p86L, -(0x1p127L - 0x1p86L), -0x1p130L,
                                  static_cast<long double>(INFINITY),
                                  -static_cast<long double>(INFINITY),
                                  static_cast<long double>(NAN)}) {
        EXPECT_EXIT((stdoutToStderr(), offerAfterOne(candidate)), testing::ExitedWithCode(205),
                    "Runtime error 205 at 0006:0000\\.")
            << std::hexfloat << candidate;
    }
}

}  // namespace
}  // namespace job
