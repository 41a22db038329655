// runner_measure: what the runner costs and how soon it ends a child at the limit.
//
//   runner_measure <runner> <helpers folder> [runs]
//
// Overhead: the median time of starting a trivial program directly and waiting for it, against
// starting it through the runner (whose checker is missing, so no checker run is counted).
// Lateness: about 20 runners at once with a never-ending child; for each, how long after the 37th
// tick boundary the runner had ended it and was gone itself. The boundaries are placed by the
// moment the child started, which lies in the tick period of the arming unless that period
// ended in between (such runs are left out).
#include "ticks.h"

#include <fcntl.h>
#include <spawn.h>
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
    std::vector<double> late;
    int leftOut = 0;
    std::vector<int64_t> ended(timeOuts, 0);
    for (int done = 0; done < timeOuts; ++done) {
        pid_t pid = waitpid(-1, nullptr, 0);
        int64_t now = kit::monotonicNanoseconds();
        for (int i = 0; i < timeOuts; ++i) {
            if (pids[i] == pid) ended[i] = now;
        }
    }
    for (int i = 0; i < timeOuts; ++i) {
        std::ifstream out("out" + std::to_string(i));
        std::string word;
        long long childStart = 0;
        out >> word >> childStart;
        if (kit::boundaryIndexAt(childStart) != kit::boundaryIndexAt(started[i])) {
            ++leftOut;
            continue;
        }
        kit::TickClock clock;
        clock.armAt(started[i]);
        late.push_back((ended[i] - clock.momentOfTick(37)) / 1000.0);
    }
    std::sort(late.begin(), late.end());
    if (!late.empty()) {
        std::printf("time-outs: %zu measured (%d left out); gone after the 37th boundary: median %.0f us, max %.0f us, min %.0f us\n",
                    late.size(), leftOut, medianOf(late), late.back(), late.front());
    }
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
