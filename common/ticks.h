// The kit's tick: a free-running clock of 1193182/65536 Hz, about 18.2065 ticks a second, in
// which the runner's time limit is counted.
//
// The tick boundaries stand at whole multiples of the tick period on the monotonic clock, so they
// run on whatever a program does and cannot be moved by setting the wall clock. A clock armed at
// some moment counts the boundaries passed since then: the first one falls anywhere within one
// period after arming, since the ticks run on whether anyone counts them or not, so a limit of
// 37 ticks lasts 36 to 37 tick periods.
#pragma once

#include <cstdint>
#include <ctime>

namespace kit {

inline constexpr int64_t TickNumerator = 1193182;  // ticks per 65536 seconds
inline constexpr int64_t TickDenominator = 65536;

// The monotonic clock in nanoseconds.
int64_t monotonicNanoseconds();

// The number of the last boundary at or before the moment t (nanoseconds, monotonic clock).
int64_t boundaryIndexAt(int64_t t);

// The first moment (nanoseconds) at or after which boundary number index has passed.
int64_t boundaryMoment(int64_t index);

class TickClock {
public:
    // Starts counting at the moment now (nanoseconds, monotonic clock).
    void armAt(int64_t now) { base_ = boundaryIndexAt(now); }
    void arm() { armAt(monotonicNanoseconds()); }

    // The boundaries passed since arming, at the moment t.
    int64_t ticksAt(int64_t t) const { return boundaryIndexAt(t) - base_; }
    int64_t ticksNow() const { return ticksAt(monotonicNanoseconds()); }

    // The moment at which the count becomes n.
    int64_t momentOfTick(int64_t n) const { return boundaryMoment(base_ + n); }

private:
    int64_t base_ = 0;
};

timespec toTimespec(int64_t nanoseconds);

}  // namespace kit
