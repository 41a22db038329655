// The program's own process, in the box, just before it becomes the program: the limits, the
// unprivileged user, no capabilities and no way to gain any, the Landlock rules, the system-call
// filter, its own session and the standard files.
//
// The system-call filter closes what the namespaces leave open: the kernel's key rings (the
// organiser's session key ring is inherited), typing into a terminal (TIOCSTI, TIOCLINUX) should
// one ever be reached, new user namespaces (where a limit of the box's own user namespace does
// not already refuse them), system calls of another architecture, which a filter by number
// would not see, and memory and sockets past the limits (memfd, System V IPC, io_uring, every
// socket family but unix). And the calls that would reach past the box's one CPU or its one
// scheduling weight: a wider affinity, and a session of its own (each session is a scheduling
// group of its own where the kernel groups by session), once the program's own session is made.
#pragma once

#include "cgroup.h"
#include "settings.h"

#include <sys/types.h>

namespace runner {

struct Lockdown {
    Limits limits;
    bool inBox = true;            // false: beside the runner, with no capabilities to shed
    bool countProcesses = true;   // RLIMIT_NPROC counts only the box's processes
    int extraProcesses = 0;       // processes of the box's user that are not the program's
    bool changeUser = false;      // the runner is root: become the box's user
    uid_t uid = 0;
    gid_t gid = 0;
    int ruleset = -1;             // Landlock, -1 for none
    int output = -1;              // standard output and error: the keeper's pipe
    int input = -1;               // standard input, -1 for /dev/null
    int answer = -1;              // standard output apart from standard error, -1 for the pipe
    uint64_t cpuSeconds = 0;      // RLIMIT_CPU of each process, 0 for none
    const char* directory = nullptr;  // the working directory
    int cgroupProcs[GroupControllers] = {-1, -1, -1, -1, -1};  // cgroup.procs files to join, -1 for none
    bool cgroupNamespace = false;  // a cgroup namespace rooted at the joined (version 2) group
    int cgroupDirectory = -1;     // the version 2 group, for the program's process to be born in
    bool bornInGroup = false;     // it was: nothing to join
    int cpu = -1;                 // the one CPU the program runs on
    char* const* environment = nullptr;  // the program's whole environment
};

// Every step in order; 0, or the errno of the step that failed. Only system calls: it runs in a
// process that shares the keeper's memory until its exec.
int lockDown(const Lockdown& plan);

// The filter is built before any process is started.
void prepareSystemCallFilter();

}  // namespace runner
