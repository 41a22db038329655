#include "tree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace runner {

namespace {

// Directories held open with their place in the listing; below them, one more at a time.
constexpr size_t HeldOpen = 32;

bool isDot(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Opens the directory for listing and for removing its entries, giving its owner back every
// right to it first (a program that only changed its modes cannot keep its owner out) unless it
// is one already entered. Where the mode may not be changed (a runner that is not the owner), it
// is opened as it is.
DIR* openDirectory(int at, const char* name, bool entered, int& err) {
    if (!entered && ::fchmodat(at, name, S_IRWXU, 0) != 0 && errno != EPERM) {
        err = errno;
        return nullptr;
    }
    int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        err = errno;
        ::close(fd);
    }
    return listing;
}

bool isDirectory(int at, const dirent* entry) {
    if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
    struct stat st {};
    return ::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Which directory an open one is: ".." must lead back to the one it was entered from.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
};

bool identify(DIR* listing, Identity& identity) {
    struct stat st {};
    if (::fstat(::dirfd(listing), &st) != 0) return false;
    identity = {st.st_dev, st.st_ino};
    return true;
}

// A directory being emptied, and the name of its entry being emptied below it.
struct Level {
    DIR* listing = nullptr;
    std::string emptying;
};

int removeEmptied(int at, const std::string& name) {
    return ::unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace

int removeTree(const char* path) {
    int err = 0;
    DIR* top = openDirectory(AT_FDCWD, path, false, err);
    if (top == nullptr) return err == ENOENT ? 0 : err;
    std::vector<Level> held{{top, ""}};  // the last one is the directory being emptied
    size_t beyond = 0;                    // levels below the deepest one held with its place
    std::vector<Identity> levels(1);      // of every level down to the one being emptied
    if (!identify(top, levels.back())) err = errno;
    while (err == 0 && !held.empty()) {
        DIR* current = held.back().listing;
        int at = ::dirfd(current);
        errno = 0;
        dirent* entry = ::readdir(current);
        if (entry == nullptr) {
            if (errno != 0) {
                err = errno;
                break;
            }
            levels.pop_back();
            if (beyond > 0) {
                // The parent is read again from its start, the emptied entry among what it holds.
                DIR* parent = openDirectory(at, "..", true, err);
                ::closedir(current);
                held.back().listing = parent;
                Identity found;
                if (parent != nullptr && (!identify(parent, found) || found.device != levels.back().device ||
                                          found.inode != levels.back().inode)) {
                    // Moved meanwhile: what lies above is no longer the tree.
                    err = err != 0 ? err : ESTALE;
                }
                if (parent == nullptr) held.pop_back();
                --beyond;
            } else {
                ::closedir(current);
                held.pop_back();
                if (!held.empty()) err = removeEmptied(::dirfd(held.back().listing), held.back().emptying);
            }
            continue;
        }
        if (isDot(entry->d_name)) continue;
        if (!isDirectory(at, entry)) {
            if (::unlinkat(at, entry->d_name, 0) != 0 && errno != ENOENT) err = errno;
            continue;
        }
        if (::unlinkat(at, entry->d_name, AT_REMOVEDIR) == 0 || errno == ENOENT) continue;
        // Only a directory that is not empty is gone into: any other refusal would come back.
        if (errno != ENOTEMPTY && errno != EEXIST) {
            err = errno;
            break;
        }
        std::string name = entry->d_name;
        DIR* child = openDirectory(at, name.c_str(), false, err);
        if (child == nullptr) break;
        levels.emplace_back();
        if (!identify(child, levels.back())) err = errno;
        if (held.size() < HeldOpen) {
            held.back().emptying = name;
            held.push_back({child, ""});
        } else {
            ::closedir(current);
            held.back().listing = child;
            ++beyond;
        }
    }
    for (const Level& level : held) {
        if (level.listing != nullptr) ::closedir(level.listing);
    }
    if (err != 0) return err;
    return ::rmdir(path) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace runner
