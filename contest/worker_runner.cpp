#include "worker_runner.h"

#include "files.h"
#include "stopping.h"

#include "numbers.h"
#include "stop.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace contest {

namespace {

struct Resident {
    Started started;
    int requests = -1;  // the write end of its standard input
    int answers = -1;   // the read end of its standard output
    std::string program;
    int cpu = -1;
    std::vector<std::string> environment;  // the launch's settings that are not the kit's
    std::string scratch;                   // a folder of its own, for what its runs print
    std::string pending;                   // answers read beyond the last line
    bool ended = false;                    // guarded by residentsLock
};

std::mutex residentsLock;
std::vector<std::shared_ptr<Resident>> residents;  // every one not yet ended

bool isKitSetting(const std::string& setting) { return setting.rfind("KIT_", 0) == 0; }

std::vector<std::string> environmentOf(const Launch& what) {
    std::vector<std::string> others;
    for (const auto& setting : what.settings) {
        if (!isKitSetting(setting)) others.push_back(setting);
    }
    return others;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Its input closed (it lets go of what it held and ends) or, on a stop, SIGTERM first; waited for,
// its folder removed. Whichever thread ends it first does it; the wait status.
int endResident(const std::shared_ptr<Resident>& resident, bool terminate) {
    {
        std::lock_guard<std::mutex> hold(residentsLock);
        if (resident->ended) return 0;
        resident->ended = true;
        for (auto it = residents.begin(); it != residents.end(); ++it) {
            if (*it == resident) {
                residents.erase(it);
                break;
            }
        }
    }
    if (terminate && ::kill(resident->started.pid, SIGTERM) != 0 && errno != ESRCH)
        kit::systemError(errno, kit::Operation::ControlProcess);
    closeIfOpen(resident->requests);
    closeIfOpen(resident->answers);
    int status = endOfLaunched(resident->started.pid, nullptr);
    removeAll(resident->scratch);
    return status;
}

// The thread's resident runner, ended with the thread (before the thread's end would kill it).
struct Held {
    std::shared_ptr<Resident> resident;
    ~Held() {
        if (resident) endResident(resident, false);
    }
};

thread_local Held held;

std::shared_ptr<Resident> startResident(const Launch& what) {
    auto resident = std::make_shared<Resident>();
    resident->program = what.program;
    resident->cpu = what.cpu;
    resident->environment = environmentOf(what);
    resident->scratch = newTemporaryFolder("grade-runner");
    markScratch(resident->scratch);
    int requests[2], answers[2];
    if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
        kit::systemError(errno, kit::Operation::ControlProcess);
    Launch start = what;
    start.arguments = {"runner"};
    start.settings = resident->environment;
    start.settings.push_back("KIT_RUNNER_MODE=resident");
    // Its own standard error is the caller's: a run asked to show its output sends its errors there.
    start.showOutput = true;
    resident->started = startLaunched(start, requests[0], answers[1]);
    {
        std::lock_guard<std::mutex> hold(residentsLock);
        residents.push_back(resident);
    }
    ::close(requests[0]);
    ::close(answers[1]);
    resident->requests = requests[1];
    resident->answers = answers[0];
    return resident;
}

bool sameResident(const Resident& resident, const Launch& what) {
    return resident.program == what.program && resident.environment == environmentOf(what);
}

// Pinned again to the launch's CPU (the caller's own CPUs for none): its runs, forked from it,
// take that. One that has died meanwhile is seen at its next request.
void pinTo(Resident& resident, int cpu) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (cpu >= 0) CPU_SET(cpu, &cpus);
    else if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) kit::systemError(errno, kit::Operation::ControlProcess);
    if (::sched_setaffinity(resident.started.pid, sizeof cpus, &cpus) != 0 && errno != ESRCH)
        kit::systemError(errno, kit::Operation::ControlProcess);
    resident.cpu = cpu;
}

std::shared_ptr<Resident>& residentFor(const Launch& what) {
    if (held.resident && (held.resident->ended || !sameResident(*held.resident, what))) {
        endResident(held.resident, false);
        held.resident.reset();
    }
    if (!held.resident) held.resident = startResident(what);
    if (held.resident->cpu != what.cpu && held.resident->started.startError == 0) pinTo(*held.resident, what.cpu);
    return held.resident;
}

// A field of a request, its value's TABs, line feeds and backslashes written as "\\t", "\\n" and "\\\\".
std::string field(const std::string& name, const std::string& value) {
    std::string text = "\t" + name + "=";
    for (char c : value) {
        if (c == '\t') text += "\\t";
        else if (c == '\n') text += "\\n";
        else if (c == '\\') text += "\\\\";
        else text.push_back(c);
    }
    return text;
}

