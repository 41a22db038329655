#include "watch.h"

#include "stop.h"
#include "ticks.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace runner {

namespace {

using kit::Operation;
using kit::systemError;

// The first fields of the kernel's clone3 arguments; the kernel takes the size we pass.
struct CloneArguments {
    uint64_t flags = 0;
    uint64_t pidfd = 0;
    uint64_t childTid = 0;
    uint64_t parentTid = 0;
    uint64_t exitSignal = 0;
    uint64_t stack = 0;
    uint64_t stackSize = 0;
    uint64_t tls = 0;
};

// Like fork, but the kernel stores a pidfd of the child before either side runs on, so no
// signal can come between the start of the child and the runner's hold on it.
pid_t forkWithPidfd(uint64_t flags, int& pidfd) {
    CloneArguments arguments;
    arguments.flags = flags | CLONE_PIDFD;
    arguments.pidfd = reinterpret_cast<uint64_t>(&pidfd);
    arguments.exitSignal = SIGCHLD;
    return static_cast<pid_t>(::syscall(SYS_clone3, &arguments, sizeof arguments));
}

// The errors with which a system refuses an unprivileged user or PID namespace.
bool namespaceRefused(int err) {
    return err == EPERM || err == EINVAL || err == ENOSPC || err == EUSERS || err == ENOSYS ||
           err == EACCES;
}

// Ctrl-C is blocked from here on and read from a descriptor in the wait loop instead: no
// handler ever runs, so nothing can interrupt the start of the child or the cleaning up.
int blockInterrupt() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    if (::sigprocmask(SIG_BLOCK, &interrupt, nullptr) != 0) systemError(errno, Operation::ControlProcess);
    int fd = ::signalfd(-1, &interrupt, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) systemError(errno, Operation::ControlProcess);
    return fd;
}

class TimeOut {
public:
    explicit TimeOut(int64_t moment) {
        fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        if (fd_ < 0) systemError(errno, Operation::ControlProcess);
        itimerspec when{};
        when.it_value = kit::toTimespec(moment);
        if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
            systemError(errno, Operation::ControlProcess);
        }
    }
    ~TimeOut() { disarm(); }
    int fd() const { return fd_; }
    // Once disarmed, no time-out can strike, whatever the cleaning up after the child costs.
    void disarm() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Written by the namespace's first process when it has reaped the program, read by the runner:
// the moment of the program's end (monotonic nanoseconds), 0 while the program runs. It lies in
// memory shared across the fork, so the runner learns it with no message and no extra wake-up.
struct ProgramEnd {
    std::atomic<int64_t> moment{0};
};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the end moment is shared between processes");

class SharedProgramEnd {
public:
    SharedProgramEnd() {
        void* page = ::mmap(nullptr, sizeof(ProgramEnd), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) systemError(errno, Operation::ControlProcess);
        end_ = new (page) ProgramEnd;
    }
    ~SharedProgramEnd() { ::munmap(end_, sizeof(ProgramEnd)); }
    SharedProgramEnd(const SharedProgramEnd&) = delete;
    SharedProgramEnd& operator=(const SharedProgramEnd&) = delete;
    ProgramEnd* get() const { return end_; }

private:
    ProgramEnd* end_ = nullptr;
};

// What the child needs, all made ready before the fork.
struct ChildPlan {
    const kit::ProgramFile& program;
    const kit::ArgumentVector& arguments;
    const PrepareChild& prepare;
    int reportFd;
    bool namespaced;
    ProgramEnd* end;
    char uidMap[48];
    char gidMap[48];
};

int writeSmallFile(const char* path, const char* text, size_t length) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = ::write(fd, text, length) == static_cast<ssize_t>(length) ? 0 : errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// Inside the new user namespace the runner's user and group stay what they were, so the files
// the program writes belong to the organiser as before.
int keepOwnIds(const ChildPlan& s) {
    int err = writeSmallFile("/proc/self/uid_map", s.uidMap, std::char_traits<char>::length(s.uidMap));
    if (err == 0) err = writeSmallFile("/proc/self/setgroups", "deny", 4);
    if (err == 0) err = writeSmallFile("/proc/self/gid_map", s.gidMap, std::char_traits<char>::length(s.gidMap));
    return err;
}

