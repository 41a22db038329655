// The watch over the contestant's program: the tick clock armed, the program started, and either
// its own end or the time-out at the 37th tick boundary, whichever comes first.
//
// Where the system allows it, the program runs in a new PID namespace (through an unprivileged
// user namespace) as the child of the namespace's first process, a copy of the runner that reaps
// whatever reaches it and ends with the program: then the kernel ends everything the program
// started, however it left its process group or session. The program keeps the signal semantics
// of any other process (the first process of a namespace would ignore the signals it sends
// itself). The tick count shown is the one at the program's end, recorded by the first process.
// Elsewhere the runner becomes the subreaper of everything the program starts and sweeps it away
// after the end. Either way the runner's death ends the program (a parent-death signal).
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

// Run in the child just before the program starts (working directory, confinement), told whether
// it runs inside the new user and PID namespaces; returns 0 or the errno of what failed. It may
// only make async-signal-safe calls.
using PrepareChild = std::function<int(bool namespaced)>;

// Arms the watch, runs the program with an empty command tail, and returns once it and
// everything it started are gone; the watch is disarmed by then.
ChildEnd runWatched(const kit::ProgramFile& program, const std::string& name,
                    const PrepareChild& prepare);

}  // namespace runner