std::string requestOf(const Launch& what, const std::string& output) {
    std::string request = field("dir", what.directory).substr(1);
    for (size_t i = 1; i < what.arguments.size() && i <= 4; ++i) request += field("arg", what.arguments[i]);
    for (const auto& setting : what.settings) {
        if (setting.rfind("KIT_RUN_RECORD=", 0) == 0) request += field("record", setting.substr(15));
        else if (isKitSetting(setting)) request += field("set", setting);
    }
    request += field("out", output);
    if (!what.showOutput) request += field("err", output);
    return request + "\n";
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EPIPE) return false;
        if (wrote < 0) kit::systemError(errno, kit::Operation::Write);
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// The request sent and its answer read; false when the resident runner's answers end first.
bool ask(Resident& resident, const std::string& request, std::string& answer) {
    if (!writeAll(resident.requests, request)) return false;
    for (;;) {
        size_t end = resident.pending.find('\n');
        if (end != std::string::npos) {
            answer = resident.pending.substr(0, end);
            resident.pending.erase(0, end + 1);
            return true;
        }
        char block[512];
        ssize_t got = ::read(resident.answers, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) kit::systemError(errno, kit::Operation::Read);
        if (got == 0) return false;
        resident.pending.append(block, static_cast<size_t>(got));
    }
}

// The run a dead resident runner had under way has been told (its parent's death signal, sent
// by the time the resident runner is reaped) and ends its box and itself; it holds the lock of
// the contest directory until it has ended. One that had not taken it yet ends at once.
void waitForOrphanedRun(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // gone: no run is in it
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) kit::systemError(errno, kit::Operation::ControlProcess);
    }
    ::close(fd);
}

Ended endedOf(const std::string& answer) {
    Ended ended;
    auto number = [](const std::string& text) {
        auto value = kit::parseInteger(text);
        return value ? static_cast<int>(*value) : -1;
    };
    if (answer.rfind("ended\tsignal\t", 0) == 0) {
        ended.signal = number(answer.substr(13));
    } else if (answer.rfind("ended\t", 0) == 0) {
        ended.exitStatus = number(answer.substr(6));
    } else {
        // A request it refused: the kit's own fault, as a runner that could not be started.
        ended.startError = EINVAL;
    }
    return ended;
}

Ended endedByWaitStatus(int status) {
    Ended ended;
    if (WIFEXITED(status)) ended.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
    return ended;
}

// What the run printed, read back from its file: shown when asked, its tail kept.
std::string takeOutput(const std::string& path, bool show) {
    TakenOutput taken(show);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) kit::systemError(errno, kit::Operation::Open);
    char block[65536];
    while (fd >= 0) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) kit::systemError(errno, kit::Operation::Read);
        if (got == 0) break;
        taken.add(block, static_cast<size_t>(got));
    }
    if (fd >= 0) ::close(fd);
    return taken.finish();
}

// The test through the thread's resident runner, started anew once should it die without an answer.
Ended runThroughResident(const Launch& what, std::string& output) {
    for (int start = 0;; ++start) {
        std::shared_ptr<Resident>& resident = residentFor(what);
        if (resident->started.startError != 0) {
            Ended failed;
            failed.startError = resident->started.startError;
            endResident(resident, false);
            return failed;
        }
        output = resident->scratch + "/out";
        std::string answer;
        if (ask(*resident, requestOf(what, output), answer)) return endedOf(answer);
        int status = endResident(resident, false);
        waitForOrphanedRun(what.directory);
        if (start == 1 || stopRequested()) return endedByWaitStatus(status);
    }
}

}  // namespace

bool residentRunnersChosen() {
    const char* chosen = std::getenv("KIT_GRADE_RUNNER");
    return chosen == nullptr || std::strcmp(chosen, "per-test") != 0;
}

Ended launchThroughResident(const Launch& what) {
    // After a stop no run starts: as a runner told to end at once.
    if (stopRequested()) {
        Ended stopped;
        stopped.signal = SIGTERM;
        return stopped;
    }
    auto started = std::chrono::steady_clock::now();
    std::string outputFile;
    Ended ended = runThroughResident(what, outputFile);
    ended.output = takeOutput(outputFile, what.showOutput);
    auto took = std::chrono::steady_clock::now() - started;
    ended.wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    return ended;
}

void endResidentRunners() {
    std::vector<std::shared_ptr<Resident>> all;
    {
        std::lock_guard<std::mutex> hold(residentsLock);
        all = residents;
    }
    for (const auto& resident : all) endResident(resident, true);
}

}  // namespace contest
