// The kit's pseudo-random source: seeded once per run from the time of day (hours, minutes,
// seconds and hundredths of a second); draw(k) gives an integer from 0 to k - 1, each value
// equally likely (by rejection, so no value is favoured).
#pragma once

#include <cstdint>

namespace kit {

class Random {
public:
    explicit Random(uint64_t seed);
    // The time of day as a count of hundredths of a second since midnight (0 .. 8639999).
    static Random seededFromTimeOfDay();
    // From the environment variable KIT_SEED when it is set, else from the time of day. Its value
    // must be one integer of the kit's syntax (numbers.h), nothing around it; the seed is that
    // integer, so KIT_SEED=n gives what a run at the time of day of n hundredths gives. Any other
    // value, the empty one included, is refused with one line (exit status 64).
    static Random seededFromKitSeedOrTimeOfDay();
    // 0 .. bound - 1, uniform; bound must be at least 1.
    uint32_t draw(uint32_t bound);

private:
    uint64_t nextBits();
    uint64_t state_[4];
};

}  // namespace kit
