#include "box.h"

#include "firstprocess.h"
#include "programstart.h"
#include "boxuser.h"

#include "failure.h"
#include "landlock.h"
#include "means.h"
#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace runner {

namespace {

// The box's first process, made in the held network namespace where one is held (means.h), which
// it then keeps instead of making its own; the runner goes back to its own at once.
// With the template of the root (fromTemplate), the runner enters the template's mount namespace
// for the clone, so that the box's is a copy of it, and then goes back to its own and to its
// current directory.
pid_t forkIntoBox(uint64_t flags, int& pidfd, bool fromTemplate) {
    const HeldMeans& held = heldMeans();
    if (held.network < 0 && !fromTemplate) return forkWithPidfd(flags, pidfd);
    int here = -1;
    if (fromTemplate) {
        here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (here < 0) kitFailed("directorul runnerului", errno);
        if (::setns(held.rootTemplate, CLONE_NEWNS) != 0) kitFailed("intrarea in sablonul radacinii cutiilor", errno);
    }
    if (held.network >= 0 && ::setns(held.network, CLONE_NEWNET) != 0) kitFailed("intrarea in spatiul de retea al cutiilor", errno);
    if (held.network >= 0) flags &= ~static_cast<uint64_t>(CLONE_NEWNET);
    pid_t pid = forkWithPidfd(flags, pidfd);
    int err = errno;
    if (pid == 0) return 0;
    if (held.network >= 0 && ::setns(held.ownNetwork, CLONE_NEWNET) != 0) {
        kitFailed("intoarcerea in spatiul de retea al runnerului", errno);
    }
    if (fromTemplate) {
        if (::setns(held.ownMount, CLONE_NEWNS) != 0) kitFailed("intoarcerea in spatiul de montari al runnerului", errno);
        if (::fchdir(here) != 0) kitFailed("intoarcerea in directorul runnerului", errno);
        ::close(here);
    }
    errno = err;
    return pid;
}

// The steps of the box that the system may refuse, as a kit's failure names them.
constexpr const char* ChannelToTheBox = "canalul catre primul proces al cutiei";
constexpr const char* MappingTheIds = "maparea id-urilor cutiei";

// The errors with which a system refuses a namespace. Not ENOSYS: that is a kernel without clone3
// (Linux 5.3), which can make no box at all, whatever it allows.
bool namespaceRefused(int err) {
    return err == EPERM || err == EINVAL || err == ENOSPC || err == EUSERS || err == EACCES;
}

// The step of the box's first process that failed, as a kit's failure names it.
const char* firstProcessStep(int err) {
    return err == ENOSYS ? "crearea primului proces al cutiei (clone3)" : "crearea primului proces al cutiei";
}

constexpr uint64_t OtherNamespaces = CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWNET | CLONE_NEWUTS;

int receiveFds(int channel, BuildReport& report, int fds[2]) {
    iovec part{&report, sizeof report};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    if (got != static_cast<ssize_t>(sizeof report)) return EPIPE;  // the first process died
    int count = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            count = static_cast<int>((header->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            std::memcpy(fds, CMSG_DATA(header), sizeof(int) * (count > 2 ? 2 : count));
        }
    }
    return 0;
}

// Whether a file that may be run at all may be run by a user other than its owner and group (and
// read, for a script). One that nobody may run is not copied: its start fails as it would.
bool runnableByOthers(const kit::ProgramFile& program) {
    struct stat st {};
    if (::fstat(program.fd(), &st) != 0) return true;
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return true;
    mode_t needed = program.isScript() ? (S_IXOTH | S_IROTH) : S_IXOTH;
    return (st.st_mode & needed) == needed;
}

// How the box shows the program its file. A root runner's box user that may neither write the
// file nor change what is its own (its owner, or of a writable group, may be a box user of another
// run: the range of them counts) runs it by the descriptor, which costs no mount; one that may not
// run it gets a copy. Every other program, the unprivileged runner's (whose own file it is) among
// them, runs from the read-only bind.
ProgramView viewOf(const kit::ProgramFile& program, bool asRoot, uid_t boxUid) {
    if (!asRoot) return ProgramView::Bound;
    if (!runnableByOthers(program)) return ProgramView::Copied;
    struct stat st {};
    if (::fstat(program.fd(), &st) != 0) return ProgramView::Bound;
    auto boxId = [boxUid](unsigned id) { return isBoxUser(id, boxUid); };
    bool mayChange = boxId(st.st_uid) || (st.st_mode & S_IWOTH) != 0 || (boxId(st.st_gid) && (st.st_mode & S_IWGRP) != 0);
    return mayChange ? ProgramView::Bound : ProgramView::Descriptor;
}


}  // namespace


