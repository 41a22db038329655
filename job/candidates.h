// How the job solver takes its candidate costs into the best-cost entries: rounded to Real6, and
// only when they can matter, since the recurrence offers a candidate for every (i, j, k).
#pragma once

#include "real6.h"

namespace job {

// From this magnitude up a value rounds to 2^127 or more: an overflow.
inline constexpr long double Real6OverflowFrom = 0x1p127L - 0x1p86L;

// The rounded candidate if it is strictly smaller than the entry, else the entry. Out of line:
// most candidates never get here.
[[gnu::noinline]] inline long double keepSmaller(long double candidate, long double entry) {
    long double rounded = kit::toReal6(candidate);
    return rounded < entry ? rounded : entry;
}

// Takes a candidate cost, not yet rounded, into an entry that holds a Real6 value or +infinity
// (unreachable): the rounded candidate replaces the entry when it is strictly smaller.
// Rounding to Real6 never takes a value below a Real6 value that it was not already below, so a
// candidate that is not below the entry is left unrounded, unless it is large enough to
// overflow, which must stop the program as the rounding would. (Such a candidate lies above the
// entry, and every Real6 value lies above -Real6OverflowFrom, so only the upper side needs a
// test; candidates are sums of finite terms far below the extended real's own limit, never NaN.)
inline void offerCandidate(long double candidate, long double& entry) {
    if (candidate < entry || candidate >= Real6OverflowFrom) [[unlikely]] {
        entry = keepSmaller(candidate, entry);
    }
}

}  // namespace job
