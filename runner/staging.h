// What goes into the box and what comes back.
//
// "<task>.in" of the contest directory (found without regard to case) is copied into the
// private directory, keeping its spelling, before the clock starts. After a run within the limit
// every spelling of "<task>.out" in the contest directory is removed and the program's
// "<task>.out" (any spelling, the exact one first), when a regular file with no other link, is
// copied there as "<task>.out"; when a spelling of the old one cannot be removed (a directory
// that is not empty, a contest directory that may not be written), the answer counts as absent.
//
// With a box, the private directory is the box's /work, reached by a descriptor; where there is
// no box it is a directory ".runner-XXXXXX" made in the contest directory and removed afterwards.
// A failure before the program runs (the lock, the input's copy, the private directory) and of
// that removal is the kit's (failure.h).
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace runner {

// A second runner in the same contest directory waits here until the first one has ended, so
// that each test is judged on its own answer.
class ContestLock {
public:
    ContestLock();
    ~ContestLock();
    ContestLock(const ContestLock&) = delete;
    ContestLock& operator=(const ContestLock&) = delete;

private:
    int fd_ = -1;
};

// Copies at most limit bytes from one file to the other, from where each stands; copied says how
// many. The errno of a failed read or write, else 0. A caller that must know whether a file was
// larger than a bound asks for one byte more.
int copyAtMost(int from, int to, uint64_t limit, uint64_t& copied);

// Copies "<task>.in" into the box's private directory, as the box's user when the runner is root.
void copyInputIntoBox(const std::string& task, int directory, bool asBoxUser, uid_t uid, gid_t gid);

// True when the program's answer was copied into the contest directory.
bool bringBackFromBox(const std::string& task, int directory);

// The private directory of a run without a box.
class Workspace {
public:
    explicit Workspace(const std::string& task);  // made with a copy of "<task>.in"
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::string& path() const { return path_; }
    void handTo(uid_t uid, gid_t gid);  // a root runner's program runs as the box's user
    // A copy of the program (mode 0500, the runner's or the box user's) that it runs from, so
    // that nothing it does to the file it runs from reaches its own: the copy's whole path, or
    // empty for a file held by a path descriptor only (run by that descriptor).
    std::string placeProgram(int programFd, uid_t uid, gid_t gid);
    bool bringBackAnswer();
    void remove();

private:
    std::string task_;
    std::string path_;
};

}  // namespace runner
