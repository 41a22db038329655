#include "support.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

// A file that cannot be opened gives an empty string, the same result as an empty file.
std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, std::string_view bytes) {
    // A bare file name has an empty parent path, which create_directories would reject.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's inside the string itself, so afterwards the pattern holds the real
    // name of the directory.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, as a destructor must not
    // let an exception out.
    fs::remove_all(path_, ignored);
}

TemporaryFile::TemporaryFile(std::string_view bytes, const std::string& prefix) : bytes_(bytes.size()) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp " + pattern);
    size_t done = 0;
    // One write may take fewer bytes than asked for, so the loop goes on from the first byte not
    // yet written.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            close(fd);
            throw std::runtime_error("write " + pattern);
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    path_ = pattern;
}

TemporaryFile::~TemporaryFile() { std::remove(path_.c_str()); }

InScratchDirectory::InScratchDirectory(const std::string& prefix)
    : scratch_(prefix), previous_(fs::current_path()) {
    fs::current_path(scratch_.path());
}

// The body runs before the members are destroyed, so the process has left the scratch directory by
// the time scratch_ removes it.
InScratchDirectory::~InScratchDirectory() { fs::current_path(previous_); }

namespace {

// The inherited environment less the names that the settings give, then the settings.
std::vector<std::string> environmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> result;
    // The name is the part before the first "=", or the whole text if there is none: a setting
    // "A=2" drops an inherited "A=1" but keeps "AB=1".
    auto nameOf = [](const std::string& setting) { return setting.substr(0, setting.find('=')); };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        bool replaced = false;
        for (const auto& setting : settings) replaced = replaced || nameOf(setting) == nameOf(inherited);
        if (!replaced) result.push_back(inherited);
    }
    result.insert(result.end(), settings.begin(), settings.end());
    return result;
}

// The pointers lead into the strings' own buffers, so the vector of texts must outlive them and
// stay unchanged. The closing null is the end mark that execve looks for.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const fs::path& directory, const RunOptions& options) {
    ScratchDirectory streams("kit-test-streams");
    fs::path outPath = streams.path() / "stdout";
    fs::path errPath = streams.path() / "stderr";
    // Everything the child needs is made before the fork: it must not allocate.
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), args.begin(), args.end());
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<std::string> environmentTexts = environmentWith(options.environment);
    std::vector<char*> envp = pointersTo(environmentTexts);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // Opened before the chdir, so a relative input path counts from the caller's directory. A
        // relative program path, by contrast, is looked up from the new directory.
        int in = open(options.input.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(121);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails, since a successful one does not return. Status 122 thus
        // stands for a program that could not be started, and 121 for streams or a directory that
        // could not be set up.
        _exit(122);
    }
    ProgramRun run;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.limitSeconds);
    int status = 0;
    for (;;) {
        // WNOHANG makes waitpid return 0 at once while the child still runs, which lets the loop
        // watch the deadline between sleeps of a millisecond.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child still has to be waited for, both to reap it and to fill in status:
            // SIGKILL is 9, so the run reports 128 + 9 = 137.
            waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readWhole(outPath);
    run.err = readWhole(errPath);
    return run;
}

#if defined(__x86_64__)
constexpr uint32_t OwnArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t OwnArchitecture = AUDIT_ARCH_AARCH64;
#endif

bool refuseLandlockFromHereOn() {
    // The architecture is tested first because system call numbers differ between architectures: a
    // foreign one falls through to the first ALLOW, the own one jumps over it. Then
    // landlock_create_ruleset falls through to the ENOSYS answer, and any other number skips that
    // to the last ALLOW.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OwnArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_landlock_create_ruleset, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // The kernel lets an unprivileged process install a filter only once no_new_privs is set,
    // hence this order.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool landlockHere() {
    constexpr unsigned CreateRulesetVersion = 1U << 0;
    return syscall(__NR_landlock_create_ruleset, nullptr, 0, CreateRulesetVersion) > 0;
}

std::string withoutLandlockLine(const std::string& err) {
    std::string kept;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Atentie: nucleul ofera Landlock doar in versiunea ", 0) == 0) continue;
        if (line.rfind("Atentie: nucleul nu ofera Landlock;", 0) == 0) continue;
        kept += line + "\n";
    }
    return kept;
}

bool userNamespacesAllowed() {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // unshare takes effect in the child alone, so the caller stays in its own user namespace.
    if (pid == 0) _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string unifiedPlace() {
    struct statfs fs {};
    if (statfs("/sys/fs/cgroup", &fs) != 0 || fs.f_type != CGROUP2_SUPER_MAGIC) return {};
    std::ifstream lines("/proc/self/cgroup");
    std::string group;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("0::", 0) == 0) group = line.substr(3);
    }
    const char* named = std::getenv("KIT_CGROUP");
    if (named != nullptr && *named != '\0') group = named;
    const std::string leaf = "/kit-leaf";
    if (group.size() > leaf.size() && group.compare(group.size() - leaf.size(), leaf.size(), leaf) == 0) {
        group.erase(group.size() - leaf.size());
    }
    if (group.empty() || group.front() != '/') return {};
    return "/sys/fs/cgroup" + (group == "/" ? std::string() : group);
}

bool kernelAtLeast(int major, int minor) {
    utsname name {};
    int gotMajor = 0, gotMinor = 0;
    if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &gotMajor, &gotMinor) != 2) return false;
    return gotMajor > major || (gotMajor == major && gotMinor >= minor);
}

namespace {

bool unifiedGroupHere() {
    std::string place = unifiedPlace();
    if (place.empty()) return false;
    for (const char* file : {"", "/cgroup.procs", "/cgroup.subtree_control"}) {
        if (access((place + file).c_str(), W_OK) != 0) return false;
    }
    std::ifstream offered(place + "/cgroup.controllers");
    std::set<std::string> controllers;
    for (std::string word; offered >> word;) controllers.insert(word);
    return controllers.count("memory") == 1 && controllers.count("pids") == 1;
}

}  // namespace

bool cgroupsHere() {
    struct statfs fs {};
    if (statfs("/sys/fs/cgroup", &fs) == 0 && fs.f_type == CGROUP2_SUPER_MAGIC) return unifiedGroupHere();
    if (geteuid() != 0) return false;
    for (const char* controller : {"memory", "pids", "cpuacct"}) {
        if (access((std::string("/sys/fs/cgroup/") + controller + "/tasks").c_str(), F_OK) != 0) return false;
    }
    return true;
}

bool enterPrivateMountNamespace() {
    if (unshare(CLONE_NEWNS) != 0) return false;
    // A new mount namespace starts with the propagation of the old one, so without this step
    // mounts made here could still reach the system's. EINVAL means that "/" is not a mount point.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return true;
    if (errno != EINVAL) return false;
    // "/" is a directory made the root: the namespace's own root is made private, then this
    // directory is the root again.
    int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    int self = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    // Joining its own mount namespace again moves the process's root and working directory to the
    // namespace's real root, which is a mount and can be made private. The descriptor opened
    // beforehand is then the way back to the old root. The chain stops at the first step that
    // fails.
    bool done = root >= 0 && self >= 0 && setns(self, CLONE_NEWNS) == 0 &&
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && fchdir(root) == 0 &&
                chroot(".") == 0 && chdir("/") == 0;
    if (self >= 0) close(self);
    if (root >= 0) close(root);
    return done;
}

}  // namespace testsupport
