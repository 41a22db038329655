#include "landlock.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <iterator>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace runner {

namespace {

// Rights and fields of later versions, for system headers that predate them.
constexpr uint64_t AccessTruncate = 1ULL << 14;     // version 3
constexpr uint64_t AccessIoctlDevice = 1ULL << 15;  // version 5
constexpr uint64_t NetBindTcp = 1ULL << 0;          // version 4
constexpr uint64_t NetConnectTcp = 1ULL << 1;
constexpr uint64_t ScopeAbstractUnixSocket = 1ULL << 0;  // version 6
constexpr uint64_t ScopeSignal = 1ULL << 1;
constexpr int RulePathBeneath = 1;

// The field order is the kernel's: makeRuleset passes only a leading part of it to older versions.
struct RulesetAttributes {
    uint64_t handledAccessFs = 0;
    uint64_t handledAccessNet = 0;
    uint64_t scoped = 0;
};

// Packed to 12 bytes, the layout the kernel reads.
struct PathBeneath {
    uint64_t allowedAccess;
    int32_t parentFd;
} __attribute__((packed));

constexpr uint64_t AccessReadRun = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE;
constexpr uint64_t AccessSystem = AccessReadRun | LANDLOCK_ACCESS_FS_READ_DIR;
// File rights only: the kernel refuses a rule that gives directory rights to something that is not
// a directory.
constexpr uint64_t AccessDevice = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                  AccessTruncate | AccessIoctlDevice;

const char* const SystemPlaces[] = {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/bin", "/sbin", "/etc", "/proc"};
const char* const WritableDevices[] = {"/dev/null", "/dev/zero", "/dev/full"};
const char* const ReadableDevices[] = {"/dev/random", "/dev/urandom"};

uint64_t rightsOfVersion(long version) {
    // Version 1 rights are the bits up to MAKE_SYM, bit 12, so this gives 0x1FFF.
    uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (version >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (version >= 3) rights |= AccessTruncate;
    if (version >= 5) rights |= AccessIoctlDevice;
    return rights;
}

int addRule(int ruleset, int fd, uint64_t rights) {
    PathBeneath rule{rights, fd};
    return ::syscall(SYS_landlock_add_rule, ruleset, RulePathBeneath, &rule, 0) == 0 ? 0 : errno;
}

// A place that is missing here simply gets no rule.
int allowPath(int ruleset, const char* path, uint64_t rights) {
    int fd = ::open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    int err = addRule(ruleset, fd, rights);
    ::close(fd);
    return err;
}

// What each version past the first adds to the rules of the program, in order.
struct Addition {
    long version;
    const char* rule;
};
constexpr Addition Additions[] = {
    {3, "trunchierea fisierelor (3)"},
    {4, "TCP (4)"},
    {5, "ioctl pe dispozitive (5)"},
    {6, "semnalele si socketurile abstracte din afara regulilor (6)"},
};
static_assert(Additions[std::size(Additions) - 1].version == LandlockInFull, "the last addition is the full version");

}  // namespace

std::string landlockWord(long version) {
    if (version <= 0) return {};
    if (version >= LandlockInFull) return "landlock";
    return "landlock-abi" + std::to_string(version);
}

std::string landlockShortfallLine(long version, bool boxed) {
    if (version >= LandlockInFull) return {};
    // In a box its namespaces and read-only mounts hold what the rules would: the files of the
    // system, the network, the signals and the abstract sockets of anything outside it.
    if (version <= 0) {
        if (!boxed) return {};  // said by the line of a program without a box
        return "Atentie: nucleul nu ofera Landlock; in cutie tin locul regulilor lui spatiile de nume si montarile doar "
               "pentru citire.\n";
    }
    const char* instead = boxed ? "in cutie tin locul lor spatiile de nume si montarile doar pentru citire"
                                : "fara cutie programul nu are aceste reguli";
    std::string line = "Atentie: nucleul ofera Landlock doar in versiunea " + std::to_string(version) + " (deplin de la " +
                       std::to_string(LandlockInFull) + "); lipsesc regulile pentru";
    const char* separator = " ";
    for (const Addition& addition : Additions) {
        if (addition.version <= version) continue;
        line += separator;
        line += addition.rule;
        separator = ", ";
    }
    return line + "; " + instead + ".\n";
}

long landlockVersion() {
    long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version < 0 ? 0 : version;
}

// Needs a version of at least 1 and a writable list ending in a null pointer; ruleset is set only
// on success, and the caller then owns the descriptor.
int makeRuleset(long version, const char* const* writable, int programFd, bool withSys, int& ruleset) {
    uint64_t rights = rightsOfVersion(version);
    RulesetAttributes attributes;
    attributes.handledAccessFs = rights;
    // The size grows with the version, 8, 16, then 24 bytes, since an older kernel refuses
    // non-zero fields it does not know.
    size_t size = sizeof(uint64_t);
    if (version >= 4) {
        attributes.handledAccessNet = NetBindTcp | NetConnectTcp;
        size = 2 * sizeof(uint64_t);
    }
    if (version >= 6) {
        attributes.scoped = ScopeAbstractUnixSocket | ScopeSignal;
        size = sizeof attributes;
    }
    int fd = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
    if (fd < 0) return errno;
    int err = 0;
    for (const char* place : SystemPlaces) {
        // The mask matters because a rule naming an unhandled right fails with EINVAL; on version
        // 2, AccessDevice shrinks to reading and writing.
        if (err == 0) err = allowPath(fd, place, AccessSystem & rights);
    }
    if (withSys && err == 0) err = allowPath(fd, "/sys", AccessSystem & rights);
    for (const char* device : WritableDevices) {
        if (err == 0) err = allowPath(fd, device, AccessDevice & rights);
    }
    for (const char* device : ReadableDevices) {
        if (err == 0) err = allowPath(fd, device, LANDLOCK_ACCESS_FS_READ_FILE);
    }
    for (const char* const* place = writable; *place != nullptr; ++place) {
        if (err == 0) err = allowPath(fd, *place, rights);
    }
    if (err == 0 && programFd >= 0) err = addRule(fd, programFd, AccessReadRun & rights);
    if (err != 0) {
        ::close(fd);
        return err;
    }
    ruleset = fd;
    return 0;
}

int restrictSelf(int ruleset) {
    // Without this, an unprivileged process gets EPERM from the next call.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    if (::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) return errno;
    return 0;
}

}  // namespace runner
