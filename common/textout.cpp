#include "textout.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "names.h"
#include "numbers.h"
#include "stop.h"
#include "textin.h"

namespace kit {

namespace {

constexpr size_t FlushThreshold = 65536;
constexpr off_t MarkWindow = 128;

// Cuts the file at the first character 26 within its last 128 bytes, if there is one.
int cutAtEndMark(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errorNumber(errno, Operation::Read);
    off_t start = st.st_size > MarkWindow ? st.st_size - MarkWindow : 0;
    char tail[MarkWindow];
    size_t want = static_cast<size_t>(st.st_size - start);
    size_t have = 0;
    while (have < want) {
        ssize_t n = ::pread(fd, tail + have, want - have, start + static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errorNumber(errno, Operation::Read);
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    for (size_t i = 0; i < have; ++i) {
        if (tail[i] == EndOfText) {
            if (::ftruncate(fd, start + static_cast<off_t>(i)) != 0) {
                return errorNumber(errno, Operation::Write);
            }
            break;
        }
    }
    return 0;
}

// Waits for the lock on the file that every program of the kit takes before it appends, held
// until the file is closed. A file system that keeps no locks is used without.
int lockForAppending(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
        return errorNumber(errno, Operation::Open);
    }
    return 0;
}

int writeWhole(int fd, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errorNumber(errno, Operation::Write);
        done += static_cast<size_t>(n);
    }
    return 0;
}

// The private name beside name under which a new file is made before it takes its own name.
std::string privateNameBeside(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, base) + "." + name.substr(base) + "." + std::to_string(::getpid()) + ".new";
}

bool hasNoHardLinks(int err) { return err == EPERM || err == EOPNOTSUPP || err == EMLINK; }

// Locks fd's file as append does and writes text to it; fd is closed on a failure.
int lockAndWrite(int fd, std::string_view text, int& error) {
    error = lockForAppending(fd);
    if (error == 0) error = writeWhole(fd, text);
    if (error == 0) return fd;
    ::close(fd);
    return -1;
}

// Makes the file name holding text, locked, when no entry of that name exists. The file is made
// under a private name and linked to its own, which fails when the name was taken meanwhile, so
// that no other program ever finds the file without its text. On a file system without hard
// links it is made in place, exclusively, and the text written at once. Returns the descriptor,
// or -1 with the error set (TextOut::NameTaken when the name was taken).
int createHolding(const std::string& name, std::string_view text, int& error) {
    constexpr int Flags = O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    const std::string privateName = privateNameBeside(name);
    int fd = ::open(privateName.c_str(), Flags | O_TRUNC, 0666);
    if (fd < 0) {
        error = errorNumber(errno, Operation::Create);
        return -1;
    }
    fd = lockAndWrite(fd, text, error);
    int linkError = fd >= 0 && ::link(privateName.c_str(), name.c_str()) != 0 ? errno : 0;
    ::unlink(privateName.c_str());
    if (fd < 0) return -1;
    if (linkError == 0) return fd;
    ::close(fd);
    if (hasNoHardLinks(linkError)) {
        fd = ::open(name.c_str(), Flags | O_EXCL, 0666);
        if (fd >= 0) return lockAndWrite(fd, text, error);
        linkError = errno;
    }
    error = linkError == EEXIST ? TextOut::NameTaken : errorNumber(linkError, Operation::Create);
    return -1;
}

}  // namespace

TextOut::~TextOut() {
    // A file still open here is one that the program never closed: its lines are not lost.
    if (fd_ >= 0) {
        flushPending(this);
        ::close(fd_);
        unregisterPending(this);
    }
}

void TextOut::attach(int fd) {
    fd_ = fd;
    pending_.clear();
    registerPending(this, &TextOut::flushPending);
}

int TextOut::tryCreate(const std::string& name) {
    std::string path = pathForCreate(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errorNumber(errno, Operation::Create);
    attach(fd);
    return 0;
}

int TextOut::tryAppend(const std::string& name) {
    auto path = findFile(name);
    // A directory of the name cannot be written to, as it could not be opened for writing.
    if (!path) return anyNonRegularEntryNamed(name) ? ErrorAccessDenied : ErrorFileNotFound;
    int fd = ::open(path->c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errorNumber(errno, Operation::Open);
    int error = lockForAppending(fd);
    if (error == 0) error = cutAtEndMark(fd);
    if (error != 0) {
        ::close(fd);
        return error;
    }
    attach(fd);
    return 0;
}

int TextOut::tryCreateNew(const std::string& name, std::string_view firstText) {
    int error = 0;
    int fd = createHolding(name, firstText, error);
    if (fd < 0) return error;
    attach(fd);
    return 0;
}

void TextOut::create(const std::string& name) {
    int error = tryCreate(name);
    if (error != 0) runtimeError(error, Place::Open);
}

void TextOut::append(const std::string& name) {
    int error = tryAppend(name);
    if (error != 0) runtimeError(error, Place::Open);
}

void TextOut::write(std::string_view text) {
    pending_.append(text);
    if (pending_.size() >= FlushThreshold) flush();
}

void TextOut::writeInteger(long long value, int width) { write(formatInteger(value, width)); }

void TextOut::endLine() { write("\r\n"); }

void TextOut::writeLine(std::string_view text) {
    write(text);
    endLine();
}

void TextOut::flush() {
    size_t done = 0;
    while (done < pending_.size()) {
        ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            pending_.erase(0, done);
            systemError(err, Operation::Write);
        }
        done += static_cast<size_t>(n);
    }
    pending_.clear();
}

void TextOut::flushPending(void* self) {
    auto* file = static_cast<TextOut*>(self);
    if (file->fd_ < 0) return;
    size_t done = 0;
    while (done < file->pending_.size()) {
        ssize_t n = ::write(file->fd_, file->pending_.data() + done, file->pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    file->pending_.clear();
}

void TextOut::close() {
    if (fd_ < 0) return;
    flush();
    int fd = fd_;
    fd_ = -1;
    unregisterPending(this);
    if (::close(fd) != 0) systemError(errno, Operation::Close);
}

}  // namespace kit
