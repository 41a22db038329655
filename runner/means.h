// The means a resident runner makes once and holds for all the runs of its worker (resident.h),
// which a run reuses instead of making its own. A runner started for one test holds none.
//
// - A network namespace with only a loopback, down, owned by the runner's own user namespace (so
//   nothing in a box's user namespace may bring it up or change it): a run's box joins it before
//   its own user namespace is made, and the runner goes back to its own at once. Two runs of one
//   worker never overlap, and every process of a run has ended before the next run starts.
// - A control group in each controller the runner uses: a run empties it of any process, resets
//   its counters (memory.max_usage_in_bytes, cpuacct.usage) and sets its limits again; the
//   counters that cannot be reset (the memory controller's oom_kill, the pids controller's "max"
//   events) and the memory still charged from the run before are read as differences from the
//   run's start (cgroup.h). Under the unified hierarchy it is one version 2 group (cgroup2.h),
//   held only where its peak memory can be reset.
// - The template of the box's root (box.h): a mount namespace whose root is the read-only part of
//   every box's root. A run's box is made in a copy of it (the runner enters it for the clone and
//   goes back to its own at once) and adds its own memory file system, program and /proc; nothing
//   a run does reaches the template, which no run can write (read-only, and in the box's user
//   namespace its mounts are locked) and whose copy goes with the run's mount namespace.
// Only a root runner holds the network namespace and the template: an unprivileged one may not
// join a namespace its own user namespace does not own. It holds a group as root does, in the
// subtree of the unified hierarchy that systemd delegates to its user (cgroup2.h); under version 1
// it may make none.
#pragma once

#include <string>

namespace runner {

struct HeldMeans {
    int network = -1;      // the held network namespace, or -1
    int ownNetwork = -1;   // the runner's own, to come back to
    std::string group;     // the held control groups' name in each controller, or empty
    int rootTemplate = -1; // the template of the box's root (box.h), or -1
    int ownMount = -1;     // the runner's own mount namespace, to come back to
};

// The means this process holds (none unless it is a resident runner's run).
HeldMeans& heldMeans();

}  // namespace runner
