// The three real formats of the job task: working precision (the 80-bit extended real, 64-bit
// significand, every operation rounded to nearest-even), the 6-byte real Real6 (40-bit
// significand), and the 8-byte IEEE double of the matrices.
#pragma once

#include <cfloat>

static_assert(LDBL_MANT_DIG == 64,
              "the kit computes in the 80-bit extended real: long double must have a 64-bit "
              "significand on this target");

namespace kit {

// A Real6 value, held exactly in working precision.
using Real6 = long double;

inline constexpr long double Real6Smallest = 0x1p-128L;  // below this a value becomes 0
inline constexpr long double Real6Limit = 0x1p127L;      // from this up a value overflows

// Working precision to Real6: magnitudes below 2^-128 become 0; otherwise the significand is cut
// to 40 bits and the first dropped bit is added to what remains, so an exact half rounds away
// from zero. A result of magnitude 2^127 or more (or an infinity) stops the program with
// run-time error 205.
Real6 toReal6(long double value);

}  // namespace kit
