// Rounding to Real6 on the bits of the 80-bit extended real: the same results as kit::toReal6
// (the same zeros, the same halves away from zero, the same stop on overflow), in a few integer
// operations, since the recurrence rounds every one of its candidates.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "real6.h"
#include "stop.h"

#if !defined(__x86_64__) && !defined(__i386__)
#error "the job solver reads the bits of the x86 80-bit extended real"
#endif

namespace job {

namespace real6bits {

// x86 layout: a 64-bit significand with its leading bit explicit, then the sign and a 15-bit
// exponent biased by 16383.
constexpr int Bias = 16383;
constexpr int SmallestExponent = Bias - 128;  // below 2^-128 a value becomes 0
constexpr int LimitExponent = Bias + 127;     // from 2^127 up a value overflows
constexpr int DroppedBits = 64 - 40;
constexpr uint64_t FirstDropped = uint64_t{1} << (DroppedBits - 1);
constexpr uint64_t KeptMask = ~((uint64_t{1} << DroppedBits) - 1);

}  // namespace real6bits

inline kit::Real6 roundToReal6(long double value) {
    using namespace real6bits;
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
    if (exponent >= LimitExponent) {
        kit::runtimeError(kit::ErrorRealOverflow, kit::Place::Arithmetic);
    }
    long double result = 0.0L;
    uint16_t resultSignExponent = static_cast<uint16_t>((signExponent & 0x8000) | exponent);
    std::memcpy(&result, &rounded, sizeof rounded);
    std::memcpy(reinterpret_cast<char*>(&result) + 8, &resultSignExponent,
                sizeof resultSignExponent);
    return result;
}

// From this magnitude up a value rounds to 2^127 or more: an overflow.
inline constexpr long double Real6OverflowFrom = 0x1p127L - 0x1p86L;

// The rounded candidate if it is strictly smaller than the entry, else the entry. Out of line:
// most candidates never get here.
[[gnu::noinline]] inline long double keepSmaller(long double candidate, long double entry) {
    long double rounded = roundToReal6(candidate);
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
