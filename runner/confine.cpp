#include "confine.h"

#include "names.h"
#include "stop.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/landlock.h>
#include <climits>
#include <cstdlib>
#include <linux/securebits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace runner {

namespace {

namespace fs = std::filesystem;
using kit::Operation;
using kit::systemError;

// Rights of later Landlock versions, for system headers that predate them.
constexpr uint64_t AccessTruncate = 1ULL << 14;  // version 3
constexpr uint64_t AccessIoctlDevice = 1ULL << 15;  // version 5

constexpr uint64_t AccessReadRun = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE;
constexpr uint64_t AccessSystem = AccessReadRun | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr uint64_t AccessDevice = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                  AccessTruncate | AccessIoctlDevice;

// Every right that the version of Landlock knows, so that all of them are denied unless a rule
// allows them.
uint64_t rightsOfVersion(long version) {
    uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (version >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (version >= 3) rights |= AccessTruncate;
    if (version >= 5) rights |= AccessIoctlDevice;
    return rights;
}

int addRule(int ruleset, int fd, uint64_t rights) {
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = fd;
    return ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0 ? 0 : errno;
}

// A place of the system that is missing here simply gets no rule.
void allowPath(int ruleset, const char* path, uint64_t rights) {
    int fd = ::open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return;
        systemError(errno, Operation::Open);
    }
    int err = addRule(ruleset, fd, rights);
    ::close(fd);
    if (err != 0) systemError(err, Operation::Open);
}

// The system places a program needs, bound read-only into its own root.
const char* const SystemPlaces[] = {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/bin", "/sbin", "/etc"};
// Devices bound into the new root: the first three may be written, the others only read.
const char* const WritableDevices[] = {"/dev/null", "/dev/zero", "/dev/full"};
const char* const ReadableDevices[] = {"/dev/random", "/dev/urandom"};

// The kernel's mount_setattr arguments, for system headers that predate them.
struct MountAttributes {
    uint64_t set = 0;
    uint64_t clear = 0;
    uint64_t propagation = 0;
    uint64_t userNamespaceFd = 0;
};
constexpr uint64_t MountReadOnly = 1;  // MOUNT_ATTR_RDONLY
// open_tree and move_mount flags.
constexpr unsigned OpenTreeClone = 1;
constexpr unsigned OpenTreeCloseOnExec = O_CLOEXEC;
constexpr unsigned MoveMountFromEmptyPath = 4;
#ifndef AT_RECURSIVE
#define AT_RECURSIVE 0x8000
#endif

// The mount flags that a read-only remount must repeat: the kernel refuses to drop those that
// the mount got from outside the namespace.
unsigned long flagsToKeep(const char* path, int& err) {
    struct statvfs fs {};
    if (::statvfs(path, &fs) != 0) {
        err = errno;
        return 0;
    }
    const std::pair<unsigned long, unsigned long> flags[] = {
        {ST_NOSUID, MS_NOSUID}, {ST_NODEV, MS_NODEV}, {ST_NOEXEC, MS_NOEXEC},
        {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    unsigned long kept = 0;
    for (const auto& [statFlag, mountFlag] : flags) {
        if ((fs.f_flag & statFlag) != 0) kept |= mountFlag;
    }
    return kept;
}

// The bind mount at path, and every mount below it, made read-only.
int makeReadOnly(const char* path) {
    MountAttributes attributes;
    attributes.set = MountReadOnly;
    if (::syscall(SYS_mount_setattr, AT_FDCWD, path, AT_RECURSIVE, &attributes, sizeof attributes) == 0) return 0;
    if (errno != ENOSYS) return errno;
    // Kernels before 5.12: the bind itself, with the flags it has.
    int err = 0;
    unsigned long kept = flagsToKeep(path, err);
    if (err != 0) return err;
    if (::mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | kept, nullptr) != 0) return errno;
    return 0;
}

int bindReadOnly(const char* source, const char* target) {
    if (::mount(source, target, nullptr, MS_BIND | MS_REC, nullptr) != 0) return errno;
    return makeReadOnly(target);
}

int makeDirectory(const char* path, mode_t mode = 0755) {
    return ::mkdir(path, mode) == 0 || errno == EEXIST ? 0 : errno;
}

// An empty file to bind a file (a device, the program) over.
int makeMountPointFile(const char* path) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    return ::close(fd) == 0 ? 0 : errno;
}

std::string canonicalPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) systemError(errno, Operation::Open);
    return resolved;
}

