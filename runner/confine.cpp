#include "confine.h"

#include "names.h"
#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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
    if (::mkdtemp(pattern) == nullptr) systemError(errno, Operation::Create);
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
        if (::remove(old.c_str()) != 0 && errno != ENOENT) systemError(errno, Operation::Create);
    }
    auto spellings = kit::allSpellings(path_ + "/job.out");
    // The exact spelling first, as when a name is looked up; then the others in byte order.
    std::stable_partition(spellings.begin(), spellings.end(),
                          [&](const std::string& s) { return s == path_ + "/job.out"; });
    for (const auto& answer : spellings) {
        if (!isLoneRegularFile(answer)) continue;
        if (::rename(answer.c_str(), "job.out") != 0) systemError(errno, Operation::Create);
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
    if (version < 1) return;
    uint64_t rights = rightsOfVersion(version);
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = rights;
    int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0) systemError(errno, Operation::Open);
    ruleset_ = ruleset;

    allowPath(ruleset, directory_.c_str(), rights);
    if (int err = addRule(ruleset, program.fd(), AccessReadRun & rights)) systemError(err, Operation::Open);
    for (const char* place : {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/bin", "/sbin", "/etc",
                              "/proc", "/sys"}) {
        allowPath(ruleset, place, AccessSystem & rights);
    }
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/full"}) {
        allowPath(ruleset, device, AccessDevice & rights);
    }
    for (const char* device : {"/dev/random", "/dev/urandom"}) {
        allowPath(ruleset, device, LANDLOCK_ACCESS_FS_READ_FILE);
    }
}

Confinement::~Confinement() {
    if (ruleset_ >= 0) ::close(ruleset_);
}

int Confinement::enter(bool) const {
    if (::chdir(directory_.c_str()) != 0) return errno;
    if (ruleset_ < 0) return 0;
    // Landlock asks that no later exec may gain privileges, so that the rules cannot be shed.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    if (::syscall(SYS_landlock_restrict_self, ruleset_, 0) != 0) return errno;
    return 0;
}

}  // namespace runner
