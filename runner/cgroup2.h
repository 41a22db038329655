// The run's group in the unified (version 2) control group hierarchy.
//
// Its place: below KIT_CGROUP when set (a path of the hierarchy, as /proc/self/cgroup writes it),
// else below the runner's own group, which must be writable by the runner: any group for root,
// the subtree systemd delegates to a user (systemd-run --user --scope -p Delegate=yes). A group
// that holds processes cannot hand controllers to its children, so the first runner moves every
// process of that group into the leaf "kit-leaf" beside the runs' groups, and enables memory and
// pids there (cpu and cpuset where offered). Each run's group "kit-runner-PID" gets memory.max,
// memory.swap.max 0, pids.max and cpuset.cpus, the run's one CPU (holdTo); the facts
// come from cpu.stat, memory.peak, memory.events and pids.events; cgroup.kill ends what is left.
#pragma once

#include "cgroup.h"
#include "settings.h"

#include <memory>
#include <string>

namespace runner {

class Cgroup2 {
public:
    // Whether /sys/fs/cgroup is the unified hierarchy.
    static bool unifiedHierarchy();
    // The run's group, limited; nullptr where it cannot be made (the reason is then the
    // system's: no write access, memory or pids not offered to the place).
    static std::unique_ptr<Cgroup2> make(const Limits& limits);

    // A resident runner's group, held from run to run (means.h): its name in the place, or empty
    // where none is held. Only where memory.peak can be reset (Linux 6.12) is a held group exact:
    // elsewhere each run makes its own group anew, as a runner's single run does.
    static std::string hold(int generation);
    // The held group made ready for a run: emptied, limited, its counters noted; nullptr where
    // that fails (the run then makes a group of its own).
    static std::unique_ptr<Cgroup2> reuse(const std::string& name, const Limits& limits);
    // Whether the held group is still charged with more than BYTES once reclaimed.
    static bool chargedBeyond(const std::string& name, int64_t bytes);
    static void release(const std::string& name);

    // The group's cgroup.procs, open for writing: the caller owns it.
    int procs() const { return procs_; }
    // The group's directory, open (clone3's CLONE_INTO_CGROUP); closed by remove().
    int directory() const { return directory_; }
    // The run's one CPU as the group's cpuset, where the place offers that controller.
    void holdTo(int cpu);
    GroupFacts facts() const;
    // Whether the group counts no process (every one of the run's has been reaped).
    bool holdsNoProcess() const;
    // Ends whatever is left in the group and removes it (cgroup.procs stays the caller's to close).
    void remove();

private:
    explicit Cgroup2(std::string path) : path_(std::move(path)) {}
    bool limit(const Limits& limits);
    bool open();
    bool noteCounters();

    std::string path_;
    int procs_ = -1;
    int directory_ = -1;
    // A held group's counters: cpu.stat, memory.events and pids.events cannot be reset and are
    // read as differences from the run's start; memory.peak is reset through this descriptor (a
    // reset holds for the reads through it), less what was charged at the start.
    bool held_ = false;
    int peak_ = -1;
    int64_t cpuUsecBefore_ = 0;
    int64_t memoryKillsBefore_ = 0;
    int64_t processRefusalsBefore_ = 0;
    int64_t chargedBefore_ = 0;
};

}  // namespace runner
