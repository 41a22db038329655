// A grading stopped half way, by SIGINT, SIGTERM, SIGHUP or SIGKILL, then finished with --resume:
// the stop ends the runs in progress and leaves no process behind (this test is their subreaper,
// so that any process of the grading left over is its child), keeps what was graded, says how to
// finish, and the resumed grading equals one that was never stopped.
#include "contest_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace contesttest;
using testsupport::writeFile;

namespace {

constexpr int Contestants = 6;

size_t recordedCells(const fs::path& results) {
    size_t cells = 0;
    if (!fs::exists(results)) return 0;
    for (const auto& entry : fs::recursive_directory_iterator(results)) {
        if (entry.path().extension() == ".cell") ++cells;
    }
    return cells;
}

// The children of this process that are left, reaped as they end, waiting up to the time given.
size_t childrenLeftAfter(std::chrono::milliseconds patience) {
    auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        size_t left = 0;
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            std::string children = testsupport::readWhole(task.path() / "children");
            left += static_cast<size_t>(std::count(children.begin(), children.end(), ' '));
        }
        if (left == 0 || std::chrono::steady_clock::now() > until) return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

struct Stopped {
    int status = -1;
    std::string err;
};

// grade-contest started in the directory, sent the signal once two cells are recorded.
Stopped gradeAndStop(const fs::path& root, int sig) {
    fs::path errFile = root / "stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = ::open("/dev/null", O_RDWR);
        if (err < 0 || null < 0 || ::chdir(root.c_str()) != 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        ::execl(GradeContest.c_str(), "grade-contest", "contest", "-o", "stopped", "-j", "2", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Stopped stopped;
    if (pid < 0) return stopped;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (recordedCells(root / "stopped") < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    stopped.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    stopped.err = testsupport::readWhole(errFile);
    return stopped;
}

class Stop : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        writeFile(root / "contest/job/1.in", "3 2 0 1\r\n10 5\r\n30 3\r\n");
        writeFile(root / "contest/job/1.OUT", "110\r\n");
        writeFile(root / "contest/job/2.in", "3 1 0 1 10 5 30 3\r\n");
        writeFile(root / "contest/job/2.OUT", "140\r\n");
        std::vector<Entry> entries;
        for (int i = 0; i < Contestants; ++i)
            entries.push_back({"C" + std::to_string(i), "job", i % 2 == 0 ? "helper:contest_napper" : "kit:job"});
        addContestants(root / "contest", entries);
    }
    void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

    testsupport::ScratchDirectory scratch{"kit-stop"};
    fs::path root = scratch.path();
};

TEST_P(Stop, HalfWayThenResumeGivesTheWholeGrading) {
    const int sig = GetParam();
    Stopped stopped = gradeAndStop(root, sig);

    EXPECT_EQ(childrenLeftAfter(std::chrono::seconds(3)), 0U) << "a process of the grading outlived it";
    if (sig == SIGKILL) {
        EXPECT_EQ(stopped.status, 128 + SIGKILL);
    } else {
        EXPECT_EQ(stopped.status, 1) << stopped.err;
        EXPECT_NE(stopped.err.find("grade-contest: oprit de semnalul " + std::to_string(sig) + ": "), std::string::npos)
            << stopped.err;
        EXPECT_NE(stopped.err.find(" celule notate; terminati cu: grade-contest --resume " + (root / "stopped").string() + "\n"),
                  std::string::npos)
            << stopped.err;
        // What is graded is written, the cells missing as not graded; nothing half done is left.
        EXPECT_TRUE(fs::exists(root / "stopped/results.csv"));
        for (const auto& entry : fs::recursive_directory_iterator(root / "stopped")) {
            std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.ends_with(".alone") || name.ends_with(".record") || name.ends_with(".new") || name == ".probe")
                << entry.path();
            if (entry.is_directory() && entry.path().parent_path().parent_path() == root / "stopped/contestants") {
                EXPECT_TRUE(fs::exists(entry.path().string() + ".cell")) << "a cell folder without its record: " << entry.path();
            }
        }
    }
    ASSERT_LT(recordedCells(root / "stopped"), static_cast<size_t>(Contestants)) << "the stop came after the last cell";

    testsupport::ProgramRun resumed = gradeContest({"--resume", "stopped"}, root);
    testsupport::ProgramRun whole = gradeContest({"contest", "-o", "whole", "-j", "2"}, root);

    EXPECT_TRUE(gradedWhole(resumed.status, root / "stopped")) << resumed.status << resumed.out << resumed.err;
    EXPECT_TRUE(gradedWhole(whole.status, root / "whole")) << whole.status << whole.out << whole.err;
    testsupport::ProgramRun compared = gradeContest({"--compare", "whole", "stopped"}, root);
    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    EXPECT_EQ(compared.out, "");
    EXPECT_EQ(resultsOf(root / "stopped").size(), static_cast<size_t>(2 * Contestants));
}

INSTANTIATE_TEST_SUITE_P(Signals, Stop, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) {
                             switch (info.param) {
                             case SIGINT: return std::string("Interrupt");
                             case SIGTERM: return std::string("Terminate");
                             case SIGHUP: return std::string("Hangup");
                             default: return std::string("Kill");
                             }
                         });