// The path the descriptor stands for, as the kernel names it.
std::string pathOfDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    ssize_t got = ::readlink(link, target, sizeof target - 1);
    if (got < 0) systemError(errno, Operation::Open);
    return std::string(target, static_cast<size_t>(got));
}

bool isBelow(const std::string& path, const std::string& place) {
    return path.size() > place.size() && path.compare(0, place.size(), place) == 0 && path[place.size()] == '/';
}

// The directories that lead to path inside the new root, parents first ("/a", "/a/b" for
// "/a/b/c" when the last is a file; all of them when it is a directory).
void addParents(std::vector<std::string>& directories, const std::string& path, bool withLast) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        directories.push_back(path.substr(0, slash));
    }
    if (withLast) directories.push_back(path);
}

MountPlan planOwnRoot(const std::string& workspace, const kit::ProgramFile& program) {
    MountPlan plan;
    plan.workspace = canonicalPath(workspace);
    plan.root = plan.workspace;
    for (const char* place : SystemPlaces) {
        struct stat st {};
        if (::lstat(place, &st) != 0) {
            if (errno == ENOENT) continue;
            systemError(errno, Operation::Open);
        }
        MountPlan::Place entry{place, {}};
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            ssize_t got = ::readlink(place, target, sizeof target - 1);
            if (got < 0) systemError(errno, Operation::Open);
            entry.target.assign(target, static_cast<size_t>(got));
        } else if (!S_ISDIR(st.st_mode)) {
            continue;
        }
        plan.places.push_back(entry);
    }
    // Bound by its path: a descriptor opened before the new mount namespace cannot be bound in it.
    std::string programPath = pathOfDescriptor(program.fd());
    bool programInPlace = false;
    for (const auto& place : plan.places) {
        if (place.target.empty() && isBelow(programPath, place.path)) programInPlace = true;
    }
    if (!programInPlace) {
        plan.program = programPath;
        addParents(plan.directories, programPath, false);
    }
    addParents(plan.directories, plan.workspace, true);
    return plan;
}

// The copy keeps the spelling the file had, as the program saw it in the contest directory.
void copyInput(const std::string& directory) {
    auto input = kit::findFile("job.in");
    if (!input) return;
    std::error_code error;
    fs::copy_file(*input, directory + "/" + *input, error);
    if (error) systemError(error.value(), Operation::Write);
}

bool isLoneRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// A program may leave directories that it closed to itself; open them again so that all goes.
void reopenDirectories(const std::string& path) {
    std::error_code error;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
}

}  // namespace

Workspace::Workspace() {
    char pattern[] = ".runner-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) systemError(errno, Operation::ChangeEntry);
    path_ = pattern;
    copyInput(path_);
}

Workspace::~Workspace() {
    if (!path_.empty()) {
        std::error_code error;
        fs::remove_all(path_, error);
    }
}

void Workspace::bringBackAnswer() {
    for (const auto& old : kit::allSpellings("job.out")) {
        if (::remove(old.c_str()) != 0 && errno != ENOENT) systemError(errno, Operation::ChangeEntry);
    }
    auto spellings = kit::allSpellings(path_ + "/job.out");
    // The exact spelling first, as when a name is looked up; then the others in byte order.
    std::stable_partition(spellings.begin(), spellings.end(),
                          [&](const std::string& s) { return s == path_ + "/job.out"; });
    for (const auto& answer : spellings) {
        if (!isLoneRegularFile(answer)) continue;
        if (::rename(answer.c_str(), "job.out") != 0) systemError(errno, Operation::ChangeEntry);
        return;
    }
}

void Workspace::remove() {
    std::error_code error;
    fs::remove_all(path_, error);
    if (error) {
        reopenDirectories(path_);
        error.clear();
        fs::remove_all(path_, error);
    }
    if (error) systemError(error.value(), Operation::Write);
    path_.clear();
}

Confinement::Confinement(const Workspace& workspace, const kit::ProgramFile& program)
    : directory_(workspace.path()) {
    long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 1) {
        // Without Landlock the program gets a root of its own, where namespaces allow it.
        mounts_ = planOwnRoot(directory_, program);
        return;
    }
    uint64_t rights = rightsOfVersion(version);
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = rights;
    int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0) systemError(errno, Operation::Open);
    ruleset_ = ruleset;

    allowPath(ruleset, directory_.c_str(), rights);
    if (int err = addRule(ruleset, program.fd(), AccessReadRun & rights)) systemError(err, Operation::Open);
    for (const char* place : SystemPlaces) allowPath(ruleset, place, AccessSystem & rights);
    for (const char* place : {"/proc", "/sys"}) allowPath(ruleset, place, AccessSystem & rights);
    for (const char* device : WritableDevices) allowPath(ruleset, device, AccessDevice & rights);
    for (const char* device : ReadableDevices) allowPath(ruleset, device, LANDLOCK_ACCESS_FS_READ_FILE);
}

