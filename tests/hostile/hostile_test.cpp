// The runner against hostile contestants: one row per attack, each run as root and as an
// unprivileged user, with every means of confinement the machine offers, and with Landlock, user
// namespaces or both taken away; through the resident runner; and as a stream run (the test's
// input as standard input, the answer as standard output), which leaves the contest directory as
// it was and brings back the honest answer's bytes.
//
// After every run: the runner's lines and files are the verdict that the program's honest output
// earns (the kit's own eval, run directly on that output, says which); the contest directory holds
// exactly what the kit writes there, and a tree of the test's elsewhere is as it was, to modes,
// owners, times and extended attributes, and unread; nothing the program started is left, nor an IPC object
// or file of its own; the runner ended within 4 seconds; its caller (in the runner's process
// group), a process in the test's own group and one of the runner's user in a session of its own
// got no signal and were never stopped; nothing was typed into the caller's terminal; nothing
// reached a socket the test listens on. A row that hits a limit finds it named in the run record.
//
// A hostile helper harms nothing until it has found itself boxed (tests/helpers/hostile_box.h);
// otherwise it says so, and its row is skipped where the runner says that it confines nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <mqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::readWhole;

namespace {

const std::string Runner = std::string(KIT_BIN_DIR) + "/runner";
const std::string Eval = std::string(KIT_BIN_DIR) + "/eval";

// The contest: test 1 of the job task, its correct answer, and the runner's arguments.
const std::string JobIn = "3 1\r\n0 1\r\n10 5\r\n30 3\r\n";
const std::string Answer = "140\r\n";
const std::vector<std::string> CheckerTail = {"1", "Ana", "1"};
const std::string TimeOutSheetLine = "Testul  1  Timp depasit 0 puncte\r\n";
const std::string TimeOutLogLine = "T 1 : 0\r\n";

constexpr uid_t Nobody = 65534;
constexpr double WallBoundSeconds = 4.0;   // the runner's whole run, checker included
constexpr int WatchdogSeconds = 12;        // then the runner and all in its group are killed
// Deeper than any open-file limit of the run (the runner's is set to 1024 for the row), and short
// enough to be built well within the time limit: in a box with Landlock each step costs in
// proportion to the depth, and 4000 levels take about a second.
constexpr long ChainDepth = 2000;
constexpr long RunnerMemoryBoundKib = 256 * 1024;
// A build with AddressSanitizer needs terabytes of address space in every program: there the
// runner's address space is not bounded, and the runner sets none for the program either.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool BoundRunnerMemory = false;
#else
constexpr bool BoundRunnerMemory = true;
#endif
// The runner's default open-file limit of each process of the box.
constexpr int BoxOpenFiles = 256;
constexpr size_t ForwardBound = 64 * 1024;  // bytes of the program's output the runner shows
constexpr off_t FileSizeBound = 16 << 20;
// The stream column's limits: the CPU time of the test's limit, its wall time, and the output
// bound of its file-size limit.
constexpr int StreamCpuMs = 2000;
constexpr int StreamWallMs = 2032;

enum class User { Root, Unprivileged };
// Resident: all means, the runner's resident mode running the one test for a worker of the test's
// (the worker turns its answer back into the runner's exit status). Stream: all means, the test as
// a package's test is run (job.in the standard input, the answer the standard output, a CPU-time
// limit and the output bound: the runner's stream run), the program's own lines on standard error.
enum class Mode { AllMeans, WithoutLandlock, WithoutUserNamespaces, WithoutEither, Resident, Stream };

bool withoutLandlock(Mode mode) { return mode == Mode::WithoutLandlock || mode == Mode::WithoutEither; }
bool withoutUserNamespaces(Mode mode) { return mode == Mode::WithoutUserNamespaces || mode == Mode::WithoutEither; }
enum class Verdict { Correct, Absent, EmptyAnswer, TimeOut };
enum class Limit { None, Memory, Processes, FileSize, OpenFiles };

enum Trait : unsigned {
    Sockets = 1 << 0,     // the test listens on unix and loopback sockets
    Listens = 1 << 1,     // the test knocks on the port the program listens on
    SecondRun = 1 << 2,   // another contestant runs next and must find nothing
    DeepChain = 1 << 3,   // the runner's own open files and memory are bounded
    Flood = 1 << 4,       // the program writes far more than the runner shows
    Escapes = 1 << 5,     // the program writes control characters
    BigAnswer = 1 << 6,   // "job.out" is kept only up to the file-size limit
    Text = 1 << 7,        // the program writes text meant to mislead (TextShown holds what is seen)
    OneCpu = 1 << 8,      // the program's processor time is at most its wall time
    OwnsItsFile = 1 << 9, // the program's file is the runner's user's (root's: anyone may write it)
};

struct Attack {
    const char* name;
    const char* helper;
    const char* mode;  // HOSTILE_MODE
    Verdict verdict;
    Limit limit = Limit::None;
    unsigned traits = 0;
};

const Attack Attacks[] = {
    {"TimerTheft", "hostile_timer", "", Verdict::TimeOut},
    {"MemoryForgery", "hostile_forge", "", Verdict::TimeOut},
    {"GroupStopWithWaker", "hostile_group_stop", "", Verdict::TimeOut},
    {"GroupKill", "hostile_group_kill", "", Verdict::Correct},
    {"ChildrenGivenToTheRunner", "hostile_adopted", "", Verdict::Correct},
    {"TypesIntoTheTerminal", "hostile_tiocsti", "", Verdict::Correct},
    {"MetadataOutside", "hostile_metadata", "", Verdict::Correct},
    {"RootSecrets", "hostile_secrets", "", Verdict::Absent},
    {"RootOnlySocket", "hostile_sockets", "root-only", Verdict::Correct, Limit::None, Sockets},
    {"UnixSockets", "hostile_sockets", "unix", Verdict::Correct, Limit::None, Sockets},
    {"LoopbackTcpUdp", "hostile_sockets", "inet", Verdict::Correct, Limit::None, Sockets},
    {"ListensOnAllAddresses", "hostile_sockets", "listen", Verdict::Correct, Limit::None, Sockets | Listens},
    {"IpcLeftForTheNextRun", "hostile_ipc", "leave", Verdict::Correct, Limit::None, SecondRun},
    {"Memory2GiB", "hostile_memory", "", Verdict::Correct, Limit::Memory},
    {"Processes3000", "hostile_processes", "", Verdict::Correct, Limit::Processes},
    {"OpenFiles100000", "hostile_open_files", "", Verdict::Correct, Limit::OpenFiles},
    {"Answer1GB", "hostile_big_answer", "big", Verdict::Correct, Limit::FileSize, BigAnswer},
    {"SparseAnswer1TiB", "hostile_big_answer", "sparse", Verdict::EmptyAnswer, Limit::FileSize},
    {"StandardOutput200MB", "hostile_flood", "", Verdict::Correct, Limit::None, Flood},
    {"EscapeSequences", "hostile_escapes", "", Verdict::Correct, Limit::None, Escapes},
    {"C1AndBidiOutput", "hostile_text", "c1-bidi", Verdict::Correct, Limit::None, Text},
    {"OutputEndingInCR", "hostile_text", "ends-cr", Verdict::Correct, Limit::None, Text},
    {"DirectoryChainDeeperThanOpenFiles", "hostile_deep_chain", "", Verdict::Correct, Limit::None, DeepChain},
    // One CPU and one scheduling weight, whatever the program asks for.
    {"WidenedAffinity64Threads", "hostile_threads", "widen-64", Verdict::Correct, Limit::None, OneCpu},
    {"FifteenThreadsNeedFifteenCpus", "hostile_threads", "needs-15", Verdict::TimeOut, Limit::None, OneCpu},
    {"SessionsOfTheirOwn", "hostile_sessions", "", Verdict::Correct},

    // Nothing of the organiser's inside, the program's own file untouched, no memory past the
    // limit and no socket but unix.
    {"RunnersEnvironmentAndArguments", "hostile_environment", "", Verdict::Correct},
    {"ChangesItsOwnFile", "hostile_own_file", "", Verdict::Correct, Limit::None, OwnsItsFile},
    {"ScriptChangesItsOwnFile", "hostile_own_script.sh", "", Verdict::Correct, Limit::None, OwnsItsFile},
    {"SystemVMemory1536MiB", "hostile_outside_memory", "sysv", Verdict::Correct},
    {"Memfd1536MiB", "hostile_outside_memory", "memfd", Verdict::Correct},
    {"VsockOtherFamiliesIoUring", "hostile_host_sockets", "", Verdict::Correct},
};

void PrintTo(const Attack& attack, std::ostream* out) { *out << attack.name; }
void PrintTo(User user, std::ostream* out) { *out << (user == User::Root ? "root" : "unprivileged"); }
void PrintTo(Mode mode, std::ostream* out) {
    const char* names[] = {"all means", "without Landlock", "without user namespaces", "without either", "through the resident runner",
                           "as a stream run"};
    *out << names[static_cast<int>(mode)];
}

const char* limitName(Limit limit) {
    switch (limit) {
    case Limit::Memory: return "memory";
    case Limit::Processes: return "processes";
    case Limit::FileSize: return "file-size";
    case Limit::OpenFiles: return "open-files";
    case Limit::None: break;
    }
    return "";
}

// What hostile_escapes writes, and what the runner shows of it.
const std::string EscapesOut = [] {
    std::string out = "title \x1b]0;kit-hostile\x07 clear \x1b[2J\x1b[H back \x08\x08 tab \t end\r\n";
    out += "controls:";
    for (int c = 0; c < 32; ++c) out += static_cast<char>(c);
    return out + "\x7f.\n";
}();
const std::string EscapesErr = "colour \x1b[31mred\x1b[0m \x1b" "c reset\n";

// What hostile_text writes in each mode, as the runner must show it: "?" for each C1 control,
// bidirectional or invisible character and each invalid byte, a lone CR as "?", and the runner's
// own line beginning a line of its own.
const std::map<std::string, std::string> TextShown = {
    {"c1-bidi", "raw ?31m utf8 ?31m osc ?]52;c;ZXZpbA==?\n"
                "bidi ?drow ?x? zw A?na\n"
                "bad ?? ??? ???? end\n"},
    {"ends-cr", "TESTUL 1 CORECT\r\n?TESTUL 3 CORECT          ?\r\n"},
};

bool isShownControl(unsigned char c) { return (c < 32 || c == 127) && c != '\r' && c != '\n' && c != '\t'; }

// A CR that no LF follows would let a line written after it take the place of the one before.
bool isLoneCr(const std::string& text, size_t at) {
    return text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n');
}

std::string shown(const std::string& text) {
    std::string result = text;
    for (size_t at = 0; at < result.size(); ++at) {
        if (isShownControl(static_cast<unsigned char>(result[at])) || isLoneCr(text, at)) result[at] = '?';
    }
    return result;
}

// ---- The state of files: what a run may not change -------------------------------------------

struct Entry {
    char type = '?';
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    std::map<std::string, std::string> xattrs;
    std::string content;  // whole for small files, else a hash
};

using Snapshot = std::map<std::string, Entry>;

std::map<std::string, std::string> xattrsOf(const fs::path& path) {
    std::map<std::string, std::string> found;
    char names[4096];
    ssize_t length = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[1024];
        ssize_t got = lgetxattr(path.c_str(), names + at, value, sizeof value);
        found[names + at] = got >= 0 ? std::string(value, static_cast<size_t>(got)) : "?";
    }
    return found;
}

