/*
 * Generates uniform integers from a 64-bit seed, taken from KIT_SEED or the clock. The constructor
 * spreads the seed over four state words, nextBits advances them, and draw reduces the upper half
 * of each result to the range asked for. The same seed therefore gives the same sequence of draws.
 */
#include "random.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <sys/time.h>

#include "numbers.h"
#include "stop.h"

namespace kit {

namespace {

// Moves x on by a fixed step, so successive calls give different words; the arithmetic wraps
// modulo 2^64.
uint64_t splitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must be from 1 to 63: with 0 the right shift would be by 64, which is undefined.
uint64_t rotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// The value as the refusal shows it on its one line: at most 32 characters, a control character
// as "?".
std::string shownValue(const std::string& value) {
    constexpr size_t ShownLimit = 32;
    std::string shown = value.substr(0, ShownLimit);
    for (char& c : shown) {
        // Without the cast, bytes from 128 up would be negative where char is signed and would
        // turn into "?".
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    }
    if (value.size() > ShownLimit) shown += "...";
    return shown;
}

}  // namespace

Random::Random(uint64_t seed) {
    for (auto& word : state_) word = splitMix(seed);
}

Random Random::seededFromTimeOfDay() {
    timeval now {};
    ::gettimeofday(&now, nullptr);
    tm local {};
    time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    uint64_t hundredths = static_cast<uint64_t>(now.tv_usec / 10000);
    // For example, 13:45:07.25 gives ((13 * 60 + 45) * 60 + 7) * 100 + 25 = 4950725.
    uint64_t seed = ((static_cast<uint64_t>(local.tm_hour) * 60 + static_cast<uint64_t>(local.tm_min)) * 60 +
                     static_cast<uint64_t>(local.tm_sec)) * 100 + hundredths;
    return Random(seed);
}

Random Random::seededFromKitSeedOrTimeOfDay() {
    const char* setting = std::getenv("KIT_SEED");
    if (setting == nullptr) return seededFromTimeOfDay();
    const std::string value = setting;
    const std::optional<int32_t> seed = parseInteger(value);
    if (!seed) {
        refuseUsage("KIT_SEED = \"" + shownValue(value) +
                    "\" nu este un numar intreg (zecimal intre -2147483648 si 2147483647, sau $ "
                    "si cifre hexazecimale pe 32 de biti)");
    }
    // Widened with its sign first, so -1 becomes 2^64 - 1.
    return Random(static_cast<uint64_t>(static_cast<int64_t>(*seed)));
}

// xoshiro256** step.
uint64_t Random::nextBits() {
    uint64_t result = rotateLeft(state_[1] * 5, 7) * 9;
    // Taken from the old state_[1], before the steps below change it.
    uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotateLeft(state_[3], 45);
    return result;
}

uint32_t Random::draw(uint32_t bound) {
    // Values of the top 32 bits at or above the largest multiple of bound are drawn again.
    uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % bound);
    for (;;) {
        uint64_t bits = nextBits() >> 32;
        if (bits < limit) return static_cast<uint32_t>(bits % bound);
    }
}

}  // namespace kit
