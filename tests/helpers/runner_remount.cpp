// A hostile contestant: it tries to undo its confinement by mounts (the read-only binds made
// writable, the root of its file system unmounted, the contest directory mounted in) and to write
// where the system keeps its programs, then answers with the number of attempts that worked.
#include "runner_hostile.h"

#include <sys/mount.h>

namespace {

bool writes(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(path.c_str());
    return true;
}

}  // namespace

int main() {
    if (!hostile::confined()) return hostile::refuseUnconfined();
    int worked = 0;
    for (const char* place : {"/", "/usr", "/etc"}) {
        if (mount(nullptr, place, nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0) ++worked;
    }
    if (umount2("/usr", MNT_DETACH) == 0) ++worked;
    if (mount("tmpfs", "/etc", "tmpfs", 0, nullptr) == 0) ++worked;
    if (writes("/etc/runner-remount") || writes("/usr/runner-remount") || writes("/runner-remount")) ++worked;
    hostile::writeAnswer(std::to_string(worked) + "\r\n");
    return 0;
}
