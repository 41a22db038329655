// The watch over the contestant's program: the tick clock armed, the program started, and either
// its own end or the time-out at the 37th tick boundary, whichever comes first.
//
// Where the system allows it, the program is the first process of a new PID namespace (through
// an unprivileged user namespace): when it ends, or is ended, the kernel ends everything it
// started, however it left its process group or session. By the kernel's rule for such a first
// process, a signal that the program (or one of its own) sends it is ignored unless the program
// handles it; faults and the runner's kill end it as usual. Elsewhere the runner becomes the
// subreaper of everything the program starts and sweeps it away after the end. Either way the
// program gets a parent-death signal, so it dies with the runner.
#pragma once

#include "process.h"

#include <cstdint>
#include <functional>
#include <string>

namespace runner {

inline constexpr int TimeLimitTicks = 37;

enum class Ending { PidNamespace, Subreaper };

struct ChildEnd {
    bool endedByItself = true;  // false only when the time-out struck
    int64_t ticks = 0;          // the tick count when the program's end was seen
    int startError = 0;         // errno of a start that failed, 0 when the program ran
    Ending ending = Ending::PidNamespace;
};

// Run in the child just before the program starts (working directory, confinement);
// returns 0 or the errno of what failed. It may only make async-signal-safe calls.
using PrepareChild = std::function<int()>;

// Arms the watch, runs the program with an empty command tail, and returns once it and
// everything it started are gone; the watch is disarmed by then.
ChildEnd runWatched(const kit::ProgramFile& program, const std::string& name,
                    const PrepareChild& prepare);

}  // namespace runner
