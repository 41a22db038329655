// How idle each CPU is, from the kernel's own counters: /proc/stat's idle and iowait time of every
// CPU, in clock ticks (USER_HZ, 100 a second here). A CPU that ran anything for the whole span
// shows no idle ticks; the grain is one tick at each end of the span.
#pragma once

#include <vector>

namespace kit {

// The idle ticks of CPUs 0..n-1 so far (0 for a CPU the kernel does not list). A /proc/stat that
// cannot be read stops the program with the run-time error line.
std::vector<long long> idleTicks();

// Of the candidates, the CPU that was idle the longest over a span of spanMs milliseconds from
// now, measured; the first of them on a tie. -1 when there is no candidate.
int idlestCpu(const std::vector<int>& candidates, int spanMs);

}  // namespace kit
