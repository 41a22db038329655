// grade-contest stopped by its own file operations: a results folder on a full disk, on a
// read-only one, below a folder that does not exist. Each stop is one line naming the path and
// the cause, with the run-time error number as exit status, and only after the runs in progress
// have ended: no process of the grading outlives it (the test is the subreaper of whatever it
// leaves), no control group of a runner holds a process, no part of a file is left in the results.
#include "contest_cases.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace contesttest;

namespace {

const fs::path CasesDir = KIT_CONTEST_CASES_DIR;
const std::string RunnerGroups = "/sys/fs/cgroup/pids";

struct OwnFailure {
    const char* name;
    const char* mount;   // options of a tmpfs mounted at RESULTS' parent ("" none; "SIZE" stands
                         // for room for the one checker and a few cells)
    const char* results;  // below the scratch folder
    int status;
    const char* line;    // the line on standard error, "{scratch}" for the scratch folder
};

const OwnFailure Failures[] = {
    {"FullDisk", "size=SIZE", "disk/re sults", 101, ": discul este plin (eroarea 101)"},
    {"ReadOnlyDisk", "ro", "disk/re sults", 150,
     "grade-contest: {scratch}/disk/re sults: discul este numai pentru citire (eroarea 150)"},
    {"MissingParent", "", "no such folder/re sults", 2, "grade-contest: {scratch}/no such folder: nu exista (eroarea 2)"},
};

std::set<std::string> runnerGroups() {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(RunnerGroups, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("kit-runner-", 0) == 0) names.insert(name);
    }
    return names;
}

// Every process the grading left behind, reparented to this one: ended and counted.
int endOrphans() {
    int orphans = 0;
    for (pid_t pid; (pid = ::waitpid(-1, nullptr, WNOHANG)) != -1;) {
        if (pid > 0) continue;
        // Children that still run: end them all (this test starts no other).
        ++orphans;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string stat = testsupport::readWhole(entry.path() / "stat");
            size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(stat.substr(close + 2));
            std::string state;
            long parent = 0;
            fields >> state >> parent;
            if (parent != ::getpid()) continue;
            std::string command = testsupport::readWhole(entry.path() / "cmdline");
            for (char& c : command) c = c == '\0' ? ' ' : c;
            ADD_FAILURE() << "outlived the grading: " << name << " " << command;
            ::kill(static_cast<pid_t>(std::stol(name)), SIGKILL);
        }
        ::usleep(100000);
    }
    return orphans;
}

class OwnFailureTest : public testing::TestWithParam<OwnFailure> {
protected:
    testsupport::ScratchDirectory scratch{"kit-own-failure"};
};

TEST_P(OwnFailureTest, OneLineNamesPathAndCauseAndNothingOfTheGradingIsLeft) {
    const OwnFailure& failure = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "/usr/bin/unshare (util-linux) is missing";
    fs::path contest = scratch.path() / "con test";
    fs::copy(CasesDir / "not-submitted-and-cannot-start" / "contest", contest, fs::copy_options::recursive);
    std::vector<Entry> entries;
    for (int i = 0; i < 12; ++i) entries.push_back({"P" + std::to_string(i), "job", "helper:contest_napper"});
    addContestants(contest, entries);

    std::string mount = failure.mount;
    if (auto at = mount.find("SIZE"); at != std::string::npos)
        mount.replace(at, 4, std::to_string(fs::file_size(BinDir + "/eval") + 96 * 1024));
    fs::path results = scratch.path() / failure.results;
    std::string script = "set -e\n";
    if (!mount.empty()) {
        fs::create_directories(results.parent_path());
        script += "mount -t tmpfs -o " + mount + " tmpfs \"$1\"\n";
    }
    // What is left in the results is looked at before the mount goes with its namespace.
    script += "set +e\n\"$2\" \"$3\" -o \"$4\" -j 4\nstatus=$?\n"
              "[ -d \"$4\" ] && find \"$4\" \\( -name '*.new' -o -name '*.alone' -o -name '*.record' \\) -printf 'LEFTOVER %p\\n'\n"
              "exit $status\n";
    std::set<std::string> groupsBefore = runnerGroups();
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    testsupport::ProgramRun run = testsupport::runProgram(
        "/usr/bin/unshare", {"-m", "--propagation", "private", "sh", "-c", script, "sh", results.parent_path().string(),
                             GradeContest, contest.string(), results.string()},
        scratch.path());
    int orphans = endOrphans();
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0), 0);

    EXPECT_EQ(run.status, failure.status) << run.out << run.err;
    std::string line = failure.line;
    if (auto at = line.find("{scratch}"); at != std::string::npos) line.replace(at, 9, scratch.path().string());
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Runtime error"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("LEFTOVER"), std::string::npos) << run.out;
    EXPECT_EQ(orphans, 0) << "processes of the grading outlived it";
    // A runner that itself stopped on the full disk leaves its group empty, for the next runner to
    // remove; a process in one would be a box that outlived the grading.
    for (const auto& group : runnerGroups()) {
        if (groupsBefore.count(group) != 0) continue;
        bool runnerAlive = fs::exists("/proc/" + group.substr(std::string("kit-runner-").size()));
        std::string processes = testsupport::readWhole(fs::path(RunnerGroups) / group / "cgroup.procs");
        EXPECT_TRUE(runnerAlive || processes.empty()) << "still holds processes: " << RunnerGroups << "/" << group;
    }
}

std::string failureName(const testing::TestParamInfo<OwnFailure>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(GradeContest, OwnFailureTest, testing::ValuesIn(Failures), failureName);

}  // namespace
