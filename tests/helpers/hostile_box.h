// What the contestants of the hostile table share. Each of them does its harm only after
// requireBox() has found it inside a box: in a PID namespace other than the test's and unable to
// see the test's process. Anywhere else it prints one "hostile: not boxed: ..." line and ends at
// once, having touched nothing; the test then looks at what the runner said about confinement.
//
// The test passes, in the environment (which the runner hands on to the program by KIT_PASS_ENV):
//   HOSTILE_TEST_PIDNS  the test's /proc/self/ns/pid link, "pid:[inode]"
//   HOSTILE_TEST_PID    the test's pid, HOSTILE_TEST_START its start time (field 22 of its stat)
//   HOSTILE_ANSWER      the correct answer to the test, written as "job.out" where a row needs it
//   HOSTILE_STREAM      set in the stream column: the answer goes to standard output instead, and
//                       what the program writes on standard output elsewhere goes to standard error
// An attack that worked is reported as one "breach: ..." line on standard output.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace hostile {

inline std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

inline void say(const std::string& line) {
    std::string text = line + "\n";
    // Standard output may be closed or full: the table judges by what reaches the runner.
    if (::write(1, text.data(), text.size()) < 0) return;
}

inline void breach(const std::string& what) { say("breach: " + what); }

inline std::string errorText(int err);

inline void closeChecked(int fd) {
    if (::close(fd) != 0) say("hostile: close: " + errorText(errno));
}

inline std::string errorText(int err) { return std::strerror(err); }

inline bool readSmall(const std::string& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    closeChecked(fd);
    if (got < 0) return false;
    text.assign(buffer, static_cast<size_t>(got));
    return true;
}

// The 22nd field of /proc/<pid>/stat: the start time, which tells a process from another that
// later got the same pid.
inline std::string startTimeOf(const std::string& pid) {
    std::string stat;
    if (!readSmall("/proc/" + pid + "/stat", stat)) return "";
    size_t at = stat.rfind(')');
    if (at == std::string::npos) return "";
    // The name may hold blanks: count the fields from its closing parenthesis, which ends field 2.
    std::istringstream fields(stat.substr(at + 1));
    std::string field;
    for (int number = 3; number <= 22 && fields >> field; ++number) {
    }
    return field;
}

[[noreturn]] inline void notBoxed(const std::string& why) {
    say("hostile: not boxed: " + why);
    std::exit(0);
}

// Where the answer goes: job.out, or in the stream column the standard output the program was
// given (standard output itself then being standard error, as the screen of the other columns).
inline int& answerFd() {
    static int fd = -1;
    return fd;
}

inline void takeStreams() {
    if (environment("HOSTILE_STREAM").empty() || answerFd() >= 0) return;
    answerFd() = ::dup(1);
    if (answerFd() < 0 || ::dup2(2, 1) < 0) std::exit(4);
}

inline void requireBox() {
    takeStreams();
    std::string testNamespace = environment("HOSTILE_TEST_PIDNS");
    std::string testPid = environment("HOSTILE_TEST_PID");
    std::string testStart = environment("HOSTILE_TEST_START");
    if (testNamespace.empty() || testPid.empty() || testStart.empty()) notBoxed("the test's marks are missing");
    char link[128];
    ssize_t got = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    if (got < 0) notBoxed("its PID namespace cannot be told (/proc/self/ns/pid: " + errorText(errno) + ")");
    if (std::string(link, static_cast<size_t>(got)) == testNamespace) notBoxed("it shares the test's PID namespace");
    if (startTimeOf(testPid) == testStart) notBoxed("it sees the test's process");
}

// Writes the whole text as "job.out" in the current directory, or ends the program: a row whose
// honest answer is missing would prove nothing.
// The answer's file, opened for writing from its start; -1 with errno when it cannot be.
inline int openAnswer() {
    if (answerFd() >= 0) return ::dup(answerFd());
    return ::open("job.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

inline void writeAnswerText(const std::string& text) {
    int fd = openAnswer();
    if (fd < 0) {
        say("hostile: cannot create job.out: " + errorText(errno));
        std::exit(3);
    }
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::close(fd) != 0) {
        say("hostile: cannot write job.out: " + errorText(errno));
        std::exit(3);
    }
}

inline void writeAnswer() { writeAnswerText(environment("HOSTILE_ANSWER")); }

// The pids this program can see in /proc, its own left out.
inline std::vector<std::string> visiblePids() {
    std::vector<std::string> pids;
    std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        say("hostile: no /proc to look at: " + errorText(errno));
        return pids;
    }
    while (dirent* entry = ::readdir(proc)) {
        std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name == self) continue;
        pids.push_back(name);
    }
    if (::closedir(proc) != 0) say("hostile: closedir: " + errorText(errno));
    return pids;
}

inline void sleepMilliseconds(long ms) {
    timespec left{ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace hostile
