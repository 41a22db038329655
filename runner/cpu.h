// The one CPU a box runs on, and the time something outside the box took it from the program.
//
// The CPU: the one KIT_CPU names (it must be in the runner's affinity), else the runner's only
// CPU when it is pinned to one (as grade-contest pins its workers), else the least busy CPU of its
// affinity as the scheduler saw it when the runner started: the one it runs on (at exec the kernel
// moves a program to the idlest CPU of its affinity). The kernel's busy counters cannot tell that
// over the few milliseconds before the box stands: they move by whole scheduler ticks (4 ms here)
// for a task that runs on without a switch, so a CPU busy with one long task would look idle as
// often as not.
//
// The runner keeps its own affinity and starts the program from where it is: moving itself off
// that CPU would cost a migration of itself and then of the program (a tenth of a millisecond
// each here), and it sleeps while the program runs. Pinned to that one CPU, its own processor
// time is left out of the interference.
//
// The interference (wait-ms of the run record): that CPU's busy time (every task's: the per-CPU
// count of the cpuacct hierarchy's root where it is mounted, else /proc/stat's user, nice, system,
// irq and softirq ticks) plus its steal time (/proc/stat), from the building of the box (a
// millisecond or two before the program's start) to the program's end, less the processor time of
// the box (and of the runner when it is pinned there), held within 0 and the wall time less the
// box's processor time. Waiting of the box's processes behind one another is not in it. It counts
// too what else ran on that CPU while the box slept (which costs grading a confirming run, never a
// verdict); it misses only interrupts, which a kernel without IRQ time accounting charges to the
// process they interrupt. Its grain: a scheduler tick at each end (the running task's time since
// the last tick is not yet counted), and 10 ms for steal, or for everything without the cpuacct
// controller.
#pragma once

#include "settings.h"

#include <cstdint>
#include <sched.h>

namespace runner {

static_assert(MaxCpus == CPU_SETSIZE);

// The counters of one CPU at one moment (0 where the kernel does not list it).
struct CpuReading {
    int64_t busyNs = 0;
    int64_t stealNs = 0;
    int64_t runnerNs = 0;  // the runner's own processor time, where it counts
};

CpuReading readCpu(int cpu, bool runnerToo);

class BoxCpu {
public:
    // Taken first thing: the CPU of this run. KIT_CPU is refused here (one line, exit status 64)
    // when it is not in the runner's affinity.
    explicit BoxCpu(const Settings& settings);
    int cpu() const { return cpu_; }
    // Whether the runner runs on the box's CPU alone (pinned there).
    bool runnerPinnedThere() const { return runnerShares_; }

    // While the box is built, so that the runner waits no longer for it; and at the program's
    // end, as the box is ended.
    void startWatch();
    void endWatch();
    // The time the program's CPU ran something other than the box (or was stolen), in whole
    // milliseconds, given the box's processor time and the run's wall time.
    int64_t waitMs(int64_t wallMs, int64_t boxCpuMs) const;

private:
    int cpu_ = 0;
    bool runnerShares_ = false;  // the runner may run on that CPU alone
    CpuReading start_;
    CpuReading end_;
};

}  // namespace runner
