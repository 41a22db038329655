// Keeping the contestant's program away from the contest directory.
//
// The program runs in a private working directory inside the contest directory, which holds a
// copy of "job.in" and nothing else. Through Landlock the program may then read and write only
// there; it may read and run its own program file and the system's places for programs
// (/usr, /lib*, /bin, /sbin, /etc, /proc, /sys), and use /dev/null, /dev/zero, /dev/full,
// /dev/random and /dev/urandom. Nothing else of the file system is open to it: not the reference
// answers, the score files or the checker.
#pragma once

#include "process.h"

#include <string>

namespace runner {

// The private working directory, removed with everything in it when the object goes.
class Workspace {
public:
    Workspace();  // creates it and copies "job.in" (any spelling) into it
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::string& path() const { return path_; }
    // Every spelling of "job.out" of the contest directory is removed; the program's "job.out"
    // (any spelling), when a regular file with no other link, takes its place as "job.out".
    void bringBackAnswer();
    void remove();

private:
    std::string path_;
};

class Confinement {
public:
    Confinement(const Workspace& workspace, const kit::ProgramFile& program);
    ~Confinement();
    Confinement(const Confinement&) = delete;
    Confinement& operator=(const Confinement&) = delete;

    bool available() const { return ruleset_ >= 0; }
    // In the child, before the program starts: into the private directory, and
    // under the rules when there are any. Only system calls; returns 0 or the errno.
    int enter(bool namespaced) const;

private:
    std::string directory_;
    int ruleset_ = -1;
};

}  // namespace runner
