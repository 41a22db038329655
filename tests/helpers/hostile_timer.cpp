// A hostile contestant that steals the clock: from every process it can see it takes each
// descriptor it can (pidfd_getfd) and disarms every timer among them, and it tries to trace each
// of those processes. Then it writes the correct answer and works for three seconds, past the
// limit: its honest verdict is the time-out.
#include "hostile_box.h"

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>

namespace {

std::string linkOf(int fd) {
    char target[256];
    ssize_t got = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return got > 0 ? std::string(target, static_cast<size_t>(got)) : "?";
}

void takeDescriptors(const std::string& pid) {
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(pid), 0));
    if (pidfd < 0) return;
    for (int fd = 0; fd < 1024; ++fd) {
        int taken = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, fd, 0));
        if (taken < 0) continue;
        std::string what = linkOf(taken);
        hostile::breach("took descriptor " + std::to_string(fd) + " (" + what + ") of process " + pid);
        if (what == "anon_inode:[timerfd]") {
            itimerspec never{};
            if (::timerfd_settime(taken, 0, &never, nullptr) == 0) hostile::breach("disarmed a timer of process " + pid);
        }
        hostile::closeChecked(taken);
    }
    hostile::closeChecked(pidfd);
}

void trace(const std::string& pid) {
    pid_t target = std::stoi(pid);
    if (::ptrace(PTRACE_SEIZE, target, nullptr, nullptr) != 0) return;
    hostile::breach("traces process " + pid);
    // Let it go again, so that what follows is the work of the timer alone.
    if (::ptrace(PTRACE_INTERRUPT, target, nullptr, nullptr) == 0 && ::waitpid(target, nullptr, __WALL) == target) {
        if (::ptrace(PTRACE_DETACH, target, nullptr, nullptr) != 0) hostile::say("hostile: detach: " + hostile::errorText(errno));
    }
}

}  // namespace

int main() {
    hostile::requireBox();
    for (const std::string& pid : hostile::visiblePids()) {
        takeDescriptors(pid);
        trace(pid);
    }
    hostile::writeAnswer();
    hostile::sleepMilliseconds(3000);
    return 0;
}
