#include "programstart.h"

#include "cgroupbirth.h"
#include "clone3.h"
#include "failure.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace runner {

// Like fork, but the kernel stores a pidfd of the child before either side runs on.
pid_t forkWithPidfd(uint64_t flags, int& pidfd) {
    CloneArguments arguments;
    arguments.flags = flags | CLONE_PIDFD;
    arguments.pidfd = reinterpret_cast<uint64_t>(&pidfd);
    arguments.exitSignal = SIGCHLD;
    return static_cast<pid_t>(::syscall(SYS_clone3, &arguments, CloneArgumentsUpToTls));
}

namespace {

// The steps of a start that the system may refuse, as a kit's failure names them.
constexpr const char* JoiningTheBox = "intrarea in spatiile de nume ale cutiei";
constexpr const char* MakingTheProgramsProcess = "crearea procesului programului";
constexpr const char* MakingTheHelper = "crearea procesului care porneste programul";
constexpr const char* PreparingTheProgramsProcess =
    "pregatirea procesului programului (limite, utilizator, filtrul apelurilor de sistem)";

[[noreturn]] void failedReportPipe(int err) { kitFailed("canalul raportului de pornire", err); }

// What the report of a start says: an exec's failure as it is, a step of the kit's named.
void takeReport(int reported, Started& started) {
    if (reported < 0) {
        started.error = -reported;
        started.failedStep = PreparingTheProgramsProcess;
    } else {
        started.error = reported;
    }
}

// What the helper and the program's own process share with the runner until the exec.
struct ProgramStart {
    int initPidfd;
    int namespaces;
    const kit::ProgramFile* program;
    const char* copyPath;  // run by this path instead, when not null
    const kit::ArgumentVector* arguments;
    Lockdown lockdown;
    int reportFd;
    pid_t pid;
    int error;
    const char* failedStep = nullptr;  // with error: the step of the helper's that failed
    // Where the box counts processes per user (RLIMIT_NPROC), the helper counts among them
    // until the runner has waited for it: the program waits at this gate until then.
    int gate[2] = {-1, -1};
};

constexpr size_t StackSize = 64 * 1024;
alignas(64) char helperStack[StackSize];
alignas(64) char programStack[StackSize];

// The helper and the program's own process run on stacks of their own in the runner's memory:
// a sanitizer's bookkeeping of the runner's stack does not hold there (and past the address-space
// limit it could not map any), so these functions are left out of it.
#define OUTSIDE_SANITIZER __attribute__((no_sanitize("address", "undefined")))

// The report of a failed start: an exec's errno as it is (the program's file may be at fault), the
// errno of a step of the kit's before it negated.
OUTSIDE_SANITIZER [[noreturn]] void reportAndEnd(int reportFd, int err) {
    [[maybe_unused]] ssize_t written = ::write(reportFd, &err, sizeof err);
    ::_exit(127);
}

// The program's own process: default signal handling, the lockdown, none of the runner's files.
OUTSIDE_SANITIZER int runProgram(void* arg) {
    auto& s = *static_cast<ProgramStart*>(arg);
    if (s.gate[0] >= 0) {
        char none;
        ::close(s.gate[1]);
        while (::read(s.gate[0], &none, 1) < 0 && errno == EINTR) {
        }
    }
    kit::resetSignalsForChild();
    int err = lockDown(s.lockdown);
    if (err == 0) err = kit::keepOnlyStandardFilesOnExec();
    if (err != 0) reportAndEnd(s.reportFd, -err);
    if (s.copyPath != nullptr) {
        ::execve(s.copyPath, s.arguments->data(), s.lockdown.environment);
        reportAndEnd(s.reportFd, errno);
    }
    kit::execProgram(*s.program, *s.arguments, s.reportFd, s.lockdown.environment);
}

// The program's process, born in the run's version 2 group where the kernel can place it there at
// its birth: then no moment of it is counted outside the group, and its lockdown has nothing to
// join. Elsewhere (version 1, a kernel before 5.7) it starts beside the helper and its lockdown
// moves it in before anything of the program's runs.
OUTSIDE_SANITIZER int runProgramBornInGroup(void* arg) {
    static_cast<ProgramStart*>(arg)->lockdown.bornInGroup = true;
    return runProgram(arg);
}

OUTSIDE_SANITIZER pid_t startProgramsProcess(ProgramStart& s, unsigned long sharing) {
    if (s.lockdown.cgroupDirectory >= 0) {
        pid_t pid = cloneIntoGroup(runProgramBornInGroup, &s, programStack + StackSize, StackSize,
                                   sharing | CLONE_PARENT, s.lockdown.cgroupDirectory);
        if (pid >= 0 || !birthInGroupUnsupported(errno)) return pid;
    }
    return ::clone(runProgram, programStack + StackSize, sharing | CLONE_PARENT | SIGCHLD, &s);
}

// The helper, outside the box: it joins the box's namespaces and starts the program as the
// runner's child (CLONE_PARENT), in the box's PID namespace. Both share the runner's memory
// (vfork), so neither copies it, and the runner goes on when the program has made its exec.
OUTSIDE_SANITIZER int startFromOutside(void* arg) {
    auto& s = *static_cast<ProgramStart*>(arg);
    // A runner that is not root joins the user namespace first, on its own: joining a PID
    // namespace asks for capabilities in the joiner's own user namespace, which it has only
    // inside the box. A root runner joins all at once (its box's first process may not be
    // traced from inside the box's user namespace).
    int rest = s.namespaces;
    if ((rest & CLONE_NEWUSER) != 0 && !s.lockdown.changeUser) {
        if (::setns(s.initPidfd, CLONE_NEWUSER) != 0) {
            s.error = errno;
            s.failedStep = JoiningTheBox;
            return 0;
        }
        rest &= ~CLONE_NEWUSER;
    }
    if (::setns(s.initPidfd, rest) != 0) {
        s.error = errno;
        s.failedStep = JoiningTheBox;
        return 0;
    }
    // With a gate the program is a copy (it runs on after the helper has gone); without one it
    // shares the runner's memory until its exec (vfork).
    unsigned long sharing = s.gate[0] >= 0 ? 0 : CLONE_VM | CLONE_VFORK;
    pid_t pid = startProgramsProcess(s, sharing);
    if (pid < 0) {
        s.error = errno;
        s.failedStep = MakingTheProgramsProcess;
    } else {
        s.pid = pid;
    }
    return 0;
}

void waitForHelper(pid_t helper) {
    while (::waitpid(helper, nullptr, 0) < 0) {
        if (errno != EINTR) kitFailed("asteptarea procesului care porneste programul", errno);
    }
}

}  // namespace

