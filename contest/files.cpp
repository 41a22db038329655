/*
 * Wraps the system's file calls so that callers need no checks of their own: when an operation
 * fails, the program ends through kit::systemError, and a caller that gets control back can go on.
 * The yes-or-no questions (exists, isDirectory, isEmptyDirectory) differ and answer false on an
 * error. The std::filesystem calls take an error_code, so their file errors go the same way
 * instead of being thrown.
 */
#include "files.h"

#include "names.h"
#include "stop.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace contest {

namespace {

[[noreturn]] void failed(const std::error_code& error, kit::Operation op) { kit::systemError(error.value(), op); }

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A call
// interrupted by a signal before writing anything is tried again.
void writeAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t put = ::write(fd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) kit::systemError(errno, kit::Operation::Write);
        bytes += put;
        count -= static_cast<size_t>(put);
    }
}

}  // namespace

std::string readWhole(const std::string& path) {
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process executes.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file and an empty one look alike to the caller; readCellRecord asks exists
        // first.
        if (errno == ENOENT) return {};
        kit::systemError(errno, kit::Operation::Open);
    }
    std::string text;
    char block[65536];
    for (;;) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) kit::systemError(errno, kit::Operation::Read);
        if (got == 0) break;
        text.append(block, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

// The file is emptied before the bytes arrive, so a reader may meet it half written. Where that
// matters, write another name and use renameOver, as writeCellRecord does.
void writeWhole(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) kit::systemError(errno, kit::Operation::Create);
    writeAll(fd, bytes.data(), bytes.size());
    // Checked because some file systems, such as NFS, report a failed write only at close.
    if (::close(fd) != 0) kit::systemError(errno, kit::Operation::Close);
}

void copyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error) failed(error, kit::Operation::Create);
}

// After a hard link both names are one file, so writing through either changes both. The target
// name must be free: link does not replace an entry, and EEXIST stops the program.
void linkOrCopy(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return;
    // Another file system, one that refuses the link, or a file at its link limit: a copy can
    // still work for these.
    if (errno != EXDEV && errno != EPERM && errno != EMLINK) kit::systemError(errno, kit::Operation::Create);
    copyFile(from, to);
    std::error_code error;
    // Mode 0755, so that the copy can be run. A hard link keeps the mode of its source.
    std::filesystem::permissions(to, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec, error);
    if (error) failed(error, kit::Operation::Create);
}

// The target is stored as text and not checked; a relative one is looked up from the link's own
// folder.
void makeSymbolicLink(const std::string& target, const std::string& link) {
    if (::symlink(target.c_str(), link.c_str()) != 0) kit::systemError(errno, kit::Operation::Create);
}

// Makes only the last part of the path; a missing parent is an error.
void makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) kit::systemError(errno, kit::Operation::Create);
}

// A symbolic link is removed itself and not followed, so clearing a contest directory leaves the
// linked program in place.
void removeAll(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) failed(error, kit::Operation::Write);
}

void removeSpellings(const std::string& name) {
    for (const auto& spelling : kit::allSpellings(name)) removeAll(spelling);
}

// Follows symbolic links, so the size is that of the file linked to.
long sizeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return 0;
        kit::systemError(errno, kit::Operation::Open);
    }
    return static_cast<long>(st.st_size);
}

// Also false for a path that is missing or no directory, so a caller that accepts a missing one
// must ask exists first.
bool isEmptyDirectory(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    bool empty = true;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") empty = false;
    }
    ::closedir(dir);
    return empty;
}

// lstat looks at the entry itself, so a symbolic link whose target is gone still counts;
// isDirectory follows the link.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Both names must lie on one file system, as rename does not copy between two.
void renameOver(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) kit::systemError(errno, kit::Operation::Write);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string newTemporaryFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern then holds the name of the folder made.
    if (::mkdtemp(pattern.data()) == nullptr) kit::systemError(errno, kit::Operation::Create);
    return pattern;
}

std::string programFolder() {
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0) kit::systemError(errno, kit::Operation::Open);
    // readlink adds no terminating zero, so the string is built from the length.
    std::string self(path, static_cast<size_t>(length));
    return self.substr(0, self.rfind('/'));
}

// A path that begins with "/" comes back untouched. A relative one is also tidied by its text
// alone: "a/../b" in "/home" gives "/home/b", without looking at links.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::error_code error;
    auto whole = std::filesystem::absolute(path, error);
    if (error) failed(error, kit::Operation::Open);
    return whole.lexically_normal().string();
}

}  // namespace contest
