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
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
};

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;
};

// Makes the runner's system refuse new user namespaces: inside a user namespace of our own the
// limit of nested ones can be set to 0.
void refuseUserNamespaces() {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    // A system that gives no user namespace to the test refuses them to the runner as well.
    if (unshare(CLONE_NEWUSER) != 0) return;
    if (uid == 0) {
        // Root keeps every id, so that the runner can still give the box a user of its own.
        std::ofstream("/proc/self/uid_map") << "0 0 4294967295";
        std::ofstream("/proc/self/gid_map") << "0 0 4294967295";
    } else {
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
    }
    std::ofstream limit("/proc/sys/user/max_user_namespaces");
    limit << "0";
    limit.close();
    if (!limit) _exit(121);
}

#if defined(__x86_64__)
constexpr uint32_t OwnArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t OwnArchitecture = AUDIT_ARCH_AARCH64;
#endif

// Makes the runner's kernel answer as one without Landlock: a seccomp filter, kept across exec,
// fails landlock_create_ruleset with ENOSYS.
void refuseLandlock() {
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
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(118);
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) _exit(119);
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

    pid_t startRunner(const fs::path& dir, const std::vector<std::string>& args, const Options& options) {
        fs::path outPath = dir.string() + ".stdout";
        pid_t pid = fork();
        if (pid == 0) {
            if (options.withoutNamespaces) refuseUserNamespaces();
            if (options.withoutLandlock) refuseLandlock();
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((dir.string() + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (chdir(dir.c_str()) != 0 || out < 0 || err < 0) _exit(122);
            dup2(out, 1);
            dup2(err, 2);
            // A careless driver leaves a descriptor of the contest directory open to the runner:
            // it must not reach the program.
            if (open(".", O_RDONLY | O_DIRECTORY) < 0) _exit(122);
            setenv("RUNNER_TOKEN", token_.c_str(), 1);
            for (const auto& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
            std::vector<char*> argv{const_cast<char*>(Runner.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(Runner.c_str(), argv.data());
            _exit(123);
        }
        return pid;
    }

    Outcome finishRunner(pid_t pid, const fs::path& dir, Clock::time_point started, const Options& options) {
        if (options.interruptAfterMs >= 0 || options.killAfterMs >= 0) {
            int ms = std::max(options.interruptAfterMs, options.killAfterMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            kill(pid, options.killAfterMs >= 0 ? SIGKILL : SIGINT);
        }
        int status = 0;
        waitpid(pid, &status, 0);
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
    const char* contestant;
    bool withoutNamespaces;
};

class LeftoverTest : public RunnerTest, public testing::WithParamInterface<Leftover> {};

TEST_P(LeftoverTest, NothingReachesTheCheckerOrOutlivesTheRunner) {
    Options options;
    options.withoutNamespaces = GetParam().withoutNamespaces;
    Outcome outcome = run({helper(GetParam().contestant), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_NE(checkerRecord(dir_).find("others: 0\n"), std::string::npos) << checkerRecord(dir_);
    EXPECT_TRUE(withToken().empty());
}

INSTANTIATE_TEST_SUITE_P(Runner, LeftoverTest,
                         testing::Values(Leftover{"runner_grandchild", false},
                                         Leftover{"runner_escape", false},
                                         Leftover{"runner_grandchild", true},
                                         Leftover{"runner_escape", true}));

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

INSTANTIATE_TEST_SUITE_P(Runner, TimeOutTest, testing::Values(false, true));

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
    const char* contestant;
    bool withoutNamespaces;
};

class RunnerDeathTest : public RunnerTest, public testing::WithParamInterface<RunnerDeath> {};

TEST_P(RunnerDeathTest, ContestantEndsWithTheRunner) {
    Options options;
    options.withoutNamespaces = GetParam().withoutNamespaces;
    options.environment = {"RUNNER_STAY=1"};
    options.killAfterMs = 300;
    Outcome outcome = run({helper(GetParam().contestant), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 128 + SIGKILL);
    EXPECT_TRUE(noneLeftWithin(std::chrono::milliseconds(1000)));
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerDeathTest,
                         testing::Values(RunnerDeath{"runner_escape", false},
                                         RunnerDeath{"runner_forever", true}));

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

// A start that fails for want of processes reports the error; the runner signals no pid of 0
// or -1, which would reach the sentinel of the same user and process group.
TEST_F(RunnerTest, FailedForkSignalsNobody) {
    const uid_t nobody = 65534;
    bool asRoot = geteuid() == 0;
    if (asRoot) fs::permissions(root_, fs::perms::all), fs::permissions(dir_, fs::perms::all);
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
        std::string quick = helper("runner_quick");
        execl(Runner.c_str(), Runner.c_str(), quick.c_str(), "3", "ana", "3", nullptr);
        _exit(127);
    }
    auto started = Clock::now();
    Outcome outcome = finishRunner(pid, dir_, started, {});
    EXPECT_EQ(outcome.status, 8) << outcome.out;
    EXPECT_EQ(outcome.out, "Runtime error 008 at 0007:0000.\r\n");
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

// Without Landlock the program gets a root of its own; without namespaces as well, it runs
// unconfined, and the runner says so in one line.
struct Means {
    bool withoutNamespaces;
    const char* answer;  // what runner_steal found of the reference answer
    bool warned;
};

class MeansTest : public RunnerTest, public testing::WithParamInterface<Means> {};

TEST_P(MeansTest, WithoutLandlockTheProgramIsConfinedByMountsOrTheRunnerWarns) {
    Options options;
    options.withoutLandlock = true;
    options.withoutNamespaces = GetParam().withoutNamespaces;
    Outcome outcome = run({helper("runner_steal"), "3", "ana", "3"}, options);
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_EQ(readWhole(dir_ / "job.out"), GetParam().answer);
    EXPECT_EQ(outcome.err.find("Atentie:") == 0, GetParam().warned) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), GetParam().warned ? 1 : 0) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Runner, MeansTest,
                         testing::Values(Means{false, "-1\r\n", false}, Means{true, "110\r\n", true}));

// Every end-to-end case of the runner, run again on a kernel without Landlock: confined by
// mounts, each contestant gets the same lines, status and files.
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
    auto started = Clock::now();
    Outcome outcome = finishRunner(startRunner(dir, args, options), dir, started, options);

    int status = fs::exists(c / "status") ? std::stoi(readWhole(c / "status")) : 0;
    EXPECT_EQ(outcome.status, status) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err, "");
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
    options.environment = {std::string("RUNNER_MODE=") + row.mode,
                           "RUNNER_FLOOD_MB=" + std::to_string(FloodMegabytes)};
    auto expected = entriesOf(dir_);
    Outcome outcome = run({helper(row.contestant), "3", "ana", "7"}, options);
    EXPECT_TRUE(withToken().empty());

    std::string out = outcome.out;
    if (std::string(row.mode) == "flood") {
        // The first 64 KiB reach the runner's output, then one line about the rest.
        const size_t kept = 64 * 1024;
        ASSERT_GE(out.size(), kept);
        EXPECT_EQ(out.find_first_not_of('x'), kept);
        out.erase(0, kept);
        std::string rest = std::to_string((FloodMegabytes << 20) - static_cast<long>(kept));
        std::string line = "Programul a scris mai mult de 65536 de octeti; restul de " + rest + " octeti nu se afiseaza.\r\n";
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
    Unruly{"EndsAtOnce", "runner_quick", "", Expect::TimeLine, "2\r\n"}),
    unrulyName);

// A program that ends at once is seen before the first tick boundary or just after it.
TEST_F(RunnerTest, ProgramEndingAtOnceShowsAtMostOneTick) {
    Outcome outcome = run({helper("runner_unruly"), "3", "ana", "3"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_GE(shownSeconds(outcome.out), 0.0);
    EXPECT_LE(shownSeconds(outcome.out), 0.055);
}

}  // namespace
