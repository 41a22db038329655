// What the measuring tools share: starting a program and timing its whole run, and medians.
#pragma once

#include "ticks.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace timing {

// Starts the program of `words` in `dir`, its standard output to `outPath`; ends the tool when
// it cannot be started.
inline pid_t spawn(const std::vector<std::string>& words, const std::string& outPath, const std::string& dir = ".") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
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

// The whole run of the program, from its start to its end, in microseconds.
inline double microsecondsOfRun(const std::vector<std::string>& words, const std::string& dir = ".") {
    int64_t start = kit::monotonicNanoseconds();
    pid_t pid = spawn(words, "/dev/null", dir);
    waitpid(pid, nullptr, 0);
    return (kit::monotonicNanoseconds() - start) / 1000.0;
}

inline double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace timing
