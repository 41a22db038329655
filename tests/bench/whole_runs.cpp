// Times whole runs of programs side by side.
//
//   whole_runs pair REPS DIR LABEL -- A... -- B...
//       runs A and B in turn (A B A B ...) REPS times each in directory DIR, with standard input
//       and output on /dev/null, and prints one table row: LABEL, the median wall time of A and
//       of B in milliseconds, and the median of the ratios A/B of the pairs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double nowSeconds() {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the command in dir and returns its wall time in seconds.
double runOnce(const std::vector<char*>& command, const char* dir) {
    double start = nowSeconds();
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        if (chdir(dir) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execv(command[0], command.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return nowSeconds() - start;
}

std::vector<char*> commandAfter(char** argv, int& i, int argc) {
    std::vector<char*> command;
    while (i < argc && std::strcmp(argv[i], "--") != 0) command.push_back(argv[i++]);
    command.push_back(nullptr);
    ++i;
    return command;
}

int pair(int argc, char** argv) {
    int reps = std::atoi(argv[2]);
    const char* dir = argv[3];
    const char* label = argv[4];
    int i = 6;
    auto a = commandAfter(argv, i, argc);
    auto b = commandAfter(argv, i, argc);
    runOnce(a, dir);
    runOnce(b, dir);
    std::vector<double> timesA, timesB, ratios;
    for (int r = 0; r < reps; ++r) {
        double ta = runOnce(a, dir);
        double tb = runOnce(b, dir);
        timesA.push_back(ta);
        timesB.push_back(tb);
        ratios.push_back(ta / tb);
    }
    std::printf("| %-28s | %8.3f | %8.3f | %5.2f |\n", label, median(timesA) * 1e3,
                median(timesB) * 1e3, median(ratios));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 5 && std::strcmp(argv[1], "pair") == 0) return pair(argc, argv);
    std::fprintf(stderr, "usage: whole_runs pair REPS DIR LABEL -- A... -- B...\n");
    return 64;
}