class Resume : public testing::Test {
protected:
    testsupport::ScratchDirectory scratch{"kit-resume"};
    fs::path root = scratch.path();
};

TEST_F(Resume, RefusesAContestThatChangedSinceTheStart) {
    writeFile(root / "contest/job/1.in", "3 2 0 1\r\n10 5\r\n30 3\r\n");
    writeFile(root / "contest/job/1.OUT", "110\r\n");
    addContestants(root / "contest", {{"Ana", "job", "kit:job"}});
    ASSERT_EQ(gradeContest({"contest", "-o", "out"}, root).status, 0);
    // A changed reference, then a contestant more: each refused in one line.
    writeFile(root / "contest/job/1.OUT", "111\r\n");
    testsupport::ProgramRun changedTest = gradeContest({"--resume", "out"}, root);
    writeFile(root / "contest/job/1.OUT", "110\r\n");
    addContestants(root / "contest", {{"Bo", "job", "kit:job"}});
    testsupport::ProgramRun addedContestant = gradeContest({"--resume", "out"}, root);
    for (const auto& run : {changedTest, addedContestant}) {
        EXPECT_EQ(run.status, 65) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("s-a schimbat de cand a inceput notarea"), std::string::npos) << run.err;
    }
    testsupport::ProgramRun notAGrading = gradeContest({"--resume", "contest"}, root);
    EXPECT_EQ(notAGrading.status, 64) << notAGrading.err;
}

TEST_F(Resume, RegradeKeepsTheCellsItReplacesForCompare) {
    writeFile(root / "contest/job/1.in", "3 2 0 1\r\n10 5\r\n30 3\r\n");
    writeFile(root / "contest/job/1.OUT", "110\r\n");
    addContestants(root / "contest", {{"Ana", "job", "kit:job"}, {"Bo", "job", "example:example-wrong"}});
    ASSERT_EQ(gradeContest({"contest", "-o", "out"}, root).status, 0);
    // Bo's program is fixed, then his cell alone graded again.
    fs::remove(root / "contest/contestants/Bo/job");
    fs::create_symlink(BinDir + "/job", root / "contest/contestants/Bo/job");

    testsupport::ProgramRun regraded = gradeContest({"--regrade", "out", "--only", "Bo"}, root);

    EXPECT_EQ(regraded.status, 0) << regraded.err;
    EXPECT_TRUE(fs::exists(root / "out/.previous/Bo/job.cell"));
    EXPECT_TRUE(fs::exists(root / "out/contestants/Bo/job.cell"));
    EXPECT_FALSE(fs::exists(root / "out/.previous/Ana"));
    testsupport::ProgramRun compared = gradeContest({"--compare", "out/.previous", "out"}, root);
    EXPECT_EQ(compared.status, 1);
    EXPECT_NE(compared.out.find("Bo"), std::string::npos) << compared.out;
    EXPECT_EQ(compared.out.find("Ana"), std::string::npos) << compared.out;
    EXPECT_EQ((resultsOf(root / "out")[{"Bo", "job", 1}].points), 10);
}

}  // namespace
