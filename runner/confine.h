// Keeping the contestant's program away from the contest directory.
//
// The program runs in a private working directory inside the contest directory, which holds a
// copy of "job.in" and nothing else. It may then read and write only there; it may read and run
// its own program file and the system's places for programs (/usr, /lib*, /bin, /sbin, /etc and
// /proc), and use /dev/null, /dev/zero, /dev/full, /dev/random and /dev/urandom. Nothing else of
// the file system is open to it: not the reference answers, the score files or the checker.
//
// Two means, both without privileges: Landlock where the kernel offers it; otherwise, inside the
// program's user namespace, a mount namespace whose root is a small read-only memory file system
// holding read-only binds of those places, the program file, and the private directory
// (read-write, at its own path), with a /proc of the program's PID namespace.
#pragma once
#pragma once

#include "process.h"

#include <string>
#include <vector>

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

// The system places bound into the program's own root, prepared before the fork.
struct MountPlan {
    struct Place {
        std::string path;    // "/usr"
        std::string target;  // the link's text when the place is a symbolic link, else empty
    };
    std::vector<Place> places;
    std::string root;             // where the memory file system is put: the private directory
    std::string workspace;        // absolute path of the private directory
    std::string program;          // absolute path of the program file, empty when a place holds it
    std::vector<std::string> directories;  // to make inside the new root, parents first
};

class Confinement {
public:
    Confinement(const Workspace& workspace, const kit::ProgramFile& program);
    ~Confinement();
    Confinement(const Confinement&) = delete;
    Confinement& operator=(const Confinement&) = delete;

    // Landlock confines wherever the program runs; without it, only a program in its own user
    // namespace is confined (by mounts).
    bool byLandlock() const { return ruleset_ >= 0; }
    // In the child, before the program starts: into the private directory, confined by Landlock,
    // or by mounts when the child is in the new namespaces. Only system calls; returns 0 or the
    // errno.
    int enter(bool namespaced) const;

private:
    int enterOwnRoot() const;

    std::string directory_;
    int ruleset_ = -1;
    MountPlan mounts_;
};

}  // namespace runner