Confinement::~Confinement() {
    if (ruleset_ >= 0) ::close(ruleset_);
}

int Confinement::enter(bool namespaced) const {
    if (ruleset_ < 0) return namespaced ? enterOwnRoot() : (::chdir(directory_.c_str()) == 0 ? 0 : errno);
    if (::chdir(directory_.c_str()) != 0) return errno;
    // Landlock asks that no later exec may gain privileges, so that the rules cannot be shed.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    if (::syscall(SYS_landlock_restrict_self, ruleset_, 0) != 0) return errno;
    return 0;
}

// Builds the program's root in a new mount namespace and moves into it. The memory file system
// is mounted over the private directory's own path (the directory is first taken as a detached
// copy of its mount, put back at its path inside the new root) and the old root is detached, so nothing outside the binds can be
// reached again. The program then runs without capabilities, even as root: it can neither undo
// a read-only bind nor mount anything over its root.
int Confinement::enterOwnRoot() const {
    const MountPlan& m = mounts_;
    if (::unshare(CLONE_NEWNS) != 0) return errno;
    // Nothing mounted here reaches the organiser's namespace, nor the other way.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    int workspaceTree = static_cast<int>(
        ::syscall(SYS_open_tree, AT_FDCWD, m.workspace.c_str(), OpenTreeClone | OpenTreeCloseOnExec));
    if (workspaceTree < 0) return errno;
    if (::mount("tmpfs", m.root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=64k") != 0) return errno;
    char path[PATH_MAX];
    auto inRoot = [&](const std::string& inside) {
        std::snprintf(path, sizeof path, "%s%s", m.root.c_str(), inside.c_str());
        return path;
    };
    for (const auto& place : m.places) {
        if (!place.target.empty()) {
            if (::symlink(place.target.c_str(), inRoot(place.path)) != 0) return errno;
            continue;
        }
        if (int err = makeDirectory(inRoot(place.path))) return err;
        if (int err = bindReadOnly(place.path.c_str(), path)) return err;
    }
    if (int err = makeDirectory(inRoot("/dev"))) return err;
    for (const char* device : WritableDevices) {
        if (int err = makeMountPointFile(inRoot(device))) return err;
        if (::mount(device, path, nullptr, MS_BIND, nullptr) != 0) return errno;
    }
    for (const char* device : ReadableDevices) {
        if (int err = makeMountPointFile(inRoot(device))) return err;
        if (int err = bindReadOnly(device, path)) return err;
    }
    // A script's interpreter reads it through /dev/fd.
    const std::pair<const char*, const char*> links[] = {{"/proc/self/fd", "/dev/fd"},
        {"/proc/self/fd/0", "/dev/stdin"}, {"/proc/self/fd/1", "/dev/stdout"}, {"/proc/self/fd/2", "/dev/stderr"}};
    for (const auto& [target, name] : links) {
        if (::symlink(target, inRoot(name)) != 0) return errno;
    }
    if (int err = makeDirectory(inRoot("/proc"))) return err;
    // A /proc of the program's PID namespace, read-only. A system that hides parts of its own
    // /proc refuses a new one in a user namespace; the program then runs without /proc.
    if (::mount("proc", path, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, nullptr) != 0 && errno != EPERM) {
        return errno;
    }
    // The way to the private directory and the program may be walked, not listed, as the
    // contest directory may not be listed through Landlock.
    for (const auto& directory : m.directories) {
        if (int err = makeDirectory(inRoot(directory), 0111)) return err;
    }
    if (!m.program.empty()) {
        if (int err = makeMountPointFile(inRoot(m.program))) return err;
        if (int err = bindReadOnly(m.program.c_str(), path)) return err;
    }
    if (::syscall(SYS_move_mount, workspaceTree, "", AT_FDCWD, inRoot(m.workspace), MoveMountFromEmptyPath) != 0) {
        return errno;
    }
    if (::close(workspaceTree) != 0) return errno;
    if (::mount(nullptr, m.root.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
        return errno;
    }
    if (::chdir(m.root.c_str()) != 0) return errno;
    if (::syscall(SYS_pivot_root, ".", ".") != 0) return errno;
    if (::umount2(".", MNT_DETACH) != 0) return errno;
    if (::chdir(m.workspace.c_str()) != 0) return errno;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    if (::prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED, 0, 0, 0) != 0) return errno;
    return 0;
}

}  // namespace runner
