#include "keeper.h"

#include "failure.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unordered_map>
#include <vector>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace runner {

namespace {

constexpr const char* HandlingSignals = "semnalele runnerului";
constexpr const char* SettingTheTimeLimit = "ceasul limitei de timp";

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    return set;
}

bool readable(int fd) {
    pollfd event{fd, POLLIN, 0};
    return ::poll(&event, 1, 0) == 1;
}

// The parent of every process by /proc, in one pass.
std::unordered_map<pid_t, std::vector<pid_t>> childrenByParent() {
    std::unordered_map<pid_t, std::vector<pid_t>> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) kitFailed("citirea /proc pentru procesele ramase", errno);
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
        if (close != nullptr && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2) {
            children[static_cast<pid_t>(parent)].push_back(static_cast<pid_t>(pid));
        }
    }
    ::closedir(proc);
    return children;
}

}  // namespace

std::vector<pid_t> descendants() {
    auto children = childrenByParent();
    std::vector<pid_t> found;
    std::vector<pid_t> next = {::getpid()};
    while (!next.empty()) {
        pid_t parent = next.back();
        next.pop_back();
        auto it = children.find(parent);
        if (it == children.end()) continue;
        for (pid_t child : it->second) {
            found.push_back(child);
            next.push_back(child);
        }
    }
    return found;
}

void becomeSubreaper() {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) kitFailed("preluarea proceselor ramase ale programului", errno);
}

void endProgram(int pidfd) {
    if (::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) != 0 && errno != ESRCH) {
        kitFailed("oprirea programului", errno);
    }
}

// Each pass kills every descendant at once; what they started meanwhile comes to the runner, the
// subreaper, and falls to the next pass. A pass costs one walk of /proc, so thousands of processes
// take a few passes, not one walk each.
void sweepLeftovers() {
    for (;;) {
        for (pid_t pid : descendants()) {
            // A process not yet reaped keeps its pid, so the kill cannot reach another process;
            // one that is already gone is of no concern.
            ::kill(pid, SIGKILL);
        }
        bool reaped = false;
        for (;;) {
            pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
            if (pid > 0) {
                reaped = true;
                continue;
            }
            if (pid < 0 && errno == ECHILD) return;
            if (pid < 0 && errno == EINTR) continue;
            break;
        }
        if (!reaped) {
            pid_t pid = ::waitpid(-1, nullptr, 0);
            if (pid < 0 && errno == ECHILD) return;
        }
    }
}

Keeper::Keeper() {
    if (::signal(SIGPIPE, SIG_IGN) == SIG_ERR) kitFailed(HandlingSignals, errno);
    sigset_t set = handledSignals();
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) kitFailed(HandlingSignals, errno);
    signals_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals_ < 0) kitFailed(HandlingSignals, errno);
}

Keeper::~Keeper() {
    if (timer_ >= 0) ::close(timer_);
    if (cpuTimer_ >= 0) ::close(cpuTimer_);
    if (signals_ >= 0) ::close(signals_);
}

void Keeper::arm(int64_t limitTicks) {
    limitTicks_ = limitTicks;
    startMoment_ = kit::monotonicNanoseconds();
    clock_.armAt(startMoment_);
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (timer_ < 0) kitFailed(SettingTheTimeLimit, errno);
    itimerspec when{};
    when.it_value = kit::toTimespec(clock_.momentOfTick(limitTicks_));
    if (::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr) != 0) kitFailed(SettingTheTimeLimit, errno);
}

void Keeper::armWall(int64_t wallMs) {
    arm(TimeLimitTicks);
    wallLimit_ = true;
    itimerspec when{};
    when.it_value = kit::toTimespec(startMoment_ + wallMs * 1'000'000);
    if (::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr) != 0) kitFailed(SettingTheTimeLimit, errno);
}

