// A control group per run, for a root runner where the system mounts the version 1 memory, pids
// and cpuacct controllers: the total memory and the number of processes of the program and all
// it started, their processor time and peak memory, and whether a limit was reached. Made before
// the program starts and removed after the run.
#pragma once

#include "settings.h"

#include <cstdint>
#include <string>

namespace runner {

struct GroupFacts {
    int64_t cpuMs = 0;
    int64_t peakKib = 0;
    bool memoryReached = false;     // the memory controller ended a process
    bool processesReached = false;  // a new process was refused
};

// The controllers of a run's group: memory, pids and cpuacct, which the group needs, then cpu (the
// box's weight: one CPU's, as one process of nice 0) and cpuset (its one CPU: a group of that
// CPU's, kept from run to run), each used where the system mounts it; cpu only where the
// kernel's grouping by session does not already weigh the box as one.
inline constexpr int GroupControllers = 5;

class Cgroup {
public:
    // No group (present() false) when the runner is not root or a controller is missing.
    Cgroup(const Limits& limits, bool wanted);
    ~Cgroup();
    Cgroup(const Cgroup&) = delete;
    Cgroup& operator=(const Cgroup&) = delete;

    bool present() const { return present_; }
    // The cgroup.procs files, for the program's process to join (-1 for a controller not used).
    const int* procs() const { return procs_; }
    // Where the cpuset controller is mounted, the program joins the cpuset of its one CPU (made
    // once, kept for the next runs); before the program's start.
    void holdTo(int cpu);
    GroupFacts facts() const;
    void remove();

private:
    bool present_ = false;
    bool cpusetHere_ = false;
    void leave(int controller);

    std::string paths_[GroupControllers];
    int procs_[GroupControllers] = {-1, -1, -1, -1, -1};
};

}  // namespace runner
