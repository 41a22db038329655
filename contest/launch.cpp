#include "launch.h"

#include "files.h"
#include "worker_runner.h"

#include "process.h"
#include "stopping.h"
#include "stop.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <fcntl.h>
#include <csignal>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace contest {

namespace {

// The comparison takes in the '=': for "PATH=/x" it covers the five characters "PATH=", so
// "PATHS=/y" is left alone. A setting must contain a '='.
bool sameName(const std::string& entry, const std::string& setting) {
    auto end = setting.find('=');
    return entry.compare(0, end + 1, setting, 0, end + 1) == 0;
}

// The caller's environment with the settings in place of entries of the same names.
std::vector<std::string> environmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        for (const auto& setting : settings) replaced = replaced || sameName(*entry, setting);
        if (!replaced) entries.emplace_back(*entry);
    }
    entries.insert(entries.end(), settings.begin(), settings.end());
    return entries;
}

void keepTail(std::string& kept, const char* bytes, size_t count) {
    kept.append(bytes, count);
    // The text may grow to 32768 bytes before it is cut to the last 16384, which avoids moving it
    // for every small block. launch makes the final cut.
    if (kept.size() > 2 * OutputKept) kept.erase(0, kept.size() - OutputKept);
}

[[noreturn]] void startChild(const Launch& what, const kit::ArgumentVector& arguments,
                             const kit::ArgumentVector& environment, const cpu_set_t* cpus, int input, int output,
                             int report, pid_t parent) {
    kit::resetSignalsForChild();
    int err = 0;
    // The runner dies with the thread that started it and waits for it: a grade-contest killed
    // by any means leaves no runner, and so no box, behind.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) err = errno;
    if (err == 0 && ::getppid() != parent) ::_exit(127);
    // A process group of its own: a Ctrl-C at the terminal reaches grade-contest alone, which
    // then ends every runner itself, so that no runner takes it for the end of its run.
    if (err == 0 && ::setpgid(0, 0) != 0) err = errno;
    if (cpus != nullptr && ::sched_setaffinity(0, sizeof *cpus, cpus) != 0) err = errno;
    if (err == 0 && ::chdir(what.directory.c_str()) != 0) err = errno;
    if (err == 0 && input < 0) input = ::open("/dev/null", O_RDONLY);
    if (err == 0 && input < 0) err = errno;
    if (err == 0 && ::dup2(input, 0) < 0) err = errno;
    if (err == 0 && ::dup2(output, 1) < 0) err = errno;
    if (err == 0 && !what.showOutput && ::dup2(output, 2) < 0) err = errno;
    if (err == 0) {
        ::execve(what.program.c_str(), arguments.data(), environment.data());
        err = errno;
    }
    [[maybe_unused]] ssize_t written = ::write(report, &err, sizeof err);
    ::_exit(127);
}

// The runs in progress, and whether a stop closed the way to starting more.
struct InProgress {
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    bool closed = false;
};

InProgress& inProgress() {
    static InProgress state;
    return state;
}

thread_local bool runningHere = false;

}  // namespace

RunInProgress::RunInProgress() {
    InProgress& state = inProgress();
    std::unique_lock<std::mutex> hold(state.lock);
    state.changed.wait(hold, [&] { return !state.closed; });
    ++state.running;
    runningHere = true;
}

RunInProgress::~RunInProgress() {
    InProgress& state = inProgress();
    std::lock_guard<std::mutex> hold(state.lock);
    --state.running;
    runningHere = false;
    state.changed.notify_all();
}

void letRunsEnd(bool first) {
    if (first) {
        endLaunches();
        endResidentRunners();
        removeScratchFolders();
        return;
    }
    InProgress& state = inProgress();
    std::lock_guard<std::mutex> hold(state.lock);
    if (runningHere) --state.running;
    runningHere = false;
    state.changed.notify_all();
}

void endLaunches() {
    InProgress& state = inProgress();
    std::unique_lock<std::mutex> hold(state.lock);
    state.closed = true;
    int own = runningHere ? 1 : 0;
    state.changed.wait(hold, [&] { return state.running == own; });
}

void TakenOutput::add(const char* bytes, size_t count) {
    if (show_) {
        std::string now;
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] == '\n') {
                ++heldLineFeeds_;
                continue;
            }
            now.append(heldLineFeeds_, '\n');
            heldLineFeeds_ = 0;
            now.push_back(bytes[i]);
            any_ = true;
        }
        kit::say(now);
    }
    keepTail(kept_, bytes, count);
}

std::string TakenOutput::finish() {
    if (show_ && (any_ || heldLineFeeds_ > 0)) kit::say("\n");
    if (kept_.size() > OutputKept) kept_.erase(0, kept_.size() - OutputKept);
    return kept_;
}

Started startLaunched(const Launch& what, int input, int output) {
    kit::ArgumentVector arguments(what.arguments);
    kit::ArgumentVector environment(environmentWith(what.settings));
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (what.cpu >= 0) CPU_SET(what.cpu, &cpus);
    kit::StartReport report;
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) kit::systemError(errno, kit::Operation::ControlProcess);
    if (pid == 0) startChild(what, arguments, environment, what.cpu >= 0 ? &cpus : nullptr, input, output, report.writeFd(), parent);
    runnerStarted(pid);
    return {pid, report.failure()};
}

int endOfLaunched(pid_t pid, rusage* usage) {
    int status = 0;
    // Waited for first without being reaped, so that its number stays ours until the stop can no
    // longer reach it.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) kit::systemError(errno, kit::Operation::ControlProcess);
    }
    runnerEnded(pid);
    while (::wait4(pid, &status, 0, usage) < 0) {
        if (errno != EINTR) kit::systemError(errno, kit::Operation::ControlProcess);
    }
    return status;
}

Ended launch(const Launch& what) {
    // A request carries at most four of the runner's arguments.
    if (what.resident && residentRunnersChosen() && what.arguments.size() <= 5) return launchThroughResident(what);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) kit::systemError(errno, kit::Operation::ControlProcess);

    auto started = std::chrono::steady_clock::now();
    Started child = startLaunched(what, -1, ends[1]);
    ::close(ends[1]);

    Ended ended;
    TakenOutput taken(what.showOutput);
    char block[65536];
    for (;;) {
        ssize_t got = ::read(ends[0], block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) kit::systemError(errno, kit::Operation::Read);
        if (got == 0) break;
        taken.add(block, static_cast<size_t>(got));
    }
    ::close(ends[0]);
    ended.startError = child.startError;

    rusage usage{};
    int status = endOfLaunched(child.pid, &usage);
    auto took = std::chrono::steady_clock::now() - started;
    ended.output = taken.finish();
    ended.wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    auto ms = [](const timeval& t) { return static_cast<long>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    ended.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    ended.memoryKib = usage.ru_maxrss;
    if (WIFEXITED(status)) ended.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
    return ended;
}

}  // namespace contest
