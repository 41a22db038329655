// What the measuring tools share: starting a program and timing its whole run, and medians.
#pragma once

#include "ticks.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A contest folder of one job test (3 jobs, a correct answer) under root: its input, the
// reference answer of test 1, and the `job` and `eval` of the bin folder.
inline std::filesystem::path contestFolder(const std::filesystem::path& root, const std::string& name,
                                           const std::filesystem::path& bin) {
    std::filesystem::path folder = root / name;
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "job.in", std::ios::binary) << "3 2\r\n1 5\r\n2 3\r\n4 1\r\n";
    std::ofstream(folder / "1.OUT", std::ios::binary) << "9\r\n";
    std::filesystem::copy_file(bin / "eval", folder / "eval");
    std::filesystem::copy_file(bin / "job", folder / "job");
    return folder;
}

inline double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace timing
