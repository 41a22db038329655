// runner_measure: what the runner costs and how soon it ends a child at the limit.
//
//   runner_measure <runner> <helpers folder> [runs]
//
// Overhead: the median time of starting a trivial program directly and waiting for it, against
// starting it through the runner (whose checker is missing, so no checker run is counted).
// Lateness: 20 runners at once with a never-ending child; for each, how long after the 37th tick
// boundary the child was seen gone (through a pidfd) and the runner had ended too. The boundaries are placed by the
// moment the child started, which lies in the tick period of the arming unless that period
// ended in between (such runs are left out).
#include "ticks.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

pid_t spawn(const std::vector<std::string>& words, const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double microsecondsOfRun(const std::vector<std::string>& words) {
    int64_t start = kit::monotonicNanoseconds();
    pid_t pid = spawn(words, "/dev/null");
    waitpid(pid, nullptr, 0);
    return (kit::monotonicNanoseconds() - start) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: runner_measure <runner> <helpers folder> [runs]\n");
        return 64;
    }
    std::string runner = fs::absolute(argv[1]);
    std::string helpers = fs::absolute(argv[2]);
    int runs = argc > 3 ? std::atoi(argv[3]) : 300;
    fs::path dir = fs::temp_directory_path() / ("runner-measure-" + std::to_string(getpid()));
    fs::create_directory(dir);
    fs::current_path(dir);
    std::ofstream("borderou.rez") << "Problema JOB\r\n";
    std::ofstream("log.txt");
    std::ofstream("job.in") << "2\r\n1 1\r\n2 1\r\n";

    std::string quick = helpers + "/runner_quick";
    std::vector<double> direct, through;
    for (int i = 0; i < runs; ++i) {
        direct.push_back(microsecondsOfRun({quick}));
        through.push_back(microsecondsOfRun({runner, quick, "3", "ana", "3"}));
    }
    std::printf("trivial child, median of %d: direct %.0f us, through the runner %.0f us, overhead %.0f us\n",
                runs, medianOf(direct), medianOf(through), medianOf(through) - medianOf(direct));

    const int timeOuts = 20;
    std::vector<pid_t> pids;
    std::vector<int64_t> started;
    for (int i = 0; i < timeOuts; ++i) {
        started.push_back(kit::monotonicNanoseconds());
        pids.push_back(spawn({runner, helpers + "/runner_stamp", "3", "ana", "3"}, "out" + std::to_string(i)));
    }
    // Each child's pid, once it has written it, watched through a pidfd.
    std::vector<int> childFds(timeOuts, -1);
    std::vector<int64_t> childStart(timeOuts, 0);
    for (int i = 0; i < timeOuts; ++i) {
        long long pid = 0;
        for (int tries = 0; tries < 1000 && pid == 0; ++tries) {
            std::ifstream out("out" + std::to_string(i));
            std::string word, pidWord;
            long long start = 0;
            if (out >> word >> start >> pidWord >> pid) childStart[i] = start;
            if (pid == 0) usleep(1000);
        }
        // A child with a /proc of its own (confined by mounts) knows no pid of ours: left out.
        std::ifstream name("/proc/" + std::to_string(pid) + "/cmdline");
        std::string command((std::istreambuf_iterator<char>(name)), std::istreambuf_iterator<char>());
        if (command.find("runner_stamp") == std::string::npos) continue;
        childFds[i] = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    }
    std::vector<int64_t> childGone(timeOuts, 0), runnerGone(timeOuts, 0);
    for (int left = timeOuts; left > 0;) {
        std::vector<pollfd> fds;
        for (int i = 0; i < timeOuts; ++i) fds.push_back({childGone[i] == 0 ? childFds[i] : -1, POLLIN, 0});
        poll(fds.data(), fds.size(), 3000);
        int64_t now = kit::monotonicNanoseconds();
        left = 0;
        for (int i = 0; i < timeOuts; ++i) {
            if (childGone[i] == 0 && fds[i].revents != 0) childGone[i] = now;
            if (childGone[i] == 0 && childFds[i] >= 0) ++left;
        }
    }
    for (int done = 0; done < timeOuts; ++done) {
        pid_t pid = waitpid(-1, nullptr, 0);
        int64_t now = kit::monotonicNanoseconds();
        for (int i = 0; i < timeOuts; ++i) {
            if (pids[i] == pid) runnerGone[i] = now;
        }
    }
    std::vector<double> lateChild, lateRunner;
    int leftOut = 0;
    for (int i = 0; i < timeOuts; ++i) {
        if (childFds[i] < 0 || kit::boundaryIndexAt(childStart[i]) != kit::boundaryIndexAt(started[i])) {
            ++leftOut;
            continue;
        }
        kit::TickClock clock;
        clock.armAt(started[i]);
        lateChild.push_back((childGone[i] - clock.momentOfTick(37)) / 1000.0);
        lateRunner.push_back((runnerGone[i] - clock.momentOfTick(37)) / 1000.0);
    }
    std::sort(lateChild.begin(), lateChild.end());
    std::sort(lateRunner.begin(), lateRunner.end());
    if (!lateChild.empty()) {
        std::printf("time-outs: %zu measured (%d left out); after the 37th boundary the child was gone: "
                    "median %.0f us, max %.0f us; the runner was gone: median %.0f us, max %.0f us\n",
                    lateChild.size(), leftOut, medianOf(lateChild), lateChild.back(),
                    medianOf(lateRunner), lateRunner.back());
    }
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
