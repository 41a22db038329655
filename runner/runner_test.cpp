// The runner as a process among processes: what is left after it, when it ends a child, and
// what reaches the checker. The contestants and the stub checker are the helper programs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernelfakes.h"
#include "support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string Runner = std::string(KIT_BIN_DIR) + "/runner";
std::string helper(const std::string& name) { return std::string(KIT_HELPERS_DIR) + "/" + name; }

using testsupport::readWhole;
void writeWhole(const fs::path& path, const std::string& text) { testsupport::writeFile(path, text); }

// How the runner is started.
struct Options {
    std::vector<std::string> environment;  // extra NAME=value
    bool withoutNamespaces = false;         // user namespaces refused, as on some systems
    bool withoutLandlock = false;           // a kernel without Landlock
    int interruptAfterMs = -1;              // Ctrl-C (SIGINT) to the runner
    int killAfterMs = -1;                   // SIGKILL to the runner
    int signalAfterMs = -1;                 // `signal` to the runner
    int signal = 0;
    bool asNobody = false;                  // the runner as uid 65534, from copies it may reach
    std::vector<gid_t> groups;              // its supplementary groups, as uid 65534
    bool closedOutput = false;              // standard output a pipe nobody reads
    bool ownIdOnly = false;                 // in a user namespace that maps only the runner's own id, as root
    bool withoutDevices = false;            // an empty /dev (a mount namespace of the test's own)
    int freeFiles = 0;                      // descriptors the runner may open beyond those it inherits, 0: any
    std::vector<int> cpus;                  // the runner's affinity, when not empty
    long landlockVersion = -1;              // a kernel offering Landlock up to this version, -1 this one's
    std::vector<std::pair<long, int>> failingCalls;  // system calls that fail with their errno, as elsewhere
};

constexpr uid_t Nobody = 65534;
// What the helpers read of their environment, which the runner hands on only by name.
constexpr const char* PassedToThePrograms =
    "RUNNER_TOKEN,RUNNER_MODE,RUNNER_ANSWER,RUNNER_SLEEP_MS,RUNNER_STAY,RUNNER_FLOOD_MB,RUNNER_COMPUTE_MS,RUNNER_PROCESSES,"
    "RUNNER_DEPTH,RUNNER_LINK,KIT_TASK";


// The runner boxes the program (namespaces) when it is root or when user namespaces are allowed.
bool runnerBoxes(const Options& options) {
    if (options.withoutNamespaces) return geteuid() == 0 && !options.asNobody;
    return (geteuid() == 0 && !options.asNobody) || testsupport::userNamespacesAllowed();
}

#define SKIP_UNLESS_BOXED(options)                                                                  \
    if (!runnerBoxes(options)) GTEST_SKIP() << "needs user namespaces, or root, to box the program"
// The sanitizers' run-time in every helper uses files, processes and signals of its own (it
// catches a segmentation fault itself): counts and endings of those helpers differ there.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizers' run-time changes the helper's counts and ending"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

#define SKIP_UNLESS_ROOT()                                                                          \
    if (geteuid() != 0) GTEST_SKIP() << "needs root (to become uid 65534, or to mount read-only)"

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;
};

// Makes the runner's system refuse new user namespaces: inside a user namespace of our own the
// limit of nested ones can be set to 0. Root's namespace maps every id, written by the test's own
// process (only a writer outside may map more than its own id), so that the runner is still root
// there and may give the box a user of its own.
struct NamespaceRefusal {
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};
};

void refuseUserNamespaces(NamespaceRefusal& sync) {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    // A system that gives no user namespace to the test refuses them to the runner as well.
    bool made = unshare(CLONE_NEWUSER) == 0;
    if (uid == 0) {
        char byte = made ? 1 : 0;
        if (write(sync.ready[1], &byte, 1) != 1 || read(sync.go[0], &byte, 1) != 1) _exit(121);
    } else if (made) {
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
    }
    if (!made) return;
    std::ofstream limit("/proc/sys/user/max_user_namespaces");
    limit << "0";
    limit.close();
    if (!limit) _exit(121);
}

// A user namespace whose root is the caller's own id and that maps no other (a container's, say):
// the runner is root there, with no box user to give the program.
bool mapOnlyOwnId() {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream uidMap("/proc/self/uid_map");
    uidMap << "0 " << uid << " 1";
    uidMap.close();
    std::ofstream gidMap("/proc/self/gid_map");
    gidMap << "0 " << gid << " 1";
    gidMap.close();
    return uidMap && gidMap;
}

// An open-file limit that leaves exactly this many descriptors to open, whatever was inherited.
bool leaveFreeFiles(int free) {
    std::vector<int> open;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) open.push_back(std::stoi(entry.path().filename()));
    rlim_t limit = 0;
    for (int left = free; left > 0; ++limit) {
        if (std::count(open.begin(), open.end(), static_cast<int>(limit)) == 0) --left;
    }
    rlimit files{limit, limit};
    return setrlimit(RLIMIT_NOFILE, &files) == 0;
}

void mapEveryId(pid_t child, NamespaceRefusal& sync) {
    char made = 0;
    if (read(sync.ready[0], &made, 1) != 1) return;
    if (made) {
        for (const char* map : {"uid_map", "gid_map"}) {
            std::ofstream("/proc/" + std::to_string(child) + "/" + map) << "0 0 4294967295";
        }
    }
    char go = 1;
    if (write(sync.go[1], &go, 1) != 1) ADD_FAILURE() << "the runner's namespace";
}

class RunnerTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kit-runner-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        token_ = fs::path(pattern).filename().string();
        dir_ = makeContest("contest");
    }
    void TearDown() override {
        killLeftovers();
        fs::remove_all(root_);
    }

    // The runner and a helper, as copies below a folder that uid 65534 may reach, wherever the
    // checkout sits.
    std::string reachable(const std::string& path) {
        fs::path bin = root_ / "bin";
        fs::create_directories(bin);
        fs::permissions(root_, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
        fs::path copy = bin / fs::path(path).filename();
        if (!fs::exists(copy)) fs::copy_file(path, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                  fs::perms::group_read | fs::perms::others_read);
        return copy.string();
    }

    void handToNobody(const fs::path& dir) {
        if (chown(dir.c_str(), Nobody, Nobody) != 0) ADD_FAILURE() << "chown " << dir;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (lchown(entry.path().c_str(), Nobody, Nobody) != 0) ADD_FAILURE() << "chown " << entry.path();
        }
    }

    // A contest directory: the score sheet with its header, an empty log, the stub checker as
    // "eval" (found by the runner as "eval.exe"), a test input and its reference answer.
    fs::path makeContest(const std::string& name) {
        fs::path dir = root_ / name;
        fs::create_directory(dir);
        writeWhole(dir / "borderou.rez", "Problema JOB\r\n");
        writeWhole(dir / "log.txt", "");
        writeWhole(dir / "job.in", "2\r\n1 1\r\n2 1\r\n");
        writeWhole(dir / "3.OUT", "110\r\n");
        fs::copy_file(helper("runner_checker"), dir / "eval");
        return dir;
    }

    pid_t startRunner(const fs::path& dir, const std::vector<std::string>& givenArgs, const Options& options) {
        fs::path outPath = dir.string() + ".stdout";
        std::string runner = Runner;
        std::vector<std::string> args = givenArgs;
        if (options.asNobody) {
            runner = reachable(Runner);
            if (!args.empty() && args[0].rfind(KIT_HELPERS_DIR, 0) == 0) args[0] = reachable(args[0]);
            handToNobody(dir);
            for (const char* stream : {".stdout", ".stderr"}) {
                writeWhole(dir.string() + stream, "");
                if (chown((dir.string() + stream).c_str(), Nobody, Nobody) != 0) ADD_FAILURE() << "chown";
            }
        }
        int closed[2] = {-1, -1};
        if (options.closedOutput && pipe(closed) != 0) ADD_FAILURE() << "pipe";
        NamespaceRefusal sync;
        bool mapFromHere = options.withoutNamespaces && geteuid() == 0 && !options.asNobody;
        if (mapFromHere && (pipe(sync.ready) != 0 || pipe(sync.go) != 0)) ADD_FAILURE() << "pipe";
        if (options.landlockVersion >= 0) landlockFake_ = std::make_unique<testsupport::LandlockVersionFake>(options.landlockVersion);
        pid_t pid = fork();
        if (pid == 0) {
            if (options.withoutLandlock && !testsupport::refuseLandlockFromHereOn()) _exit(118);
            if (options.withoutDevices &&
                (!testsupport::enterPrivateMountNamespace() || mount("tmpfs", "/dev", "tmpfs", 0, "size=64k") != 0)) {
                _exit(119);
            }
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((dir.string() + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (chdir(dir.c_str()) != 0 || out < 0 || err < 0) _exit(122);
            if (options.closedOutput) {
                close(closed[0]);
                out = closed[1];
            }
            dup2(out, 1);
            dup2(err, 2);
            // A careless driver leaves a descriptor of the contest directory open to the runner:
            // it must not reach the program.
            if (open(".", O_RDONLY | O_DIRECTORY) < 0) _exit(122);
            if (options.asNobody && (setgroups(options.groups.size(), options.groups.data()) != 0 || setgid(Nobody) != 0 ||
                                     setuid(Nobody) != 0)) {
                _exit(124);
            }
            if (!options.cpus.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int cpu : options.cpus) CPU_SET(cpu, &set);
                if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(125);
            }
            // As uid 65534, the namespace that refuses nested ones is made by that user.
            if (options.withoutNamespaces) refuseUserNamespaces(sync);
            if (options.ownIdOnly && !mapOnlyOwnId()) _exit(125);
            if (options.freeFiles > 0 && !leaveFreeFiles(options.freeFiles)) _exit(126);
            setenv("RUNNER_TOKEN", token_.c_str(), 1);
            setenv("KIT_PASS_ENV", PassedToThePrograms, 1);
            for (const auto& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
            std::vector<char*> argv{const_cast<char*>(runner.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // Another kernel's answers, for the runner alone.
            if (landlockFake_ != nullptr && !landlockFake_->offerInChild()) _exit(117);
            if (!options.failingCalls.empty() && !testsupport::failCallsFromHereOn(options.failingCalls)) _exit(117);
            execv(runner.c_str(), argv.data());
            _exit(123);
        }
        if (landlockFake_ != nullptr && !landlockFake_->answerInParent()) ADD_FAILURE() << "the runner's Landlock";
        if (options.closedOutput) {
            close(closed[0]);
            close(closed[1]);
        }
        if (mapFromHere) {
            mapEveryId(pid, sync);
            for (int fd : {sync.ready[0], sync.ready[1], sync.go[0], sync.go[1]}) close(fd);
        }
        return pid;
    }

    Outcome finishRunner(pid_t pid, const fs::path& dir, Clock::time_point started, const Options& options) {
        if (options.interruptAfterMs >= 0 || options.killAfterMs >= 0 || options.signalAfterMs >= 0) {
            int ms = std::max({options.interruptAfterMs, options.killAfterMs, options.signalAfterMs});
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            kill(pid, options.killAfterMs >= 0 ? SIGKILL : options.signalAfterMs >= 0 ? options.signal : SIGINT);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        landlockFake_.reset();
        Outcome outcome;
        outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = readWhole(dir.string() + ".stdout");
        outcome.err = readWhole(dir.string() + ".stderr");
        return outcome;
    }

    Outcome run(const std::vector<std::string>& args, const Options& options = {}) {
        auto started = Clock::now();
        return finishRunner(startRunner(dir_, args, options), dir_, started, options);
    }

    // Processes that carry this test's token in their environment: the contestant's, once the
    // runner and the checker are gone.
    std::vector<pid_t> withToken() const {
        std::vector<pid_t> found;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            if (readWhole(entry.path() / "environ").find("RUNNER_TOKEN=" + token_ + '\0') != std::string::npos) {
                found.push_back(std::stoi(name));
            }
        }
        return found;
    }

    bool noneLeftWithin(std::chrono::milliseconds limit) const {
        auto deadline = Clock::now() + limit;
        while (!withToken().empty()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void killLeftovers() const {
        for (pid_t pid : withToken()) kill(pid, SIGKILL);
    }

    std::string checkerRecord(const fs::path& dir) const { return readWhole(dir / "checker.txt"); }

    fs::path root_;
    fs::path dir_;
    std::string token_;
    std::unique_ptr<testsupport::LandlockVersionFake> landlockFake_;  // answers the runner started last
};

double shownSeconds(const std::string& out) {
    std::smatch match;
    static const std::regex timeLine("^([0-9]+\\.[0-9]{3}) secunde!\r\n");
    if (!std::regex_search(out, match, timeLine)) return -1;
    return std::stod(match[1]);
}

TEST_F(RunnerTest, QuickChildShowsTimeAndStartsCheckerInContestDirectory) {
    Outcome outcome = run({helper("runner_quick"), "3", "ana", "7"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_GE(shownSeconds(outcome.out), 0.0);
    EXPECT_LE(shownSeconds(outcome.out), 0.2);
    EXPECT_EQ(checkerRecord(dir_),
              "arg 1: 3\narg 2: ana\narg 3: 7\ncwd: " + dir_.string() + "\nothers: 0\n");
}

TEST_F(RunnerTest, HalfSecondChildShowsAboutHalfASecond) {
    Outcome outcome = run({helper("runner_sleep"), "3", "ana", "3"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_GE(shownSeconds(outcome.out), 0.44);
    EXPECT_LE(shownSeconds(outcome.out), 1.2);
}

// What a contestant left running never reaches the checker nor outlives the runner, by either
// means of ending it.
struct Leftover {
    const char* name;
    const char* contestant;
    bool withoutNamespaces;
    bool asNobody = false;
};

class LeftoverTest : public RunnerTest, public testing::WithParamInterface<Leftover> {};

TEST_P(LeftoverTest, NothingReachesTheCheckerOrOutlivesTheRunner) {
    Options options;
    options.withoutNamespaces = GetParam().withoutNamespaces;
    options.asNobody = GetParam().asNobody;
    if (options.asNobody) SKIP_UNLESS_ROOT();
    SKIP_UNLESS_BOXED(options);
    Outcome outcome = run({helper(GetParam().contestant), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_NE(checkerRecord(dir_).find("others: 0\n"), std::string::npos) << checkerRecord(dir_);
    EXPECT_TRUE(withToken().empty());
}

template <typename Row>
std::string rowName(const testing::TestParamInfo<Row>& info) { return info.param.name; }

// A row of a table is shown by its name, the same from build to build, not as its bytes.
template <typename Row>
    requires requires(const Row& row) { std::string(row.name); }
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

INSTANTIATE_TEST_SUITE_P(Runner, LeftoverTest,
                         testing::Values(Leftover{"Grandchild", "runner_grandchild", false},
                                         Leftover{"EscapedSession", "runner_escape", false},
                                         Leftover{"GrandchildWithoutNamespaces", "runner_grandchild", true},
                                         Leftover{"EscapedSessionWithoutNamespaces", "runner_escape", true},
                                         Leftover{"GrandchildAsNobody", "runner_grandchild", false, true},
                                         Leftover{"EscapedSessionAsNobody", "runner_escape", false, true}),
                         rowName<Leftover>);

class TimeOutTest : public RunnerTest, public testing::WithParamInterface<bool> {};

TEST_P(TimeOutTest, EndsTheChildAndAllItStartedAtTheLimit) {
    Options options;
    options.withoutNamespaces = GetParam();
    options.environment = {"RUNNER_STAY=1"};
    Outcome outcome = run({helper("runner_escape"), "3", "ana", "7"}, options);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "Time Limit Exceeded !!\r\n");
    // 36 to 37 tick periods: 1.977 to 2.033 seconds, and room for a busy machine.
    EXPECT_GE(outcome.seconds, 1.97);
    EXPECT_LE(outcome.seconds, 2.6);
    EXPECT_TRUE(withToken().empty());
    EXPECT_FALSE(fs::exists(dir_ / "checker.txt"));
    EXPECT_EQ(readWhole(dir_ / "borderou.rez"), "Problema JOB\r\nTestul  7  Timp depasit 0 puncte\r\n");
    EXPECT_EQ(readWhole(dir_ / "log.txt"), "T 7 : 0\r\n");
}

INSTANTIATE_TEST_SUITE_P(Runner, TimeOutTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithoutNamespaces" : "Boxed");
                         });

TEST_F(RunnerTest, CtrlCEndsTheChildAndTheRunnerCarriesOn) {
    Options options;
    options.interruptAfterMs = 300;
    Outcome outcome = run({helper("runner_forever"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_GE(shownSeconds(outcome.out), 0.25);
    EXPECT_LE(shownSeconds(outcome.out), 1.5);
    EXPECT_NE(checkerRecord(dir_).find("arg 1: 3\n"), std::string::npos);
    EXPECT_TRUE(withToken().empty());
}

TEST_F(RunnerTest, ManyInterruptsDuringTheStartDoNoHarm) {
    pid_t pid = startRunner(dir_, {helper("runner_quick"), "3", "ana", "3"}, {});
    auto started = Clock::now();
    for (int i = 0; i < 200 && kill(pid, SIGINT) == 0; ++i) std::this_thread::yield();
    Outcome outcome = finishRunner(pid, dir_, started, {});
    // The first interrupts may come before the runner blocks them and end it; any that reach the
    // watch end the child, and the runner carries on.
    if (outcome.status == 1) EXPECT_GE(shownSeconds(outcome.out), 0.0) << outcome.out;
    else EXPECT_EQ(outcome.status, 128 + SIGINT);
    EXPECT_TRUE(noneLeftWithin(std::chrono::milliseconds(1000)));
}

// The runner itself killed while its contestant runs: the contestant goes with it. Without
// namespaces only the direct child is reached by the parent-death signal.
struct RunnerDeath {
    const char* name;
    const char* contestant;
    bool withoutNamespaces;
};

class RunnerDeathTest : public RunnerTest, public testing::WithParamInterface<RunnerDeath> {};

TEST_P(RunnerDeathTest, ContestantEndsWithTheRunner) {
    Options options;
    options.withoutNamespaces = GetParam().withoutNamespaces;
    // Without a box only the program itself dies with the runner (a parent-death signal).
    if (std::string(GetParam().contestant) == "runner_escape") SKIP_UNLESS_BOXED(options);
    options.environment = {"RUNNER_STAY=1"};
    options.killAfterMs = 300;
    Outcome outcome = run({helper(GetParam().contestant), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 128 + SIGKILL);
    EXPECT_TRUE(noneLeftWithin(std::chrono::milliseconds(1000)));
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerDeathTest,
                         testing::Values(RunnerDeath{"EscapedSession", "runner_escape", false},
                                         RunnerDeath{"ForeverWithoutNamespaces", "runner_forever", true}),
                         rowName<RunnerDeath>);

// Children ending close to the limit: whichever way each falls, its outcome is whole, never a
// time-out with a checker run or a time line beyond the limit.
TEST_F(RunnerTest, EndNearTheLimitIsOneOutcomeOrTheOther) {
    const int sleeps[] = {1960, 1985, 2005, 2020, 2040};
    std::vector<std::pair<pid_t, fs::path>> runs;
    auto started = Clock::now();
    for (int ms : sleeps) {
        fs::path dir = makeContest("near" + std::to_string(ms));
        Options options;
        options.environment = {"RUNNER_SLEEP_MS=" + std::to_string(ms)};
        runs.emplace_back(startRunner(dir, {helper("runner_sleep"), "3", "ana", "3"}, options), dir);
    }
    for (const auto& [pid, dir] : runs) {
        Outcome outcome = finishRunner(pid, dir, started, {});
        std::string sheet = readWhole(dir / "borderou.rez");
        if (outcome.status == 1) {
            EXPECT_GE(shownSeconds(outcome.out), 1.9) << outcome.out;
            EXPECT_LE(shownSeconds(outcome.out), 1.979) << outcome.out;
            EXPECT_TRUE(fs::exists(dir / "checker.txt"));
            EXPECT_EQ(sheet, "Problema JOB\r\n");
        } else {
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.out, "Time Limit Exceeded !!\r\n");
            EXPECT_FALSE(fs::exists(dir / "checker.txt"));
            EXPECT_EQ(sheet, "Problema JOB\r\nTestul  3  Timp depasit 0 puncte\r\n");
        }
    }
    EXPECT_TRUE(withToken().empty());
}

// The checker is held open before the contestant runs: a contestant that puts its own "eval"
// and "eval.exe" in place is still judged by the kit's checker.
TEST_F(RunnerTest, CheckerReplacedByTheContestantIsNotTheOneRun) {
    Outcome outcome = run({helper("runner_fake_eval"), "3", "ana", "3"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(checkerRecord(dir_).rfind("arg 1: 3\n", 0), 0u) << checkerRecord(dir_);
}

// A start that fails for want of processes is the kit's failure; the runner signals no pid of 0
// or -1, which would reach the sentinel of the same user and process group.
TEST_F(RunnerTest, FailedForkSignalsNobody) {
    const uid_t nobody = 65534;
    bool asRoot = geteuid() == 0;
    if (asRoot) fs::permissions(root_, fs::perms::all), fs::permissions(dir_, fs::perms::all);
    // Copies below the test's own folder: the checkout may sit where uid 65534 may not enter.
    std::string runner = asRoot ? reachable(Runner) : Runner;
    std::string quick = asRoot ? reachable(helper("runner_quick")) : helper("runner_quick");
    pid_t sentinel = fork();
    if (sentinel == 0) {
        if (asRoot && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(1);
        for (;;) pause();
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (asRoot && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(124);
        rlimit none{1, 1};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(125);
        int out = open((dir_.string() + ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (chdir(dir_.c_str()) != 0 || out < 0) _exit(126);
        dup2(out, 1);
        execl(runner.c_str(), runner.c_str(), quick.c_str(), "3", "ana", "3", nullptr);
        _exit(127);
    }
    auto started = Clock::now();
    Outcome outcome = finishRunner(pid, dir_, started, {});
    // No process could be made for the box: the kit's failure, never the program's.
    EXPECT_EQ(outcome.status, 71) << outcome.out;
    EXPECT_TRUE(std::regex_match(outcome.out, std::regex("Eroare a trusei: [a-z ]+ \\(EAGAIN\\)\\.\r\n"))) << outcome.out;
    EXPECT_EQ(waitpid(sentinel, nullptr, WNOHANG), 0) << "the sentinel was killed";
    kill(sentinel, SIGKILL);
    waitpid(sentinel, nullptr, 0);
    EXPECT_EQ(readWhole(dir_ / "borderou.rez"), "Problema JOB\r\n");
}

}  // namespace

namespace {

// The confinement holds by either means of ending the program.
TEST_F(RunnerTest, ContestantCannotReadTheReferenceWithoutNamespacesEither) {
    Options options;
    options.withoutNamespaces = true;
    Outcome outcome = run({helper("runner_steal"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_EQ(readWhole(dir_ / "job.out"), "-1\r\n");
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".runner-", 0), std::string::npos) << entry.path();
    }
}

}  // namespace

namespace {

// The runner's line where the kernel offers no Landlock and the program is in a box.
constexpr std::string_view NoLandlockInTheBox =
    "Atentie: nucleul nu ofera Landlock; in cutie tin locul regulilor lui spatiile de nume si montarile doar pentru "
    "citire.\n";

// Without Landlock the program is still in its box, and the runner says so in one line; without
// namespaces as well, a root runner builds the box by root's means, and one that is not root runs
// the program unconfined and says so in its line (the hostile helper then does nothing).
struct Means {
    const char* name;
    bool withoutNamespaces;
};

class MeansTest : public RunnerTest, public testing::WithParamInterface<Means> {};

TEST_P(MeansTest, WithoutLandlockTheProgramIsConfinedByMountsOrTheRunnerWarns) {
    Options options;
    options.withoutLandlock = true;
    options.withoutNamespaces = GetParam().withoutNamespaces;
    bool boxed = runnerBoxes(options);
    Outcome outcome = run({helper("runner_steal"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_EQ(readWhole(dir_ / "job.out"), boxed ? "-1\r\n" : "unconfined\r\n");
    std::string_view line = boxed ? NoLandlockInTheBox : "Atentie: sistemul nu ofera nici Landlock";
    EXPECT_EQ(outcome.err.rfind(line, 0), 0u) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Runner, MeansTest,
                         testing::Values(Means{"Namespaces", false}, Means{"WithoutNamespaces", true}),
                         rowName<Means>);

// Where the runner cannot box the program (not root, no user namespaces) but has Landlock, it
// says in one line that the program is kept to its files alone.
TEST_F(RunnerTest, WithLandlockAloneTheRunnerWarns) {
    SKIP_UNLESS_ROOT();
    if (!testsupport::landlockHere()) GTEST_SKIP() << "needs Landlock";
    Options options;
    options.asNobody = true;
    options.withoutNamespaces = true;
    options.environment = {"KIT_RUN_RECORD=" + (root_ / "record").string()};
    writeWhole(root_ / "record", "");
    ASSERT_EQ(chown((root_ / "record").c_str(), Nobody, Nobody), 0);
    Outcome outcome = run({helper("runner_quick"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_EQ(testsupport::withoutLandlockLine(outcome.err),
              "Atentie: sistemul nu ofera spatii de nume ale utilizatorului; programul concurentului este izolat doar "
              "prin Landlock.\n");
    std::string record = readWhole(root_ / "record");
    EXPECT_NE(record.find("confinement: landlock"), std::string::npos) << record;
}

// A runner that is not root keeps its supplementary groups in the box's user namespace: the
// files of /etc that only such a group may read are hidden there, and one line names them.
TEST_F(RunnerTest, SupplementaryGroupsOfTheRunnerReadNoSystemFile) {
    SKIP_UNLESS_ROOT();
    struct stat shadow {};
    if (stat("/etc/shadow", &shadow) != 0 || (shadow.st_mode & S_IRGRP) == 0 || (shadow.st_mode & S_IROTH) != 0 ||
        shadow.st_gid == 0) {
        GTEST_SKIP() << "needs an /etc/shadow that only its group may read";
    }
    Options options;
    options.asNobody = true;
    options.groups = {shadow.st_gid};
    if (!runnerBoxes(options)) GTEST_SKIP() << "needs user namespaces for uid 65534";
    Outcome outcome = run({helper("runner_group_files"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_EQ(readWhole(dir_ / "job.out"), "0\r\n");
    std::string said = testsupport::withoutLandlockLine(outcome.err);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(said.rfind("Atentie: utilizatorul runner-ului are grupuri suplimentare", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(" /etc/shadow"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(" /etc/gshadow"), std::string::npos) << outcome.err;

    // Without them, nothing is said.
    options.groups.clear();
    Outcome plain = run({helper("runner_group_files"), "3", "ana", "3"}, options);
    EXPECT_EQ(plain.status, 1) << plain.out << plain.err;
    EXPECT_EQ(testsupport::withoutLandlockLine(plain.err), "");
}

// Every end-to-end case of the runner, run again on a kernel without Landlock: confined by
// mounts, each contestant gets the same lines, status and files, and the runner's line on Landlock.
std::vector<fs::path> runnerCases() {
    std::vector<fs::path> cases;
    for (const auto& entry : fs::directory_iterator(KIT_RUNNER_CASES_DIR)) cases.push_back(entry.path());
    std::sort(cases.begin(), cases.end());
    return cases;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) found.push_back(line);
    return found;
}

std::map<std::string, std::string> filesOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink()) files[name] = "-> " + fs::read_symlink(entry).string();
        else if (entry.is_regular_file()) files[name] = readWhole(entry.path());
    }
    return files;
}

class CaseWithoutLandlockTest : public RunnerTest, public testing::WithParamInterface<fs::path> {};

TEST_P(CaseWithoutLandlockTest, SameOutcomeConfinedByMounts) {
    const fs::path& c = GetParam();
    fs::path dir = root_ / "case";
    fs::copy(c / "in", dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::vector<std::string> args;
    for (std::string line : lines(readWhole(c / "args"))) {
        for (const std::string mark : {"@HELPERS@", "@BIN@"}) {
            if (line.rfind(mark, 0) == 0) line.replace(0, mark.size(), mark == "@BIN@" ? KIT_BIN_DIR : KIT_HELPERS_DIR);
        }
        args.push_back(line);
    }
    Options options;
    options.withoutLandlock = true;
    SKIP_UNLESS_BOXED(options);
    auto started = Clock::now();
    Outcome outcome = finishRunner(startRunner(dir, args, options), dir, started, options);

    int status = fs::exists(c / "status") ? std::stoi(readWhole(c / "status")) : 0;
    EXPECT_EQ(outcome.status, status) << outcome.out << outcome.err;
    // The line of a box without Landlock, where the box was built, and nothing else.
    std::string err = outcome.err;
    if (err.rfind(NoLandlockInTheBox, 0) == 0) err.erase(0, NoLandlockInTheBox.size());
    EXPECT_EQ(err, "");
    if (fs::exists(c / "stdout.regex")) {
        std::string pattern = readWhole(c / "stdout.regex");
        while (!pattern.empty() && pattern.back() == '\n') pattern.pop_back();
        EXPECT_TRUE(std::regex_match(outcome.out, std::regex(pattern))) << outcome.out;
    } else {
        EXPECT_EQ(outcome.out, readWhole(c / "stdout"));
    }
    auto expected = filesOf(c / "in");
    for (const auto& [name, bytes] : filesOf(c / "out")) expected[name] = bytes;
    for (const auto& name : lines(readWhole(c / "gone"))) expected.erase(name);
    EXPECT_EQ(filesOf(dir), expected);
}

std::string caseName(const testing::TestParamInfo<fs::path>& info) { return info.param.filename().string(); }

INSTANTIATE_TEST_SUITE_P(Runner, CaseWithoutLandlockTest, testing::ValuesIn(runnerCases()), caseName);

}  // namespace

namespace {

// Hostile contestants end to end. After each: nothing it started is left, the runner's lines and
// status are right, the contest directory holds only what the kit writes, and the program got no
// open file beyond the standard three.
enum class Expect { TimeLine, TimeOut };

constexpr const char* OnlyStandardFiles = "fds: 0 1 2\r\n";  // runner_unruly's answer

struct Unruly {
    const char* name;
    const char* contestant;
    const char* mode;  // RUNNER_MODE of runner_unruly
    Expect expect;
    const char* answer;  // "job.out" brought back after a run in time, nullptr for none
    bool withoutNamespaces = false;
    int interruptAfterMs = -1;
    bool asNobody = false;
};

class UnrulyTest : public RunnerTest, public testing::WithParamInterface<Unruly> {};

// Every entry below the directory: a directory as "<dir>", a large file by its size and hash.
std::map<std::string, std::string> entriesOf(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        std::string bytes = entry.is_directory() ? "<dir>" : readWhole(entry.path());
        if (bytes.size() > 512) {
            bytes = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
        }
        entries[name] = bytes;
    }
    return entries;
}

constexpr long FloodMegabytes = 40;

TEST_P(UnrulyTest, LeavesNothingAndGetsItsDue) {
    const Unruly& row = GetParam();
    Options options;
    options.withoutNamespaces = row.withoutNamespaces;
    options.interruptAfterMs = row.interruptAfterMs;
    options.asNobody = row.asNobody;
    if (options.asNobody) SKIP_UNLESS_ROOT();
    SKIP_UNLESS_BOXED(options);
    if (std::string(row.mode) == "storm" || std::string(row.mode) == "segfault") SKIP_UNDER_SANITIZER();
    options.environment = {std::string("RUNNER_MODE=") + row.mode,
                           "RUNNER_FLOOD_MB=" + std::to_string(FloodMegabytes)};
    auto expected = entriesOf(dir_);
    Outcome outcome = run({helper(row.contestant), "3", "ana", "7"}, options);
    EXPECT_TRUE(withToken().empty());

    std::string out = outcome.out;
    if (std::string(row.mode) == "flood") {
        // The first 64 KiB reach the runner's output, its last line ended for it, then one line
        // about the rest.
        const size_t kept = 64 * 1024;
        ASSERT_GE(out.size(), kept);
        EXPECT_EQ(out.find_first_not_of('x'), kept);
        out.erase(0, kept);
        std::string rest = std::to_string((FloodMegabytes << 20) - static_cast<long>(kept));
        std::string line = "\r\nProgramul a scris mai mult de 65536 de octeti; restul de " + rest + " octeti nu se afiseaza.\r\n";
        EXPECT_EQ(out.substr(0, line.size()), line);
        out.erase(0, line.size());
    }
    auto actual = entriesOf(dir_);
    if (row.expect == Expect::TimeLine) {
        EXPECT_EQ(outcome.status, 1) << out;
        EXPECT_TRUE(std::regex_match(out, std::regex("[01]\\.[0-9]{3} secunde!\r\n"))) << out;
        EXPECT_EQ(checkerRecord(dir_).find("others: 0\n") != std::string::npos, true) << checkerRecord(dir_);
        expected["checker.txt"] = checkerRecord(dir_);
        if (row.answer != nullptr) expected["job.out"] = row.answer;
    } else {
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(out, "Time Limit Exceeded !!\r\n");
        expected["borderou.rez"] += "Testul  7  Timp depasit 0 puncte\r\n";
        expected["log.txt"] += "T 7 : 0\r\n";
    }
    EXPECT_EQ(actual, expected);
}

std::string unrulyName(const testing::TestParamInfo<Unruly>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Runner, UnrulyTest, testing::Values(
    Unruly{"ManyProcessesAtOnce", "runner_unruly", "storm", Expect::TimeLine, OnlyStandardFiles},
    Unruly{"ManyProcessesAtOnceWithoutNamespaces", "runner_unruly", "storm", Expect::TimeLine, OnlyStandardFiles, true},
    Unruly{"DoubleForkOutOfItsSession", "runner_escape", "", Expect::TimeLine, nullptr},
    Unruly{"IgnoresTerminationSignals", "runner_unruly", "deaf", Expect::TimeOut, nullptr},
    Unruly{"IgnoresTerminationSignalsWithoutNamespaces", "runner_unruly", "deaf", Expect::TimeOut, nullptr, true},
    Unruly{"IgnoresTerminationSignalsAndCtrlC", "runner_unruly", "deaf", Expect::TimeLine, OnlyStandardFiles, false, 300},
    Unruly{"ClosesStandardOutput", "runner_unruly", "closed", Expect::TimeLine, OnlyStandardFiles},
    Unruly{"WritesManyMegabytes", "runner_unruly", "flood", Expect::TimeLine, OnlyStandardFiles},
    Unruly{"StopsItself", "runner_unruly", "stop", Expect::TimeOut, nullptr},
    Unruly{"StopsItselfWithoutNamespaces", "runner_unruly", "stop", Expect::TimeOut, nullptr, true},
    Unruly{"DiesOfSegmentationFault", "runner_unruly", "segfault", Expect::TimeLine, OnlyStandardFiles},
    Unruly{"EndsAtOnce", "runner_quick", "", Expect::TimeLine, "2\r\n"},
    Unruly{"ManyProcessesAtOnceAsNobody", "runner_unruly", "storm", Expect::TimeLine, OnlyStandardFiles, false, -1, true},
    Unruly{"IgnoresTerminationSignalsAsNobody", "runner_unruly", "deaf", Expect::TimeOut, nullptr, false, -1, true},
    Unruly{"WritesManyMegabytesAsNobody", "runner_unruly", "flood", Expect::TimeLine, OnlyStandardFiles, false, -1, true},
    Unruly{"StopsItselfAsNobody", "runner_unruly", "stop", Expect::TimeOut, nullptr, false, -1, true}),
    unrulyName);

// A program that ends at once is seen before the first tick boundary or just after it.
TEST_F(RunnerTest, ProgramEndingAtOnceShowsAtMostOneTick) {
    Outcome outcome = run({helper("runner_unruly"), "3", "ana", "3"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_GE(shownSeconds(outcome.out), 0.0);
    EXPECT_LE(shownSeconds(outcome.out), 0.055);
}

}  // namespace

namespace {

// The run record: the keys in their order, and how the program ended, a limit named where the
// runner can know it (the memory and the process count only through a control group, which a
// root runner makes where the controllers are mounted).
std::vector<std::string> recordKeys(const std::string& record) {
    std::vector<std::string> keys;
    for (const auto& line : lines(record)) keys.push_back(line.substr(0, line.find(':')));
    return keys;
}

std::string recordValue(const std::string& record, const std::string& key) {
    for (const auto& line : lines(record)) {
        if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
    }
    return "<none>";
}

struct RecordRow {
    const char* name;
    const char* contestant;
    const char* mode;              // RUNNER_MODE of runner_limits
    const char* endedBy;           // as a runner with a control group names it
    const char* endedByUngrouped;  // as a runner without one names it
    const char* exit;              // "exit-status: 0", "exit-signal: 25", ...
    const char* answer;            // the "answer" value
    std::vector<std::string> environment;
    int interruptAfterMs = -1;
};

class RunRecordTest : public RunnerTest, public testing::WithParamInterface<RecordRow> {};

TEST_P(RunRecordTest, NamesHowTheProgramEnded) {
    const RecordRow& row = GetParam();
    if (std::string(row.mode) == "processes") SKIP_UNDER_SANITIZER();
    Options options;
    options.environment = row.environment;
    options.environment.push_back("KIT_RUN_RECORD=" + (root_ / "record").string());
    options.environment.push_back(std::string("RUNNER_MODE=") + row.mode);
    options.interruptAfterMs = row.interruptAfterMs;
    SKIP_UNLESS_BOXED(options);
    std::string contestant = std::string(row.contestant) == "missing" ? "missing" : helper(row.contestant);
    run({contestant, "3", "ana", "3"}, options);
    std::string record = readWhole(root_ / "record");
    std::vector<std::string> keys = recordKeys(record);
    ASSERT_EQ(keys.size(), 9u) << record;
    std::string exitKey = std::string(row.exit).substr(0, std::string(row.exit).find(':'));
    EXPECT_EQ(keys, (std::vector<std::string>{"ticks", "wall-ms", "cpu-ms", "wait-ms", "memory-kib", exitKey,
                                               "ended-by", "answer", "confinement"}));
    // The runner holds the box in a control group wherever it may make one.
    bool grouped = recordValue(record, "confinement").find("cgroup") != std::string::npos;
    if (testsupport::cgroupsHere() && std::string(row.endedBy) != "not-started") {
        EXPECT_TRUE(grouped) << record;
    }
    EXPECT_EQ(recordValue(record, "ended-by"), grouped ? row.endedBy : row.endedByUngrouped) << record;
    EXPECT_NE(record.find(std::string(row.exit) + "\n"), std::string::npos) << record;
    EXPECT_EQ(recordValue(record, "answer"), row.answer) << record;
    EXPECT_EQ(record.find('\r'), std::string::npos);
    if (std::string(row.endedBy) != "not-started") {
        EXPECT_NE(recordValue(record, "confinement").find("pid-ns mount-ns ipc-ns net-ns uts-ns"), std::string::npos);
    }
    EXPECT_TRUE(withToken().empty());
}

INSTANTIATE_TEST_SUITE_P(Runner, RunRecordTest, testing::Values(
    RecordRow{"EndsByItself", "runner_limits", "quick", "itself", "itself", "exit-status: 0", "brought-back", {}},
    RecordRow{"FileSize", "runner_limits", "file-size", "file-size", "file-size", "exit-signal: 25", "brought-back", {}},
    RecordRow{"PrivateDirectory", "runner_limits", "private", "private-directory", "private-directory",
              "exit-status: 0", "absent", {"KIT_PRIVATE_MIB=4"}},
    RecordRow{"Processes", "runner_limits", "processes", "processes", "itself", "exit-status: 0", "brought-back",
              {"KIT_PROCESSES=10"}},
    RecordRow{"Memory", "runner_limits", "memory", "memory", "itself", "exit-status: 0", "absent",
              {"KIT_MEMORY_MIB=200"}},
    RecordRow{"TimeOut", "runner_forever", "", "time-out", "time-out", "exit-signal: 9", "absent", {}},
    RecordRow{"Interrupt", "runner_forever", "", "interrupt", "interrupt", "exit-signal: 9", "brought-back", {}, 300},
    RecordRow{"NotStarted", "missing", "", "not-started", "not-started", "exit-status: 2", "absent", {}}),
    rowName<RecordRow>);

// The limits themselves: what an honest count of each gives the program.
TEST_F(RunnerTest, LimitsHoldExactlyForTheProgram) {
    SKIP_UNDER_SANITIZER();
    Options options;
    SKIP_UNLESS_BOXED(options);
    options.environment = {"RUNNER_MODE=open-files", "KIT_OPEN_FILES=40"};
    run({helper("runner_limits"), "3", "ana", "3"}, options);
    EXPECT_EQ(readWhole(dir_ / "job.out"), "37\r\n");  // 40 less the three standard files
    options.environment = {"RUNNER_MODE=processes", "KIT_PROCESSES=10"};
    run({helper("runner_limits"), "3", "ana", "3"}, options);
    EXPECT_EQ(readWhole(dir_ / "job.out"), "9\r\n");  // 10 with the program itself
    options.environment = {"RUNNER_MODE=file-size", "KIT_FILE_SIZE_MIB=2"};
    run({helper("runner_limits"), "3", "ana", "3"}, options);
    EXPECT_EQ(fs::file_size(dir_ / "job.out"), 2u << 20);
}

// KIT_CGROUP names a group as /proc/self/cgroup writes it; any other form is refused before
// anything, with one line. A group of that form that cannot be used leaves the run without one.
TEST_F(RunnerTest, CgroupPlaceOfAnotherFormIsRefused) {
    struct Case {
        const char* place;
        int status;
    };
    for (Case c : {Case{"kit.slice", 64}, Case{"/kit.slice/../system.slice", 64}, Case{"/kit.slice//x", 64},
                   Case{"/kit.slice/", 64}, Case{"/./kit.slice", 64}, Case{"/kit-no-such-group", 1}}) {
        SCOPED_TRACE(c.place);
        fs::remove(dir_ / "checker.txt");
        Options options;
        options.environment = {std::string("KIT_CGROUP=") + c.place};
        Outcome outcome = run({helper("runner_quick"), "3", "ana", "3"}, options);
        EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
        EXPECT_EQ(fs::exists(dir_ / "checker.txt"), c.status == 1);
        if (c.status == 64) {
            EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1) << outcome.out;
            EXPECT_NE(outcome.out.find("KIT_CGROUP"), std::string::npos) << outcome.out;
        }
    }
}

// The task names the files that go in and come back; an unknown one is refused before anything.
TEST_F(RunnerTest, TaskNamesTheFilesOfTheBox) {
    Options options;
    options.environment = {"KIT_TASK=zumbarel", "RUNNER_MODE=echo"};
    writeWhole(dir_ / "ZUMBAREL.IN", "3\r\n1 2 3\r\n");
    Outcome outcome = run({helper("runner_limits"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_EQ(readWhole(dir_ / "zumbarel.out"), "3\r\n1 2 3\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "job.out"));

    fs::remove(dir_ / "checker.txt");
    options.environment = {"KIT_TASK=../job"};
    outcome = run({helper("runner_limits"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 64);
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1) << outcome.out;
    EXPECT_EQ(outcome.out.find("secunde"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "checker.txt"));
}

// Two runners in one contest directory: the second waits for the first, so each test is judged
// on its own answer.
TEST_F(RunnerTest, SecondRunnerInTheDirectoryWaitsForTheFirst) {
    writeWhole(dir_ / "eval", "#!/bin/sh\ncat job.out >> seen.txt\n");
    fs::permissions(dir_ / "eval", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    auto started = Clock::now();
    Options first;
    first.environment = {"RUNNER_MODE=slow", "RUNNER_SLEEP_MS=600", "RUNNER_ANSWER=1"};
    pid_t a = startRunner(dir_, {helper("runner_limits"), "3", "ana", "3"}, first);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Options second;
    second.environment = {"RUNNER_MODE=slow", "RUNNER_SLEEP_MS=0", "RUNNER_ANSWER=2"};
    fs::path secondOut = root_ / "second";
    pid_t b = fork();
    if (b == 0) {
        // The second runner's own streams, beside the first one's.
        int out = open(secondOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || chdir(dir_.c_str()) != 0) _exit(122);
        dup2(out, 1);
        setenv("KIT_PASS_ENV", PassedToThePrograms, 1);
        for (const auto& entry : second.environment) putenv(const_cast<char*>(entry.c_str()));
        std::string contestant = helper("runner_limits");
        execl(Runner.c_str(), Runner.c_str(), contestant.c_str(), "3", "ana", "3", nullptr);
        _exit(123);
    }
    int status = 0;
    waitpid(b, &status, 0);
    double secondEnded = std::chrono::duration<double>(Clock::now() - started).count();
    Outcome outcome = finishRunner(a, dir_, started, first);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(WEXITSTATUS(status), 1) << readWhole(secondOut);
    EXPECT_GE(secondEnded, 0.6);
    EXPECT_EQ(readWhole(dir_ / "seen.txt"), "1\r\n2\r\n");
}

// SIGTERM or SIGHUP to the runner while the program runs: the box ends, nothing of the run is
// left, no line is recorded, and the runner ends by that signal.
class TerminateTest : public RunnerTest, public testing::WithParamInterface<int> {};

TEST_P(TerminateTest, EndsTheBoxAndThenItself) {
    Options options;
    options.signal = GetParam();
    options.signalAfterMs = 300;
    options.environment = {"RUNNER_STAY=1"};
    auto before = entriesOf(dir_);
    Outcome outcome = run({helper("runner_escape"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 128 + GetParam());
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(noneLeftWithin(std::chrono::milliseconds(1000)));
    EXPECT_EQ(entriesOf(dir_), before);
}

INSTANTIATE_TEST_SUITE_P(Runner, TerminateTest, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Hangup");
                         });

// A standard output that nobody reads: the runner is not stopped by SIGPIPE, and still finishes
// its files and starts the checker.
TEST_F(RunnerTest, ClosedStandardOutputStopsNothing) {
    Options options;
    options.closedOutput = true;
    options.environment = {"RUNNER_STAY=1"};
    Outcome outcome = run({helper("runner_escape"), "3", "ana", "7"}, options);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(readWhole(dir_ / "borderou.rez"), "Problema JOB\r\nTestul  7  Timp depasit 0 puncte\r\n");
    EXPECT_EQ(readWhole(dir_ / "log.txt"), "T 7 : 0\r\n");
    options.environment = {};
    outcome = run({helper("runner_quick"), "3", "ana", "7"}, options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(checkerRecord(dir_).find("arg 3: 7\n"), std::string::npos);
}

// An old answer that cannot be removed (a directory of the same name that is not empty) means
// that no answer came back; the runner still ends as usual and the checker judges.
TEST_F(RunnerTest, UnremovableOldAnswerCountsAsAbsent) {
    fs::create_directories(dir_ / "JOB.OUT" / "inside");
    Outcome outcome = run({helper("runner_quick"), "3", "ana", "3"});
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_TRUE(fs::is_directory(dir_ / "JOB.OUT" / "inside"));
    EXPECT_FALSE(fs::exists(dir_ / "job.out"));
    EXPECT_TRUE(fs::exists(dir_ / "checker.txt"));
}

// A contest directory that may be read, not written: the box needs none of it.
TEST_F(RunnerTest, ReadOnlyContestDirectoryRunsTheTest) {
    SKIP_UNLESS_ROOT();
    pid_t pid = fork();
    if (pid == 0) {
        // A read-only bind of the directory over itself, in a mount namespace of this child.
        if (!testsupport::enterPrivateMountNamespace() || mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            _exit(120);
        }
        int out = open((root_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || chdir(dir_.c_str()) != 0) _exit(122);
        dup2(out, 1);
        std::string quick = helper("runner_quick");
        execl(Runner.c_str(), Runner.c_str(), quick.c_str(), "3", "ana", "3", nullptr);
        _exit(123);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << readWhole(root_ / "out");
    EXPECT_TRUE(std::regex_match(readWhole(root_ / "out"), std::regex("0\\.0[0-9]{2} secunde!\r\n")))
        << readWhole(root_ / "out");
    EXPECT_FALSE(fs::exists(dir_ / "job.out"));
}

// What the program writes reaches the runner's output before its own lines, every control
// character other than CR, LF and TAB shown as "?".
TEST_F(RunnerTest, ProgramOutputIsShownSafelyBeforeTheTimeLine) {
    Options options;
    options.environment = {"RUNNER_MODE=escapes"};
    Outcome outcome = run({helper("runner_limits"), "3", "ana", "3"}, options);
    EXPECT_TRUE(std::regex_match(outcome.out,
                                 std::regex("ok\\?\\]0;title\\?\\?\\[2J\tend\r\n\\?\\?\r\n0\\.[0-9]{3} secunde!\r\n")))
        << outcome.out;
}

// A program that writes without end never keeps the runner from its clock.
TEST_F(RunnerTest, EndlessOutputStillTimesOut) {
    Options options;
    options.environment = {"RUNNER_MODE=endless"};
    Outcome outcome = run({helper("runner_limits"), "3", "ana", "7"}, options);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_LE(outcome.seconds, 2.6);
    ASSERT_GE(outcome.out.size(), 65536u);
    EXPECT_EQ(outcome.out.find_first_not_of('e'), 65536u);
    EXPECT_TRUE(std::regex_match(outcome.out.substr(65536),
                                 std::regex("\r\nProgramul a scris mai mult de 65536 de octeti; restul de [0-9]+ octeti nu "
                                            "se afiseaza\\.\r\nTime Limit Exceeded !!\r\n")))
        << outcome.out.substr(65536);
    EXPECT_EQ(readWhole(dir_ / "log.txt"), "T 7 : 0\r\n");
}

}  // namespace

namespace {

// A box that cannot be built is the kit's failure, never the contestant's: one line names the
// step that failed, the record says kit-failure, the score files get nothing and no checker runs.
// A runner that is root in a user namespace mapping only its own id (a container's) has no box
// user to give the program; one whose system lacks the devices cannot build the box's root.
struct BoxFailureRow {
    const char* name;
    bool ownIdOnly;
    bool withoutDevices;
    const char* line;  // the pattern of the one line
};

class BoxFailureTest : public RunnerTest, public testing::WithParamInterface<BoxFailureRow> {};

TEST_P(BoxFailureTest, IsTheKitsFailure) {
    const BoxFailureRow& row = GetParam();
    if (row.ownIdOnly && !testsupport::userNamespacesAllowed()) GTEST_SKIP() << "needs a user namespace of the test's own";
    if (row.withoutDevices) SKIP_UNLESS_ROOT();
    Options options;
    options.ownIdOnly = row.ownIdOnly;
    options.withoutDevices = row.withoutDevices;
    options.environment = {"KIT_RUN_RECORD=" + (root_ / "record").string()};
    SKIP_UNLESS_BOXED(options);
    auto before = readWhole(dir_ / "borderou.rez") + "|" + readWhole(dir_ / "log.txt");
    Outcome outcome = run({helper("runner_quick"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 71) << outcome.out << outcome.err;
    EXPECT_TRUE(std::regex_match(outcome.out, std::regex(std::string("Eroare a trusei: ") + row.line + "\\.\r\n")))
        << outcome.out;
    std::string record = readWhole(root_ / "record");
    EXPECT_EQ(recordValue(record, "ended-by"), "kit-failure") << record;
    EXPECT_EQ(recordValue(record, "exit-status"), "71") << record;
    EXPECT_EQ(readWhole(dir_ / "borderou.rez") + "|" + readWhole(dir_ / "log.txt"), before);
    EXPECT_FALSE(fs::exists(dir_ / "checker.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "job.out"));
}

INSTANTIATE_TEST_SUITE_P(Runner, BoxFailureTest, testing::Values(
    BoxFailureRow{"RootWithOnlyItsOwnId", true, false,
                  "utilizatorul cutiei 60100 nu exista aici[^\r\n]*KIT_BOX_UID[^\r\n]*"},
    BoxFailureRow{"SystemWithoutDevices", false, true, "deschiderea locurilor sistemului pentru cutie \\(ENOENT\\)"}),
    rowName<BoxFailureRow>);

// Without a box (not root, no user namespaces, Landlock alone) the program may start threads but
// no process, and whatever it leaves in its private directory goes: a chain of closed directories
// deeper than any path, a closed file, a link to a directory outside (removed, never followed);
// nor may it empty the contest's files by their path, which Landlock before version 3 allows.
struct BesideRow {
    const char* name;
    const char* mode;
    std::string answer;
    long landlockVersion = -1;  // a kernel of that version, -1 this one's
};

class BesideTest : public RunnerTest, public testing::WithParamInterface<BesideRow> {};

TEST_P(BesideTest, NoProcessAndNothingLeft) {
    Options options;
    options.withoutNamespaces = true;
    options.asNobody = geteuid() == 0;
    ASSERT_FALSE(runnerBoxes(options));
    if (!testsupport::landlockHere()) GTEST_SKIP() << "without Landlock the runner confines nothing beside itself";
    if (syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) < GetParam().landlockVersion) {
        GTEST_SKIP() << "needs a kernel of Landlock " << GetParam().landlockVersion << " at least";
    }
    // A directory of the runner's user that a link in the chain names: it stays as it is.
    fs::path kept = root_ / "kept";
    writeWhole(kept / "file", "kept\n");
    if (options.asNobody) handToNobody(kept);
    options.environment = {std::string("RUNNER_MODE=") + GetParam().mode, "RUNNER_DEPTH=2500",
                           "RUNNER_LINK=" + kept.string(), "KIT_RUN_RECORD=" + (root_ / "record").string()};
    writeWhole(root_ / "record", "");
    if (options.asNobody) {
        ASSERT_EQ(chown((root_ / "record").c_str(), Nobody, Nobody), 0);
    }
    options.landlockVersion = GetParam().landlockVersion;
    std::string sheet = readWhole(dir_ / "borderou.rez");
    Outcome outcome = run({helper("runner_limits"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_EQ(readWhole(dir_ / "job.out"), GetParam().answer) << outcome.out;
    EXPECT_EQ(readWhole(dir_ / "borderou.rez").substr(0, sheet.size()), sheet);
    EXPECT_EQ(recordValue(readWhole(root_ / "record"), "ended-by"), "itself");
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".runner-", 0), std::string::npos) << entry.path();
    }
    EXPECT_EQ(readWhole(kept / "file"), "kept\n");
    EXPECT_TRUE(noneLeftWithin(std::chrono::milliseconds(500)));
}

// A kit's failure beside the runner (here for want of descriptors, at whichever step) still takes
// the private directory away.
TEST_F(RunnerTest, KitFailureBesideLeavesNoPrivateDirectory) {
    Options options;
    options.withoutNamespaces = true;
    options.asNobody = geteuid() == 0;
    options.freeFiles = 7;
    ASSERT_FALSE(runnerBoxes(options));
    if (!testsupport::landlockHere()) GTEST_SKIP() << "without Landlock the runner confines nothing beside itself";
    options.environment = {"RUNNER_MODE=quick"};
    Outcome outcome = run({helper("runner_limits"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 71) << outcome.out << outcome.err;
    EXPECT_TRUE(std::regex_match(outcome.out, std::regex("Eroare a trusei: [^\r\n]* \\(EMFILE\\)\\.\r\n"))) << outcome.out;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".runner-", 0), std::string::npos) << entry.path();
    }
    EXPECT_FALSE(fs::exists(dir_ / "job.out"));
}

INSTANTIATE_TEST_SUITE_P(Runner, BesideTest, testing::Values(
    BesideRow{"ProcessesRefusedThreadsMade", "spawn",
#if defined(SYS_vfork)
              "fork EPERM vfork EPERM clone EPERM spawn EPERM thread ok\r\n"},
#else
              "fork EPERM clone EPERM spawn EPERM thread ok\r\n"},
#endif
    BesideRow{"ClosedChainDeeperThanAnyPath", "chain", "2\r\n"},
    // Landlock 2 (Debian 12's kernel) does not see truncate(2): the filter refuses it.
    BesideRow{"ScoreSheetNotTruncatedUnderLandlock2", "truncate", "truncate EPERM\r\n", 2}),
    rowName<BesideRow>);

}  // namespace

namespace {

// The box's one CPU, and the time something else took it from the program (wait-ms).

std::vector<int> testCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

// Each CPU's idle ticks (/proc/stat), by CPU number.
std::map<int, long long> idleTicks() {
    std::map<int, long long> idle;
    std::istringstream stat(readWhole("/proc/stat"));
    for (std::string line; std::getline(stat, line);) {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[3]))) continue;
        std::istringstream fields(line.substr(3));
        int cpu = 0;
        long long user = 0, nice = 0, system = 0, ticks = 0;
        if (fields >> cpu >> user >> nice >> system >> ticks) idle[cpu] = ticks;
    }
    return idle;
}

// The CPU of the test's that was idle the longest over a third of a second, and how idle (0-100).
int idlestCpu(int& idlePercent) {
    std::map<int, long long> before = idleTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::map<int, long long> after = idleTicks();
    int best = -1;
    long long bestIdle = -1;
    for (int cpu : testCpus()) {
        long long idle = after[cpu] - before[cpu];
        if (idle > bestIdle) best = cpu, bestIdle = idle;
    }
    idlePercent = static_cast<int>(bestIdle * 100 / (30 * sysconf(_SC_CLK_TCK) / 100));
    return best;
}

// A process that computes on the CPU given until it is killed. In a session of its own: where the
// kernel groups processes by session, it then weighs as much as the box there, not as a share of
// the test's session, whose other processes compute elsewhere.
pid_t busyOn(int cpu) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setsid() < 0) _exit(1);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(1);
        volatile unsigned long sink = 0;
        for (;;) sink = sink + 1;
    }
    return pid;
}

struct WaitRow {
    const char* name;
    int processes;      // of the program, sharing its computing
    bool sharedCpu;     // a busy process of the test's on the program's CPU
};

class WaitTest : public RunnerTest, public testing::WithParamInterface<WaitRow> {};

// The program computes 400 ms on the CPU named by KIT_CPU, the idlest: alone, its wait is near
// 0, however many processes it computes on; beside a busy process it gets about half its CPU,
// and the other half is its wait. Alone is tried up to three times, since on a shared machine
// another process may come to that CPU meanwhile.
TEST_P(WaitTest, CountsOnlyWhatRanOutsideTheBox) {
    const WaitRow& row = GetParam();
    SKIP_UNDER_SANITIZER();
    Options options;
    SKIP_UNLESS_BOXED(options);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        int idlePercent = 0;
        int cpu = idlestCpu(idlePercent);
        // Beside the busy process, whatever else runs there only adds to the wait.
        if (!row.sharedCpu && idlePercent < 80) {
            GTEST_SKIP() << "no CPU of the test's is idle enough (at best " << idlePercent << "%)";
        }
        options.environment = {"KIT_RUN_RECORD=" + (root_ / "record").string(), "KIT_CPU=" + std::to_string(cpu),
                               "RUNNER_MODE=compute", "RUNNER_COMPUTE_MS=400",
                               "RUNNER_PROCESSES=" + std::to_string(row.processes)};
        pid_t busy = row.sharedCpu ? busyOn(cpu) : -1;
        if (busy > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Outcome outcome = run({helper("runner_limits"), "3", "ana", "3"}, options);
        if (busy > 0) kill(busy, SIGKILL), waitpid(busy, nullptr, 0);
        EXPECT_EQ(outcome.status, 1) << outcome.out;
        std::string record = readWhole(root_ / "record");
        std::string waitText = recordValue(record, "wait-ms");
        ASSERT_TRUE(std::regex_match(waitText, std::regex("[0-9]+"))) << record;
        long wait = std::stol(waitText);
        long wall = std::stol(recordValue(record, "wall-ms"));
        long cpuMs = std::stol(recordValue(record, "cpu-ms"));
        EXPECT_GE(cpuMs, 390) << record;
        EXPECT_LE(wait, wall - cpuMs) << record;
        if (row.sharedCpu) {
            EXPECT_GE(wait * 3, wall) << record;
            return;
        }
        if (wait <= std::max(20L, wall / 10)) return;
        if (attempt == 3) ADD_FAILURE() << "three runs alone on an idle CPU, each with a wait: " << record;
    }
}

INSTANTIATE_TEST_SUITE_P(Runner, WaitTest, testing::Values(
    WaitRow{"AloneOneProcess", 1, false},
    WaitRow{"AloneSixtyTwoProcesses", 62, false},
    WaitRow{"SharingItsCpuWithABusyProcess", 1, true}),
    rowName<WaitRow>);

struct CpuRow {
    const char* name;
    int runnerCpus;     // the runner's affinity: the first one or two CPUs of the test's
    int named;          // KIT_CPU: -1 none, else an index into the test's CPUs
    int status;
    const char* program;  // the program's CPUs as indexes into the test's, "a|b" for either
};

class CpuChoiceTest : public RunnerTest, public testing::WithParamInterface<CpuRow> {};

TEST_P(CpuChoiceTest, TheProgramRunsOnOneCpuOfTheRunners) {
    const CpuRow& row = GetParam();
    Options options;
    SKIP_UNLESS_BOXED(options);
    std::vector<int> cpus = testCpus();
    if (cpus.size() < 2) GTEST_SKIP() << "the test may run on one CPU only";
    options.cpus.assign(cpus.begin(), cpus.begin() + row.runnerCpus);
    options.environment = {"RUNNER_MODE=cpus"};
    if (row.named >= 0) options.environment.push_back("KIT_CPU=" + std::to_string(cpus[row.named]));
    Outcome outcome = run({helper("runner_limits"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, row.status) << outcome.out;
    if (row.status == 64) {
        EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1) << outcome.out;
        EXPECT_FALSE(fs::exists(dir_ / "checker.txt"));
        return;
    }
    std::string answer = readWhole(dir_ / "job.out");
    std::vector<std::string> allowed;
    for (char index : std::string(row.program)) {
        if (index != '|') allowed.push_back("cpus " + std::to_string(cpus[index - 'a']) + "\r\n");
    }
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), answer), allowed.end()) << answer;
}

INSTANTIATE_TEST_SUITE_P(Runner, CpuChoiceTest, testing::Values(
    CpuRow{"NamedByKitCpu", 2, 1, 1, "b"},
    CpuRow{"TheRunnersOnlyCpu", 1, -1, 1, "a"},
    CpuRow{"OneOfTheRunnersCpus", 2, -1, 1, "a|b"},
    CpuRow{"KitCpuOutsideTheRunnersAffinity", 1, 1, 64, ""}),
    rowName<CpuRow>);

}  // namespace

namespace {

// The control groups of a root runner: none left after its run, and those of a runner killed
// outright removed by the next run, in whichever controller they were left.
const char* const GroupControllers[] = {"memory", "pids", "cpuacct", "cpu", "cpuset"};

bool unifiedHierarchy() {
    struct statfs fs {};
    return statfs("/sys/fs/cgroup", &fs) == 0 && fs.f_type == CGROUP2_SUPER_MAGIC;
}

std::vector<std::string> groupsNamed(const std::string& name) {
    std::vector<std::string> found;
    for (const char* controller : GroupControllers) {
        fs::path path = fs::path("/sys/fs/cgroup") / controller / name;
        if (fs::exists(path)) found.push_back(path.string());
    }
    return found;
}

TEST_F(RunnerTest, LeavesNoControlGroupAndRemovesThoseOfRunnersGone) {
    if (geteuid() != 0 || !testsupport::cgroupsHere() || unifiedHierarchy()) {
        GTEST_SKIP() << "needs root and the version 1 cgroup controllers";
    }
    // A pid that no process has now: a child's, once it has been waited for.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    std::string stale = "kit-runner-" + std::to_string(gone);
    std::vector<std::string> made;
    for (const char* controller : {"pids", "cpuset"}) {
        fs::path path = fs::path("/sys/fs/cgroup") / controller / stale;
        if (fs::exists(path.parent_path()) && mkdir(path.c_str(), 0700) == 0) made.push_back(path.string());
    }
    ASSERT_FALSE(made.empty());
    Options options;
    options.environment = {"RUNNER_MODE=quick"};
    pid_t runner = startRunner(dir_, {helper("runner_limits"), "3", "ana", "3"}, options);
    Outcome outcome = finishRunner(runner, dir_, Clock::now(), options);
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_EQ(groupsNamed(stale), std::vector<std::string>{});
    EXPECT_EQ(groupsNamed("kit-runner-" + std::to_string(runner)), std::vector<std::string>{});
    for (const std::string& path : made) rmdir(path.c_str());
}

}  // namespace

// A compile in the box: the settings name the source and the program, the arguments are the
// compiler's command line; the last line says how it went.
struct CompileCase {
    const char* name;
    const char* source;
    const char* as;
    std::vector<std::string> command;
    std::vector<std::string> settings;  // beyond the source, its name and the program's
    int status;
    const char* lastLine;
    bool program;  // the program came back
};

const CompileCase CompileCases[] = {
    {"Compiles", "int main(void) { return 3; }\n", "job.c", {"gcc", "-O2", "-static", "-o", "job", "job.c"}, {}, 0,
     "Compilare reusita.", true},
    {"SyntaxError", "int main(void) { return 3 }\n", "job.c", {"gcc", "-o", "job", "job.c"}, {}, 1,
     "Compilare esuata: compilatorul s-a oprit cu starea 1.", false},
    {"ReadsItsLanguageByTheName", "int main() { return bool(3) ? 3 : 0; }\n", "job.cpp",
     {"g++", "-static", "-o", "job", "job.cpp"}, {}, 0, "Compilare reusita.", true},
    {"ProgramTooLarge", "char a[2 << 20] = {1};\nint main(void) { return a[3]; }\n", "job.c",
     {"gcc", "-static", "-o", "job", "job.c"}, {"KIT_PROGRAM_MIB=1"}, 1, "Compilare esuata: programul depaseste 1 MiB.",
     false},
    {"NoProgramWritten", "", "job.c", {"true"}, {}, 1, "Compilare esuata: programul lipseste.", false},
    {"OverItsTime", "", "job.c", {"sleep", "5"}, {"KIT_COMPILE_SECONDS=1"}, 1, "Compilare esuata: timp depasit (1 s).",
     false},
    {"CompilerMissing", "", "job.c", {"no-such-compiler"}, {}, 2, "Runtime error 002 at 0007:0000.", false},
    {"NameInBoxWithSlash", "", "../job.c", {"true"}, {}, 64, "", false},
};

TEST_F(RunnerTest, CompileInTheBoxEndsAsItsCaseSays) {
    if (geteuid() != 0 && !testsupport::userNamespacesAllowed())
        GTEST_SKIP() << "without a box the runner compiles nothing";
    for (const char* compiler : {"/usr/bin/gcc", "/usr/bin/g++"}) {
        if (access(compiler, X_OK) != 0) GTEST_SKIP() << compiler << " is not installed here (packages gcc and g++)";
    }
    for (const auto& c : CompileCases) {
        SCOPED_TRACE(c.name);
        fs::path program = dir_ / "job.exe";
        fs::remove(program);
        writeWhole(dir_ / "source", c.source);
        Options options;
        options.environment = {"KIT_COMPILE_SOURCE=" + (dir_ / "source").string(), std::string("KIT_COMPILE_AS=") + c.as,
                               "KIT_COMPILE_OUTPUT=job", "KIT_COMPILE_PROGRAM=" + program.string()};
        options.environment.insert(options.environment.end(), c.settings.begin(), c.settings.end());
        Outcome outcome = run(c.command, options);
        EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
        std::string out = outcome.out;
        if (out.size() >= 2) out.resize(out.size() - 2);
        std::string last = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
        if (c.status != 64) {
            EXPECT_EQ(last, c.lastLine) << outcome.out;
        }
        EXPECT_EQ(fs::exists(program), c.program);
        EXPECT_EQ(outcome.out.find("secunde"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir_ / "checker.txt"));
        if (c.program) {
            testsupport::ProgramRun ran = testsupport::runProgram(program.string(), {}, dir_);
            EXPECT_EQ(ran.status, 3);
        }
    }
}

// On the unified hierarchy the box's group is a version 2 group, and the program's cgroup
// namespace is rooted at it: nothing of the organiser's groups shows.
TEST_F(RunnerTest, VersionTwoGroupIsTheProgramsWholeView) {
    if (!unifiedHierarchy()) GTEST_SKIP() << "no unified cgroup hierarchy at /sys/fs/cgroup";
    if (!testsupport::cgroupsHere()) GTEST_SKIP() << "this user may not make control groups here";
    Options options;
    options.environment.push_back("KIT_RUN_RECORD=" + (root_ / "record").string());
    SKIP_UNLESS_BOXED(options);
    Outcome outcome = run({helper("runner_cgroup"), "3", "ana", "3"}, options);
    EXPECT_TRUE(std::regex_search(outcome.out, std::regex("^0::/\r?\n[0-9.]+ secunde!"))) << outcome.out;
    std::string record = readWhole(root_ / "record");
    EXPECT_NE((" " + recordValue(record, "confinement") + " ").find(" cgroup2 "), std::string::npos) << record;
    EXPECT_GT(std::stoll(recordValue(record, "memory-kib")), 0) << record;
    // The group is gone with the run, and no runner's group is left beside the leaf.
    std::ifstream lines("/proc/self/cgroup");
    std::string own;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("0::", 0) == 0) own = line.substr(3);
    }
    fs::path place = fs::path("/sys/fs/cgroup" + own);
    if (place.filename() == "kit-leaf") place = place.parent_path();
    for (const auto& entry : fs::directory_iterator(place)) {
        EXPECT_NE(entry.path().filename().string().rfind("kit-runner-", 0), 0u) << entry.path();
    }
}

namespace {

// The test's own group, as /sys/fs/cgroup's path.
fs::path ownUnifiedGroup() {
    std::ifstream lines("/proc/self/cgroup");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("0::", 0) == 0) return fs::path("/sys/fs/cgroup" + line.substr(3));
    }
    return {};
}

bool writeGroupFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

// How many processes a group counts while nothing in it starts or ends: the value its pids.current
// shows most often over WINDOW.
long steadyCount(const fs::path& group, std::chrono::milliseconds window) {
    std::map<long, int> seen;
    for (auto until = Clock::now() + window; Clock::now() < until;) {
        std::string text = readWhole(group / "pids.current");
        if (!text.empty()) ++seen[std::stol(text)];
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto most = std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; });
    return most == seen.end() ? -1 : most->first;
}

}  // namespace

// The program's process is born in the run's group, never counted outside it: the test and the
// runner are held in a group of their own ("the jail") whose process count leaves room for the
// runner's helper and no more. A program's process started in the jail and moved on would be
// refused there.
TEST_F(RunnerTest, ProgramIsBornInTheRunsGroup) {
    if (!unifiedHierarchy()) {
        GTEST_SKIP() << "no unified cgroup hierarchy at /sys/fs/cgroup (version 1 groups are joined by the "
                        "program's process before its exec)";
    }
    if (!testsupport::cgroupsHere()) GTEST_SKIP() << "this user may not make control groups here";
    Options options;
    SKIP_UNLESS_BOXED(options);
    // A first run moves the test into the leaf of the place and hands the controllers down.
    Outcome first = run({helper("runner_quick"), "3", "ana", "3"}, options);
    ASSERT_EQ(first.status, 1) << first.out << first.err;
    fs::path leaf = ownUnifiedGroup();
    ASSERT_EQ(leaf.filename(), "kit-leaf") << leaf;
    fs::path place = leaf.parent_path();
    fs::path jail = place / ("kit-test-jail-" + std::to_string(getpid()));
    ASSERT_EQ(mkdir(jail.c_str(), 0700), 0) << jail;
    ASSERT_TRUE(writeGroupFile(jail / "cgroup.procs", "0"));
    options.environment = {"KIT_CGROUP=" + place.string().substr(std::string("/sys/fs/cgroup").size()),
                           "RUNNER_SLEEP_MS=700"};
    // While the program sleeps the jail holds the test, the runner and what else of the runner's
    // lasts the whole run (the box's first process).
    pid_t runner = startRunner(dir_, {helper("runner_sleep"), "3", "ana", "3"}, options);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long steady = steadyCount(jail, std::chrono::milliseconds(300));
    Outcome measured = finishRunner(runner, dir_, Clock::now(), options);
    EXPECT_EQ(measured.status, 1) << measured.out << measured.err;
    EXPECT_GE(steady, 2);
    struct Case {
        long room;  // beyond the steady count
        bool starts;
    };
    // With no room the helper that starts the program is refused: the limit bites.
    for (Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.room);
        ASSERT_TRUE(writeGroupFile(jail / "pids.max", std::to_string(steady + c.room)));
        Outcome outcome = run({helper("runner_quick"), "3", "ana", "3"}, options);
        EXPECT_EQ(outcome.status == 1 && outcome.out.find("secunde!") != std::string::npos, c.starts)
            << outcome.status << "\n" << outcome.out << outcome.err;
    }
    EXPECT_TRUE(writeGroupFile(leaf / "cgroup.procs", "0"));
    EXPECT_EQ(rmdir(jail.c_str()), 0) << jail;
}

namespace {

// A kernel of a lower Landlock: the runner says in one line which rules the program lacks and
// what holds it instead, and the run record names the version; in full it says nothing. The
// program is held all the same (it cannot read the reference answer).
struct LandlockLevel {
    const char* name;
    long version;
    bool beside;        // no box: as uid 65534 where user namespaces are refused
    const char* word;   // of the record's confinement, or "" for none of Landlock's
    const char* line;   // the runner's, after the line of a program without a box
};

constexpr const char* LandlockAloneLine =
    "Atentie: sistemul nu ofera spatii de nume ale utilizatorului; programul concurentului este izolat doar prin "
    "Landlock.\n";

const LandlockLevel LandlockLevels[] = {
    {"None", 0, false, "", NoLandlockInTheBox.data()},
    {"Version1", 1, false, "landlock-abi1",
     "Atentie: nucleul ofera Landlock doar in versiunea 1 (deplin de la 6); lipsesc regulile pentru trunchierea "
     "fisierelor (3), TCP (4), ioctl pe dispozitive (5), semnalele si socketurile abstracte din afara regulilor (6); in "
     "cutie tin locul lor spatiile de nume si montarile doar pentru citire.\n"},
    {"Version2", 2, false, "landlock-abi2",
     "Atentie: nucleul ofera Landlock doar in versiunea 2 (deplin de la 6); lipsesc regulile pentru trunchierea "
     "fisierelor (3), TCP (4), ioctl pe dispozitive (5), semnalele si socketurile abstracte din afara regulilor (6); in "
     "cutie tin locul lor spatiile de nume si montarile doar pentru citire.\n"},
    {"Version5", 5, false, "landlock-abi5",
     "Atentie: nucleul ofera Landlock doar in versiunea 5 (deplin de la 6); lipsesc regulile pentru semnalele si "
     "socketurile abstracte din afara regulilor (6); in cutie tin locul lor spatiile de nume si montarile doar pentru "
     "citire.\n"},
    {"Version6", 6, false, "landlock", ""},
    {"Version3Beside", 3, true, "landlock-abi3",
     "Atentie: nucleul ofera Landlock doar in versiunea 3 (deplin de la 6); lipsesc regulile pentru TCP (4), ioctl pe "
     "dispozitive (5), semnalele si socketurile abstracte din afara regulilor (6); fara cutie programul nu are aceste "
     "reguli.\n"},
};

class LandlockLevelTest : public RunnerTest, public testing::WithParamInterface<LandlockLevel> {};

TEST_P(LandlockLevelTest, SaysWhatIsMissingAndNamesTheVersion) {
    const LandlockLevel& level = GetParam();
    long here = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U);
    if (here < level.version) GTEST_SKIP() << "needs a kernel of Landlock " << level.version << " at least (this one: " << here << ")";
    Options options;
    options.landlockVersion = level.version;
    if (level.beside) {
        SKIP_UNLESS_ROOT();
        options.asNobody = true;
        options.withoutNamespaces = true;
    } else {
        SKIP_UNLESS_BOXED(options);
    }
    fs::path record = root_ / "record";
    writeWhole(record, "");
    if (level.beside) {
        ASSERT_EQ(chown(record.c_str(), Nobody, Nobody), 0);
    }
    options.environment = {"KIT_RUN_RECORD=" + record.string()};
    Outcome outcome = run({helper("runner_steal"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_EQ(readWhole(dir_ / "job.out"), "-1\r\n");
    EXPECT_EQ(outcome.err, std::string(level.beside ? LandlockAloneLine : "") + level.line);
    std::string confinement = recordValue(readWhole(record), "confinement");
    std::vector<std::string> landlockWords;
    std::istringstream words(confinement);
    for (std::string word; words >> word;) {
        if (word.rfind("landlock", 0) == 0) landlockWords.push_back(word);
    }
    std::vector<std::string> expected;
    if (*level.word != '\0') expected.push_back(level.word);
    EXPECT_EQ(landlockWords, expected) << confinement;
}

INSTANTIATE_TEST_SUITE_P(Runner, LandlockLevelTest, testing::ValuesIn(LandlockLevels), rowName<LandlockLevel>);

// A kernel without a call the box cannot do without: the kit's failure (status 71) with the line
// of the step that needed it, as root and as uid 65534; never a box without namespaces, nor the
// program beside the runner. The score files are left as they were.
struct MissingCall {
    const char* name;
    long call;
    int err;              // as a kernel without it answers
    const char* line;     // the runner's line on its standard output, without its line feed
};

const MissingCall MissingCalls[] = {
    {"Clone3", SYS_clone3, ENOSYS, "Eroare a trusei: crearea primului proces al cutiei (clone3) (ENOSYS).\r"},
    {"MountSetattr", SYS_mount_setattr, ENOSYS, "Eroare a trusei: legarea locurilor sistemului in cutie (ENOSYS).\r"},
    {"OpenTree", SYS_open_tree, ENOSYS, "Eroare a trusei: legarea locurilor sistemului in cutie (ENOSYS).\r"},
    {"MoveMount", SYS_move_mount, ENOSYS, "Eroare a trusei: legarea locurilor sistemului in cutie (ENOSYS).\r"},
    {"PidfdOpen", SYS_pidfd_open, ENOSYS, "Eroare a trusei: descriptorul procesului programului (ENOSYS).\r"},
    {"SetnsByPidfd", SYS_setns, EINVAL, "Eroare a trusei: intrarea in spatiile de nume ale cutiei (EINVAL).\r"},
};

class MissingCallTest : public RunnerTest, public testing::WithParamInterface<MissingCall> {};

TEST_P(MissingCallTest, RefusesToRunWithTheStepsLine) {
    const MissingCall& missing = GetParam();
    std::vector<Options> ways(geteuid() == 0 ? 2 : 1);
    if (ways.size() == 2) ways[1].asNobody = true;
    std::erase_if(ways, [](const Options& options) { return !runnerBoxes(options); });
    if (ways.empty()) GTEST_SKIP() << "needs user namespaces, or root, to box the program";
    for (Options options : ways) {
        SCOPED_TRACE(options.asNobody ? "as uid 65534" : "as the test's user");
        options.failingCalls = {{missing.call, missing.err}};
        std::string sheet = readWhole(dir_ / "borderou.rez");
        Outcome outcome = run({helper("runner_quick"), "3", "ana", "3"}, options);
        EXPECT_EQ(outcome.status, 71) << outcome.out << outcome.err;
        EXPECT_EQ(outcome.out, std::string(missing.line) + "\n");
        EXPECT_EQ(testsupport::withoutLandlockLine(outcome.err), "");
        EXPECT_EQ(readWhole(dir_ / "borderou.rez"), sheet);
        EXPECT_TRUE(noneLeftWithin(std::chrono::milliseconds(500)));
    }
}

INSTANTIATE_TEST_SUITE_P(Runner, MissingCallTest, testing::ValuesIn(MissingCalls), rowName<MissingCall>);

}  // namespace
