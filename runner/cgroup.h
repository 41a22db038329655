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

class Cgroup {
public:
    // No group (present() false) when the runner is not root or a controller is missing.
    Cgroup(const Limits& limits, bool wanted);
    ~Cgroup();
    Cgroup(const Cgroup&) = delete;
    Cgroup& operator=(const Cgroup&) = delete;

    bool present() const { return present_; }
    // The three cgroup.procs files, for the program's process to join.
    const int* procs() const { return procs_; }
    GroupFacts facts() const;
    void remove();

private:
    bool present_ = false;
    std::string paths_[3];
    int procs_[3] = {-1, -1, -1};
};

}  // namespace runner
