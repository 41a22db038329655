// The resident runner of each worker of grade-contest: killed in the middle of a test, the test is
// run again by a new one and counted once; a grading killed outright leaves only the groups named
// after its resident runners, which the next grading removes. This test is the subreaper of what
// it starts, so that any process of the grading left over is its child.
#include "contest_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace contesttest;
using testsupport::writeFile;

namespace {

constexpr int Contestants = 4;
const fs::path PidsGroups = "/sys/fs/cgroup/pids";

std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string listed = testsupport::readWhole(task.path() / "children");
        for (size_t at = 0; at < listed.size();) {
            size_t end = listed.find(' ', at);
            if (end == std::string::npos) end = listed.size();
            if (end > at) children.push_back(static_cast<pid_t>(std::stol(listed.substr(at, end - at))));
            at = end + 1;
        }
    }
    return children;
}

bool isResident(pid_t pid) {
    return testsupport::readWhole("/proc/" + std::to_string(pid) + "/cmdline") == std::string("runner", 7);
}

// The grading's resident runners (its children started as "runner" alone: a runner per test or a
// compile has arguments) with a test of a cell under way: a run of theirs in a folder of the
// results' contestants (not the probe of the box, in a folder of its own).
std::vector<pid_t> residentsAtWork(pid_t grading, const fs::path& contestants) {
    std::vector<pid_t> found;
    for (pid_t child : childrenOf(grading)) {
        if (!isResident(child)) continue;
        for (pid_t run : childrenOf(child)) {
            std::error_code error;
            fs::path folder = fs::read_symlink("/proc/" + std::to_string(run) + "/cwd", error);
            if (!error && folder.string().rfind(contestants.string() + "/", 0) == 0) found.push_back(child);
        }
    }
    return found;
}

// grade-contest started in the directory, its standard error into a file of it.
pid_t startGrading(const fs::path& root, const std::string& results) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int err = ::open((root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = ::open("/dev/null", O_RDWR);
        if (err < 0 || null < 0 || ::chdir(root.c_str()) != 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        // No run is confirmed alone for what the load took of its CPU (other tests may load the
        // machine): only a run the kit failed on would be.
        ::execl(GradeContest.c_str(), "grade-contest", "contest", "-o", results.c_str(), "-j", "2", "--max-wait", "100",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// A resident runner of the grading with a test under way, waited for up to 20 s; -1 when none.
pid_t residentAtWork(pid_t grading, const fs::path& contestants) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        std::vector<pid_t> found = residentsAtWork(grading, contestants);
        if (!found.empty()) return found.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

int statusOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

size_t childrenLeftAfter(std::chrono::milliseconds patience) {
    auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        size_t left = childrenOf(::getpid()).size();
        if (left == 0 || std::chrono::steady_clock::now() > until) return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

size_t linesHolding(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class WorkerRunner : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        writeFile(root / "contest/job/1.in", "3 2 0 1\r\n10 5\r\n30 3\r\n");
        writeFile(root / "contest/job/1.OUT", "110\r\n");
        writeFile(root / "contest/job/2.in", "3 1 0 1 10 5 30 3\r\n");
        writeFile(root / "contest/job/2.OUT", "140\r\n");
        std::vector<Entry> entries;
        for (int i = 0; i < Contestants; ++i) entries.push_back({"C" + std::to_string(i), "job", "helper:contest_napper"});
        addContestants(root / "contest", entries);
    }
    void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

    testsupport::ScratchDirectory scratch{"kit-worker-runner"};
    fs::path root = scratch.path();
};

TEST_F(WorkerRunner, ItsDeathMidTestRunsThatTestAgainOnce) {
    pid_t grading = startGrading(root, "graded");
    ASSERT_GT(grading, 0);
    pid_t resident = residentAtWork(grading, fs::canonical(root) / "graded/contestants");
    if (resident < 0) {
        ::kill(grading, SIGKILL);
        statusOf(grading);
        FAIL() << "no resident runner of the grading was seen with a test under way";
    }
    ASSERT_EQ(::kill(resident, SIGKILL), 0);
    int status = statusOf(grading);
    std::string err = testsupport::readWhole(root / "stderr");

    EXPECT_TRUE(gradedWhole(status, root / "graded")) << status << err;
    auto runs = resultsOf(root / "graded");
    EXPECT_EQ(runs.size(), static_cast<size_t>(2 * Contestants));
    for (const auto& [key, run] : runs) {
        EXPECT_EQ(run.verdict, contest::Verdict::Correct) << std::get<0>(key) << " " << std::get<2>(key);
        // Run again in the parallel pass, not left to the confirmations as a run the kit failed on.
        EXPECT_FALSE(run.confirmedAlone) << std::get<0>(key) << " " << std::get<2>(key) << "\n"
                                         << testsupport::readWhole(root / "graded/results.csv");
    }
    // Each test is in the score sheet once: the run that had no answer left nothing there.
    for (int i = 0; i < Contestants; ++i) {
        std::string sheet = testsupport::readWhole(root / "graded/contestants" / ("C" + std::to_string(i)) / "job/borderou.rez");
        EXPECT_EQ(linesHolding(sheet, "TESTUL 1 "), 1U) << sheet;
        EXPECT_EQ(linesHolding(sheet, "TESTUL 2 "), 1U) << sheet;
    }
    // The groups named after the dead one are removed by the one started in its place.
    if (::geteuid() == 0 && testsupport::cgroupsHere()) {
        EXPECT_FALSE(fs::exists(PidsGroups / ("kit-runner-" + std::to_string(resident))));
    }
    EXPECT_EQ(childrenLeftAfter(std::chrono::seconds(3)), 0U) << "a process of the grading outlived it";
}

TEST_F(WorkerRunner, AGradingKilledOutrightLeavesWhatTheNextRemoves) {
    if (::geteuid() != 0 || !testsupport::cgroupsHere() || !fs::exists(PidsGroups))
        GTEST_SKIP() << "resident runners hold groups of their own as root on version 1 control groups only";
    pid_t grading = startGrading(root, "killed");
    ASSERT_GT(grading, 0);
    pid_t first = residentAtWork(grading, fs::canonical(root) / "killed/contestants");
    std::vector<pid_t> residents;
    for (pid_t child : childrenOf(grading)) {
        if (isResident(child)) residents.push_back(child);
    }
    ASSERT_GT(first, 0) << "no resident runner of the grading was seen with a test under way";
    ASSERT_EQ(::kill(grading, SIGKILL), 0);
    EXPECT_EQ(statusOf(grading), 128 + SIGKILL);
    // Every run under way ends its box and itself; its resident runner's groups stay, named after it.
    EXPECT_EQ(childrenLeftAfter(std::chrono::seconds(3)), 0U) << "a process of the grading outlived it";
    std::set<fs::path> left;
    for (pid_t resident : residents) {
        fs::path group = PidsGroups / ("kit-runner-" + std::to_string(resident));
        if (fs::exists(group)) left.insert(group);
    }
    // (A runner of another grading running meanwhile may have removed them already.)
    testsupport::ProgramRun next = gradeContest({"contest", "-o", "next", "-j", "2"}, root);
    EXPECT_TRUE(gradedWhole(next.status, root / "next")) << next.status << next.err;
    for (const fs::path& group : left) EXPECT_FALSE(fs::exists(group)) << group << " left after the next grading";
    std::cout << left.size() << " groups of the killed grading's resident runners were left and removed\n";
}

}  // namespace
