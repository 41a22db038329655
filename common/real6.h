// The three real formats of the job task: working precision (the 80-bit extended real, 64-bit
// significand, every operation rounded to nearest-even), the 6-byte real Real6 (40-bit
// significand), and the 8-byte IEEE double of the matrices.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#if !defined(__x86_64__) && !defined(__i386__)
#error "the kit reads the bits of the x86 80-bit extended real"
#endif
static_assert(LDBL_MANT_DIG == 64,
              "the kit computes in the 80-bit extended real: long double must have a 64-bit "
              "significand on this target");

namespace kit {

// A value of the 6-byte real held exactly in a plain long double: the name says what the value is
// meant to be, and nothing checks it; toReal6 is what makes one.
using Real6InLongDouble = long double;

inline constexpr long double Real6Smallest = 0x1p-128L;  // below this a value becomes 0
inline constexpr long double Real6Limit = 0x1p127L;      // from this up a value overflows

[[noreturn]] void real6Overflow();

// Working precision to Real6: magnitudes below 2^-128 become 0; otherwise the significand is cut
// to 40 bits and the first dropped bit is added to what remains, so an exact half rounds away
// from zero. A result of magnitude 2^127 or more (or an infinity, or a NaN) stops the program with
// run-time error 205. Done on the bits, since the job solver rounds every one of its candidates.
inline Real6InLongDouble toReal6(long double value) {
    // x86 layout: a 64-bit significand with its leading bit explicit, then the sign and a 15-bit
    // exponent biased by 16383.
    constexpr int Bias = 16383;
    constexpr int SmallestExponent = Bias - 128;
    constexpr int LimitExponent = Bias + 127;
    constexpr int DroppedBits = 64 - 40;
    constexpr uint64_t FirstDropped = uint64_t{1} << (DroppedBits - 1);
    constexpr uint64_t KeptMask = ~((uint64_t{1} << DroppedBits) - 1);
    uint64_t significand;
    uint16_t signExponent;
    std::memcpy(&significand, &value, sizeof significand);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&value) + 8, sizeof signExponent);
    int exponent = signExponent & 0x7fff;
    // Zeros and the extended real's own denormals are far below 2^-128 too.
    if (exponent < SmallestExponent) return 0.0L;
    // Adding the first dropped bit and cutting gives the half-away rounding of the magnitude;
    // a carry out of the top means the significand became 2^64: one more in the exponent.
    uint64_t rounded = significand + FirstDropped;
    if (rounded < significand) {
        rounded = uint64_t{1} << 63;
        ++exponent;
    } else {
        rounded &= KeptMask;
    }
    // Infinities and NaNs have the highest exponent, so they stop here as well.
    if (exponent >= LimitExponent) real6Overflow();
    long double result = 0.0L;
    uint16_t resultSignExponent = static_cast<uint16_t>((signExponent & 0x8000) | exponent);
    std::memcpy(&result, &rounded, sizeof rounded);
    std::memcpy(reinterpret_cast<char*>(&result) + 8, &resultSignExponent, sizeof resultSignExponent);
    return result;
}

}  // namespace kit
