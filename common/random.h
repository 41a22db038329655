// The kit's pseudo-random source: seeded once per run from the time of day (hours, minutes,
// seconds and hundredths of a second); draw(k) gives an integer from 0 to k - 1, each value
// equally likely (by rejection, so no value is favoured).
#pragma once

#include <cstdint>

namespace kit {

class Random {
public:
    explicit Random(uint64_t seed);
    static Random seededFromTimeOfDay();
    // 0 .. bound - 1, uniform; bound must be at least 1.
    uint32_t draw(uint32_t bound);

private:
    uint64_t nextBits();
    uint64_t state_[4];
};

}  // namespace kit
