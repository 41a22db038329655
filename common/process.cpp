#include "process.h"

#include "names.h"
#include "stop.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kit {

namespace {

bool endsWithExe(const std::string& name) {
    return name.size() > 4 && sameNameIgnoringCase(name.substr(name.size() - 4), ".exe");
}

// Opened for reading when possible, so that a script can be told by its first bytes; a file that
// may be executed but not read is still held, as a path descriptor, and started the same way.
int openForStart(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    return fd;
}

bool startsWithHashBang(int fd) {
    char head[2] = {};
    return ::pread(fd, head, sizeof head, 0) == 2 && head[0] == '#' && head[1] == '!';
}

}  // namespace

ProgramFile::~ProgramFile() { release(); }

ProgramFile::ProgramFile(ProgramFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), script_(other.script_) {
    other.fd_ = -1;
}

ProgramFile& ProgramFile::operator=(ProgramFile&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        script_ = other.script_;
        other.fd_ = -1;
    }
    return *this;
}

void ProgramFile::release() {
    // Closing a read-only descriptor cannot lose anything; its result is of no use.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string findProgram(const std::string& name) {
    if (auto found = findFile(name)) return *found;
    if (endsWithExe(name)) {
        if (auto found = findFile(name.substr(0, name.size() - 4))) return *found;
    }
    return {};
}

int openProgram(const std::string& name, ProgramFile& program) {
    std::string path = findProgram(name);
    if (path.empty()) return ErrorFileNotFound;
    int fd = openForStart(path);
    if (fd < 0) return errorNumber(errno, Operation::ControlProcess);
    // The file may have been replaced between the look-up and the open: only a regular file runs.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ErrorFileNotFound;
    }
    ProgramFile opened;
    opened.fd_ = fd;
    opened.path_ = path;
    opened.script_ = startsWithHashBang(fd);
    program = std::move(opened);
    return 0;
}

ArgumentVector::ArgumentVector(std::vector<std::string> words) : words_(std::move(words)) {
    for (auto& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
}

void resetSignalsForChild() {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    // Signals that cannot be caught, and those the C library keeps for itself, refuse the call;
    // they are at their defaults already, so the refusal is of no concern.
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

int keepOnlyStandardFilesOnExec() {
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return 0;
    if (errno != ENOSYS && errno != EINVAL) return errno;
    // Kernels before 5.11: each possible descriptor in turn.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return errno;
    int last = files.rlim_cur == RLIM_INFINITY || files.rlim_cur > 65536 ? 65536 : static_cast<int>(files.rlim_cur);
    for (int fd = 3; fd < last; ++fd) {
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 && errno != EBADF) return errno;
    }
    return 0;
}

void execProgram(const ProgramFile& program, const ArgumentVector& arguments, int reportFd,
                 char* const* environment) {
    if (environment == nullptr) environment = environ;
    int err = 0;
    // A script is read by its interpreter through /dev/fd/N: that descriptor must survive exec.
    if (program.isScript() && ::fcntl(program.fd(), F_SETFD, 0) != 0) err = errno;
    if (err == 0) {
        ::syscall(SYS_execveat, program.fd(), "", arguments.data(), environment, AT_EMPTY_PATH);
        err = errno;
    }
    if (reportFd >= 0) {
        // Nothing more can be done in the child if the report cannot be written.
        [[maybe_unused]] ssize_t written = ::write(reportFd, &err, sizeof err);
    }
    ::_exit(127);
}

namespace {

[[noreturn]] void stopOnPipeFailure(int err) { systemError(err, Operation::ControlProcess); }

}  // namespace

StartReport::StartReport() : StartReport(stopOnPipeFailure) {}

StartReport::StartReport(PipeFailure stop) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        stop(errno);
        return;
    }
    read_ = ends[0];
    write_ = ends[1];
}

StartReport::~StartReport() {
    closeWriteEnd();
    if (read_ >= 0) ::close(read_);
}

void StartReport::closeWriteEnd() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
}

int StartReport::failure() {
    closeWriteEnd();
    int err = 0;
    ssize_t got;
    do {
        got = ::read(read_, &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    if (got < 0) systemError(errno, Operation::ControlProcess);
    return got == static_cast<ssize_t>(sizeof err) ? err : 0;
}

namespace {

void waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) systemError(errno, Operation::ControlProcess);
    }
}

}  // namespace

int startChild(const ProgramFile& program, const ArgumentVector& arguments, pid_t& pid) {
    pid = -1;
    StartReport report;
    // vfork: the start copies no page tables; the child only makes system calls before its exec.
    pid_t child = ::vfork();
    if (child < 0) return errorNumber(errno, Operation::ControlProcess);
    if (child == 0) {
        resetSignalsForChild();
        if (program.isScript()) {
            // A script is started by its name, so that it sees its real name as argument 0.
            ::execve(program.path().c_str(), arguments.data(), environ);
            int err = errno;
            [[maybe_unused]] ssize_t written = ::write(report.writeFd(), &err, sizeof err);
            ::_exit(127);
        }
        execProgram(program, arguments, report.writeFd());
    }
    int err = report.failure();
    if (err != 0) {
        waitFor(child);
        return errorNumber(err, Operation::ControlProcess);
    }
    pid = child;
    return 0;
}

void waitForChild(pid_t pid) { waitFor(pid); }

int runToEnd(const ProgramFile& program, const ArgumentVector& arguments) {
    pid_t pid = -1;
    int error = startChild(program, arguments, pid);
    if (error == 0) waitForChild(pid);
    return error;
}

}  // namespace kit
