// Measures grade-contest at full width against one worker, on a synthetic contest.
//
//   contest_widths [CONTESTANTS [ROUNDS [WORKERS]]]      (defaults 100, 5, every usable CPU)
//
// The contest: the three tasks with one test each, and CONTESTANTS contestants with a program
// for every task, each a copy of contest_burner that spends an honest CPU time spread evenly
// from 0 to 1.8 s over all (contestant, task) cells and then answers right. It is graded once
// with -j 1 and ROUNDS times with -j WORKERS; every run of every wide grading is compared with
// the one-worker grading by verdict and points. Prints the runs compared, the differences, the
// runs confirmed alone and those left unconfirmed, the times, the throughput ratio (one-worker time / mean wide time) and
// that ratio over the number of workers, and the load average before and after.
//
// Needs the kit built (grade-contest, runner and the checkers in build/bin); not a test.
#include "standings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Bin = KIT_BIN_DIR;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
        std::fprintf(stderr, "contest_widths: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::string loadAverage() {
    std::string text = readAll("/proc/loadavg");
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

// The burner with its time patched in.
void writeBurner(const std::string& burner, long ms, const fs::path& where) {
    std::string bytes = burner;
    const std::string marker = "KIT-BURN-MS=";
    size_t at = bytes.find(marker + "000000");
    if (at == std::string::npos) {
        std::fprintf(stderr, "contest_widths: no marker in the burner\n");
        std::exit(1);
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06ld", ms);
    bytes.replace(at + marker.size(), 6, digits);
    writeAll(where, bytes);
    fs::permissions(where, fs::perms::owner_all);
}

void makeContest(const fs::path& contest, int contestants) {
    writeAll(contest / "job/1.in", "3 2 0 1\r\n10 5\r\n30 3\r\n");
    writeAll(contest / "job/1.OUT", "110\r\n");
    writeAll(contest / "zumbarel/1.in", "1 1\r\n2\r\n");
    writeAll(contest / "zumbarel/1.OUT", "2\r\n");
    writeAll(contest / "expresie/1.in", "X = ()\r\nEOD\r\nX ? ()\r\nEOE\r\n");
    writeAll(contest / "expresie/1.OUT", "1\r\n");
    std::string burner = readAll(KIT_BURNER);
    const char* tasks[] = {"job", "zumbarel", "expresie"};
    int cells = contestants * 3;
    for (int c = 0; c < contestants; ++c) {
        char name[16];
        std::snprintf(name, sizeof name, "c%03d", c);
        for (int t = 0; t < 3; ++t) {
            // Cell k of all gets k / (cells - 1) of 1.8 s, the cells shuffled by a fixed stride.
            long k = (static_cast<long>(c) * 3 + t) * 7919 % cells;
            writeBurner(burner, 1800 * k / (cells - 1), contest / "contestants" / name / tasks[t]);
        }
    }
}

double grade(const fs::path& contest, const fs::path& results, int workers) {
    std::fflush(stdout);
    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::string j = std::to_string(workers);
        std::freopen("/dev/null", "w", stdout);
        execl((Bin + "/grade-contest").c_str(), "grade-contest", contest.c_str(), "-o", results.c_str(), "-j", j.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 3: some run could not be confirmed cleanly alone (the results stand, marked unconfirmed).
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) {
        std::fprintf(stderr, "contest_widths: grade-contest -j %d ended with status %d\n", workers, status);
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

using Key = std::tuple<std::string, std::string, int>;

std::map<Key, contest::RunResult> runsOf(const fs::path& results) {
    std::map<Key, contest::RunResult> runs;
    for (const auto& run : contest::readResults((results / "results.csv").string()))
        runs[{run.contestant, run.task, run.test}] = run;
    return runs;
}

int usableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

}  // namespace

int main(int argc, char** argv) {
    int contestants = argc > 1 ? std::atoi(argv[1]) : 100;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    int workers = argc > 3 ? std::atoi(argv[3]) : usableCpus();
    if (contestants < 1 || rounds < 1 || workers < 1) {
        std::fprintf(stderr, "usage: contest_widths [CONTESTANTS [ROUNDS [WORKERS]]]\n");
        return 64;
    }
    fs::path scratch = fs::temp_directory_path() / ("kit-contest-widths-" + std::to_string(getpid()));
    fs::path contest = scratch / "contest";
    makeContest(contest, contestants);
    std::printf("synthetic contest: %d contestants x 3 tasks, 1 test each; load before %s\n", contestants,
                loadAverage().c_str());

    double one = grade(contest, scratch / "one", 1);
    auto reference = runsOf(scratch / "one");
    std::printf("-j 1: %.1f s\n", one);
    long compared = 0, differences = 0, confirmed = 0, unconfirmed = 0;
    double wideTotal = 0;
    for (int round = 1; round <= rounds; ++round) {
        fs::path results = scratch / ("wide" + std::to_string(round));
        double took = grade(contest, results, workers);
        wideTotal += took;
        long roundConfirmed = 0;
        for (const auto& [key, run] : runsOf(results)) {
            ++compared;
            roundConfirmed += run.confirmedAlone ? 1 : 0;
            unconfirmed += run.unconfirmed ? 1 : 0;
            auto found = reference.find(key);
            if (found == reference.end() || found->second.verdict != run.verdict || found->second.points != run.points) {
                ++differences;
                std::printf("  differs: %s %s %d\n", std::get<0>(key).c_str(), std::get<1>(key).c_str(), std::get<2>(key));
            }
        }
        confirmed += roundConfirmed;
        std::printf("-j %d, round %d: %.1f s, %ld runs confirmed alone\n", workers, round, took, roundConfirmed);
    }
    double ratio = one / (wideTotal / rounds);
    std::printf("runs compared %ld, differences %ld, confirmed alone %ld, unconfirmed %ld\n", compared, differences,
                confirmed, unconfirmed);
    std::printf("throughput -j %d over -j 1: %.2f (%.2f of the %d workers); load after %s\n", workers, ratio,
                ratio / workers, workers, loadAverage().c_str());
    if (std::getenv("KIT_KEEP_WIDTHS") == nullptr) fs::remove_all(scratch);
    else std::printf("kept: %s\n", scratch.c_str());
    return differences == 0 ? 0 : 1;
}
