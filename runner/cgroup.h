// A control group per run, for a root runner where the system mounts the version 1 memory, pids
// and cpuacct controllers: the total memory and the number of processes of the program and all
// it started, their processor time and peak memory, and whether a limit was reached. Made before
// the program starts and removed after the run; or, for the runs of a resident runner, made once
// and made ready again for each run (means.h).
#pragma once

#include "settings.h"

#include <cstdint>
#include <memory>
#include <string>

namespace runner {

class Cgroup2;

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
    // No group (present() false) when the runner may not make one or a controller is missing.
    Cgroup(const Limits& limits, bool wanted);
    ~Cgroup();
    Cgroup(const Cgroup&) = delete;
    Cgroup& operator=(const Cgroup&) = delete;

    bool present() const { return present_; }
    // 2 for a group of the unified hierarchy (cgroup2.h), 1 for the version 1 groups.
    int version() const { return v2_ != nullptr ? 2 : 1; }
    // The cgroup.procs files, for the program's process to join (-1 for a controller not used).
    const int* procs() const { return procs_; }
    // The version 2 group's directory, for the program's process to be born in (-1 for version 1).
    int birthDirectory() const;
    // Where the cpuset controller is mounted, the program joins the cpuset of its one CPU (made
    // once, kept for the next runs); before the program's start.
    void holdTo(int cpu);
    GroupFacts facts() const;
    // The processor time of the group so far, in nanoseconds (read while the program runs).
    int64_t cpuNs() const;
    // Whether no process of the run is left in the group (the processes that were in it have all
    // been reaped).
    bool holdsNoProcess() const;
    void remove();

private:
    bool makeReadyAgain();

    bool present_ = false;
    bool cpusetHere_ = false;
    void leave(int controller);

    std::string name_;  // "/" and the run's group name
    std::string paths_[GroupControllers];
    int procs_[GroupControllers] = {-1, -1, -1, -1, -1};
    bool held_ = false;
    int64_t memoryKillsBefore_ = 0;    // the counters that cannot be reset, at the run's start
    int64_t processRefusalsBefore_ = 0;
    int64_t chargedBefore_ = 0;         // memory charged to a held group at the run's start
    std::unique_ptr<Cgroup2> v2_;
};

// For a resident runner: its groups made (their name; a generation above 0 for a group made anew),
// or empty where it can have none; whether a group still holds more memory than a run leaves once
// its pages are given back (memory the kernel keeps for what outlived the run's processes, such
// as sockets in flight, which would lower the next run's limit): it is then made anew; and the
// groups removed at its end.
std::string holdGroups(int generation = 0);
bool chargedBeyondLeftover(const std::string& name);
void releaseGroups(const std::string& name);

}  // namespace runner