Box::Box(const Settings& settings, const kit::ProgramFile& program, long landlock) {
    createFirstProcess(settings, program, landlock);
}

void Box::waitUntilBuilt() {
    if (kind_ != BoxKind::None && error_ == 0) receiveBox();
}

Box::~Box() {
    if (kind_ != BoxKind::None && initPidfd_ >= 0) end();
    release();
    if (initPidfd_ >= 0) ::close(initPidfd_);
    if (channel_ >= 0) ::close(channel_);
    if (userClaim_ >= 0) ::close(userClaim_);
}

void Box::createFirstProcess(const Settings& settings, const kit::ProgramFile& program, long landlock) {
    asRoot_ = ::geteuid() == 0;
    // A root runner never runs the program as root: without a box user (a container that maps
    // only some ids) it runs nothing; KIT_BOX_UID may name one that the container maps.
    if (asRoot_ && !idExists(settings.boxUid)) {
        fail("utilizatorul cutiei " + std::to_string(settings.boxUid) +
                 " nu exista aici (un container care mapeaza doar unele id-uri); KIT_BOX_UID poate numi unul mapat",
             0);
        return;
    }
    uid_ = asRoot_ ? settings.boxUid : ::geteuid();
    gid_ = asRoot_ ? static_cast<gid_t>(settings.boxUid) : ::getegid();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        fail(ChannelToTheBox, errno);
        return;
    }
    channel_ = ends[0];
    view_ = viewOf(program, asRoot_, settings.boxUid);
    if (!asRoot_) hidden_ = filesOfOtherGroups();
    FirstProcessPlan plan{BoxKind::UserNamespace, asRoot_, uid_, gid_, settings.limits.privateBytes,
                          settings.limits.privateFiles, landlock, program.fd(), program.path().c_str(), view_,
                          ends[1], &hidden_};
    // The held template serves a root runner's box whose program is not bound from its path there.
    plan.fromTemplate = heldMeans().rootTemplate >= 0 && asRoot_ && view_ != ProgramView::Bound && hidden_.empty();
    pid_t pid = forkIntoBox(CLONE_NEWUSER | OtherNamespaces, initPidfd_, plan.fromTemplate);
    if (pid < 0 && namespaceRefused(errno) && asRoot_) {
        plan.kind = BoxKind::RootNamespaces;
        if (int err = claimBoxUser(settings.boxUid, uid_, userClaim_)) {
            ::close(ends[1]);
            initPidfd_ = -1;
            fail("alegerea unui utilizator al cutiei", err);
            return;
        }
        gid_ = static_cast<gid_t>(uid_);
        plan.uid = uid_;
        plan.gid = gid_;
        pid = forkIntoBox(OtherNamespaces, initPidfd_, plan.fromTemplate);
    }
    if (pid == 0) runFirstProcess(plan);
    ::close(ends[1]);
    if (pid < 0) {
        initPidfd_ = -1;
        if (namespaceRefused(errno)) return;  // no box here: kind None
        fail(firstProcessStep(errno), errno);
        return;
    }
    kind_ = plan.kind;
    initPid_ = pid;
    if (kind_ == BoxKind::UserNamespace) writeIdMaps(pid);
    char go = 1;
    if (error_ == 0 && ::write(channel_, &go, 1) != 1) fail(ChannelToTheBox, errno);
}

void Box::fail(const std::string& step, int err) {
    // A failure without an errno of its own still stops the box.
    error_ = err != 0 ? err : EINVAL;
    failedError_ = err;
    failedStep_ = step;
}

