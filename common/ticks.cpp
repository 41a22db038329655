#include "ticks.h"

#include "stop.h"

#include <cerrno>

namespace kit {

namespace {

constexpr int64_t NanosecondsPerSecond = 1'000'000'000;

}  // namespace

int64_t monotonicNanoseconds() {
    timespec now{};
    // CLOCK_MONOTONIC cannot fail with a valid pointer; a failure would mean a broken system.
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) systemError(errno, Operation::Read);
    return static_cast<int64_t>(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
}

// Boundary k stands at k * 65536 / 1193182 seconds. The products overflow 64 bits after a few
// weeks of uptime, so they are taken in 128 bits.
int64_t boundaryIndexAt(int64_t t) {
    __int128 scaled = static_cast<__int128>(t) * TickNumerator;
    __int128 period = static_cast<__int128>(TickDenominator) * NanosecondsPerSecond;
    return static_cast<int64_t>(scaled / period);
}

int64_t boundaryMoment(int64_t index) {
    __int128 scaled = static_cast<__int128>(index) * TickDenominator * NanosecondsPerSecond;
    return static_cast<int64_t>((scaled + TickNumerator - 1) / TickNumerator);
}

timespec toTimespec(int64_t nanoseconds) {
    timespec result{};
    result.tv_sec = static_cast<time_t>(nanoseconds / NanosecondsPerSecond);
    result.tv_nsec = static_cast<long>(nanoseconds % NanosecondsPerSecond);
    return result;
}

}  // namespace kit