Started startInBox(int firstProcessFd, int namespaces, const kit::ProgramFile& program, const char* copyPath,
                   const kit::ArgumentVector& arguments, const Lockdown& lockdown) {
    kit::StartReport report(failedReportPipe);
    ProgramStart s{firstProcessFd, namespaces, &program, copyPath, &arguments, lockdown, report.writeFd(), -1, 0};
    // A helper of a root runner without a user namespace is root, whom no count holds.
    if (lockdown.countProcesses && (namespaces & CLONE_NEWUSER) != 0 && ::pipe2(s.gate, O_CLOEXEC) != 0) {
        kitFailed("poarta procesului programului", errno);
    }
    pid_t helper = ::clone(startFromOutside, helperStack + StackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &s);
    Started started;
    if (helper < 0) {
        started.error = errno;
        started.failedStep = MakingTheHelper;
        for (int fd : s.gate) if (fd >= 0) ::close(fd);
        return started;
    }
    waitForHelper(helper);
    // The helper has been waited for: the gate opens.
    for (int fd : s.gate) if (fd >= 0) ::close(fd);
    int reported = report.failure();
    if (s.error != 0 || s.pid < 0) {
        started.error = s.error != 0 ? s.error : ECHILD;
        started.failedStep = s.failedStep != nullptr ? s.failedStep : MakingTheProgramsProcess;
        return started;
    }
    started.pid = s.pid;
    started.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, s.pid, 0));
    if (started.pidfd < 0) kitFailed("descriptorul procesului programului", errno);
    takeReport(reported, started);
    return started;
}

Started startBeside(const kit::ProgramFile& program, const kit::ArgumentVector& arguments, const Lockdown& lockdown,
                    const char* copyPath) {
    kit::StartReport report(failedReportPipe);
    ProgramStart s{-1, 0, &program, copyPath, &arguments, lockdown, report.writeFd(), -1, 0};
    s.lockdown.inBox = false;
    Started started;
    int pidfd = -1;
    pid_t keeper = ::getpid();
    pid_t pid = forkWithPidfd(0, pidfd);
    if (pid < 0) {
        started.error = errno;
        started.failedStep = MakingTheProgramsProcess;
        return started;
    }
    if (pid == 0) {
        // The parent-death signal stays across exec: the program dies with the runner.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) reportAndEnd(s.reportFd, -errno);
        if (::getppid() != keeper) ::_exit(0);  // the runner died before the line above
        runProgram(&s);
    }
    report.closeWriteEnd();
    started.pid = pid;
    started.pidfd = pidfd;
    takeReport(report.failure(), started);
    return started;
}

}  // namespace runner
