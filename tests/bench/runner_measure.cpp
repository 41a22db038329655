// runner_measure: what the runner costs and how soon it ends a child at the limit.
//
//   runner_measure <runner> <helpers folder> [runs]
//
// Overhead: the median time of starting a trivial program directly and waiting for it, against
// starting it through the runner (whose checker is missing, so no checker run is counted).
// Lateness: 20 runners at once with a never-ending child; for each, how long after the 37th tick
// boundary the runner had ended, its two time-out lines written.
#include "ticks.h"
#include "timing.h"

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

namespace fs = std::filesystem;
using timing::medianOf;
using timing::microsecondsOfRun;
using timing::spawn;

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

    // The program runs in the runner's box, out of sight: the runner's own end is timed, from
    // the 37th boundary after its start. The clock is armed after the box is built, a little
    // later than the start: where a boundary fell in between, the limit is one period later.
    const int timeOuts = 20;
    std::vector<pid_t> pids;
    std::vector<int64_t> started;
    // One contest directory each: runners in one directory take their turns.
    for (int i = 0; i < timeOuts; ++i) {
        std::string own = "contest" + std::to_string(i);
        fs::create_directory(own);
        fs::copy_file("borderou.rez", own + "/borderou.rez");
        fs::copy_file("log.txt", own + "/log.txt");
    }
    for (int i = 0; i < timeOuts; ++i) {
        started.push_back(kit::monotonicNanoseconds());
        pids.push_back(spawn({runner, helpers + "/runner_forever", "3", "ana", "3"}, "/dev/null",
                             "contest" + std::to_string(i)));
    }
    std::vector<double> lateRunner;
    for (int done = 0; done < timeOuts; ++done) {
        pid_t pid = waitpid(-1, nullptr, 0);
        int64_t now = kit::monotonicNanoseconds();
        for (int i = 0; i < timeOuts; ++i) {
            if (pids[i] != pid) continue;
            kit::TickClock clock;
            clock.armAt(started[i]);
            int64_t late = now - clock.momentOfTick(37);
            int64_t period = clock.momentOfTick(38) - clock.momentOfTick(37);
            if (late > period / 2) late -= period;
            lateRunner.push_back(late / 1000.0);
        }
    }
    std::sort(lateRunner.begin(), lateRunner.end());
    std::printf("time-outs: %zu at once; the runner was gone after the 37th boundary: median %.0f us, max %.0f us\n",
                lateRunner.size(), medianOf(lateRunner), lateRunner.back());
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
