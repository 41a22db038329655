#include "process.h"

#include "names.h"
#include "stop.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/mman.h>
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

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

// A memory file that may be executed; kernels before the MFD_EXEC flag refuse it and make every
// memory file executable anyway.
int createMemoryFile(const char* name) {
    int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (fd < 0 && errno == EINVAL) fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    return fd;
}

// Copies the whole file into a sealed memory file: 0 and the new descriptor, or the errno.
int copyIntoMemory(int source, int& copy) {
    copy = createMemoryFile("program");
    if (copy < 0) return errno;
    char block[65536];
    off_t offset = 0;
    for (;;) {
        ssize_t got = ::pread(source, block, sizeof block, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(copy, block + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR) return errno;
            if (put > 0) done += put;
        }
        offset += got;
    }
    int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (::fcntl(copy, F_ADD_SEALS, seals) != 0) return errno;
    return 0;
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

int openProgramCopy(const std::string& name, ProgramFile& program) {
    ProgramFile original;
    if (int error = openProgram(name, original)) return error;
    int flags = ::fcntl(original.fd_, F_GETFL);
    if (flags < 0) return errorNumber(errno, Operation::ControlProcess);
    // A file that may not be executed, or only without being read, is held as it is: the start
    // must fail, or succeed, as it would for the file itself.
    if ((flags & O_PATH) != 0 || ::faccessat(AT_FDCWD, original.path_.c_str(), X_OK, AT_EACCESS) != 0) {
        program = std::move(original);
        return 0;
    }
    int copy = -1;
    int err = copyIntoMemory(original.fd_, copy);
    if (err != 0) {
        if (copy >= 0) ::close(copy);
        return errorNumber(err, Operation::ControlProcess);
    }
    ::close(original.fd_);
    original.fd_ = copy;
    program = std::move(original);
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

void execProgram(const ProgramFile& program, const ArgumentVector& arguments, int reportFd) {
    int err = 0;
    // A script is read by its interpreter through /dev/fd/N: that descriptor must survive exec.
    if (program.isScript() && ::fcntl(program.fd(), F_SETFD, 0) != 0) err = errno;
    if (err == 0) {
        ::syscall(SYS_execveat, program.fd(), "", arguments.data(), environ, AT_EMPTY_PATH);
        err = errno;
    }
    if (reportFd >= 0) {
        // Nothing more can be done in the child if the report cannot be written.
        [[maybe_unused]] ssize_t written = ::write(reportFd, &err, sizeof err);
    }
    ::_exit(127);
}

StartReport::StartReport() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) systemError(errno, Operation::ControlProcess);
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

int runToEnd(const ProgramFile& program, const ArgumentVector& arguments) {
    StartReport report;
    pid_t pid = ::fork();
    if (pid < 0) return errorNumber(errno, Operation::ControlProcess);
    if (pid == 0) {
        resetSignalsForChild();
        execProgram(program, arguments, report.writeFd());
    }
    int err = report.failure();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) systemError(errno, Operation::ControlProcess);
    }
    return err == 0 ? 0 : errorNumber(err, Operation::ControlProcess);
}

}  // namespace kit