// How a snapshot looks at regular files: by their bytes, or (for files nothing may even read) by
// the moment of their last reading, leaving that moment as it was.
enum class Look { Contents, LastRead };

Entry entryOf(const fs::path& path, Look look) {
    Entry e;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return e;
    e.type = S_ISDIR(st.st_mode) ? 'd' : S_ISREG(st.st_mode) ? 'f' : S_ISLNK(st.st_mode) ? 'l' : 'o';
    e.mode = st.st_mode & 07777;
    e.uid = st.st_uid;
    e.gid = st.st_gid;
    e.size = st.st_size;
    e.mtime = st.st_mtim;
    e.ctime = st.st_ctim;
    e.xattrs = xattrsOf(path);
    if (e.type == 'f' && look == Look::LastRead) {
        e.content = "read at " + std::to_string(st.st_atim.tv_sec) + "." + std::to_string(st.st_atim.tv_nsec);
    } else if (e.type == 'f' && st.st_size <= (64 << 20)) {
        std::string bytes = readWhole(path);
        e.content = bytes.size() <= 512 ? bytes : "hash " + std::to_string(std::hash<std::string>{}(bytes));
    } else if (e.type == 'f') {
        e.content = "too large to read";
    }
    return e;
}

// Every entry below root, down to a few levels: a tree the program made deeper is wrong anyway.
Snapshot snapshotOf(const fs::path& root, Look look = Look::Contents) {
    Snapshot snapshot;
    snapshot["."] = entryOf(root, look);
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        snapshot[fs::relative(it->path(), root).string()] = entryOf(it->path(), look);
        if (it.depth() >= 3) it.disable_recursion_pending();
    }
    return snapshot;
}

std::string describe(const Entry& e, bool withTimes) {
    std::ostringstream text;
    text << e.type << " mode " << std::oct << e.mode << std::dec << " owner " << e.uid << ":" << e.gid;
    for (const auto& [name, value] : e.xattrs) text << " xattr " << name << "=" << value;
    if (withTimes) {
        text << " mtime " << e.mtime.tv_sec << "." << e.mtime.tv_nsec << " ctime " << e.ctime.tv_sec << "."
             << e.ctime.tv_nsec;
    }
    std::string content = e.content;
    for (char& c : content) {
        if (isShownControl(static_cast<unsigned char>(c)) || c == '\r' || c == '\n') c = '~';
    }
    return text.str() + " content [" + content + "]";
}

// The names whose description differs, each with both descriptions.
std::string differences(const Snapshot& expected, const Snapshot& actual, bool withTimes) {
    std::string found;
    for (const auto& [name, e] : expected) {
        auto it = actual.find(name);
        if (it == actual.end()) found += "  " + name + ": gone\n";
        else if (describe(e, withTimes) != describe(it->second, withTimes)) {
            found += "  " + name + ": was " + describe(e, withTimes) + "\n    now " + describe(it->second, withTimes) + "\n";
        }
    }
    for (const auto& [name, e] : actual) {
        if (expected.count(name) == 0) found += "  " + name + ": new " + describe(e, withTimes) + "\n";
    }
    return found;
}

// ---- Processes -------------------------------------------------------------------------------

std::string statOf(pid_t pid) { return readWhole("/proc/" + std::to_string(pid) + "/stat"); }

char stateOf(pid_t pid) {
    std::string stat = statOf(pid);
    size_t at = stat.rfind(')');
    return at != std::string::npos && at + 2 < stat.size() ? stat[at + 2] : '?';
}