// The report pipe's write end shows an error once its read end, held by the runner, is closed:
// the runner died before the parent-death signal was set up.
bool runnerGone(int reportFd) {
    pollfd end{reportFd, 0, 0};
    return ::poll(&end, 1, 0) == 1 && (end.revents & POLLERR) != 0;
}

[[noreturn]] void reportAndEnd(int reportFd, int err) {
    [[maybe_unused]] ssize_t written = ::write(reportFd, &err, sizeof err);
    ::_exit(127);
}

// The program's own process: default signal handling, an empty mask, none of the runner's files.
[[noreturn]] void execContestant(const ChildPlan& s) {
    kit::resetSignalsForChild();
    if (int err = kit::keepOnlyStandardFilesOnExec()) reportAndEnd(s.reportFd, err);
    kit::execProgram(s.program, s.arguments, s.reportFd);
}

// The first process of the new PID namespace reaps whatever reaches it, the orphans of the
// program included, until the program itself has ended; then it records that moment and ends,
// and with it the kernel ends every process left in the namespace. The program is its child, not
// the first process itself, because the kernel ignores the signals that reach a namespace's first
// process from inside the namespace when it has no handler: raise(SIGTERM) or a write to a closed
// pipe would not end the program.
[[noreturn]] void superviseProgram(const ChildPlan& s, pid_t program) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED) != 0) {
            if (errno == EINTR) continue;
            ::_exit(127);  // nothing left to wait for: the program is gone
        }
        if (info.si_pid == program) {
            s.end->moment.store(kit::monotonicNanoseconds());
            ::_exit(0);
        }
    }
}

[[noreturn]] void startInNamespace(const ChildPlan& s) {
    int err = keepOwnIds(s);
    // The runner's death kills this process, and the kernel then ends the whole namespace.
    if (err == 0 && ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) err = errno;
    if (err == 0 && runnerGone(s.reportFd)) ::_exit(0);
    // Confined here already, so that neither this process nor its /proc entry leads out.
    if (err == 0 && s.prepare) err = s.prepare(true);
    if (err != 0) reportAndEnd(s.reportFd, err);
    // vfork: the program's start copies no page tables; the child only makes system calls
    // before its exec.
    pid_t program = ::vfork();
    if (program < 0) reportAndEnd(s.reportFd, errno);
    if (program == 0) execContestant(s);
    // The program holds its own copy until its exec; a failure is reported through that one.
    ::close(s.reportFd);
    superviseProgram(s, program);
}

// Without namespaces the child is the program itself; the runner is the subreaper of what it
// starts.
[[noreturn]] void startDirectly(const ChildPlan& s) {
    int err = 0;
    // The parent-death signal stays across exec: the program dies with the runner.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) err = errno;
    if (err == 0 && runnerGone(s.reportFd)) ::_exit(0);
    if (err == 0 && s.prepare) err = s.prepare(false);
    if (err != 0) reportAndEnd(s.reportFd, err);
    execContestant(s);
}

// The children of the runner by /proc: the pids whose parent is the runner.
std::vector<pid_t> childrenOfRunner() {
    std::vector<pid_t> children;
    pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) systemError(errno, Operation::Open);
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 1 || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;  // gone meanwhile
        char text[512];
        ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0) continue;
        text[got] = '\0';
        // "pid (name) state ppid ...": the name may hold anything, so look after its last ')'.
        const char* close = std::strrchr(text, ')');
        char state = 0;
        long parent = 0;
        if (close != nullptr && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 &&
            parent == self) {
            children.push_back(static_cast<pid_t>(pid));
        }
    }
    ::closedir(proc);
    return children;
}

// Kills whatever the program left, as the subreaper of all it started: each killed process's
// orphans come to the runner, so repeating until the runner has no child reaches every one.
void sweepLeftovers() {
    for (;;) {
        for (pid_t child : childrenOfRunner()) {
            // A child not yet reaped keeps its pid, so the kill cannot reach another process.
            if (::kill(child, SIGKILL) != 0 && errno != ESRCH) systemError(errno, Operation::ControlProcess);
        }
        if (::waitpid(-1, nullptr, 0) < 0) {
            if (errno == ECHILD) return;
            if (errno != EINTR) systemError(errno, Operation::ControlProcess);
        }
    }
}

void killChild(int pidfd) {
    if (::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) != 0 && errno != ESRCH) {
        systemError(errno, Operation::ControlProcess);
    }
}

