// Starting a program of the file system, the kit's way.
//
// The program is found by the kit's rule for names (names.h), and a name ending in ".exe" (in any
// case) that is not found is tried without that ending, so "eval.exe" finds a program "eval".
// The file is opened when it is found and started later from that open file, by its descriptor:
// whatever happens to the directory in between, the file that was found is the one that runs.
// A program is started directly, never through a shell, so no character of an argument can
// change what is run.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kit {

// A program file found and held open, ready to be started by its descriptor.
class ProgramFile {
public:
    ProgramFile() = default;
    ~ProgramFile();
    ProgramFile(ProgramFile&& other) noexcept;
    ProgramFile& operator=(ProgramFile&& other) noexcept;
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // A "#!" script: its interpreter reads it through /dev/fd, so the descriptor must stay open
    // across the start.
    bool isScript() const { return script_; }

private:
    friend int openProgram(const std::string& name, ProgramFile& program);
    void release();

    int fd_ = -1;
    std::string path_;
    bool script_ = false;
};

// The path of the program that the name means (with the ".exe" fallback), if any.
std::string findProgram(const std::string& name);

// Finds and opens the program: 0, or the run-time error number of the failure (2 when no regular
// file has the name, 5 when it may not be opened at all).
int openProgram(const std::string& name, ProgramFile& program);

// An argument vector built in full before a fork, so that the child needs no memory of its own.
class ArgumentVector {
public:
    explicit ArgumentVector(std::vector<std::string> words);
    char* const* data() const { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// In a freshly forked child: every signal back to its default disposition and an empty signal
// mask, the state a program may expect when it starts. Only async-signal-safe calls.
void resetSignalsForChild();

// In a child before it starts a program that must get no file of the starter's: every descriptor
// above the standard three closes on exec. Returns 0 or the errno.
int keepOnlyStandardFilesOnExec();

// In a child: starts the program by its descriptor, with the environment given (the caller's
// when it is null). On failure the error (errno) is written to reportFd, when it is not -1, and
// the child ends with status 127.
[[noreturn]] void execProgram(const ProgramFile& program, const ArgumentVector& arguments,
                              int reportFd, char* const* environment = nullptr);

// A pipe on which a child reports why its start failed. Both ends close on exec, so a start that
// succeeded leaves nothing to read.
class StartReport {
public:
    StartReport();  // a failure stops the program with the run-time error line
    // A failure to make the pipe goes to the caller's own stop, with its errno.
    using PipeFailure = void (*)(int err);
    explicit StartReport(PipeFailure stop);
    ~StartReport();
    StartReport(const StartReport&) = delete;
    StartReport& operator=(const StartReport&) = delete;

    int readFd() const { return read_; }
    int writeFd() const { return write_; }
    void closeWriteEnd();
    // After every child that held the write end has gone: the errno of a failed start, or 0.
    int failure();

private:
    int read_ = -1;
    int write_ = -1;
};

// Starts the program as a child in the current directory, with default signal handling and an
// empty signal mask, and waits for it. A script is started by its name (it sees that name as
// argument 0), any other program by its descriptor. Returns 0 when the program started, else the run-time
// error number of the failed start; the program's own exit status is not looked at.
int runToEnd(const ProgramFile& program, const ArgumentVector& arguments);

// runToEnd in two steps, for a caller with work to do while the child runs: starts it (0 and its
// pid, or the run-time error number of the failed start, the failed child already waited for),
// and later waits for it.
int startChild(const ProgramFile& program, const ArgumentVector& arguments, pid_t& pid);
void waitForChild(pid_t pid);

}  // namespace kit