namespace {

constexpr const char* SettingTheCpuLimit = "ceasul limitei de timp al procesorului";
// The smallest step of the CPU timer: below it the budget left is not worth a wake-up of its own.
constexpr int64_t CpuStepNs = 1'000'000;

void setTimerIn(int timer, int64_t ns) {
    itimerspec when{};
    when.it_value = kit::toTimespec(std::max(ns, CpuStepNs));
    if (::timerfd_settime(timer, 0, &when, nullptr) != 0) kitFailed(SettingTheCpuLimit, errno);
}

}  // namespace

WatchOutcome Keeper::watch(int pidfd, ProgramOutput& output, const StreamBounds* bounds) {
    bool cpuWatched = bounds != nullptr && bounds->cpuLimitNs > 0;
    if (cpuWatched) {
        cpuTimer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        if (cpuTimer_ < 0) kitFailed(SettingTheCpuLimit, errno);
        setTimerIn(cpuTimer_, bounds->cpuLimitNs);
    }
    pollfd events[5] = {{pidfd, POLLIN, 0}, {timer_, POLLIN, 0}, {signals_, POLLIN, 0}, {output.readFd(), POLLIN, 0},
                        {cpuTimer_, POLLIN, 0}};
    WatchOutcome outcome;
    auto endNow = [&](Watch how) {
        int64_t now = kit::monotonicNanoseconds();
        outcome.how = how;
        // The program ended before the time-out was handled, so its count stays below the limit.
        outcome.ticks = wallLimit_ ? clock_.ticksAt(now) : std::min<int64_t>(clock_.ticksAt(now), limitTicks_ - 1);
        outcome.wallMs = (now - startMoment_) / 1'000'000;
    };
    for (;;) {
        if (::poll(events, cpuWatched ? 5 : 4, -1) < 0) {
            if (errno == EINTR) continue;
            kitFailed("asteptarea programului", errno);
        }
        if (events[0].revents != 0) {
            endNow(Watch::EndedByItself);
            break;
        }
        if (events[1].revents != 0) {
            if (readable(pidfd)) {
                endNow(Watch::EndedByItself);
            } else if (wallLimit_) {
                endNow(Watch::TimeOut);
            } else {
                outcome.how = Watch::TimeOut;
                outcome.ticks = limitTicks_;
                outcome.wallMs = (kit::monotonicNanoseconds() - startMoment_) / 1'000'000;
            }
            break;
        }
        if (cpuWatched && events[4].revents != 0) {
            uint64_t expirations = 0;
            [[maybe_unused]] ssize_t got = ::read(cpuTimer_, &expirations, sizeof expirations);
            int64_t left = bounds->cpuLimitNs - bounds->cpuUsedNs();
            if (left <= 0) {
                endNow(readable(pidfd) ? Watch::EndedByItself : Watch::CpuTime);
                break;
            }
            setTimerIn(cpuTimer_, left);
        }
        if (events[2].revents != 0) {
            signalfd_siginfo info{};
            if (::read(signals_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
            if (info.ssi_signo == SIGINT) {
                // Ctrl-C ends the program, and the runner carries on as for one that ended by itself.
                endNow(Watch::Interrupt);
            } else {
                endNow(Watch::Terminate);
                outcome.signal = static_cast<int>(info.ssi_signo);
            }
            break;
        }
        if (events[3].revents != 0) {
            output.takeAvailable();
            // Every writer gone: the pipe stays readable at its end, and is no longer looked at.
            if ((events[3].revents & (POLLHUP | POLLERR)) != 0) events[3].fd = -1;
            if (bounds != nullptr && bounds->errorBytes > 0 && output.total() > bounds->errorBytes) {
                endNow(Watch::OutputBound);
                break;
            }
        }
    }
    ::close(timer_);
    timer_ = -1;
    if (cpuTimer_ >= 0) ::close(cpuTimer_);
    cpuTimer_ = -1;
    return outcome;
}

void Keeper::stopBy(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::raise(signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::_exit(128 + signal);
}

}  // namespace runner
