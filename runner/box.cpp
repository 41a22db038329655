#include "box.h"

#include "cgroupbirth.h"
#include "clone3.h"

#include "failure.h"
#include "landlock.h"
#include "means.h"
#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace runner {

namespace {

// Like fork, but the kernel stores a pidfd of the child before either side runs on.
pid_t forkWithPidfd(uint64_t flags, int& pidfd) {
    CloneArguments arguments;
    arguments.flags = flags | CLONE_PIDFD;
    arguments.pidfd = reinterpret_cast<uint64_t>(&pidfd);
    arguments.exitSignal = SIGCHLD;
    return static_cast<pid_t>(::syscall(SYS_clone3, &arguments, CloneArgumentsUpToTls));
}

// The box's first process, made in the held network namespace where one is held (means.h), which
// it then keeps instead of making its own; the runner goes back to its own at once.
// With the template of the root (fromTemplate), the runner enters the template's mount namespace
// for the clone, so that the box's is a copy of it, and then goes back to its own and to its
// current directory.
pid_t forkIntoBox(uint64_t flags, int& pidfd, bool fromTemplate) {
    const HeldMeans& held = heldMeans();
    if (held.network < 0 && !fromTemplate) return forkWithPidfd(flags, pidfd);
    int here = -1;
    if (fromTemplate) {
        here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (here < 0) kitFailed("directorul runnerului", errno);
        if (::setns(held.rootTemplate, CLONE_NEWNS) != 0) kitFailed("intrarea in sablonul radacinii cutiilor", errno);
    }
    if (held.network >= 0 && ::setns(held.network, CLONE_NEWNET) != 0) kitFailed("intrarea in spatiul de retea al cutiilor", errno);
    if (held.network >= 0) flags &= ~static_cast<uint64_t>(CLONE_NEWNET);
    pid_t pid = forkWithPidfd(flags, pidfd);
    int err = errno;
    if (pid == 0) return 0;
    if (held.network >= 0 && ::setns(held.ownNetwork, CLONE_NEWNET) != 0) {
        kitFailed("intoarcerea in spatiul de retea al runnerului", errno);
    }
    if (fromTemplate) {
        if (::setns(held.ownMount, CLONE_NEWNS) != 0) kitFailed("intoarcerea in spatiul de montari al runnerului", errno);
        if (::fchdir(here) != 0) kitFailed("intoarcerea in directorul runnerului", errno);
        ::close(here);
    }
    errno = err;
    return pid;
}

// The errors with which a system refuses a namespace.
bool namespaceRefused(int err) {
    return err == EPERM || err == EINVAL || err == ENOSPC || err == EUSERS || err == ENOSYS || err == EACCES;
}

constexpr uint64_t OtherNamespaces = CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWNET | CLONE_NEWUTS;

// The kernel's mount_setattr arguments, for system headers that predate them.
struct MountAttributes {
    uint64_t set = 0;
    uint64_t clear = 0;
    uint64_t propagation = 0;
    uint64_t userNamespaceFd = 0;
};
constexpr uint64_t MountReadOnly = 0x1;
constexpr uint64_t MountNoSuid = 0x2;
constexpr uint64_t MountNoDev = 0x4;
#ifndef AT_RECURSIVE
#define AT_RECURSIVE 0x8000
#endif

// Where the box's root is built before it becomes the root: any directory of the system will
// do, since only the box's own mount namespace sees the mount.
constexpr const char* BuildPlace = "/tmp";

// Where the runner's own root lies in the box's mount namespace: empty, unless the runner runs
// in a directory made its root (chroot), beneath which the box is then built.
char runnerRoot[4096];

const char* const SystemPlaces[] = {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/bin", "/sbin", "/etc"};
const char* const WritableDevices[] = {"/dev/null", "/dev/zero", "/dev/full"};
const char* const ReadableDevices[] = {"/dev/random", "/dev/urandom"};
const char* const PlacesOfItsOwn[] = {"/work", "/tmp", "/dev/shm", nullptr};
constexpr const char* ProgramInBox = "/program";

// What the box's first process needs, made ready before it is started.
struct FirstProcessPlan {
    BoxKind kind;
    bool asRoot;
    uid_t uid;
    gid_t gid;
    uint64_t privateBytes;
    int privateFiles;
    long landlock;
    int programFd;
    const char* programPath;
    ProgramView view;
    int channel;
    const std::vector<std::string>* hidden;     // files of /etc the box shows empty
    bool fromTemplate = false;                  // made in a copy of the held template (means.h)
};

char pathBuffer[4096];

// A path too long for its buffer becomes the empty path, which every call refuses (ENOENT).
template <size_t Size>
const char* joinPath(char (&buffer)[Size], const char* first, const char* second, const char* third) {
    int length = std::snprintf(buffer, Size, "%s%s%s", first, second, third);
    if (length < 0 || static_cast<size_t>(length) >= Size) buffer[0] = '\0';
    return buffer;
}

const char* inRoot(const char* inside) { return joinPath(pathBuffer, runnerRoot, BuildPlace, inside); }

// The places the box takes from the system, opened as the runner sees them before anything is
// mounted (in a directory made the root, beneath it), so that every later step takes what was
// opened, never a path looked up again elsewhere. A system place the system lacks is left out
// (-1); the devices must all be there.
struct SystemSources {
    int places[std::size(SystemPlaces)];
    int writableDevices[std::size(WritableDevices)];
    int readableDevices[std::size(ReadableDevices)];
};

int openSource(const char* path, bool needed, int& fd) {
    fd = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    return fd >= 0 || (errno == ENOENT && !needed) ? 0 : errno;
}

int openSystemSources(SystemSources& sources) {
    for (size_t i = 0; i < std::size(SystemPlaces); ++i) {
        if (int err = openSource(SystemPlaces[i], false, sources.places[i])) return err;
    }
    for (size_t i = 0; i < std::size(WritableDevices); ++i) {
        if (int err = openSource(WritableDevices[i], true, sources.writableDevices[i])) return err;
    }
    for (size_t i = 0; i < std::size(ReadableDevices); ++i) {
        if (int err = openSource(ReadableDevices[i], true, sources.readableDevices[i])) return err;
    }
    return 0;
}

int setAttributes(const char* path, uint64_t set) {
    MountAttributes attributes;
    attributes.set = set;
    return ::syscall(SYS_mount_setattr, AT_FDCWD, path, AT_RECURSIVE, &attributes, sizeof attributes) == 0 ? 0 : errno;
}

// A bind of what the descriptor names, with all beneath it, onto the target.
int bind(int source, const char* target, uint64_t attributes) {
    int tree = static_cast<int>(::syscall(SYS_open_tree, source, "",
                                          OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_EMPTY_PATH | AT_RECURSIVE));
    if (tree < 0) return errno;
    int err = ::syscall(SYS_move_mount, tree, "", AT_FDCWD, target, MOVE_MOUNT_F_EMPTY_PATH) == 0 ? 0 : errno;
    if (::close(tree) != 0 && err == 0) err = errno;
    if (err == 0 && attributes != 0) err = setAttributes(target, attributes);
    return err;
}

int makeDirectory(const char* path, mode_t mode) {
    return ::mkdir(path, mode) == 0 ? 0 : errno;
}

int makeMountPointFile(const char* path) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    return ::close(fd) == 0 ? 0 : errno;
}

// A system place is bound read-only; one that is a symbolic link is made again as that link.
int placeSystemPlace(const char* place, int source) {
    if (source < 0) return 0;
    struct stat st {};
    if (::fstat(source, &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t got = ::readlinkat(source, "", target, sizeof target - 1);
        if (got < 0) return errno;
        target[got] = '\0';
        return ::symlink(target, inRoot(place)) == 0 ? 0 : errno;
    }
    if (!S_ISDIR(st.st_mode)) return 0;
    if (int err = makeDirectory(inRoot(place), 0755)) return err;
    return bind(source, pathBuffer, MountReadOnly | MountNoSuid | MountNoDev);
}

// The links of /dev.
int placeDeviceLinks() {
    // A script's interpreter reads it through /dev/fd.
    const std::pair<const char*, const char*> links[] = {{"/proc/self/fd", "/dev/fd"},
        {"/proc/self/fd/0", "/dev/stdin"}, {"/proc/self/fd/1", "/dev/stdout"}, {"/proc/self/fd/2", "/dev/stderr"}};
    for (const auto& [target, name] : links) {
        if (::symlink(target, inRoot(name)) != 0) return errno;
    }
    return 0;
}

// The devices bound from the system's, the readable ones read-only.
int placeDevices(const SystemSources& sources) {
    if (int err = makeDirectory(inRoot("/dev"), 0755)) return err;
    for (size_t i = 0; i < std::size(WritableDevices); ++i) {
        if (int err = makeMountPointFile(inRoot(WritableDevices[i]))) return err;
        // A device is never run: nosuid would change nothing of it.
        if (int err = bind(sources.writableDevices[i], pathBuffer, 0)) return err;
    }
    for (size_t i = 0; i < std::size(ReadableDevices); ++i) {
        if (int err = makeMountPointFile(inRoot(ReadableDevices[i]))) return err;
        if (int err = bind(sources.readableDevices[i], pathBuffer, MountReadOnly | MountNoSuid)) return err;
    }
    return placeDeviceLinks();
}

// The template's devices instead: nodes of the same devices as the system's, which its maker (root
// of the organiser's user namespace) may make, each a mount fewer for every box to copy and end.
// Nobody in a box may write what the bound ones keep read-only: those nodes belong to the
// organiser's root, which no box maps, and only their owner may write them.
int placeDeviceNode(int source, const char* place, mode_t mode) {
    struct stat st {};
    if (::fstat(source, &st) != 0) return errno;
    if (!S_ISCHR(st.st_mode)) return ENODEV;
    if (::mknod(inRoot(place), S_IFCHR | mode, st.st_rdev) != 0) return errno;
    // Made whatever the maker's umask.
    return ::chmod(pathBuffer, mode) == 0 ? 0 : errno;
}

int placeDeviceNodes(const SystemSources& sources) {
    if (int err = makeDirectory(inRoot("/dev"), 0755)) return err;
    for (size_t i = 0; i < std::size(WritableDevices); ++i) {
        if (int err = placeDeviceNode(sources.writableDevices[i], WritableDevices[i], 0666)) return err;
    }
    for (size_t i = 0; i < std::size(ReadableDevices); ++i) {
        if (int err = placeDeviceNode(sources.readableDevices[i], ReadableDevices[i], 0644)) return err;
    }
    return placeDeviceLinks();
}

// The private directory, /tmp and /dev/shm: directories of the box's memory file system, each
// bound onto itself so that they stay writable when the rest of it is made read-only.
int placeOwnPlaces(const FirstProcessPlan& plan) {
    for (const char* const* place = PlacesOfItsOwn; *place != nullptr; ++place) {
        bool shared = std::strcmp(*place, "/work") != 0;
        if (int err = makeDirectory(inRoot(*place), shared ? 01777 : 0755)) return err;
        if (plan.kind == BoxKind::RootNamespaces && ::chown(pathBuffer, plan.uid, plan.gid) != 0) return errno;
        if (::mount(pathBuffer, pathBuffer, nullptr, MS_BIND, nullptr) != 0) return errno;
    }
    return 0;
}

// The program runs from /program, a read-only view of its file: nothing it does to the file it
// runs from (content, mode, times, extended attributes) reaches its own file outside.
//
// A root runner's file that only its owner may run is copied there (the box's root is
// read-only), so that the box's user may run it; the descriptor is read, not reopened.
int copyProgram(int programFd) {
    int to = ::open(inRoot(ProgramInBox), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0555);
    if (to < 0) return errno;
    off_t offset = 0;
    for (;;) {
        ssize_t moved = ::sendfile(to, programFd, &offset, 1 << 20);
        if (moved == 0) break;
        if (moved < 0 && errno != EINTR) {
            ::close(to);
            return errno;
        }
    }
    return ::close(to) == 0 ? 0 : errno;
}

// Any other file is bound there read-only. The runner's descriptor names a mount of the
// organiser's namespace, which may not be bound here: the file is opened again by its path in the
// box's namespace, before anything is mounted, and taken only if it is the file the runner holds.
int openProgramHere(const FirstProcessPlan& plan, int& fd) {
    fd = ::open(plan.programPath, O_PATH | O_CLOEXEC);
    // A root runner's first process, in a user namespace, has no right of root's to another
    // user's closed folder on the way: the file is copied.
    if (fd < 0 && errno == EACCES && plan.asRoot) return 0;
    if (fd < 0) return errno;
    struct stat here {};
    struct stat held {};
    if (::fstat(fd, &here) != 0 || ::fstat(plan.programFd, &held) != 0) return errno;
    // Replaced since the runner opened it: the runner's start of the program fails as for a
    // file that is not there.
    if (here.st_dev != held.st_dev || here.st_ino != held.st_ino) return ENOENT;
    return 0;
}

int bindProgram(int fd) {
    if (int err = makeMountPointFile(inRoot(ProgramInBox))) return err;
    return bind(fd, pathBuffer, MountReadOnly | MountNoSuid | MountNoDev);
}

// In a directory made its root, the runner's "/" is no mount of its own: its mounts cannot be
// made private from there, nor can it be pivoted away. The first process (root, in a mount
// namespace of its own) then takes the namespace's real root as its own and builds the box
// beneath the runner's directory, from the system places it opened there.
int leaveRunnersRoot() {
    int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return errno;
    int self = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    int err = 0;
    if (self < 0) err = errno;
    else if (::setns(self, CLONE_NEWNS) != 0) err = errno;
    if (err == 0 && ::fchdir(root) != 0) err = errno;
    if (err == 0 && ::getcwd(runnerRoot, sizeof runnerRoot) == nullptr) err = errno;
    // Unreachable from the namespace's root ("(unreachable)..."): there is nowhere to build.
    if (err == 0 && runnerRoot[0] != '/') err = ENOENT;
    if (err == 0 && std::strcmp(runnerRoot, "/") == 0) runnerRoot[0] = '\0';
    if (err == 0 && ::chdir("/") != 0) err = errno;
    if (self >= 0) ::close(self);
    ::close(root);
    return err;
}

// The steps of the box's building in its first process, as a kit's failure names them: the first
// process tells the runner in which one it failed.
enum BuildStep : int {
    OpeningTheProgram,
    TakingTheBoxUser,
    LimitingNestedNamespaces,
    OpeningSystemPlaces,
    SeparatingMounts,
    MountingTheRoot,
    BindingSystemPlaces,
    PlacingDevices,
    PlacingOwnPlaces,
    PlacingTheProgram,
    HidingGroupFiles,
    MountingProc,
    ChangingTheRoot,
    OpeningThePrivateDirectory,
    MakingLandlockRules,
};
const char* const BuildStepNames[] = {
    "deschiderea fisierului programului in cutie",
    "trecerea la utilizatorul cutiei",
    "limita spatiilor de nume ale utilizatorului din cutie",
    "deschiderea locurilor sistemului pentru cutie",
    "separarea montarilor cutiei",
    "montarea radacinii cutiei (tmpfs)",
    "legarea locurilor sistemului in cutie",
    "dispozitivele cutiei",
    "locurile proprii ale cutiei (/work, /tmp, /dev/shm)",
    "fisierul programului in cutie (/program)",
    "ascunderea fisierelor grupurilor suplimentare",
    "montarea /proc a cutiei",
    "schimbarea radacinii (pivot_root)",
    "deschiderea directorului privat al cutiei",
    "regulile Landlock ale cutiei",
};
static_assert(std::size(BuildStepNames) == MakingLandlockRules + 1, "a name for every step");
int buildStep = OpeningTheProgram;  // in the first process: the step it is at

// Files of /etc that a group of the runner's beyond its own may read (an unprivileged user
// namespace keeps every supplementary group) are shown empty in the box: an empty file of the
// box's own, that nobody may read, bound over each.
int hideGroupFiles(const std::vector<std::string>& names) {
    if (names.empty()) return 0;
    constexpr const char* EmptyFile = "/.hidden-file";
    constexpr const char* EmptyDirectory = "/.hidden-directory";
    int fd = ::open(inRoot(EmptyFile), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (fd < 0) return errno;
    if (::close(fd) != 0) return errno;
    if (int err = makeDirectory(inRoot(EmptyDirectory), 0)) return err;
    char target[4096];
    char source[4096];
    for (const std::string& name : names) {
        joinPath(target, runnerRoot, BuildPlace, ("/etc/" + name).c_str());
        struct stat st {};
        // Gone since the runner looked: nothing to hide.
        if (::lstat(target, &st) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        joinPath(source, runnerRoot, BuildPlace, S_ISDIR(st.st_mode) ? EmptyDirectory : EmptyFile);
        if (::mount(source, target, nullptr, MS_BIND, nullptr) != 0) return errno;
    }
    return 0;
}

int writeSmallFile(const char* path, const char* text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    size_t length = std::strlen(text);
    int err = ::write(fd, text, length) == static_cast<ssize_t>(length) ? 0 : errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// The strings of the runner's own arguments and environment as the kernel gave them
// (noteRunnersWords): the pointers copied, since setenv may later replace one in environ.
std::vector<char*> runnersWords;

// The first process is a copy of the runner: its arguments and environment, which /proc/1 of the
// box would show, are overwritten with zeros, string by string, where the kernel placed them.
void forgetRunnersWords() {
    for (char* word : runnersWords) std::memset(word, 0, std::strlen(word));
}

// Builds the box's root and makes it the root, with the program's file opened here (-1: it is
// copied). The descriptors it opens are left to the first process's closing of every descriptor.
int buildRoot(const FirstProcessPlan& plan, int program) {
    buildStep = OpeningSystemPlaces;
    SystemSources sources;
    if (int err = openSystemSources(sources)) return err;
    buildStep = SeparatingMounts;
    // Nothing mounted here reaches the organiser's namespace, nor the other way.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        if (errno != EINVAL) return errno;
        if (int err = leaveRunnersRoot()) return err;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    }
    char options[128];
    std::snprintf(options, sizeof options, "size=%llu,nr_inodes=%d,mode=0755",
                  static_cast<unsigned long long>(plan.privateBytes), plan.privateFiles);
    buildStep = MountingTheRoot;
    if (::mount("tmpfs", inRoot(""), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) return errno;
    buildStep = BindingSystemPlaces;
    for (size_t i = 0; i < std::size(SystemPlaces); ++i) {
        if (int err = placeSystemPlace(SystemPlaces[i], sources.places[i])) return err;
    }
    buildStep = PlacingDevices;
    if (int err = placeDevices(sources)) return err;
    buildStep = PlacingOwnPlaces;
    if (int err = placeOwnPlaces(plan)) return err;
    buildStep = PlacingTheProgram;
    if (plan.view != ProgramView::Descriptor) {
        if (int err = program < 0 ? copyProgram(plan.programFd) : bindProgram(program)) return err;
    }
    buildStep = HidingGroupFiles;
    if (int err = hideGroupFiles(*plan.hidden)) return err;
    buildStep = MountingProc;
    if (int err = makeDirectory(inRoot("/proc"), 0555)) return err;
    // A /proc of the box's PID namespace. A system that hides parts of its own /proc refuses a
    // new one in a user namespace; the program then runs without /proc.
    if (::mount("proc", pathBuffer, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, nullptr) != 0 &&
        errno != EPERM) {
        return errno;
    }
    buildStep = ChangingTheRoot;
    // The root may be walked, not listed, as the private directory's parent.
    if (::chmod(inRoot(""), 0111) != 0) return errno;
    if (::mount(nullptr, pathBuffer, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
        return errno;
    }
    if (::chdir(pathBuffer) != 0) return errno;
    if (::syscall(SYS_pivot_root, ".", ".") != 0) return errno;
    if (::umount2(".", MNT_DETACH) != 0) return errno;
    if (::chdir("/") != 0) return errno;
    return 0;
}


// ---- the template of the box's root, held by a resident runner (means.h) ----

// Where a run's own memory file system is mounted in a copy of the template while its places are
// bound from it; then covered (cover below), so that nothing there can be reached.
constexpr const char* OwnMount = "/.own";
// A /proc of the template's own, fully visible, without which the kernel refuses a box in a user
// namespace a /proc of its own; the first process limits its nested user namespaces through it,
// as a box built per run does through the system's. It lies beneath the place of the run's own
// memory file system, which then hides it with no mount of its own to cover it.
constexpr const char* TemplateProc = "/.own/.proc";
constexpr const char* NestedNamespacesInTemplate = "/.own/.proc/sys/user/max_user_namespaces";

// The read-only part of the box's root, as buildRoot makes it, made the root of the caller's new
// mount namespace: the system's places, the devices, and where a run's own places, its /proc and
// its program go, in a small memory file system of its own, read-only.
int buildTemplate() {
    if (::unshare(CLONE_NEWNS) != 0) return errno;
    // Opened in the new namespace: a mount of another one may not be bound here.
    SystemSources sources;
    if (int err = openSystemSources(sources)) return err;
    // A runner in a directory made its root gets no template: its runs build their own beneath it.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    // Its devices are its own nodes (placeDeviceNodes): its file system allows devices, and holds
    // no other node; nothing in a box may make one (in its own user namespace, or read-only).
    if (::mount("tmpfs", inRoot(""), "tmpfs", MS_NOSUID, "size=64k,nr_inodes=256,mode=0755") != 0) return errno;
    for (size_t i = 0; i < std::size(SystemPlaces); ++i) {
        if (int err = placeSystemPlace(SystemPlaces[i], sources.places[i])) return err;
    }
    if (int err = placeDeviceNodes(sources)) return err;
    for (const char* const* place = PlacesOfItsOwn; *place != nullptr; ++place) {
        if (int err = makeDirectory(inRoot(*place), 0)) return err;
    }
    // The first process walks through the place of its own file system to the template's /proc.
    if (int err = makeDirectory(inRoot(OwnMount), 0111)) return err;
    for (const char* place : {TemplateProc, "/proc"}) {
        if (int err = makeDirectory(inRoot(place), 0)) return err;
    }
    if (::mount("proc", inRoot(TemplateProc), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) return errno;
    int program = ::open(inRoot(ProgramInBox), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (program < 0 || ::close(program) != 0) return errno;
    if (::chmod(inRoot(""), 0111) != 0) return errno;
    if (::mount(nullptr, pathBuffer, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID, nullptr) != 0) {
        return errno;
    }
    if (::chdir(pathBuffer) != 0) return errno;
    if (::syscall(SYS_pivot_root, ".", ".") != 0) return errno;
    if (::umount2(".", MNT_DETACH) != 0) return errno;
    return ::chdir("/") == 0 ? 0 : errno;
}

// A place of a run's own, its folder in the run's memory file system, and the bind onto it.
int bindOwnPlace(const FirstProcessPlan& plan, const char* place) {
    char source[256];
    joinPath(source, OwnMount, place, "");
    if (std::strcmp(place, "/dev/shm") == 0 && ::mkdir("/.own/dev", 0755) != 0) return errno;
    bool shared = std::strcmp(place, "/work") != 0;
    if (int err = makeDirectory(source, shared ? 01777 : 0755)) return err;
    if (plan.kind == BoxKind::RootNamespaces && ::chown(source, plan.uid, plan.gid) != 0) return errno;
    return ::mount(source, place, nullptr, MS_BIND, nullptr) == 0 ? 0 : errno;
}

// The program's copy in the run's memory file system, bound read-only onto /program.
int placeProgramCopy(int programFd) {
    constexpr const char* Copy = "/.own/program";
    int to = ::open(Copy, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0555);
    if (to < 0) return errno;
    off_t offset = 0;
    for (;;) {
        ssize_t moved = ::sendfile(to, programFd, &offset, 1 << 20);
        if (moved == 0) break;
        if (moved < 0 && errno != EINTR) {
            ::close(to);
            return errno;
        }
    }
    if (::close(to) != 0) return errno;
    if (::mount(Copy, ProgramInBox, nullptr, MS_BIND, nullptr) != 0) return errno;
    return ::mount(nullptr, ProgramInBox, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0
               ? 0
               : errno;
}

// A place of the template that served the building alone, covered by an empty read-only memory
// file system that nobody may enter: what was mounted there stays beneath it, out of reach.
// Covered rather than unmounted: an unmount waits for a grace period of the kernel's (a tenth of a
// millisecond alone, more at fifteen at once, and every mount of the machine waits behind it),
// and what stays mounted goes at the namespace's end with the rest, in the one grace period that
// end waits for anyway.
int cover(const char* place) {
    return ::mount("tmpfs", place, "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k,nr_inodes=2,mode=0") == 0
               ? 0
               : errno;
}

// The box's root in a copy of the template (the first process's own mount namespace, whose root
// it is already): one memory file system of the run's, limited in size and files, its places
// bound from it and then covered where it was mounted; the program's copy; a /proc of the box.
int rootFromTemplate(const FirstProcessPlan& plan) {
    buildStep = MountingTheRoot;
    char options[128];
    std::snprintf(options, sizeof options, "size=%llu,nr_inodes=%d,mode=0755",
                  static_cast<unsigned long long>(plan.privateBytes), plan.privateFiles);
    if (::mount("tmpfs", OwnMount, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) return errno;
    buildStep = PlacingOwnPlaces;
    for (const char* const* place = PlacesOfItsOwn; *place != nullptr; ++place) {
        if (int err = bindOwnPlace(plan, *place)) return err;
    }
    buildStep = PlacingTheProgram;
    if (plan.view == ProgramView::Copied) {
        if (int err = placeProgramCopy(plan.programFd)) return err;
    }
    buildStep = ChangingTheRoot;
    if (int err = cover(OwnMount)) return err;
    buildStep = MountingProc;
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, nullptr) != 0 && errno != EPERM) {
        return errno;
    }
    return ::chdir("/") == 0 ? 0 : errno;
}

}  // namespace

int holdRootTemplate() {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    pid_t runner = ::getpid();
    pid_t maker = ::fork();
    if (maker < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return -1;
    }
    if (maker == 0) {
        ::close(report[0]);
        // It dies with the runner, however the runner ends.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != runner) ::_exit(1);
        int err = buildTemplate();
        if (::write(report[1], &err, sizeof err) != sizeof err) ::_exit(1);
        // Held until the runner has its namespace and kills it.
        for (;;) ::pause();
    }
    ::close(report[1]);
    int err = -1;
    if (::read(report[0], &err, sizeof err) != sizeof err) err = -1;
    int held = -1;
    if (err == 0) held = ::open(("/proc/" + std::to_string(maker) + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
    ::kill(maker, SIGKILL);
    ::close(report[0]);
    while (::waitpid(maker, nullptr, 0) < 0 && errno == EINTR) {
    }
    return held;
}

namespace {

// A root runner's first process takes the box's user at once, so that the files it makes in the
// box belong to a user the box knows; in its own user namespace it keeps its capabilities there.
int takeBoxUser(const FirstProcessPlan& plan) {
    if (::syscall(SYS_setgroups, 0, nullptr) != 0) return errno;
    if (::syscall(SYS_setresgid, plan.gid, plan.gid, plan.gid) != 0) return errno;
    if (::syscall(SYS_setresuid, plan.uid, plan.uid, plan.uid) != 0) return errno;
    return 0;
}

// What the first process tells the runner of its building: 0, or the errno and the step.
struct BuildReport {
    int err = 0;
    int step = 0;
};

void sendBox(int channel, int err, int directory, int ruleset) {
    int fds[2] = {directory, ruleset};
    int count = err != 0 ? 0 : (ruleset >= 0 ? 2 : 1);
    BuildReport report{err, buildStep};
    iovec part{&report, sizeof report};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (count > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * count);
        std::memcpy(CMSG_DATA(header), fds, sizeof(int) * count);
    }
    // Nothing more can be done if the runner is gone.
    [[maybe_unused]] ssize_t sent = ::sendmsg(channel, &message, MSG_NOSIGNAL);
}

// Reaps every orphan that comes to it, for as long as the box stands. SIGCHLD is blocked, not
// ignored: a blocked signal reaches the first process of a PID namespace.
[[noreturn]] void reapOrphans() {
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    for (;;) {
        while (::waitpid(-1, nullptr, __WALL | WNOHANG) > 0) {
        }
        siginfo_t info{};
        ::sigwaitinfo(&child, &info);
    }
}

[[noreturn]] void runFirstProcess(const FirstProcessPlan& plan) {
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &child, nullptr);
    // What needs nothing of the runner's is done while it writes the maps, as the runner's user
    // still: the program's file is found as the runner found it.
    forgetRunnersWords();
    int program = -1;
    int err = plan.view == ProgramView::Bound ? openProgramHere(plan, program) : 0;
    char go = 0;
    if (::read(plan.channel, &go, 1) != 1) ::_exit(0);
    if (err == 0) buildStep = TakingTheBoxUser;
    if (err == 0 && plan.kind == BoxKind::UserNamespace && plan.asRoot) err = takeBoxUser(plan);
    // The runner's death ends this process, and the kernel then ends the whole box (a change of
    // user clears the parent-death signal, so it comes after). A runner that died before this
    // line is seen at the end of the channel.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    pollfd channel{plan.channel, POLLIN, 0};
    if (::poll(&channel, 1, 0) == 1 && (channel.revents & (POLLHUP | POLLERR)) != 0) ::_exit(0);
    // Nothing in the box may trace this process: it has every capability of the box, the
    // program none. A root runner's helper may still join it when it is not dumpable; the helper
    // of a runner that is not root may join only a process that it could trace.
    if (plan.asRoot) ::prctl(PR_SET_DUMPABLE, 0);
    ::umask(0);
    // No user namespace inside the box: in one the program would have capabilities again.
    if (err == 0) buildStep = LimitingNestedNamespaces;
    if (err == 0 && plan.kind == BoxKind::UserNamespace) {
        err = writeSmallFile(plan.fromTemplate ? NestedNamespacesInTemplate : "/proc/sys/user/max_user_namespaces", "0");
    }
    if (err == 0) err = plan.fromTemplate ? rootFromTemplate(plan) : buildRoot(plan, program);
    int directory = -1;
    if (err == 0) {
        buildStep = OpeningThePrivateDirectory;
        directory = ::open(PrivateDirectoryInBox, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) err = errno;
    }
    int ruleset = -1;
    int programFd = plan.programFd;
    if (err == 0 && plan.view != ProgramView::Descriptor) {
        buildStep = PlacingTheProgram;
        programFd = ::open(ProgramInBox, O_PATH | O_CLOEXEC);
        if (programFd < 0) err = errno;
    }
    if (err == 0) buildStep = MakingLandlockRules;
    if (err == 0 && plan.landlock > 0) err = makeRuleset(plan.landlock, PlacesOfItsOwn, programFd, false, ruleset);
    sendBox(plan.channel, err, directory, ruleset);
    // From here on it holds nothing: the channel goes last, and its end tells the runner so.
    ::syscall(SYS_close_range, 0U, static_cast<unsigned>(plan.channel) - 1, 0U);
    ::syscall(SYS_close_range, static_cast<unsigned>(plan.channel) + 1, ~0U, 0U);
    ::close(plan.channel);
    if (err != 0) ::_exit(1);
    reapOrphans();
}

// The steps of the box and of a start that the system may refuse, as a kit's failure names them.
constexpr const char* ChannelToTheBox = "canalul catre primul proces al cutiei";
constexpr const char* MappingTheIds = "maparea id-urilor cutiei";
constexpr const char* JoiningTheBox = "intrarea in spatiile de nume ale cutiei";
constexpr const char* MakingTheProgramsProcess = "crearea procesului programului";
constexpr const char* MakingTheHelper = "crearea procesului care porneste programul";
constexpr const char* PreparingTheProgramsProcess =
    "pregatirea procesului programului (limite, utilizator, filtrul apelurilor de sistem)";

[[noreturn]] void failedReportPipe(int err) { kitFailed("canalul raportului de pornire", err); }

// What the report of a start says: an exec's failure as it is, a step of the kit's named.
void takeReport(int reported, Started& started) {
    if (reported < 0) {
        started.error = -reported;
        started.failedStep = PreparingTheProgramsProcess;
    } else {
        started.error = reported;
    }
}

// What the helper and the program's own process share with the runner until the exec.
struct ProgramStart {
    int initPidfd;
    int namespaces;
    const kit::ProgramFile* program;
    const char* copyPath;  // run by this path instead, when not null
    const kit::ArgumentVector* arguments;
    Lockdown lockdown;
    int reportFd;
    pid_t pid;
    int error;
    const char* failedStep = nullptr;  // with error: the step of the helper's that failed
    // Where the box counts processes per user (RLIMIT_NPROC), the helper counts among them
    // until the runner has waited for it: the program waits at this gate until then.
    int gate[2] = {-1, -1};
};

constexpr size_t StackSize = 64 * 1024;
alignas(64) char helperStack[StackSize];
alignas(64) char programStack[StackSize];

// The helper and the program's own process run on stacks of their own in the runner's memory:
// a sanitizer's bookkeeping of the runner's stack does not hold there (and past the address-space
// limit it could not map any), so these functions are left out of it.
#define OUTSIDE_SANITIZER __attribute__((no_sanitize("address", "undefined")))

// The report of a failed start: an exec's errno as it is (the program's file may be at fault), the
// errno of a step of the kit's before it negated.
OUTSIDE_SANITIZER [[noreturn]] void reportAndEnd(int reportFd, int err) {
    [[maybe_unused]] ssize_t written = ::write(reportFd, &err, sizeof err);
    ::_exit(127);
}

// The program's own process: default signal handling, the lockdown, none of the runner's files.
OUTSIDE_SANITIZER int runProgram(void* arg) {
    auto& s = *static_cast<ProgramStart*>(arg);
    if (s.gate[0] >= 0) {
        char none;
        ::close(s.gate[1]);
        while (::read(s.gate[0], &none, 1) < 0 && errno == EINTR) {
        }
    }
    kit::resetSignalsForChild();
    int err = lockDown(s.lockdown);
    if (err == 0) err = kit::keepOnlyStandardFilesOnExec();
    if (err != 0) reportAndEnd(s.reportFd, -err);
    if (s.copyPath != nullptr) {
        ::execve(s.copyPath, s.arguments->data(), s.lockdown.environment);
        reportAndEnd(s.reportFd, errno);
    }
    kit::execProgram(*s.program, *s.arguments, s.reportFd, s.lockdown.environment);
}

// The program's process, born in the run's version 2 group where the kernel can place it there at
// its birth: then no moment of it is counted outside the group, and its lockdown has nothing to
// join. Elsewhere (version 1, a kernel before 5.7) it starts beside the helper and its lockdown
// moves it in before anything of the program's runs.
OUTSIDE_SANITIZER int runProgramBornInGroup(void* arg) {
    static_cast<ProgramStart*>(arg)->lockdown.bornInGroup = true;
    return runProgram(arg);
}

OUTSIDE_SANITIZER pid_t startProgramsProcess(ProgramStart& s, unsigned long sharing) {
    if (s.lockdown.cgroupDirectory >= 0) {
        pid_t pid = cloneIntoGroup(runProgramBornInGroup, &s, programStack + StackSize, StackSize,
                                   sharing | CLONE_PARENT, s.lockdown.cgroupDirectory);
        if (pid >= 0 || !birthInGroupUnsupported(errno)) return pid;
    }
    return ::clone(runProgram, programStack + StackSize, sharing | CLONE_PARENT | SIGCHLD, &s);
}

// The helper, outside the box: it joins the box's namespaces and starts the program as the
// runner's child (CLONE_PARENT), in the box's PID namespace. Both share the runner's memory
// (vfork), so neither copies it, and the runner goes on when the program has made its exec.
OUTSIDE_SANITIZER int startFromOutside(void* arg) {
    auto& s = *static_cast<ProgramStart*>(arg);
    // A runner that is not root joins the user namespace first, on its own: joining a PID
    // namespace asks for capabilities in the joiner's own user namespace, which it has only
    // inside the box. A root runner joins all at once (its box's first process may not be
    // traced from inside the box's user namespace).
    int rest = s.namespaces;
    if ((rest & CLONE_NEWUSER) != 0 && !s.lockdown.changeUser) {
        if (::setns(s.initPidfd, CLONE_NEWUSER) != 0) {
            s.error = errno;
            s.failedStep = JoiningTheBox;
            return 0;
        }
        rest &= ~CLONE_NEWUSER;
    }
    if (::setns(s.initPidfd, rest) != 0) {
        s.error = errno;
        s.failedStep = JoiningTheBox;
        return 0;
    }
    // With a gate the program is a copy (it runs on after the helper has gone); without one it
    // shares the runner's memory until its exec (vfork).
    unsigned long sharing = s.gate[0] >= 0 ? 0 : CLONE_VM | CLONE_VFORK;
    pid_t pid = startProgramsProcess(s, sharing);
    if (pid < 0) {
        s.error = errno;
        s.failedStep = MakingTheProgramsProcess;
    } else {
        s.pid = pid;
    }
    return 0;
}

void waitForHelper(pid_t helper) {
    while (::waitpid(helper, nullptr, 0) < 0) {
        if (errno != EINTR) kitFailed("asteptarea procesului care porneste programul", errno);
    }
}

int receiveFds(int channel, BuildReport& report, int fds[2]) {
    iovec part{&report, sizeof report};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    if (got != static_cast<ssize_t>(sizeof report)) return EPIPE;  // the first process died
    int count = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            count = static_cast<int>((header->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            std::memcpy(fds, CMSG_DATA(header), sizeof(int) * (count > 2 ? 2 : count));
        }
    }
    return 0;
}

// Whether a file that may be run at all may be run by a user other than its owner and group (and
// read, for a script). One that nobody may run is not copied: its start fails as it would.
bool runnableByOthers(const kit::ProgramFile& program) {
    struct stat st {};
    if (::fstat(program.fd(), &st) != 0) return true;
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return true;
    mode_t needed = program.isScript() ? (S_IXOTH | S_IROTH) : S_IXOTH;
    return (st.st_mode & needed) == needed;
}

// Whether the id exists in the runner's own user namespace: a root inside a namespace that maps
// only some ids (a container's) may have no box user to give.
bool idExists(uid_t id) {
    uid_t previous = static_cast<uid_t>(::setfsuid(id));
    uid_t now = static_cast<uid_t>(::setfsuid(previous));
    return now == id;
}

// Where no user namespace separates runs, the box's user counts the processes of its run
// (RLIMIT_NPROC counts per user on the machine): each run at once takes a user of its own,
// KIT_BOX_UID or the first free one above it. A user is taken by binding an abstract socket of
// its name in the runner's network namespace, which no box shares; the kernel lets go of it
// when the runner ends, however it ends.
constexpr uid_t BoxUsers = 1024;

// How the box shows the program its file. A root runner's box user that may neither write the
// file nor change what is its own (its owner, or of a writable group, may be a box user of another
// run: the range of them counts) runs it by the descriptor, which costs no mount; one that may not
// run it gets a copy. Every other program, the unprivileged runner's (whose own file it is) among
// them, runs from the read-only bind.
ProgramView viewOf(const kit::ProgramFile& program, bool asRoot, uid_t boxUid) {
    if (!asRoot) return ProgramView::Bound;
    if (!runnableByOthers(program)) return ProgramView::Copied;
    struct stat st {};
    if (::fstat(program.fd(), &st) != 0) return ProgramView::Bound;
    auto boxId = [boxUid](unsigned id) { return id >= boxUid && id - boxUid < BoxUsers; };
    bool mayChange = boxId(st.st_uid) || (st.st_mode & S_IWOTH) != 0 || (boxId(st.st_gid) && (st.st_mode & S_IWGRP) != 0);
    return mayChange ? ProgramView::Bound : ProgramView::Descriptor;
}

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

}  // namespace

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

void noteRunnersWords(char** arguments) {
    for (char** at = arguments; *at != nullptr; ++at) runnersWords.push_back(*at);
    for (char** at = environ; at != nullptr && *at != nullptr; ++at) runnersWords.push_back(*at);
}

Box::Box(const Settings& settings, const kit::ProgramFile& program, long landlock) {
    createFirstProcess(settings, program, landlock);
}

void Box::waitUntilBuilt() {
    if (kind_ != BoxKind::None && error_ == 0) receiveBox();
}

Box::~Box() {
    if (kind_ != BoxKind::None && initPidfd_ >= 0) end();
    release();
    if (initPidfd_ >= 0) ::close(initPidfd_);
    if (channel_ >= 0) ::close(channel_);
    if (userClaim_ >= 0) ::close(userClaim_);
}

void Box::createFirstProcess(const Settings& settings, const kit::ProgramFile& program, long landlock) {
    asRoot_ = ::geteuid() == 0;
    // A root runner never runs the program as root: without a box user (a container that maps
    // only some ids) it runs nothing; KIT_BOX_UID may name one that the container maps.
    if (asRoot_ && !idExists(settings.boxUid)) {
        fail("utilizatorul cutiei " + std::to_string(settings.boxUid) +
                 " nu exista aici (un container care mapeaza doar unele id-uri); KIT_BOX_UID poate numi unul mapat",
             0);
        return;
    }
    uid_ = asRoot_ ? settings.boxUid : ::geteuid();
    gid_ = asRoot_ ? static_cast<gid_t>(settings.boxUid) : ::getegid();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        fail(ChannelToTheBox, errno);
        return;
    }
    channel_ = ends[0];
    view_ = viewOf(program, asRoot_, settings.boxUid);
    if (!asRoot_) hidden_ = filesOfOtherGroups();
    FirstProcessPlan plan{BoxKind::UserNamespace, asRoot_, uid_, gid_, settings.limits.privateBytes,
                          settings.limits.privateFiles, landlock, program.fd(), program.path().c_str(), view_,
                          ends[1], &hidden_};
    // The held template serves a root runner's box whose program is not bound from its path there.
    plan.fromTemplate = heldMeans().rootTemplate >= 0 && asRoot_ && view_ != ProgramView::Bound && hidden_.empty();
    pid_t pid = forkIntoBox(CLONE_NEWUSER | OtherNamespaces, initPidfd_, plan.fromTemplate);
    if (pid < 0 && namespaceRefused(errno) && asRoot_) {
        plan.kind = BoxKind::RootNamespaces;
        if (int err = claimBoxUser(settings.boxUid, uid_, userClaim_)) {
            ::close(ends[1]);
            initPidfd_ = -1;
            fail("alegerea unui utilizator al cutiei", err);
            return;
        }
        gid_ = static_cast<gid_t>(uid_);
        plan.uid = uid_;
        plan.gid = gid_;
        pid = forkIntoBox(OtherNamespaces, initPidfd_, plan.fromTemplate);
    }
    if (pid == 0) runFirstProcess(plan);
    ::close(ends[1]);
    if (pid < 0) {
        initPidfd_ = -1;
        if (namespaceRefused(errno)) return;  // no box here: kind None
        fail("crearea primului proces al cutiei", errno);
        return;
    }
    kind_ = plan.kind;
    initPid_ = pid;
    if (kind_ == BoxKind::UserNamespace) writeIdMaps(pid);
    char go = 1;
    if (error_ == 0 && ::write(channel_, &go, 1) != 1) fail(ChannelToTheBox, errno);
}

void Box::fail(const std::string& step, int err) {
    // A failure without an errno of its own still stops the box.
    error_ = err != 0 ? err : EINVAL;
    failedError_ = err;
    failedStep_ = step;
}

// Inside the box the program keeps the user and group id it has outside (the organiser's, or
// the box's user for a root runner), mapped to themselves; no other id exists there.
void Box::writeIdMaps(pid_t pid) {
    char path[64];
    char map[48];
    if (!asRoot_) {
        std::snprintf(path, sizeof path, "/proc/%d/setgroups", pid);
        if (int err = writeSmallFile(path, "deny")) fail(MappingTheIds, err);
    }
    std::snprintf(path, sizeof path, "/proc/%d/uid_map", pid);
    std::snprintf(map, sizeof map, "%u %u 1", uid_, uid_);
    if (error_ == 0) {
        if (int err = writeSmallFile(path, map)) fail(MappingTheIds, err);
    }
    std::snprintf(path, sizeof path, "/proc/%d/gid_map", pid);
    std::snprintf(map, sizeof map, "%u %u 1", gid_, gid_);
    if (error_ == 0) {
        if (int err = writeSmallFile(path, map)) fail(MappingTheIds, err);
    }
}

// The first process sends the private directory and the Landlock rules, then closes the channel
// as the last descriptor it holds.
void Box::receiveBox() {
    BuildReport report;
    int fds[2] = {-1, -1};
    int failure = receiveFds(channel_, report, fds);
    std::string step = "primirea cutiei de la primul ei proces";
    if (failure == 0 && report.err != 0) {
        failure = report.err;
        bool known = report.step >= 0 && static_cast<size_t>(report.step) < std::size(BuildStepNames);
        step = known ? BuildStepNames[report.step] : "construirea cutiei";
    }
    directory_ = fds[0];
    ruleset_ = fds[1];
    char rest;
    ssize_t got;
    do {
        got = ::read(channel_, &rest, 1);
    } while (got < 0 && errno == EINTR);
    ::close(channel_);
    channel_ = -1;
    if (failure != 0) fail(step, failure);
}

Started Box::start(const kit::ProgramFile& program, const kit::ArgumentVector& arguments, Lockdown lockdown) {
    lockdown.directory = PrivateDirectoryInBox;
    lockdown.ruleset = ruleset_;
    lockdown.inBox = true;
    lockdown.changeUser = userIsBoxUser();
    lockdown.uid = uid_;
    lockdown.gid = gid_;
    kit::StartReport report(failedReportPipe);
    ProgramStart s{initPidfd_, static_cast<int>(kind_ == BoxKind::UserNamespace ? CLONE_NEWUSER | OtherNamespaces
                                                                                 : OtherNamespaces),
                   &program, view_ == ProgramView::Descriptor ? nullptr : ProgramInBox, &arguments, lockdown, report.writeFd(), -1, 0};
    // A helper of a root runner without a user namespace is root, whom no count holds.
    if (lockdown.countProcesses && kind_ == BoxKind::UserNamespace && ::pipe2(s.gate, O_CLOEXEC) != 0) {
        kitFailed("poarta procesului programului", errno);
    }
    pid_t helper = ::clone(startFromOutside, helperStack + StackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &s);
    Started started;
    if (helper < 0) {
        started.error = errno;
        started.failedStep = MakingTheHelper;
        for (int fd : s.gate) if (fd >= 0) ::close(fd);
        return started;
    }
    waitForHelper(helper);
    // The helper has been waited for: the gate opens.
    for (int fd : s.gate) if (fd >= 0) ::close(fd);
    int reported = report.failure();
    if (s.error != 0 || s.pid < 0) {
        started.error = s.error != 0 ? s.error : ECHILD;
        started.failedStep = s.failedStep != nullptr ? s.failedStep : MakingTheProgramsProcess;
        return started;
    }
    started.pid = s.pid;
    started.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, s.pid, 0));
    if (started.pidfd < 0) kitFailed("descriptorul procesului programului", errno);
    takeReport(reported, started);
    return started;
}

void Box::end() {
    if (ended_ || initPidfd_ < 0) return;
    ended_ = true;
    if (::syscall(SYS_pidfd_send_signal, initPidfd_, SIGKILL, nullptr, 0) != 0 && errno != ESRCH) {
        kitFailed("oprirea cutiei", errno);
    }
}

Usage Box::reapFirstProcess(OtherChild* other) {
    Usage usage;
    if (initPidfd_ < 0) return usage;
    for (;;) {
        rusage use{};
        pid_t pid = ::wait4(-1, nullptr, __WALL, &use);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) kitFailed("asteptarea proceselor cutiei", errno);
        if (other != nullptr && pid == other->pid) {
            other->reaped = true;
            continue;
        }
        Usage of = usageOf(use);
        usage.cpuMs += of.cpuMs;
        if (of.peakKib > usage.peakKib) usage.peakKib = of.peakKib;
        if (pid == initPid_) break;
    }
    ::close(initPidfd_);
    initPidfd_ = -1;
    // Every process of the box has ended with its first process: its user is free again.
    if (userClaim_ >= 0) ::close(userClaim_);
    userClaim_ = -1;
    return usage;
}

void Box::release() {
    if (directory_ >= 0) ::close(directory_);
    if (ruleset_ >= 0) ::close(ruleset_);
    directory_ = -1;
    ruleset_ = -1;
}

Started startBeside(const kit::ProgramFile& program, const kit::ArgumentVector& arguments, const Lockdown& lockdown,
                    const char* copyPath) {
    kit::StartReport report(failedReportPipe);
    ProgramStart s{-1, 0, &program, copyPath, &arguments, lockdown, report.writeFd(), -1, 0};
    s.lockdown.inBox = false;
    Started started;
    int pidfd = -1;
    pid_t keeper = ::getpid();
    pid_t pid = forkWithPidfd(0, pidfd);
    if (pid < 0) {
        started.error = errno;
        started.failedStep = MakingTheProgramsProcess;
        return started;
    }
    if (pid == 0) {
        // The parent-death signal stays across exec: the program dies with the runner.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) reportAndEnd(s.reportFd, -errno);
        if (::getppid() != keeper) ::_exit(0);  // the runner died before the line above
        runProgram(&s);
    }
    report.closeWriteEnd();
    started.pid = pid;
    started.pidfd = pidfd;
    takeReport(report.failure(), started);
    return started;
}

Usage usageOf(const rusage& use) {
    Usage usage;
    usage.cpuMs = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000LL +
                  (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000;
    usage.peakKib = use.ru_maxrss;
    return usage;
}

Usage reapChild(int pidfd, ExitOf& exit) {
    siginfo_t info{};
    rusage use{};
    while (::syscall(SYS_waitid, P_PIDFD, pidfd, &info, WEXITED, &use) != 0) {
        if (errno != EINTR) kitFailed("asteptarea programului", errno);
    }
    exit.bySignal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    exit.value = info.si_status;
    return usageOf(use);
}

}  // namespace runner