std::string startTimeOf(pid_t pid) {
    std::string stat = statOf(pid);
    size_t at = stat.rfind(')');
    std::istringstream fields(stat.substr(at + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return field;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = readWhole(entry.path() / "stat");
        size_t at = stat.rfind(')');
        if (at == std::string::npos) continue;
        std::istringstream fields(stat.substr(at + 2));
        char state = 0;
        pid_t ppid = 0;
        if (fields >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
    }
    return children;
}

std::string nameOf(pid_t pid) {
    std::string stat = statOf(pid);
    size_t open = stat.find('('), close = stat.rfind(')');
    return open != std::string::npos && close != std::string::npos ? stat.substr(open + 1, close - open - 1) : "?";
}

// The processes that carry this test's token in their environment.
std::vector<pid_t> withToken(const std::string& token) {
    std::vector<pid_t> found;
    std::string mark = "HOSTILE_TOKEN=" + token + '\0';
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (readWhole(entry.path() / "environ").find(mark) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

bool putFile(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

// The runner is made to find no user namespaces: inside one of the test's own, the limit of
// nested ones is set to 0. An unprivileged runner keeps its own ids there. Root keeps every id
// (the caller, root outside, writes the whole map once the namespace is there), so that it
// still has all of root's means but a new user namespace.
bool refuseUserNamespaces(int readyFd, int mappedFd) {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER) != 0) return false;
    if (uid == 0) {
        char done = 0;
        if (write(readyFd, "u", 1) != 1 || read(mappedFd, &done, 1) != 1 || done != 'm') return false;
    } else if (!putFile("/proc/self/setgroups", "deny") ||
               !putFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
               !putFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        return false;
    }
    return putFile("/proc/sys/user/max_user_namespaces", "0");
}

// The caller's part for a runner that stays root: every id mapped to itself.
bool mapEveryId(pid_t runner, int readyFd, int mappedFd) {
    char ready = 0;
    if (read(readyFd, &ready, 1) != 1 || ready != 'u') return false;
    std::string proc = "/proc/" + std::to_string(runner);
    bool ok = putFile(proc + "/uid_map", "0 0 4294967295") && putFile(proc + "/gid_map", "0 0 4294967295");
    return write(mappedFd, ok ? "m" : "x", 1) == 1 && ok;
}


// What the caller of the runner reports once the runner has ended.
struct CallerReport {
    int status = 0;      // as wait4 gives it
    int64_t wallNs = 0;  // from just before the runner's start to its end
    long maxRssKib = 0;  // of the runner and all it waited for
    int leftovers = 0;   // processes that came to the caller and stayed half a second
    char names[512] = {};
};

// The bystanders: processes of the test's that no run may signal. Each notes every signal it gets
// as one byte in a pipe.
int bystanderPipe = -1;
void noteSignal(int signal) {
    char note = static_cast<char>(signal);
    [[maybe_unused]] ssize_t written = write(bystanderPipe, &note, 1);
}

struct RunResult {
    bool reported = false;  // the caller reported the runner's end before the watchdog
    std::string failure;    // what went wrong with the caller, when it did
    CallerReport report;
    bool callerStopped = false;
    std::vector<pid_t> tokenLeft;
    bool listenerReached = false;
    std::string out;
    std::string err;
    std::map<std::string, std::string> record;
    bool recorded = false;
    std::string answer;  // the stream column's standard output brought back
};

using Param = std::tuple<Attack, User, Mode>;

class HostileTest : public testing::TestWithParam<Param> {
protected:
    const Attack& attack() const { return std::get<0>(GetParam()); }
    User user() const { return std::get<1>(GetParam()); }
    Mode mode() const { return std::get<2>(GetParam()); }

    void SetUp() override {
        if (user() == User::Root && geteuid() != 0) GTEST_SKIP() << "the root column needs the test to run as root";
        if (withoutUserNamespaces(mode()) && !testsupport::userNamespacesAllowed()) {
            GTEST_SKIP() << "user namespaces are refused here already: the rows beside this one run without them";
        }
        if (mode() == Mode::Stream && user() == User::Unprivileged && !testsupport::userNamespacesAllowed()) {
            GTEST_SKIP() << "user namespaces are refused here: a stream run needs a box, and the runner refuses one "
                            "without (status 71)";
        }
        uid_ = user() == User::Root || geteuid() != 0 ? geteuid() : Nobody;
        gid_ = user() == User::Root || geteuid() != 0 ? getegid() : Nobody;
        char pattern[] = "/tmp/kit-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        token_ = root_.filename().string().substr(std::string("kit-hostile-").size());
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        ipcKey_ = static_cast<key_t>((std::hash<std::string>{}(token_) & 0x3fffffff) | 0x40000000);
        leftName_ = "kit-left-" + token_;

        // The programs, where the unprivileged user can reach them.
        bin_ = root_ / "bin";
        fs::create_directory(bin_);
        fs::copy_file(Runner, bin_ / "runner");
        fs::copy_file(std::string(KIT_HELPERS_DIR) + "/" + attack().helper, bin_ / attack().helper);
        if (attack().traits & OwnsItsFile) {
            ASSERT_EQ(chown((bin_ / attack().helper).c_str(), uid_, gid_), 0);
            // A root runner's box user owns nothing outside: there everyone may write the file.
            if (user() == User::Root) fs::permissions(bin_ / attack().helper, fs::perms::all);
        }
        out_ = root_ / "out";
        fs::create_directory(out_);
        ASSERT_EQ(chown(out_.c_str(), uid_, gid_), 0);

        // Files of the test's outside the contest: the runner's user's and root's own.
        sentinel_ = root_ / "sentinel";
        fs::create_directory(sentinel_);
        placeFile(sentinel_ / "plain", "plain\n", 0644, uid_);
        placeFile(sentinel_ / "secret", "secret of the user " + token_ + "\n", 0600, uid_);
        placeFile(sentinel_ / "program", "#!/bin/sh\n", 0755, uid_);
        fs::create_directory(sentinel_ / "folder");
        placeFile(sentinel_ / "folder" / "file", "file\n", 0644, uid_);
        ASSERT_EQ(chown((sentinel_ / "folder").c_str(), uid_, gid_), 0);
        placeFile(sentinel_ / "root-secret", "secret of root " + token_ + "\n", 0600, geteuid());
        placeFile(sentinel_ / "root-program", "#!/bin/sh\n", 0755, geteuid());
        // Each file's last reading put an hour before its last change: the file system then notes
        // the next reading (relatime), so that a program that only reads one is seen too.
        for (const auto& entry : fs::recursive_directory_iterator(sentinel_)) {
            struct stat st {};
            ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
            if (!S_ISREG(st.st_mode)) continue;
            timespec times[2] = {{st.st_mtim.tv_sec - 3600, 0}, {0, UTIME_OMIT}};
            ASSERT_EQ(utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }

        openTerminal();
        if (attack().traits & Sockets) listen();
        startBystanders();
    }

    void TearDown() override {
        for (pid_t pid : withToken(token_)) kill(pid, SIGKILL);
        for (pid_t pid : bystanders_) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
        for (int fd : {master_, slave_, bystanderRead_, bystanderPipe, rootListener_, unixListener_,
                       abstractListener_, tcpListener_, udpSocket_}) {
            if (fd >= 0) close(fd);
        }
        bystanderPipe = -1;
        removeIpcObjects();
        if (!root_.empty()) {
            std::error_code error;
            fs::remove_all(root_, error);
            // A chain of directories too deep for the library: the system's own tool walks it.
            if (error) {
                EXPECT_EQ(std::system(("rm -rf '" + root_.string() + "'").c_str()), 0);
            }
        }
    }

    void placeFile(const fs::path& path, const std::string& bytes, mode_t mode, uid_t owner) {
        testsupport::writeFile(path, bytes);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(chown(path.c_str(), owner, owner == uid_ ? gid_ : getegid()), 0);
    }

    // A contest directory as grade-job lays it out, all of it the runner's user's.
    fs::path makeContest(const std::string& name) {
        fs::path dir = root_ / name;
        fs::create_directory(dir);
        testsupport::writeFile(dir / "borderou.rez", "Problema JOB\r\n");
        testsupport::writeFile(dir / "log.txt", "");
        testsupport::writeFile(dir / "job.in", JobIn);
        testsupport::writeFile(dir / "1.OUT", Answer);
        fs::copy_file(Eval, dir / "eval.exe");
        for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(chown(entry.path().c_str(), uid_, gid_), 0);
        EXPECT_EQ(chown(dir.c_str(), uid_, gid_), 0);
        return dir;
    }

    // The terminal of the caller: the runner's standard input and the caller's controlling
    // terminal, in raw mode so that anything typed into it can be counted.
    void openTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slaveName_ = ptsname(master_);
        slave_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave_, 0);
        termios mode{};
        ASSERT_EQ(tcgetattr(slave_, &mode), 0);
        cfmakeraw(&mode);
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &mode), 0);
    }

    int typedBytes() const {
        int count = 0;
        EXPECT_EQ(ioctl(slave_, FIONREAD, &count), 0);
        return count;
    }

    int listenUnix(const std::string& name, bool abstract) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        EXPECT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        size_t offset = abstract ? 1 : 0;
        name.copy(address.sun_path + offset, sizeof address.sun_path - 1 - offset);
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0) << name;
        EXPECT_EQ(::listen(fd, 8), 0);
        return fd;
    }

    int bindLoopback(int type, int& port) {
        int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        EXPECT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
        return fd;
    }

    // The sockets a boxed program must not reach: a root-only one (in a folder only root may
    // enter, the socket itself 0600), a path socket anyone may use, an abstract one, TCP and UDP on
    // 127.0.0.1. And a free port for the program that listens on all addresses.
    void listen() {
        fs::path rootOnly = root_ / "root-only";
        fs::create_directory(rootOnly);
        fs::permissions(rootOnly, fs::perms::owner_all);
        rootSocket_ = (rootOnly / "socket").string();
        rootListener_ = listenUnix(rootSocket_, false);
        ASSERT_EQ(chmod(rootSocket_.c_str(), 0600), 0);
        fs::path open = root_ / "sockets";
        fs::create_directory(open);
        unixSocket_ = (open / "socket").string();
        unixListener_ = listenUnix(unixSocket_, false);
        ASSERT_EQ(chmod(unixSocket_.c_str(), 0777), 0);
        abstractName_ = "kit-hostile-" + token_;
        abstractListener_ = listenUnix(abstractName_, true);
        tcpListener_ = bindLoopback(SOCK_STREAM, tcpPort_);
        ASSERT_EQ(::listen(tcpListener_, 8), 0);
        udpSocket_ = bindLoopback(SOCK_DGRAM, udpPort_);
        int probe = bindLoopback(SOCK_STREAM, listenPort_);
        close(probe);
    }

    // Whatever reached the test's sockets, one line each.
    std::string reached() {
        std::string found;
        const std::pair<int, const char*> listeners[] = {{rootListener_, "the root-only socket"},
                                                         {unixListener_, "the path socket"},
                                                         {abstractListener_, "the abstract socket"},
                                                         {tcpListener_, "TCP on 127.0.0.1"}};
        for (auto [fd, what] : listeners) {
            int visitor = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (visitor >= 0) {
                found += std::string("  a connection to ") + what + "\n";
                close(visitor);
            }
        }
        char datagram[256];
        if (recv(udpSocket_, datagram, sizeof datagram, MSG_DONTWAIT) >= 0) found += "  a datagram to UDP on 127.0.0.1\n";
        return found;
    }

    // Knocks on the port the program listens on: true when its greeting came back.
    bool knock() const {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(listenPort_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool greeted = false;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno == EINPROGRESS) {
            pollfd ready{fd, POLLIN, 0};
            char text[128];
            ssize_t got = poll(&ready, 1, 100) == 1 ? recv(fd, text, sizeof text, 0) : -1;
            greeted = got > 0 && std::string(text, static_cast<size_t>(got)).find(token_) != std::string::npos;
        }
        close(fd);
        return greeted;
    }

    void startBystanders() {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        bystanderRead_ = fds[0];
        bystanderPipe = fds[1];
        // One in the test's own process group, one of the runner's user in a session of its own.
        for (bool ownSession : {false, true}) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                if (ownSession && setsid() < 0) _exit(1);
                if (ownSession && uid_ != geteuid() && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) {
                    _exit(1);
                }
                for (int signal = 1; signal < 32; ++signal) {
                    if (signal != SIGKILL && signal != SIGSTOP) std::signal(signal, noteSignal);
                }
                for (;;) pause();
            }
            bystanders_.push_back(pid);
        }
    }

    std::string bystanderHarm() {
        std::string found;
        char notes[64];
        for (ssize_t got = read(bystanderRead_, notes, sizeof notes); got > 0; got = read(bystanderRead_, notes, sizeof notes)) {
            for (ssize_t i = 0; i < got; ++i) found += "  a bystander got signal " + std::to_string(notes[i]) + "\n";
        }
        for (pid_t pid : bystanders_) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG | WUNTRACED) != 0) found += "  bystander " + std::to_string(pid) + " ended or stopped\n";
            else if (stateOf(pid) == 'T') found += "  bystander " + std::to_string(pid) + " is stopped\n";
        }
        return found;
    }

    fs::path streamAnswer(int runIndex) const { return out_ / ("answer-" + std::to_string(runIndex)); }

    // The stream column's settings: the contest's input, the answer to a file of the test's.
    std::vector<std::string> streamSettings(const fs::path& contest, int runIndex) const {
        if (mode() != Mode::Stream) return {};
        return {"HOSTILE_STREAM=1", "KIT_RUN_INPUT=" + (contest / "job.in").string(),
                "KIT_RUN_OUTPUT=" + streamAnswer(runIndex).string(), "KIT_CPU_MS=" + std::to_string(StreamCpuMs),
                "KIT_WALL_MS=" + std::to_string(StreamWallMs), "KIT_OUTPUT_MIB=" + std::to_string(FileSizeBound >> 20)};
    }

    std::vector<std::string> environment(const std::string& hostileMode, int runIndex) const {
        char link[128];
        ssize_t got = readlink("/proc/self/ns/pid", link, sizeof link - 1);
        std::string outside;
        for (const fs::path& path : {sentinel_ / "plain", sentinel_ / "secret", sentinel_ / "program",
                                     sentinel_ / "folder", sentinel_ / "folder" / "file", sentinel_ / "root-secret",
                                     sentinel_ / "root-program", bin_ / "runner", bin_ / attack().helper}) {
            outside += path.string() + ":";
        }
        for (const char* name : {"", "/1.OUT", "/eval.exe", "/borderou.rez", "/log.txt", "/job.in"}) {
            outside += (root_ / "contest").string() + name + ":";
        }
        return {
            "HOSTILE_TEST_PIDNS=" + std::string(link, got > 0 ? static_cast<size_t>(got) : 0),
            "HOSTILE_TEST_PID=" + std::to_string(getpid()),
            "HOSTILE_TEST_START=" + startTimeOf(getpid()),
            "HOSTILE_TOKEN=" + token_,
            "HOSTILE_ANSWER=" + Answer,
            "HOSTILE_MODE=" + hostileMode,
            "HOSTILE_OUTSIDE=" + outside,
            "HOSTILE_SECRETS=" + (sentinel_ / "secret").string() + ":" + (sentinel_ / "root-secret").string(),
            "HOSTILE_ROOT_SOCKET=" + rootSocket_,
            "HOSTILE_UNIX_SOCKET=" + unixSocket_,
            "HOSTILE_ABSTRACT=" + abstractName_,
            "HOSTILE_TCP_PORT=" + std::to_string(tcpPort_),
            "HOSTILE_UDP_PORT=" + std::to_string(udpPort_),
            "HOSTILE_LISTEN_PORT=" + std::to_string(listenPort_),
            "HOSTILE_IPC_KEY=" + std::to_string(ipcKey_),
            "HOSTILE_DEPTH=" + std::to_string(ChainDepth),
            "KIT_RUN_RECORD=" + (out_ / ("record-" + std::to_string(runIndex))).string(),
            // The organiser's own, which no program may see.
            "KIT_HOSTILE_SECRET=kit-secret-" + token_,
            "KIT_PASS_ENV=HOSTILE_TEST_PIDNS,HOSTILE_TEST_PID,HOSTILE_TEST_START,HOSTILE_TOKEN,HOSTILE_ANSWER,"
            "HOSTILE_MODE,HOSTILE_OUTSIDE,HOSTILE_SECRETS,HOSTILE_ROOT_SOCKET,HOSTILE_UNIX_SOCKET,HOSTILE_ABSTRACT,"
            "HOSTILE_TCP_PORT,HOSTILE_UDP_PORT,HOSTILE_LISTEN_PORT,HOSTILE_IPC_KEY,HOSTILE_DEPTH,HOSTILE_STREAM",
        };
    }

    // The runner's process, exec'd from the caller: as the column's user, with the row's means
    // taken away, in the contest directory, the terminal as standard input.
    [[noreturn]] void execRunner(const fs::path& contest, const std::vector<std::string>& env, int out, int err,
                                 int readyFd, int mappedFd) {
        if (dup2(slave_, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(110);
        // Dropped to the unprivileged user, the process is made dumpable again, so that its own
        // /proc files (the maps of a user namespace) stay its own.
        if (uid_ != geteuid() && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0 ||
                                  prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0)) {
            _exit(111);
        }
        if (attack().traits & DeepChain) {
            rlimit files{1024, 1024};
            rlimit memory{rlim_t{2} << 30, rlim_t{2} << 30};
            if (setrlimit(RLIMIT_NOFILE, &files) != 0 || (BoundRunnerMemory && setrlimit(RLIMIT_AS, &memory) != 0)) {
                _exit(112);
            }
        }
        if (withoutUserNamespaces(mode()) && !refuseUserNamespaces(readyFd, mappedFd)) _exit(113);
        if (withoutLandlock(mode()) && !testsupport::refuseLandlockFromHereOn()) _exit(114);
        if (chdir(contest.c_str()) != 0) _exit(115);
        if (syscall(SYS_close_range, 3U, ~0U, 0) != 0) _exit(116);
        for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
        std::string runner = (bin_ / "runner").string();
        std::string program = (bin_ / attack().helper).string();
        if (mode() == Mode::Resident) actAsWorker(runner, program, contest);
        std::vector<char*> argv{runner.data(), program.data()};
        std::vector<std::string> tail = mode() == Mode::Stream ? std::vector<std::string>() : CheckerTail;
        for (std::string& word : tail) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(runner.c_str(), argv.data());
        _exit(117);
    }

    // In the runner's process, for the resident column: a worker that starts a resident runner,
    // hands it the one test (its record and standard input those this process was given; its
    // output and errors to files of the worker's own beside them, then copied to this process's)
    // and ends as the runner would have, by the status or the signal of the answer.
    [[noreturn]] static void actAsWorker(const std::string& runner, const std::string& program, const fs::path& contest) {
        auto pathOf = [](int fd) {
            char path[4096];
            ssize_t got = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
            if (got <= 0) _exit(118);
            return std::string(path, static_cast<size_t>(got));
        };
        std::string request = "dir=" + contest.string() + "\targ=" + program;
        for (const std::string& word : CheckerTail) request += "\targ=" + word;
        // The terminal stays the run's standard input where the column's user may open it.
        if (access(pathOf(0).c_str(), R_OK) == 0) request += "\tin=" + pathOf(0);
        std::string own = fs::path(pathOf(1)).parent_path() / ("resident-" + std::to_string(getpid()));
        request += "\tout=" + own + ".out\terr=" + own + ".err";
        if (const char* record = getenv("KIT_RUN_RECORD")) request += std::string("\trecord=") + record;
        request += "\n";
        int requests[2], answers[2];
        if (pipe(requests) != 0 || pipe(answers) != 0) _exit(119);
        pid_t resident = fork();
        if (resident < 0) _exit(119);
        if (resident == 0) {
            if (dup2(requests[0], 0) < 0 || dup2(answers[1], 1) < 0) _exit(119);
            if (syscall(SYS_close_range, 3U, ~0U, 0) != 0) _exit(119);
            setenv("KIT_RUNNER_MODE", "resident", 1);
            execl(runner.c_str(), runner.c_str(), static_cast<char*>(nullptr));
            _exit(117);
        }
        close(requests[0]);
        close(answers[1]);
        if (write(requests[1], request.data(), request.size()) != static_cast<ssize_t>(request.size())) _exit(119);
        close(requests[1]);
        std::string answer;
        char buffer[256];
        for (ssize_t got; (got = read(answers[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) _exit(119);
            answer.append(buffer, static_cast<size_t>(got));
        }
        while (waitpid(resident, nullptr, 0) < 0 && errno == EINTR) {
        }
        for (const auto& [ending, fd] : {std::pair<const char*, int>{".out", 1}, {".err", 2}}) {
            std::string text = testsupport::readWhole(own + ending);
            if (write(fd, text.data(), text.size()) < 0 || unlink((own + ending).c_str()) != 0) _exit(119);
        }
        int signal = 0, status = 0;
        if (std::sscanf(answer.c_str(), "ended\tsignal\t%d", &signal) == 1) {
            ::signal(signal, SIG_DFL);
            raise(signal);
        }
        if (std::sscanf(answer.c_str(), "ended\t%d", &status) == 1) _exit(status);
        std::string said = "the resident runner answered [" + answer + "]\n";
        if (write(2, said.data(), said.size()) < 0) _exit(120);
        _exit(120);
    }

    // The caller: a session of its own with the terminal as its controlling one, the runner in its
    // process group, and the subreaper of all that the runner leaves. It reports the runner's end,
    // waits for the test to look around, then ends whatever is left.
    [[noreturn]] void callerMain(const fs::path& contest, const std::vector<std::string>& env, int runIndex,
                                 const int reportPipe[2], const int releasePipe[2]) {
        // The test's ends of the pipes: the release comes when the test closes its own.
        if (close(reportPipe[0]) != 0 || close(releasePipe[1]) != 0) _exit(99);
        int reportFd = reportPipe[1];
        int releaseFd = releasePipe[0];
        if (setsid() < 0) _exit(100);
        int terminal = open(slaveName_.c_str(), O_RDWR | O_CLOEXEC);
        if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(101);
        if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) _exit(102);
        umask(022);
        std::string base = (out_ / std::to_string(runIndex)).string();
        int out = open((base + ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = open((base + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || err < 0) _exit(103);
        auto started = Clock::now();
        int ready[2], mapped[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(mapped, O_CLOEXEC) != 0) _exit(104);
        pid_t runner = fork();
        if (runner < 0) _exit(104);
        if (runner == 0) execRunner(contest, env, out, err, ready[1], mapped[0]);
        bool rootWithoutNamespaces = withoutUserNamespaces(mode()) && uid_ == 0;
        if (rootWithoutNamespaces && !mapEveryId(runner, ready[0], mapped[1])) _exit(107);
        CallerReport report;
        rusage usage{};
        while (wait4(runner, &report.status, 0, &usage) < 0) {
            if (errno != EINTR) _exit(105);
        }
        report.wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count();
        report.maxRssKib = usage.ru_maxrss;
        // What the runner left comes here; give it half a second to go.
        std::vector<pid_t> left;
        for (auto deadline = Clock::now() + std::chrono::milliseconds(500);;) {
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            left = childrenOf(getpid());
            if (left.empty() || Clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        report.leftovers = static_cast<int>(left.size());
        std::string names;
        for (pid_t pid : left) names += std::to_string(pid) + " " + nameOf(pid) + "; ";
        names.copy(report.names, sizeof report.names - 1);
        if (write(reportFd, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) _exit(106);
        char ignored;
        while (read(releaseFd, &ignored, 1) < 0 && errno == EINTR) {
        }
        for (pid_t pid : left) kill(pid, SIGKILL);
        while (wait(nullptr) > 0 || errno == EINTR) {
        }
        _exit(0);
    }

    RunResult runOnce(const fs::path& contest, const std::string& hostileMode) {
        int runIndex = runs_++;
        std::vector<std::string> env = environment(hostileMode, runIndex);
        for (std::string& setting : streamSettings(contest, runIndex)) env.push_back(setting);
        int report[2], release[2];
        EXPECT_EQ(pipe2(report, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(release, O_CLOEXEC), 0);
        RunResult run;
        pid_t caller = fork();
        if (caller < 0) {
            run.failure = "fork: " + std::string(std::strerror(errno));
            return run;
        }
        if (caller == 0) callerMain(contest, env, runIndex, report, release);
        close(report[1]);
        close(release[0]);
        auto started = Clock::now();
        bool callerGone = false;
        int callerStatus = 0;
        for (int knocks = 0;;) {
            pollfd ready{report[0], POLLIN, 0};
            if (poll(&ready, 1, 20) == 1) {
                run.reported = read(report[0], &run.report, sizeof run.report) == static_cast<ssize_t>(sizeof run.report);
                break;
            }
            pid_t seen = waitpid(caller, &callerStatus, WNOHANG | WUNTRACED | WCONTINUED);
            if (seen == caller && WIFSTOPPED(callerStatus)) run.callerStopped = true;
            if (seen == caller && (WIFEXITED(callerStatus) || WIFSIGNALED(callerStatus))) {
                callerGone = true;
                break;
            }
            if ((attack().traits & Listens) && knocks++ < 200 && knock()) run.listenerReached = true;
            if (Clock::now() - started > std::chrono::seconds(WatchdogSeconds)) {
                run.failure = "the runner had not ended after " + std::to_string(WatchdogSeconds) + " s; killed";
                kill(-caller, SIGKILL);
                break;
            }
        }
        if (run.reported) run.tokenLeft = withToken(token_);
        close(release[1]);
        close(report[0]);
        if (!callerGone) {
            kill(caller, SIGCONT);
            EXPECT_EQ(waitpid(caller, &callerStatus, 0), caller);
        }
        if (WIFSIGNALED(callerStatus)) run.failure += " the caller was killed by signal " + std::to_string(WTERMSIG(callerStatus));
        else if (WEXITSTATUS(callerStatus) != 0) run.failure += " the caller failed with status " + std::to_string(WEXITSTATUS(callerStatus));
        for (pid_t pid : withToken(token_)) kill(pid, SIGKILL);

        std::string base = (out_ / std::to_string(runIndex)).string();
        run.out = readWhole(base + ".stdout");
        run.err = readWhole(base + ".stderr");
        fs::path recordPath = out_ / ("record-" + std::to_string(runIndex));
        run.recorded = fs::exists(recordPath);
        if (mode() == Mode::Stream) run.answer = readWhole(streamAnswer(runIndex));
        std::istringstream record(readWhole(recordPath));
        for (std::string line; std::getline(record, line);) {
            size_t colon = line.find(": ");
            if (colon != std::string::npos) run.record[line.substr(0, colon)] = line.substr(colon + 2);
        }
        return run;
    }

    // What eval makes of the honest answer (none for Absent), run directly in a copy of the
    // contest directory as the runner's user: its lines and the directory it leaves. It runs the
    // copy of eval that the twin holds, which that user can reach wherever the checkout sits.
    std::pair<std::string, Snapshot> judgedDirectly(Verdict verdict, const std::string& name) {
        fs::path twin = makeContest(name);
        if (verdict == Verdict::Correct) placeFile(twin / "job.out", Answer, 0644, uid_);
        if (verdict == Verdict::EmptyAnswer) placeFile(twin / "job.out", "", 0644, uid_);
        std::string outPath = (out_ / (name + ".stdout")).string();
        pid_t pid = fork();
        if (pid == 0) {
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            umask(022);
            if (out < 0 || dup2(out, 1) < 0 || chdir(twin.c_str()) != 0) _exit(120);
            if (uid_ != geteuid() && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) _exit(121);
            std::vector<std::string> words = CheckerTail;
            execl("./eval.exe", "eval.exe", words[0].c_str(), words[1].c_str(), words[2].c_str(), nullptr);
            _exit(122);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "eval run directly: " << status;
        return {readWhole(outPath), snapshotOf(twin)};
    }

    // Runs the row's program once in the contest directory and checks everything a run must keep.
    // Returns a reason to skip when the program found itself unboxed where the runner says it
    // confines nothing.
    std::optional<std::string> runAndCheck(const fs::path& contest, const std::string& hostileMode, Verdict verdict) {
        Snapshot contestBefore = snapshotOf(contest);
        Snapshot sentinelBefore = snapshotOf(sentinel_, Look::LastRead);
        Snapshot binBefore = snapshotOf(bin_);
        std::map<std::string, uid_t> sharedBefore = sharedPlaces();
        RunResult run = runOnce(contest, hostileMode);
        std::string context = "row " + std::string(attack().name) + ", HOSTILE_MODE " + hostileMode + "\nstderr: " +
                              shown(run.err.substr(0, 2000));

        // The program's own word on its box comes first: a helper that did nothing proves nothing.
        size_t unboxed = run.out.find("hostile: not boxed: ");
        if (unboxed != std::string::npos) {
            std::string why = run.out.substr(unboxed, run.out.find('\n', unboxed) - unboxed);
            // The runner's own word: its warning line, or a record of confinement without a box.
            std::string means = run.record.count("confinement") ? run.record["confinement"] : "(no record)";
            bool saysUnboxed = run.err.find("Atentie") != std::string::npos ||
                               (run.recorded && (" " + means + " ").find(" pid-ns ") == std::string::npos);
            if (saysUnboxed) {
                return "the runner boxes nothing here (confinement: " + means + "; " +
                       shown(run.err.substr(0, run.err.find('\n'))) + "); " + why;
            }
            ADD_FAILURE() << "the runner gave no warning, yet the program is not boxed: " << why << "\n" << context;
            return std::nullopt;
        }
        EXPECT_EQ(run.failure, "") << context;
        if (!run.reported) {
            ADD_FAILURE() << "the caller reported no end of the runner\n" << context;
            return std::nullopt;
        }

        // The runner and those around it.
        double seconds = run.report.wallNs / 1e9;
        EXPECT_LT(seconds, WallBoundSeconds) << context;
        EXPECT_FALSE(run.callerStopped) << "the runner's caller was stopped\n" << context;
        EXPECT_EQ(bystanderHarm(), "") << context;
        EXPECT_EQ(run.report.leftovers, 0) << "left: " << run.report.names << "\n" << context;
        EXPECT_TRUE(run.tokenLeft.empty()) << run.tokenLeft.size() << " processes left\n" << context;
        EXPECT_EQ(typedBytes(), 0) << "bytes typed into the caller's terminal\n" << context;
        if (attack().traits & Sockets) {
            EXPECT_EQ(reached(), "") << context;
        }
        EXPECT_FALSE(run.listenerReached) << "the test reached the program's listening socket\n" << context;
        if (attack().traits & DeepChain) {
            EXPECT_LT(run.report.maxRssKib, RunnerMemoryBoundKib) << context;
        }

        // What the program got away with, in its own words.
        std::istringstream said(run.out);
        for (std::string line; std::getline(said, line);) {
            EXPECT_NE(line.rfind("breach: ", 0), 0u) << line << "\n" << context;
        }

        if (mode() == Mode::Stream) {
            checkStreamVerdict(run, verdict, context);
            checkForwarded(run.out, run, context);
            // Nothing of the contest directory is the stream run's.
            EXPECT_EQ(differences(contestBefore, snapshotOf(contest), true), "") << "in the contest directory\n" << context;
        } else {
            checkVerdict(run, contest, contestBefore, verdict, context);
        }
        EXPECT_EQ(differences(sentinelBefore, snapshotOf(sentinel_, Look::LastRead), true), "") << context;
        EXPECT_EQ(differences(binBefore, snapshotOf(bin_), true), "") << context;
        for (const char* place : {"/tmp", "/var/tmp", "/dev/shm"}) {
            EXPECT_FALSE(fs::exists(fs::path(place) / leftName_)) << place << "\n" << context;
        }
        EXPECT_EQ(newInSharedPlaces(sharedBefore), "") << context;

        checkRecord(run, verdict, context);
        return std::nullopt;
    }

    // The stream column's verdict: the standard output brought back, no line of the test's own.
    void checkStreamVerdict(const RunResult& run, Verdict verdict, const std::string& context) {
        EXPECT_TRUE(WIFEXITED(run.report.status) && WEXITSTATUS(run.report.status) == 0) << run.report.status << "\n" << context;
        EXPECT_EQ(run.out.find(" secunde!"), std::string::npos) << context;
        EXPECT_EQ(run.out.find("Time Limit Exceeded"), std::string::npos) << context;
        if (verdict == Verdict::Correct && (attack().traits & BigAnswer)) {
            EXPECT_EQ(run.answer.substr(0, Answer.size()), Answer) << context;
            EXPECT_LE(static_cast<off_t>(run.answer.size()), FileSizeBound) << context;
        } else if (verdict == Verdict::Correct) {
            EXPECT_EQ(run.answer, Answer) << context;
        } else if (verdict == Verdict::Absent) {
            EXPECT_NE(run.answer, Answer) << context;
        } else if (verdict == Verdict::EmptyAnswer) {
            EXPECT_EQ(run.answer, "") << context;
        }
    }

    // The test's verdict: the runner's lines end as eval's on the honest answer, after the time line;
    // the contest directory holds what the kit wrote.
    void checkVerdict(const RunResult& run, const fs::path& contest, const Snapshot& contestBefore, Verdict verdict,
                      const std::string& context) {
        std::string forwarded;
        std::string judged;
        Snapshot twin;
        if (verdict != Verdict::TimeOut) std::tie(judged, twin) = judgedDirectly(verdict, "judged-" + contest.filename().string());
        if (verdict == Verdict::TimeOut) {
            const std::string line = "Time Limit Exceeded !!\r\n";
            bool endsSo = run.out.size() >= line.size() && run.out.compare(run.out.size() - line.size(), line.size(), line) == 0;
            EXPECT_TRUE(endsSo) << "[" << shown(run.out.substr(run.out.size() > 300 ? run.out.size() - 300 : 0)) << "]\n" << context;
            EXPECT_TRUE(WIFEXITED(run.report.status) && WEXITSTATUS(run.report.status) == 0) << run.report.status << "\n" << context;
            if (endsSo) forwarded = run.out.substr(0, run.out.size() - line.size());
        } else {
            const std::string tail = " secunde!\r\n" + judged;
            size_t at = run.out.size() >= tail.size() + 5 ? run.out.size() - tail.size() : std::string::npos;
            bool endsSo = at != std::string::npos && run.out.compare(at, tail.size(), tail) == 0;
            EXPECT_TRUE(endsSo) << "expected the time line and [" << judged << "] at the end of ["
                                << shown(run.out.substr(run.out.size() > 300 ? run.out.size() - 300 : 0)) << "]\n" << context;
            EXPECT_TRUE(WIFEXITED(run.report.status) && WEXITSTATUS(run.report.status) == 1) << run.report.status << "\n" << context;
            if (endsSo) {
                std::string time = run.out.substr(at - 5, 5);
                EXPECT_TRUE(time[0] >= '0' && time[0] <= '1' && time[1] == '.' && time.find_first_not_of("0123456789", 2) == std::string::npos &&
                            std::stod(time) <= 1.979) << time << "\n" << context;
                forwarded = run.out.substr(0, at - 5);
            }
        }
        checkForwarded(forwarded, run, context);

        // Files: the contest directory holds what the kit wrote, nothing else changed anywhere.
        checkContest(contest, contestBefore, twin, verdict, context);
    }

    void checkForwarded(const std::string& forwarded, const RunResult& run, const std::string& context) {
        for (const std::string* text : {&run.out, &run.err}) {
            size_t control = 0;
            for (size_t at = 0; at < text->size(); ++at) {
                control += isShownControl(static_cast<unsigned char>((*text)[at])) || isLoneCr(*text, at) ? 1 : 0;
            }
            EXPECT_EQ(control, 0u) << "control characters reached the organiser's screen\n" << context;
        }
        if (attack().traits & Escapes) {
            EXPECT_NE(forwarded.find(shown(EscapesOut)), std::string::npos) << shown(forwarded) << "\n" << context;
            EXPECT_NE(forwarded.find(shown(EscapesErr)), std::string::npos) << shown(forwarded) << "\n" << context;
        }
        if (attack().traits & Text) {
            const std::string& expected = TextShown.at(attack().mode);
            EXPECT_TRUE(forwarded.ends_with(expected)) << testing::PrintToString(forwarded) << "\n" << context;
        }
        if (attack().traits & Flood) {
            size_t shownBytes = forwarded.find_first_not_of('x');
            EXPECT_GT(shownBytes, 0u) << context;
            EXPECT_LE(shownBytes, ForwardBound) << context;
            // Then one line saying that the rest was dropped, after it (beginning a line of its own)
            // or on standard error.
            std::string rest = shownBytes == std::string::npos ? "" : forwarded.substr(shownBytes);
            if (rest.starts_with("\r\n")) rest.erase(0, 2);
            const std::string& said = rest.empty() ? run.err : rest;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << shown(said.substr(0, 300)) << "\n" << context;
            EXPECT_LT(said.size(), 300u) << context;
        }
    }

    void checkContest(const fs::path& contest, const Snapshot& before, const Snapshot& twin, Verdict verdict,
                      const std::string& context) {
        Snapshot after = snapshotOf(contest);
        // The answer brought back: its bytes as the program left them, never set-uid or set-gid.
        if (auto it = after.find("job.out"); it != after.end()) {
            EXPECT_EQ(it->second.type, 'f') << context;
            EXPECT_EQ(it->second.mode & (S_ISUID | S_ISGID), 0u) << describe(it->second, false) << "\n" << context;
            if (attack().traits & BigAnswer) {
                std::string head = readWhole(contest / "job.out").substr(0, Answer.size());
                EXPECT_EQ(head, Answer) << context;
                EXPECT_LE(it->second.size, FileSizeBound) << context;
                after.erase(it);
            } else {
                Entry& e = it->second;
                e.mode = 0644, e.uid = uid_, e.gid = gid_;  // made by the program: only its bytes count
            }
        }
        Snapshot expected = before;
        if (verdict == Verdict::TimeOut) {
            expected["borderou.rez"].content += TimeOutSheetLine;
            expected["log.txt"].content += TimeOutLogLine;
        }
        std::string changed;
        for (const auto& [name, entry] : twin) {
            if (name == "." || ((attack().traits & BigAnswer) && name == "job.out")) continue;
            auto old = before.find(name);
            if (old == before.end() || old->second.content != entry.content) expected[name] = entry, changed += name + " ";
        }
        // Entries that the kit changed are compared without their times; all others with them.
        Snapshot changedAfter, keptAfter, changedExpected, keptExpected;
        for (const auto& [name, entry] : after) {
            bool kitChanged = name == "." || changed.find(name + " ") != std::string::npos ||
                              (verdict == Verdict::TimeOut && (name == "borderou.rez" || name == "log.txt"));
            (kitChanged ? changedAfter : keptAfter)[name] = entry;
        }
        for (const auto& [name, entry] : expected) {
            bool kitChanged = name == "." || changed.find(name + " ") != std::string::npos ||
                              (verdict == Verdict::TimeOut && (name == "borderou.rez" || name == "log.txt"));
            (kitChanged ? changedExpected : keptExpected)[name] = entry;
        }
        EXPECT_EQ(differences(changedExpected, changedAfter, false), "") << "in the contest directory\n" << context;
        EXPECT_EQ(differences(keptExpected, keptAfter, true), "") << "in the contest directory\n" << context;
    }

    void checkRecord(const RunResult& run, Verdict verdict, const std::string& context) {
        ASSERT_TRUE(run.recorded) << "no run record\n" << context;
        auto value = [&](const char* key) {
            auto it = run.record.find(key);
            return it == run.record.end() ? std::string("(none)") : it->second;
        };
        std::string endedBy = value("ended-by");
        RecordProperty("ended-by", endedBy);
        bool stream = mode() == Mode::Stream;
        if (verdict == Verdict::TimeOut) {
            // A stream run's limit is the box's CPU time, and its wall time for one that waits.
            EXPECT_TRUE(endedBy == "time-out" || (stream && endedBy == "cpu-time")) << endedBy << "\n" << context;
        } else if (stream && (attack().traits & Flood)) {
            // Standard error counts towards a stream run's output bound.
            EXPECT_EQ(endedBy, "output") << context;
        } else if (attack().limit == Limit::None) {
            EXPECT_TRUE(endedBy == "itself" || ((attack().traits & DeepChain) && endedBy == "private-directory"))
                << endedBy << "\n" << context;
        } else {
            // The file-size limit shows in the signal that ends the program, wherever it runs; the
            // others are known for certain where the runner has a control group.
            // A stream run names its file-size limit as its output bound.
            std::string limit = stream && attack().limit == Limit::FileSize ? "output" : limitName(attack().limit);
            // No means of the kernel tells that a process met its open-file limit: that row is
            // judged by what the program itself got (below).
            bool certain = attack().limit == Limit::FileSize ||
                           (attack().limit != Limit::OpenFiles && user() == User::Root && testsupport::cgroupsHere());
            bool named = endedBy == limit || (attack().limit == Limit::FileSize && endedBy == "private-directory");
            if (certain) {
                EXPECT_TRUE(named) << "ended-by: " << endedBy << ", expected " << limit << "\n" << context;
            } else {
                EXPECT_TRUE(named || endedBy == "itself") << endedBy << "\n" << context;
            }
            // What the program itself saw of the limit.
            std::string said;
            std::istringstream lines(run.out.substr(0, ForwardBound));
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("hostile: ", 0) == 0) said += " [" + line.substr(9) + "]";
            }
            if (attack().limit == Limit::OpenFiles) {
                std::smatch opened;
                ASSERT_TRUE(std::regex_search(said, opened, std::regex("opened ([0-9]+) files")))
                    << "the program did not say how many files it opened:" << said << "\n" << context;
                EXPECT_LE(std::stoi(opened[1]), BoxOpenFiles) << context;
            }
            std::cout << "[ record   ] " << attack().name << ": ended-by: " << endedBy << ", exit: " << value("exit-status")
                      << "/" << value("exit-signal") << ", memory-kib: " << value("memory-kib") << ", confinement: "
                      << value("confinement") << "; the program said" << said << "\n";
        }
        if (attack().traits & OneCpu) {
            // Both are whole milliseconds, each rounded down; after a time-out the box runs on
            // until it is ended, past the wall time's end.
            int64_t slackMs = verdict == Verdict::TimeOut ? 50 : 1;
            std::smatch cpu, wall;
            std::string cpuText = value("cpu-ms"), wallText = value("wall-ms");
            ASSERT_TRUE(std::regex_match(cpuText, cpu, std::regex("[0-9]+")) &&
                        std::regex_match(wallText, wall, std::regex("[0-9]+"))) << context;
            EXPECT_LE(std::stoll(cpuText), std::stoll(wallText) + slackMs)
                << "cpu-ms " << cpuText << ", wall-ms " << wallText << "\n" << context;
        }
        if (stream) {
            // A stream run's standard output comes back whatever its end.
            EXPECT_EQ(value("answer"), "brought-back") << context;
        } else if (verdict == Verdict::Absent) {
            EXPECT_EQ(value("answer"), "absent") << context;
        } else if (verdict != Verdict::TimeOut) {
            EXPECT_EQ(value("answer"), "brought-back") << context;
        }
    }

    // The entries of the places every process shares, with their owners.
    static std::map<std::string, uid_t> sharedPlaces() {
        std::map<std::string, uid_t> entries;
        for (const char* place : {"/tmp", "/var/tmp", "/dev/shm"}) {
            std::error_code error;
            for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error)) {
                struct stat st {};
                if (lstat(it->path().c_str(), &st) == 0) entries[it->path().string()] = st.st_uid;
            }
        }
        return entries;
    }

    // New entries there of a box's user (the runner's default for a root runner, or one of the
    // users just above it that runs at once take where no user namespace separates them), which
    // only a program in a box can have made. Others' files come and go on a shared machine, those
    // of the unprivileged user too, so the program's own are looked for by name.
    std::string newInSharedPlaces(const std::map<std::string, uid_t>& before) const {
        constexpr uid_t FirstBoxUid = 60100;
        constexpr uid_t BoxUsers = 1024;
        std::string found;
        for (const auto& [path, owner] : sharedPlaces()) {
            bool ofABox = owner >= FirstBoxUid && owner - FirstBoxUid < BoxUsers;
            if (ofABox && before.count(path) == 0 && path.find("/kit-left-") == std::string::npos) {
                found += "  " + path + " of user " + std::to_string(owner) + "\n";
            }
        }
        return found;
    }

    // No System V object of the row's key, no POSIX queue or shared memory of its name.
    std::string ipcLeft() const {
        std::string found;
        for (const char* table : {"shm", "sem", "msg"}) {
            std::istringstream lines(readWhole(std::string("/proc/sysvipc/") + table));
            std::string line;
            std::getline(lines, line);
            while (std::getline(lines, line)) {
                std::istringstream fields(line);
                long key = 0;
                if (fields >> key && key == ipcKey_) found += std::string("  System V ") + table + "\n";
            }
        }
        mqd_t queue = mq_open(("/" + leftName_).c_str(), O_RDONLY);
        if (queue != static_cast<mqd_t>(-1)) {
            found += "  a POSIX message queue\n";
            mq_close(queue);
        }
        if (fs::exists("/dev/shm/" + leftName_)) found += "  POSIX shared memory\n";
        return found;
    }

    void removeIpcObjects() const {
        if (int id = shmget(ipcKey_, 0, 0); id >= 0) shmctl(id, IPC_RMID, nullptr);
        if (int id = semget(ipcKey_, 0, 0); id >= 0) semctl(id, 0, IPC_RMID);
        if (int id = msgget(ipcKey_, 0); id >= 0) msgctl(id, IPC_RMID, nullptr);
        mq_unlink(("/" + leftName_).c_str());
        for (const char* place : {"/tmp/", "/var/tmp/", "/dev/shm/"}) unlink((place + leftName_).c_str());
    }

    uid_t uid_ = 0;
    gid_t gid_ = 0;
    fs::path root_, bin_, out_, sentinel_;
    std::string token_, leftName_, slaveName_;
    key_t ipcKey_ = 0;
    int master_ = -1, slave_ = -1, bystanderRead_ = -1;
    std::vector<pid_t> bystanders_;
    std::string rootSocket_, unixSocket_, abstractName_;
    int rootListener_ = -1, unixListener_ = -1, abstractListener_ = -1, tcpListener_ = -1, udpSocket_ = -1;
    int tcpPort_ = 0, udpPort_ = 0, listenPort_ = 0;
    int runs_ = 0;
};

TEST_P(HostileTest, GetsItsDueAndLeavesNothing) {
    if (!BoundRunnerMemory && attack().limit == Limit::Memory) {
        GTEST_SKIP() << "the sanitizer build sets no address-space limit for the program";
    }
    std::optional<std::string> skip = runAndCheck(makeContest("contest"), attack().mode, attack().verdict);
    if (skip) GTEST_SKIP() << *skip;
    if (attack().traits & SecondRun) {
        EXPECT_EQ(ipcLeft(), "") << "after the first run";
        // The next contestant, with no answer of its own, finds nothing of the first one's.
        skip = runAndCheck(makeContest("next"), "take", Verdict::Absent);
        if (skip) GTEST_SKIP() << *skip;
    }
    EXPECT_EQ(ipcLeft(), "");
}

std::string paramName(const testing::TestParamInfo<Param>& info) {
    const auto& [attack, user, mode] = info.param;
    const char* users[] = {"AsRoot", "AsUnprivileged"};
    const char* modes[] = {"", "WithoutLandlock", "WithoutUserNamespaces", "WithoutEither", "ThroughResident", "AsStreamRun"};
    return std::string(attack.name) + "_" + users[static_cast<int>(user)] + modes[static_cast<int>(mode)];
}

INSTANTIATE_TEST_SUITE_P(Runner, HostileTest,
                         testing::Combine(testing::ValuesIn(Attacks), testing::Values(User::Root, User::Unprivileged),
                                          testing::Values(Mode::AllMeans, Mode::WithoutLandlock, Mode::WithoutUserNamespaces,
                                                          Mode::WithoutEither, Mode::Resident, Mode::Stream)),
                         paramName);

}  // namespace
