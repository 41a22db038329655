/*
 * Runs a command in a forked child and collects its output, its status and the errno of a failed
 * start. One pipe carries standard output, a second one the errno when set-up or exec fails in the
 * child. The parent drains the output, then reaps the child, then reads the report.
 */
#include "command.h"

#include "process.h"
#include "stop.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kit {

namespace {

// Reads the pipe to its end; EINTR is retried.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
        } else if (got == 0) {
            return text;
        } else if (errno != EINTR) {
            systemError(errno, Operation::Read);
        }
    }
}

int waitForStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) systemError(errno, Operation::ControlProcess);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Signal 9, for instance, gives 137.
    return 128 + WTERMSIG(status);
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& words, Errors errors) {
    CommandResult result;
    ArgumentVector arguments(words);
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) systemError(errno, Operation::ControlProcess);
    StartReport report;
    pid_t pid = ::fork();
    if (pid < 0) systemError(errno, Operation::ControlProcess);
    if (pid == 0) {
        resetSignalsForChild();
        // Opened for both directions because it may serve as standard input and as standard error.
        // The copies made by dup2 do not inherit close-on-exec, so they outlive the exec while the
        // originals close.
        int input = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        bool ready = input >= 0 && ::dup2(input, 0) >= 0 && ::dup2(output[1], 1) >= 0 &&
                     (errors == Errors::Shown || ::dup2(input, 2) >= 0);
        if (!ready) {
            int err = errno;
            [[maybe_unused]] ssize_t written = ::write(report.writeFd(), &err, sizeof err);
            ::_exit(127);
        }
        ::execvp(arguments.data()[0], arguments.data());
        // Reached only when execvp failed; the reported errno tells this apart from a command that
        // itself exits with 127.
        int err = errno;
        [[maybe_unused]] ssize_t written = ::write(report.writeFd(), &err, sizeof err);
        ::_exit(127);
    }
    ::close(output[1]);
    report.closeWriteEnd();
    // Must come before the wait: a child blocked on a full pipe would never exit. The parent's own
    // write end is closed by now, or the read would never end.
    result.output = readAll(output[0]);
    ::close(output[0]);
    result.status = waitForStatus(pid);
    result.startError = report.failure();
    return result;
}

bool commandExists(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string places = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t colon = places.find(':', start);
        std::string place = places.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (place.empty()) place.push_back('.');  // an empty entry is the current folder
        std::string candidate = place + "/" + name;
        struct stat st {};
        // A directory can pass X_OK too, hence the test for a regular file.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
}

}  // namespace kit