// Inside the box the program keeps the user and group id it has outside (the organiser's, or
// the box's user for a root runner), mapped to themselves; no other id exists there.
void Box::writeIdMaps(pid_t pid) {
    char path[64];
    char map[48];
    if (!asRoot_) {
        std::snprintf(path, sizeof path, "/proc/%d/setgroups", pid);
        if (int err = writeSmallFile(path, "deny")) fail(MappingTheIds, err);
    }
    std::snprintf(path, sizeof path, "/proc/%d/uid_map", pid);
    std::snprintf(map, sizeof map, "%u %u 1", uid_, uid_);
    if (error_ == 0) {
        if (int err = writeSmallFile(path, map)) fail(MappingTheIds, err);
    }
    std::snprintf(path, sizeof path, "/proc/%d/gid_map", pid);
    std::snprintf(map, sizeof map, "%u %u 1", gid_, gid_);
    if (error_ == 0) {
        if (int err = writeSmallFile(path, map)) fail(MappingTheIds, err);
    }
}

// The first process sends the private directory and the Landlock rules, then closes the channel
// as the last descriptor it holds.
void Box::receiveBox() {
    BuildReport report;
    int fds[2] = {-1, -1};
    int failure = receiveFds(channel_, report, fds);
    std::string step = "primirea cutiei de la primul ei proces";
    if (failure == 0 && report.err != 0) {
        failure = report.err;
        const char* named = buildStepName(report.step);
        step = named != nullptr ? named : "construirea cutiei";
    }
    directory_ = fds[0];
    ruleset_ = fds[1];
    char rest;
    ssize_t got;
    do {
        got = ::read(channel_, &rest, 1);
    } while (got < 0 && errno == EINTR);
    ::close(channel_);
    channel_ = -1;
    if (failure != 0) fail(step, failure);
}
Started Box::start(const kit::ProgramFile& program, const kit::ArgumentVector& arguments, Lockdown lockdown) {
    lockdown.directory = PrivateDirectoryInBox;
    lockdown.ruleset = ruleset_;
    lockdown.inBox = true;
    lockdown.changeUser = userIsBoxUser();
    lockdown.uid = uid_;
    lockdown.gid = gid_;
    int namespaces = static_cast<int>(kind_ == BoxKind::UserNamespace ? CLONE_NEWUSER | OtherNamespaces : OtherNamespaces);
    return startInBox(initPidfd_, namespaces, program, view_ == ProgramView::Descriptor ? nullptr : ProgramInBox, arguments,
                      lockdown);
}

void Box::end() {
    if (ended_ || initPidfd_ < 0) return;
    ended_ = true;
    if (::syscall(SYS_pidfd_send_signal, initPidfd_, SIGKILL, nullptr, 0) != 0 && errno != ESRCH) {
        kitFailed("oprirea cutiei", errno);
    }
}

Usage Box::reapFirstProcess(OtherChild* other) {
    Usage usage;
    if (initPidfd_ < 0) return usage;
    for (;;) {
        rusage use{};
        pid_t pid = ::wait4(-1, nullptr, __WALL, &use);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) kitFailed("asteptarea proceselor cutiei", errno);
        if (other != nullptr && pid == other->pid) {
            other->reaped = true;
            continue;
        }
        Usage of = usageOf(use);
        usage.cpuMs += of.cpuMs;
        if (of.peakKib > usage.peakKib) usage.peakKib = of.peakKib;
        if (pid == initPid_) break;
    }
    ::close(initPidfd_);
    initPidfd_ = -1;
    // Every process of the box has ended with its first process: its user is free again.
    if (userClaim_ >= 0) ::close(userClaim_);
    userClaim_ = -1;
    return usage;
}

void Box::release() {
    if (directory_ >= 0) ::close(directory_);
    if (ruleset_ >= 0) ::close(ruleset_);
    directory_ = -1;
    ruleset_ = -1;
}

Usage usageOf(const rusage& use) {
    Usage usage;
    usage.cpuMs = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000LL +
                  (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000;
    usage.peakKib = use.ru_maxrss;
    return usage;
}

Usage reapChild(int pidfd, ExitOf& exit) {
    siginfo_t info{};
    rusage use{};
    while (::syscall(SYS_waitid, P_PIDFD, pidfd, &info, WEXITED, &use) != 0) {
        if (errno != EINTR) kitFailed("asteptarea programului", errno);
    }
    exit.bySignal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    exit.value = info.si_status;
    return usageOf(use);
}

}  // namespace runner