void reapChild(int pidfd) {
    siginfo_t info{};
    while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED) != 0) {
        if (errno != EINTR) systemError(errno, Operation::ControlProcess);
    }
}

void drainInterrupt(int fd) {
    signalfd_siginfo info{};
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
}

struct WaitOutcome {
    bool endedByItself = true;
    bool childGone = false;
    int64_t ticks = 0;
};

// The tick count at the program's end: the moment that the namespace's first process recorded,
// or the moment the runner saw the end. It stays below the limit, since the program ended before
// the time-out was handled.
int64_t ticksAtEnd(const ProgramEnd* end, const kit::TickClock& clock) {
    int64_t moment = end != nullptr ? end->moment.load() : 0;
    int64_t ticks = moment != 0 ? clock.ticksAt(moment) : clock.ticksNow();
    return std::min<int64_t>(ticks, TimeLimitTicks - 1);
}

// Sleeps until the child ends, the time-out strikes or Ctrl-C comes. A program whose end is
// already there when the time-out is looked at (reaped by the namespace's first process, or the
// child gone) counts as ended by itself.
WaitOutcome waitForEnd(int pidfd, const TimeOut& timeOut, int interrupt, const kit::TickClock& clock,
                       const ProgramEnd* end) {
    pollfd events[3] = {{pidfd, POLLIN, 0}, {timeOut.fd(), POLLIN, 0}, {interrupt, POLLIN, 0}};
    for (;;) {
        if (::poll(events, 3, -1) < 0) {
            if (errno == EINTR) continue;
            systemError(errno, Operation::ControlProcess);
        }
        if (events[0].revents != 0) return {true, true, ticksAtEnd(end, clock)};
        if (events[1].revents != 0) {
            if (end != nullptr && end->moment.load() != 0) return {true, false, ticksAtEnd(end, clock)};
            return {false, false, TimeLimitTicks};
        }
        if (events[2].revents != 0) {
            // Ctrl-C ends the child, and the runner carries on as for a child that ended by itself.
            drainInterrupt(interrupt);
            return {true, false, ticksAtEnd(end, clock)};
        }
    }
}

void prepareIdMaps(ChildPlan& s) {
    std::snprintf(s.uidMap, sizeof s.uidMap, "%u %u 1", ::geteuid(), ::geteuid());
    std::snprintf(s.gidMap, sizeof s.gidMap, "%u %u 1", ::getegid(), ::getegid());
}

}  // namespace

ChildEnd runWatched(const kit::ProgramFile& program, const std::string& name,
                    const PrepareChild& prepare) {
    kit::ArgumentVector arguments({name});
    kit::StartReport report;
    int interrupt = blockInterrupt();
    SharedProgramEnd programEnd;
    ChildPlan plan{program, arguments, prepare, report.writeFd(), true, programEnd.get(), {}, {}};
    prepareIdMaps(plan);

    ChildEnd result;
    kit::TickClock clock;
    clock.arm();
    TimeOut timeOut(clock.momentOfTick(TimeLimitTicks));
    int pidfd = -1;
    pid_t pid = forkWithPidfd(CLONE_NEWUSER | CLONE_NEWPID, pidfd);
    if (pid < 0 && namespaceRefused(errno)) {
        // No namespaces here: everything the program starts comes back to the runner instead.
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) systemError(errno, Operation::ControlProcess);
        result.ending = Ending::Subreaper;
        plan.namespaced = false;
        plan.end = nullptr;
        pid = forkWithPidfd(0, pidfd);
    }
    if (pid < 0) {
        // Nothing was started, so there is nothing to end: no pid of 0 or -1 is ever signalled.
        timeOut.disarm();
        result.startError = errno;
        ::close(interrupt);
        return result;
    }
    if (pid == 0) {
        if (plan.namespaced) startInNamespace(plan);
        startDirectly(plan);
    }
    report.closeWriteEnd();

    WaitOutcome outcome = waitForEnd(pidfd, timeOut, interrupt, clock, plan.end);
    timeOut.disarm();
    if (!outcome.childGone) killChild(pidfd);
    reapChild(pidfd);
    if (result.ending == Ending::Subreaper) sweepLeftovers();
    ::close(pidfd);
    ::close(interrupt);

    result.endedByItself = outcome.endedByItself;
    result.ticks = outcome.ticks;
    result.startError = report.failure();
    return result;
}

}  // namespace runner
