#include "files.h"

#include "escape.h"
#include "names.h"
#include "stop.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace contest {

namespace {

[[noreturn]] void failedOn(const std::string& path, int err, kit::Operation op) { fileFailed(path, err, op); }

[[noreturn]] void failedOn(const std::string& path, const std::error_code& error, kit::Operation op) {
    failedOn(path, error.value(), op);
}

// A file this process began that cannot be finished goes, so that no part of it is left.
[[noreturn]] void failedWriting(const std::string& path, int err, kit::Operation op) {
    ::unlink(path.c_str());
    failedOn(path, err, op);
}

void writeAll(const std::string& path, int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t put = ::write(fd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            int err = errno;
            ::close(fd);
            failedWriting(path, err, kit::Operation::Write);
        }
        bytes += put;
        count -= static_cast<size_t>(put);
    }
}

}  // namespace

void fileFailed(const std::string& path, int err, kit::Operation op) { kit::fileError(escaped(path), err, op); }

std::string readWhole(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        failedOn(path, errno, kit::Operation::Open);
    }
    std::string text;
    char block[65536];
    for (;;) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failedOn(path, errno, kit::Operation::Read);
        if (got == 0) break;
        text.append(block, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

bool linesAfterHeader(const std::string& path, const std::string& header, std::vector<std::string>& lines) {
    lines.clear();
    if (!exists(path)) return false;
    std::string text = readWhole(path);
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return false;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != header) return false;
            first = false;
            continue;
        }
        lines.push_back(line);
    }
    return !first;
}

void writeWhole(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) failedOn(path, errno, kit::Operation::ChangeEntry);
    writeAll(path, fd, bytes.data(), bytes.size());
    if (::close(fd) != 0) failedWriting(path, errno, kit::Operation::Close);
}

void copyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        // Which of the two failed: the one that cannot be read, else the copy.
        if (::access(from.c_str(), R_OK) != 0) failedOn(from, errno, kit::Operation::Open);
        failedWriting(to, error.value(), kit::Operation::Write);
    }
}

void linkOrCopy(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return;
    if (errno != EXDEV && errno != EPERM && errno != EMLINK) failedOn(to, errno, kit::Operation::ChangeEntry);
    copyFile(from, to);
    std::error_code error;
    std::filesystem::permissions(to, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec, error);
    if (error) failedOn(to, error, kit::Operation::ChangeEntry);
}

void makeSymbolicLink(const std::string& target, const std::string& link) {
    if (::symlink(target.c_str(), link.c_str()) != 0) failedOn(link, errno, kit::Operation::ChangeEntry);
}

void makeRunnable(const std::string& path) {
    if (::chmod(path.c_str(), 0755) != 0) failedOn(path, errno, kit::Operation::ChangeEntry);
}

void makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return;
    int err = errno;
    // What is missing is the folder it would stand in.
    size_t slash = path.find_last_of('/');
    bool parentMissing = err == ENOENT && slash != std::string::npos && slash > 0;
    failedOn(parentMissing ? path.substr(0, slash) : path, err, kit::Operation::ChangeEntry);
}

namespace {

struct ScratchFolders {
    std::mutex lock;
    std::set<std::string> paths;
};

ScratchFolders& scratchFolders() {
    static ScratchFolders folders;
    return folders;
}

}  // namespace

void markScratch(const std::string& path) {
    std::lock_guard<std::mutex> hold(scratchFolders().lock);
    scratchFolders().paths.insert(path);
}

void removeScratchFolders() {
    std::set<std::string> paths;
    {
        std::lock_guard<std::mutex> hold(scratchFolders().lock);
        paths.swap(scratchFolders().paths);
    }
    for (const auto& path : paths) {
        std::error_code ignored;  // the stop under way is what will be said
        std::filesystem::remove_all(path, ignored);
    }
}

void removeAll(const std::string& path) {
    {
        std::lock_guard<std::mutex> hold(scratchFolders().lock);
        scratchFolders().paths.erase(path);
    }
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) failedOn(path, error, kit::Operation::ChangeEntry);
}

void removeSpellings(const std::string& name) {
    for (const auto& spelling : kit::allSpellings(name)) removeAll(spelling);
}

long sizeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return 0;
        failedOn(path, errno, kit::Operation::Open);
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

void renameOver(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) failedOn(to, errno, kit::Operation::ChangeEntry);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string newTemporaryFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) failedOn(pattern, errno, kit::Operation::ChangeEntry);
    return pattern;
}

std::string programFolder() {
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0) failedOn("/proc/self/exe", errno, kit::Operation::Open);
    std::string self(path, static_cast<size_t>(length));
    return self.substr(0, self.rfind('/'));
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::error_code error;
    auto whole = std::filesystem::absolute(path, error);
    if (error) failedOn(path, error, kit::Operation::Open);
    return whole.lexically_normal().string();
}

std::string resolved(const std::string& path) {
    std::error_code error;
    auto whole = std::filesystem::weakly_canonical(absolute(path), error);
    if (error) failedOn(path, error, kit::Operation::Open);
    std::string text = whole.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace contest
