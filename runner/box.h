// The box the program runs in, and the start of the program inside it.
//
// The box is a set of new namespaces (user, PID, mount, IPC, network with only its own
// loopback, UTS) whose first process is a small init of the runner's: it builds the box's root
// and then holds nothing of the runner's (every descriptor closed) while it reaps the orphans of
// the program until the runner ends it. The root is one memory file system, limited in size and
// in number of files, holding read-only binds of the system's places, the five devices, a /proc
// of the box, the program's file (read-only, at /program, where the program could change it),
// and three places of its own that the program may write: the private directory /work, /tmp and
// /dev/shm. The old root is detached. A resident runner's root box is made instead in a copy of
// a template of the read-only part (holdRootTemplate below), adding only its own parts. The runner keeps a descriptor of /work to put the input in
// and take the answer out; the box and everything in it goes with the box's mount namespace when
// the runner ends it.
//
// The program is the runner's own child inside the box: a short-lived helper of the runner's,
// outside the box, joins the box's namespaces and starts the program as the runner's child
// (CLONE_PARENT). So the runner alone holds the program's pidfd, sees its end, its status and its
// times, and nothing inside the box keeps any of the runner's descriptors.
//
// The runner's side of the box is here (box.cpp); the box's first process is firstprocess.h, the
// helper and the program's own process until its exec programstart.h, the program's lockdown
// lockdown.h.
//
// Where user namespaces are refused, a runner that is root builds the same box with the other
// namespaces only and starts the program as a box user of this run's own; a runner that is not root cannot
// build a box (kind None) and the program runs beside it.
#pragma once

#include "boxuser.h"
#include "lockdown.h"
#include "process.h"
#include "settings.h"

#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace runner {

enum class BoxKind { UserNamespace, RootNamespaces, None };

// How the program's file is shown in the box: bound read-only at /program, copied there (the
// root is read-only), or run by the runner's descriptor where the program may change nothing of it.
enum class ProgramView { Bound, Copied, Descriptor };

// The processor time and the peak memory of processes that have been waited for.
struct Usage {
    int64_t cpuMs = 0;
    int64_t peakKib = 0;
};

// How the program came out of its start: its pid and pidfd, or the errno of the failed start,
// with the kit's step that failed (null when the program's exec failed, which may be the fault of
// its file).
struct Started {
    pid_t pid = -1;
    int pidfd = -1;
    int error = 0;
    const char* failedStep = nullptr;
};

inline constexpr const char* PrivateDirectoryInBox = "/work";

// The template of the box's root for a resident runner (means.h): a mount namespace whose root is
// the read-only part of every box's root (the system's places, the devices, where a run's own
// places, /proc and the program go), made once; a root runner's box is then made in a copy of it
// and adds only its own memory file system, its program's copy and its /proc, with no pivot_root
// and no unmount of the system's tree. Its descriptor, or -1 where it cannot be made (the runner
// not root, or in a directory made its root): each box then builds its whole root.
int holdRootTemplate();



struct OtherChild {
    pid_t pid = -1;
    bool reaped = false;
};

class Box {
public:
    // Starts building the box (its first process builds the root meanwhile); kind None where
    // the system allows none.
    Box(const Settings& settings, const kit::ProgramFile& program, long landlock);
    // Waits until the box stands and its first process holds nothing of the runner's.
    void waitUntilBuilt();
    // The errno of a step that failed (the box cannot be used), or 0; and that step, in the words
    // of a kit's failure, with the errno it failed with (0 when the step has none).
    int error() const { return error_; }
    const std::string& failedStep() const { return failedStep_; }
    int failedError() const { return failedError_; }
    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    BoxKind kind() const { return kind_; }
    int privateDirectory() const { return directory_; }
    int ruleset() const { return ruleset_; }
    bool userIsBoxUser() const { return kind_ == BoxKind::RootNamespaces || asRoot_; }
    uid_t programUid() const { return uid_; }
    gid_t programGid() const { return gid_; }
    const std::vector<std::string>& hiddenFiles() const { return hidden_; }
    // The box's first process, whose namespaces are the box's, and its pid.
    int firstProcessFd() const { return initPidfd_; }
    pid_t firstProcessPid() const { return initPid_; }

    // Starts the program inside the box with the lockdown given (its directory, user and
    // namespaces are filled in here).
    Started start(const kit::ProgramFile& program, const kit::ArgumentVector& arguments, Lockdown lockdown);

    // Ends everything in the box: the kernel ends every process of its PID namespace with its
    // first process.
    void end();
    // After end, and after the program (the runner's own child) has been waited for: waits for
    // the first process, and for every process of the box that made itself the runner's child
    // (CLONE_PARENT), which the kernel waits for too before the first process can end. The usage
    // of the orphans the first process reaped and of those processes. A child of the runner's
    // that is not the box's (the checker, started meanwhile) may be reaped on the way: it is
    // said so in `other`, its usage not counted.
    Usage reapFirstProcess(OtherChild* other = nullptr);
    // Lets go of the private directory: the box's files are gone with it.
    void release();

private:
    void createFirstProcess(const Settings& settings, const kit::ProgramFile& program, long landlock);
    void writeIdMaps(pid_t pid);
    void receiveBox();
    void fail(const std::string& step, int err);

    BoxKind kind_ = BoxKind::None;
    bool asRoot_ = false;
    std::vector<std::string> hidden_;
    ProgramView view_ = ProgramView::Bound;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    pid_t initPid_ = -1;
    int initPidfd_ = -1;
    int channel_ = -1;
    int directory_ = -1;
    int ruleset_ = -1;
    int userClaim_ = -1;  // holds the box's user for this run, without a user namespace
    bool ended_ = false;
    int error_ = 0;
    std::string failedStep_;
    int failedError_ = 0;
};

// Where there is no box: the program as the runner's child, in its own session, with the
// lockdown given; run from its copy when copyPath is not null.
Started startBeside(const kit::ProgramFile& program, const kit::ArgumentVector& arguments, const Lockdown& lockdown,
                    const char* copyPath);

// Called first in main, before the environment is changed: the runner's arguments and environment
// as the kernel placed them, which the box's first process (a copy of the runner) overwrites so
// that no process in the box shows them.
void noteRunnersWords(char** arguments);

// How a process ended: its exit status, or the signal that ended it.
struct ExitOf {
    bool bySignal = false;
    int value = 0;
};

// Waits for a child by its pidfd: how it ended, and its usage with that of the children it
// waited for.
Usage reapChild(int pidfd, ExitOf& exit);

// The processor time and peak memory of a process waited for, with its own.
Usage usageOf(const rusage& use);

}  // namespace runner
