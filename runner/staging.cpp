#include "staging.h"

#include "failure.h"
#include "names.h"
#include "stop.h"
#include "tree.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace runner {

namespace {

namespace fs = std::filesystem;
using kit::Operation;
using kit::systemError;

// Copies the whole of one open file into another; 0 or the errno.
int copyContents(int from, int to) {
    for (;;) {
        ssize_t moved = ::sendfile(to, from, nullptr, 1 << 20);
        if (moved == 0) return 0;
        if (moved < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
    }
}

// The names in the directory that are a spelling of name: the exact one first, then the
// others in byte order.
std::vector<std::string> spellingsIn(int directory, const std::string& name) {
    std::vector<std::string> found;
    int copy = ::dup(directory);
    if (copy < 0) systemError(errno, Operation::Open);
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) systemError(errno, Operation::Open);
    ::rewinddir(listing);
    while (dirent* entry = ::readdir(listing)) {
        if (kit::sameNameIgnoringCase(entry->d_name, name)) found.push_back(entry->d_name);
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    std::stable_partition(found.begin(), found.end(), [&](const std::string& s) { return s == name; });
    return found;
}

bool isLoneRegularFile(int directory, const std::string& name) {
    struct stat st {};
    return ::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_nlink == 1;
}

// Every spelling of the answer in the contest directory removed; false when one stays.
bool clearOldAnswer(const std::string& answer) {
    for (const auto& old : kit::allSpellings(answer)) {
        if (::remove(old.c_str()) != 0 && errno != ENOENT) return false;
    }
    return true;
}

// Copies the open answer into the contest directory as its name; false when the directory
// refuses a new file.
bool placeAnswer(int from, const std::string& answer) {
    int to = ::open(answer.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (to < 0) {
        if (errno == EROFS || errno == EACCES || errno == EPERM || errno == EEXIST) return false;
        systemError(errno, Operation::ChangeEntry);
    }
    int err = copyContents(from, to);
    if (::close(to) != 0 && err == 0) err = errno;
    if (err != 0) systemError(err, Operation::Write);
    return true;
}

constexpr const char* LockingTheContestDirectory = "blocarea directorului concursului";
constexpr const char* CopyingTheInput = "copierea intrarii in directorul privat";

}  // namespace

int copyAtMost(int from, int to, uint64_t limit, uint64_t& copied) {
    for (copied = 0; copied < limit;) {
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(limit - copied, 1 << 20));
        ssize_t moved = ::sendfile(to, from, nullptr, chunk);
        if (moved == 0) return 0;
        if (moved < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        copied += static_cast<uint64_t>(moved);
    }
    return 0;
}

ContestLock::ContestLock() {
    fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) kitFailed(LockingTheContestDirectory, errno);
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) kitFailed(LockingTheContestDirectory, errno);
    }
}

ContestLock::~ContestLock() {
    if (fd_ >= 0) ::close(fd_);
}

void copyInputIntoBox(const std::string& task, int directory, bool asBoxUser, uid_t uid, gid_t gid) {
    auto input = kit::findFile(task + ".in");
    if (!input) return;
    int from = ::open(input->c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) kitFailed(CopyingTheInput, errno);
    // A file of the box is made by a user the box knows.
    if (asBoxUser) {
        ::setfsgid(gid);
        ::setfsuid(uid);
    }
    int to = ::openat(directory, input->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    int err = to < 0 ? errno : copyContents(from, to);
    if (asBoxUser) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
    if (to >= 0 && ::close(to) != 0 && err == 0) err = errno;
    ::close(from);
    if (err != 0) kitFailed(CopyingTheInput, err);
}

bool bringBackFromBox(const std::string& task, int directory) {
    std::string answer = task + ".out";
    if (!clearOldAnswer(answer)) return false;
    for (const auto& name : spellingsIn(directory, answer)) {
        if (!isLoneRegularFile(directory, name)) continue;
        // The box has ended: nothing can change the file between the look and the open. A
        // program may have taken its own rights to it away; its owner gives them back.
        ::fchmodat(directory, name.c_str(), 0600, 0);
        int from = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (from < 0) continue;
        bool placed = placeAnswer(from, answer);
        ::close(from);
        return placed;
    }
    return false;
}

Workspace::Workspace(const std::string& task) : task_(task) {
    char pattern[] = ".runner-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) kitFailed("crearea directorului privat in directorul concursului", errno);
    path_ = pattern;
    removeOnKitFailure(path_);
    auto input = kit::findFile(task + ".in");
    if (!input) return;
    std::error_code error;
    fs::copy_file(*input, path_ + "/" + *input, error);
    if (error) kitFailed(CopyingTheInput, error.value());
}

Workspace::~Workspace() {
    if (!path_.empty()) removeTree(path_.c_str());
}

void Workspace::handTo(uid_t uid, gid_t gid) {
    if (::chown(path_.c_str(), uid, gid) != 0) kitFailed("darea directorului privat utilizatorului cutiei", errno);
}

constexpr const char* CopyingTheProgram = "copia programului in directorul privat";

std::string Workspace::placeProgram(int programFd, uid_t uid, gid_t gid) {
    int flags = ::fcntl(programFd, F_GETFL);
    if (flags < 0) kitFailed(CopyingTheProgram, errno);
    if ((flags & O_PATH) != 0) return {};
    struct stat st {};
    if (::fstat(programFd, &st) != 0) kitFailed(CopyingTheProgram, errno);
    // One that nobody may run is copied so, and its start fails as it would.
    mode_t mode = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 ? 0500 : 0400;
    std::string copy = path_ + "/.program";
    int to = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) kitFailed(CopyingTheProgram, errno);
    int err = 0;
    off_t offset = 0;
    for (;;) {
        ssize_t moved = ::sendfile(to, programFd, &offset, 1 << 20);
        if (moved == 0) break;
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) {
            err = errno;
            break;
        }
    }
    if (err == 0 && ::fchmod(to, mode) != 0) err = errno;
    if (err == 0 && ::geteuid() == 0 && ::fchown(to, uid, gid) != 0) err = errno;
    if (::close(to) != 0 && err == 0) err = errno;
    if (err != 0) kitFailed(CopyingTheProgram, err);
    return fs::absolute(copy).string();
}

bool Workspace::bringBackAnswer() {
    std::string answer = task_ + ".out";
    if (!clearOldAnswer(answer)) return false;
    int directory = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) systemError(errno, Operation::Open);
    bool placed = bringBackFromBox(task_, directory);
    ::close(directory);
    return placed;
}

// Whatever the program left goes with it (tree.h).
void Workspace::remove() {
    removeOnKitFailure("");
    if (int err = removeTree(path_.c_str())) kitFailed("stergerea directorului privat " + path_, err);
    path_.clear();
}

}  // namespace runner
