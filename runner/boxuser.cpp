#include "boxuser.h"

#include "failure.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace runner {

namespace {

// Whether no process of the user is left (of a runner that was killed outright, say): a child
// that takes the user with no process allowed to it is refused its next exec only if there is
// another process of that user.
bool boxUserIdle(uid_t uid) {
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0 || ::syscall(SYS_setresuid, uid, uid, uid) != 0) ::_exit(2);
        char* const noArguments[] = {nullptr};
        ::execve("/nonexistent-kit-program", noArguments, noArguments);
        ::_exit(errno == EAGAIN ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Where no user namespace separates runs, the box's user counts the processes of its run
// (RLIMIT_NPROC counts per user on the machine): each run at once takes a user of its own,
// KIT_BOX_UID or the first free one above it. A user is taken by binding an abstract socket of
// its name in the runner's network namespace, which no box shares; the kernel lets go of it
// when the runner ends, however it ends.
int claimBoxUser(uid_t first, uid_t& uid, int& claim) {
    for (uid_t candidate = first; candidate - first < BoxUsers && candidate < 2147483647U; ++candidate) {
        if (!idExists(candidate)) break;
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) return errno;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "kit-box-user-%u", candidate);
        socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
        bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0;
        int err = bound ? 0 : errno;
        if (bound && boxUserIdle(candidate)) {
            uid = candidate;
            claim = fd;
            return 0;
        }
        ::close(fd);
        if (!bound && err != EADDRINUSE) return err;
    }
    return EAGAIN;
}

// Whether the id exists in the runner's own user namespace: a root inside a namespace that maps
// only some ids (a container's) may have no box user to give.
bool idExists(uid_t id) {
    uid_t previous = static_cast<uid_t>(::setfsuid(id));
    uid_t now = static_cast<uid_t>(::setfsuid(previous));
    return now == id;
}

bool isBoxUser(uid_t id, uid_t first) { return id >= first && id - first < BoxUsers; }

namespace {

std::vector<gid_t> supplementaryGroups() {
    int count = ::getgroups(0, nullptr);
    if (count < 0) kitFailed("grupurile suplimentare ale runner-ului", errno);
    std::vector<gid_t> groups(static_cast<size_t>(count));
    count = ::getgroups(count, groups.data());
    if (count < 0) kitFailed("grupurile suplimentare ale runner-ului", errno);
    groups.resize(static_cast<size_t>(count));
    std::vector<gid_t> beyond;
    for (gid_t group : groups) {
        if (group != ::getegid()) beyond.push_back(group);
    }
    return beyond;
}

}  // namespace

bool hasSupplementaryGroups() { return !supplementaryGroups().empty(); }

std::vector<std::string> filesOfOtherGroups() {
    std::vector<std::string> names;
    std::vector<gid_t> beyond = supplementaryGroups();
    if (beyond.empty()) return names;
    DIR* etc = ::opendir("/etc");
    if (etc == nullptr) return names;  // a system without /etc shows none in the box either
    while (dirent* entry = ::readdir(etc)) {
        struct stat st {};
        if (::fstatat(::dirfd(etc), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        mode_t groupRead = S_ISDIR(st.st_mode) ? (S_IRGRP | S_IXGRP) : S_IRGRP;
        mode_t othersRead = S_ISDIR(st.st_mode) ? (S_IROTH | S_IXOTH) : S_IROTH;
        bool throughGroup = (st.st_mode & groupRead) != 0 && (st.st_mode & othersRead) != othersRead &&
                            st.st_uid != ::geteuid() && st.st_gid != ::getegid();
        bool heldGroup = false;
        for (gid_t group : beyond) heldGroup = heldGroup || group == st.st_gid;
        if (throughGroup && heldGroup) names.push_back(entry->d_name);
    }
    ::closedir(etc);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace runner
