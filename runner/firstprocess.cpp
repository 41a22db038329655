#include "firstprocess.h"

#include "failure.h"
#include "landlock.h"
#include "means.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <linux/close_range.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace runner {

namespace {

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

// A path too long for its buffer becomes the empty path, which every call refuses (ENOENT).
template <size_t Size>
const char* joinPath(char (&buffer)[Size], const char* first, const char* second, const char* third) {
    int length = std::snprintf(buffer, Size, "%s%s%s", first, second, third);
    if (length < 0 || static_cast<size_t>(length) >= Size) buffer[0] = '\0';
    return buffer;
}

// The path of the place where the root is built, for the calls that take a path alone (mount);
// every other step takes the root's descriptor and the place relative to it (beneath).
using BuildPath = char[4096];
const char* buildPlace(BuildPath& buffer) { return joinPath(buffer, runnerRoot, BuildPlace, ""); }

// A place of the root ("/usr") relative to the root's descriptor ("usr"; "" the root itself).
const char* beneath(const char* place) { return place[0] == '/' ? place + 1 : place; }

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

int setAttributes(int root, const char* place, uint64_t set) {
    MountAttributes attributes;
    attributes.set = set;
    return ::syscall(SYS_mount_setattr, root, beneath(place), AT_RECURSIVE, &attributes, sizeof attributes) == 0 ? 0
                                                                                                             : errno;
}

// The tree that the descriptor, or the place beneath it, names, with all beneath it (recursive),
// moved onto the place of the root.
int moveTree(int tree, int root, const char* place, uint64_t attributes) {
    if (tree < 0) return errno;
    int err = ::syscall(SYS_move_mount, tree, "", root, beneath(place), MOVE_MOUNT_F_EMPTY_PATH) == 0 ? 0 : errno;
    if (::close(tree) != 0 && err == 0) err = errno;
    if (err == 0 && attributes != 0) err = setAttributes(root, place, attributes);
    return err;
}

// A bind of what the descriptor names, with all beneath it, onto the place.
int bind(int source, int root, const char* place, uint64_t attributes) {
    int tree = static_cast<int>(::syscall(SYS_open_tree, source, "",
                                          OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_EMPTY_PATH | AT_RECURSIVE));
    return moveTree(tree, root, place, attributes);
}

// A bind of one place of the root (that mount alone) onto another, or onto itself.
int bindWithin(int root, const char* from, const char* onto) {
    int tree = static_cast<int>(::syscall(SYS_open_tree, root, beneath(from), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC));
    return moveTree(tree, root, onto, 0);
}

int makeDirectory(int root, const char* place, mode_t mode) {
    return ::mkdirat(root, beneath(place), mode) == 0 ? 0 : errno;
}

int makeFile(int root, const char* place, mode_t mode) {
    int fd = ::openat(root, beneath(place), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    return ::close(fd) == 0 ? 0 : errno;
}

int makeMountPointFile(int root, const char* place) { return makeFile(root, place, 0644); }

int makeLink(int root, const char* target, const char* place) {
    return ::symlinkat(target, root, beneath(place)) == 0 ? 0 : errno;
}

// A system place is bound read-only; one that is a symbolic link is made again as that link.
int placeSystemPlace(int root, const char* place, int source) {
    if (source < 0) return 0;
    struct stat st {};
    if (::fstat(source, &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t got = ::readlinkat(source, "", target, sizeof target - 1);
        if (got < 0) return errno;
        target[got] = '\0';
        return makeLink(root, target, place);
    }
    if (!S_ISDIR(st.st_mode)) return 0;
    if (int err = makeDirectory(root, place, 0755)) return err;
    return bind(source, root, place, MountReadOnly | MountNoSuid | MountNoDev);
}

// The links of /dev.
int placeDeviceLinks(int root) {
    // A script's interpreter reads it through /dev/fd.
    const std::pair<const char*, const char*> links[] = {{"/proc/self/fd", "/dev/fd"},
        {"/proc/self/fd/0", "/dev/stdin"}, {"/proc/self/fd/1", "/dev/stdout"}, {"/proc/self/fd/2", "/dev/stderr"}};
    for (const auto& [target, name] : links) {
        if (int err = makeLink(root, target, name)) return err;
    }
    return 0;
}

// The devices bound from the system's, the readable ones read-only.
int placeDevices(int root, const SystemSources& sources) {
    if (int err = makeDirectory(root, "/dev", 0755)) return err;
    for (size_t i = 0; i < std::size(WritableDevices); ++i) {
        if (int err = makeMountPointFile(root, WritableDevices[i])) return err;
        // A device is never run: nosuid would change nothing of it.
        if (int err = bind(sources.writableDevices[i], root, WritableDevices[i], 0)) return err;
    }
    for (size_t i = 0; i < std::size(ReadableDevices); ++i) {
        if (int err = makeMountPointFile(root, ReadableDevices[i])) return err;
        if (int err = bind(sources.readableDevices[i], root, ReadableDevices[i], MountReadOnly | MountNoSuid)) return err;
    }
    return placeDeviceLinks(root);
}

// The template's devices instead: nodes of the same devices as the system's, which its maker (root
// of the organiser's user namespace) may make, each a mount fewer for every box to copy and end.
// Nobody in a box may write what the bound ones keep read-only: those nodes belong to the
// organiser's root, which no box maps, and only their owner may write them.
int placeDeviceNode(int root, int source, const char* place, mode_t mode) {
    struct stat st {};
    if (::fstat(source, &st) != 0) return errno;
    if (!S_ISCHR(st.st_mode)) return ENODEV;
    if (::mknodat(root, beneath(place), S_IFCHR | mode, st.st_rdev) != 0) return errno;
    // Made whatever the maker's umask.
    return ::fchmodat(root, beneath(place), mode, 0) == 0 ? 0 : errno;
}

int placeDeviceNodes(int root, const SystemSources& sources) {
    if (int err = makeDirectory(root, "/dev", 0755)) return err;
    for (size_t i = 0; i < std::size(WritableDevices); ++i) {
        if (int err = placeDeviceNode(root, sources.writableDevices[i], WritableDevices[i], 0666)) return err;
    }
    for (size_t i = 0; i < std::size(ReadableDevices); ++i) {
        if (int err = placeDeviceNode(root, sources.readableDevices[i], ReadableDevices[i], 0644)) return err;
    }
    return placeDeviceLinks(root);
}

// The private directory, /tmp and /dev/shm: directories of the box's memory file system, each
// bound onto itself so that they stay writable when the rest of it is made read-only.
int placeOwnPlaces(int root, const FirstProcessPlan& plan) {
    for (const char* const* place = PlacesOfItsOwn; *place != nullptr; ++place) {
        bool shared = std::strcmp(*place, "/work") != 0;
        if (int err = makeDirectory(root, *place, shared ? 01777 : 0755)) return err;
        if (plan.kind == BoxKind::RootNamespaces && ::fchownat(root, beneath(*place), plan.uid, plan.gid, 0) != 0) {
            return errno;
        }
        if (int err = bindWithin(root, *place, *place)) return err;
    }
    return 0;
}

// The program runs from /program, a read-only view of its file: nothing it does to the file it
// runs from (content, mode, times, extended attributes) reaches its own file outside.
//
// A root runner's file that only its owner may run is copied there (the box's root is
// read-only), so that the box's user may run it; the descriptor is read, not reopened.
// The program's whole file written into the new file `to`, which is closed: 0, or the error.
int copyWholeProgram(int to, int programFd) {
    off_t offset = 0;
    for (;;) {
        ssize_t moved = ::sendfile(to, programFd, &offset, 1 << 20);
        if (moved == 0) break;
        if (moved < 0 && errno != EINTR) {
            int err = errno;
            ::close(to);
            return err;
        }
    }
    return ::close(to) == 0 ? 0 : errno;
}

int copyProgram(int root, int programFd) {
    int to = ::openat(root, beneath(ProgramInBox), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0555);
    if (to < 0) return errno;
    return copyWholeProgram(to, programFd);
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

int bindProgram(int root, int fd) {
    if (int err = makeMountPointFile(root, ProgramInBox)) return err;
    return bind(fd, root, ProgramInBox, MountReadOnly | MountNoSuid | MountNoDev);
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
int hideGroupFiles(int root, const std::vector<std::string>& names) {
    if (names.empty()) return 0;
    constexpr const char* EmptyFile = "/.hidden-file";
    constexpr const char* EmptyDirectory = "/.hidden-directory";
    if (int err = makeFile(root, EmptyFile, 0)) return err;
    if (int err = makeDirectory(root, EmptyDirectory, 0)) return err;
    for (const std::string& name : names) {
        std::string place = "/etc/" + name;
        struct stat st {};
        // Gone since the runner looked: nothing to hide.
        if (::fstatat(root, beneath(place.c_str()), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        if (int err = bindWithin(root, S_ISDIR(st.st_mode) ? EmptyDirectory : EmptyFile, place.c_str())) return err;
    }
    return 0;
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
    BuildPath at;
    if (::mount("tmpfs", buildPlace(at), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) return errno;
    int root = ::open(at, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return errno;
    buildStep = BindingSystemPlaces;
    for (size_t i = 0; i < std::size(SystemPlaces); ++i) {
        if (int err = placeSystemPlace(root, SystemPlaces[i], sources.places[i])) return err;
    }
    buildStep = PlacingDevices;
    if (int err = placeDevices(root, sources)) return err;
    buildStep = PlacingOwnPlaces;
    if (int err = placeOwnPlaces(root, plan)) return err;
    buildStep = PlacingTheProgram;
    if (plan.view != ProgramView::Descriptor) {
        if (int err = program < 0 ? copyProgram(root, plan.programFd) : bindProgram(root, program)) return err;
    }
    buildStep = HidingGroupFiles;
    if (int err = hideGroupFiles(root, *plan.hidden)) return err;
    buildStep = MountingProc;
    if (int err = makeDirectory(root, "/proc", 0555)) return err;
    // A /proc of the box's PID namespace. A system that hides parts of its own /proc refuses a
    // new one in a user namespace; the program then runs without /proc.
    BuildPath proc;
    joinPath(proc, runnerRoot, BuildPlace, "/proc");
    if (::mount("proc", proc, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, nullptr) != 0 && errno != EPERM) {
        return errno;
    }
    buildStep = ChangingTheRoot;
    // The root may be walked, not listed, as the private directory's parent.
    if (::fchmod(root, 0111) != 0) return errno;
    if (::mount(nullptr, at, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
        return errno;
    }
    if (::fchdir(root) != 0) return errno;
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
    BuildPath at;
    if (::mount("tmpfs", buildPlace(at), "tmpfs", MS_NOSUID, "size=64k,nr_inodes=256,mode=0755") != 0) return errno;
    int root = ::open(at, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return errno;
    for (size_t i = 0; i < std::size(SystemPlaces); ++i) {
        if (int err = placeSystemPlace(root, SystemPlaces[i], sources.places[i])) return err;
    }
    if (int err = placeDeviceNodes(root, sources)) return err;
    for (const char* const* place = PlacesOfItsOwn; *place != nullptr; ++place) {
        if (int err = makeDirectory(root, *place, 0)) return err;
    }
    // The first process walks through the place of its own file system to the template's /proc.
    if (int err = makeDirectory(root, OwnMount, 0111)) return err;
    for (const char* place : {TemplateProc, "/proc"}) {
        if (int err = makeDirectory(root, place, 0)) return err;
    }
    BuildPath proc;
    joinPath(proc, runnerRoot, BuildPlace, TemplateProc);
    if (::mount("proc", proc, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) return errno;
    if (int err = makeFile(root, ProgramInBox, 0)) return err;
    if (::fchmod(root, 0111) != 0) return errno;
    if (::mount(nullptr, at, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID, nullptr) != 0) {
        return errno;
    }
    if (::fchdir(root) != 0) return errno;
    if (::syscall(SYS_pivot_root, ".", ".") != 0) return errno;
    if (::umount2(".", MNT_DETACH) != 0) return errno;
    return ::chdir("/") == 0 ? 0 : errno;
}

// A place of a run's own, its folder in the run's memory file system, and the bind onto it.
int bindOwnPlace(int root, const FirstProcessPlan& plan, const char* place) {
    char source[256];
    joinPath(source, OwnMount, place, "");
    if (std::strcmp(place, "/dev/shm") == 0) {
        if (int err = makeDirectory(root, "/.own/dev", 0755)) return err;
    }
    bool shared = std::strcmp(place, "/work") != 0;
    if (int err = makeDirectory(root, source, shared ? 01777 : 0755)) return err;
    if (plan.kind == BoxKind::RootNamespaces && ::fchownat(root, beneath(source), plan.uid, plan.gid, 0) != 0) {
        return errno;
    }
    return bindWithin(root, source, place);
}

// The program's copy in the run's memory file system, bound read-only onto /program.
int placeProgramCopy(int programFd) {
    constexpr const char* Copy = "/.own/program";
    int to = ::open(Copy, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0555);
    if (to < 0) return errno;
    if (int err = copyWholeProgram(to, programFd); err != 0) return err;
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
    int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return errno;
    for (const char* const* place = PlacesOfItsOwn; *place != nullptr; ++place) {
        if (int err = bindOwnPlace(root, plan, *place)) return err;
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

}  // namespace

const char* buildStepName(int step) {
    bool known = step >= 0 && static_cast<size_t>(step) < std::size(BuildStepNames);
    return known ? BuildStepNames[step] : nullptr;
}

int writeSmallFile(const char* path, const char* text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    size_t length = std::strlen(text);
    int err = ::write(fd, text, length) == static_cast<ssize_t>(length) ? 0 : errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

void noteRunnersWords(char** arguments) {
    for (char** at = arguments; *at != nullptr; ++at) runnersWords.push_back(*at);
    for (char** at = environ; at != nullptr && *at != nullptr; ++at) runnersWords.push_back(*at);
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

}  // namespace runner
