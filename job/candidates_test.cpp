#include "candidates.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "recurrence.h"

namespace job {
namespace {

void stdoutToStderr() { dup2(STDERR_FILENO, STDOUT_FILENO); }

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
