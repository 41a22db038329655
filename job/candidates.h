// How the job solver takes its candidate costs into the best-cost entries: each entry is the
// least of its candidates rounded to Real6.
//
// The rounding to Real6 is monotone: a <= b gives R6(a) <= R6(b). A magnitude x in the binade
// [2^e, 2^(e+1)), e >= -128, becomes u * floor(x / u + 1/2) with u = 2^(e-39): keeping 40 bits
// and adding the first dropped one is adding half a unit and cutting. That is non-decreasing in
// x, lies in [2^e, 2^(e+1)] (the top of a binade goes up to the least value of the next one, no
// further), so across binades too a larger magnitude never rounds to a smaller one; magnitudes
// below 2^-128 become 0, below every rounded magnitude from 2^-128 up. The sign is kept, so the
// rounding is odd: monotone on both sides of 0 and across it. So the least rounded candidate is
// the least candidate rounded, and one rounding per entry, after its loop, gives the value that
// rounding every candidate and comparing gives. The bits agree too: the rounding never gives -0
// (a zero comes out +0 from either sign), so equal rounded values have equal bits, whichever of
// two equal candidates (or of a -0 and a +0) was kept; so the least may as well be sought in
// parts, in any order, and the parts merged.
//
// What the rounding of each candidate would still do is stop the program with run-time error
// 205 on a candidate that overflows, even one that is not the least: so every candidate is
// checked for that on its own, at the moment the candidate-by-candidate rounding would stop.
#pragma once

#include <limits>

#include "real6.h"

namespace job {

// From this magnitude up a value rounds to 2^127 or more: an overflow.
inline constexpr long double Real6OverflowFrom = 0x1p127L - 0x1p86L;

// The least candidate of one entry, not yet rounded.
class LeastCandidate {
public:
    // Takes a candidate cost. One whose rounding would overflow (a magnitude of
    // Real6OverflowFrom or more, an infinity or a NaN) stops the program with run-time error
    // 205, as its rounding would.
    void offer(long double candidate) {
        if (!(__builtin_fabsl(candidate) < Real6OverflowFrom)) [[unlikely]] kit::real6Overflow();
        least_ = candidate < least_ ? candidate : least_;
    }

    // Takes the candidates offered to another as well: the least of both sets.
    void merge(const LeastCandidate& other) {
        least_ = other.least_ < least_ ? other.least_ : least_;
    }

    // Whether any candidate was offered.
    bool any() const { return least_ != std::numeric_limits<long double>::infinity(); }

    // The least candidate rounded to Real6: the least of the rounded candidates. Only after a
    // candidate was offered.
    long double rounded() const { return roundedApart(least_); }

private:
    // Out of line: the rounding works on the bytes of its value, and inlined it would keep the
    // least candidate in memory instead of a register all through the loop.
    [[gnu::noinline]] static long double roundedApart(long double value) {
        return kit::toReal6(value);
    }

    long double least_ = std::numeric_limits<long double>::infinity();
};

}  // namespace job
