// Which runs are confirmed alone, and how a confirmation is itself judged: by the run record's
// wait-ms. grade-contest runs from a folder of its own beside a stand-in runner that runs the
// kit's runner and then writes the wait-ms each case gives, run by run, in its record (the probe
// run aside); it notes the CPU each run was pinned to.
#include "contest_cases.h"
#include "standings_parts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace contesttest;
using testsupport::writeFile;

namespace {

struct WaitCase {
    std::string name;
    std::string program;     // the contestant's, as contest_cases.h names it
    std::string waits;       // wait-ms of the runs in turn, the last for every later run; "-" none
    std::vector<std::string> extra;  // more arguments
    int runs;                // runs of the contestant's program in all
    const char* alone;       // results.csv's confirmed_alone
    int status;
};

const WaitCase Cases[] = {
    {"NoWaitIsNoSuspicion", "kit:job", "0", {}, 1, "no", 0},
    {"ASleeperThatNothingDisturbedIsNoSuspect", "helper:contest_napper", "0", {}, 1, "no", 0},
    {"AWaitOverTheShareIsConfirmedOnce", "kit:job", "200 0", {}, 2, "yes", 0},
    {"AConfirmationThatWaitedIsRunAgain", "kit:job", "200 200 0", {}, 3, "yes", 0},
    {"ThreeDisturbedConfirmationsLeaveItUnconfirmed", "kit:job", "200", {}, 4, "unconfirmed", 3},
    {"AWaitWithinAWiderShareIsNoSuspicion", "kit:job", "200", {"--max-wait", "20"}, 1, "no", 0},
    {"AWaitJustOverTheShareIsSuspect", "kit:job", "102 0", {}, 2, "yes", 0},
    {"AWaitAtTheShareIsNoSuspicion", "kit:job", "101", {}, 1, "no", 0},
    {"ARecordWithoutTheWaitFallsBackToWallOverCpu", "helper:contest_napper", "-", {}, 2, "yes", 0},
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

const char StandIn[] =
    "#!/bin/sh\n"
    "case \"$(readlink job.exe)\" in *kit-probe) exec \"$REAL_RUNNER\" \"$@\";; esac\n"
    "\"$REAL_RUNNER\" \"$@\"\n"
    "status=$?\n"
    "n=$(cat \"$WAIT_COUNT\" 2>/dev/null || echo 0)\n"
    "echo $((n + 1)) > \"$WAIT_COUNT\"\n"
    "grep Cpus_allowed_list /proc/$$/status >> \"$WAIT_CPUS\"\n"
    "set -- $FAKE_WAITS\n"
    "while [ $# -gt 1 ] && [ $n -gt 0 ]; do shift; n=$((n - 1)); done\n"
    "if [ \"$1\" != - ] && [ -f \"$KIT_RUN_RECORD\" ]; then\n"
    "  grep -v '^wait-ms:' \"$KIT_RUN_RECORD\" > \"$KIT_RUN_RECORD.t\"\n"
    "  echo \"wait-ms: $1\" >> \"$KIT_RUN_RECORD.t\"\n"
    "  mv \"$KIT_RUN_RECORD.t\" \"$KIT_RUN_RECORD\"\n"
    "fi\n"
    "if [ \"$1\" = - ] && [ -f \"$KIT_RUN_RECORD\" ]; then\n"
    "  grep -v '^wait-ms:' \"$KIT_RUN_RECORD\" > \"$KIT_RUN_RECORD.t\"; mv \"$KIT_RUN_RECORD.t\" \"$KIT_RUN_RECORD\"\n"
    "fi\n"
    "exit $status\n";

class Confirmation : public testing::TestWithParam<WaitCase> {
protected:
    testsupport::ScratchDirectory scratch{"kit-confirmation"};
    fs::path root = scratch.path();
};

std::vector<std::string> linesIn(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(fs::exists(file) ? testsupport::readWhole(file) : std::string());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_P(Confirmation, JudgesTheRunAndItsConfirmationsByTheirWait) {
    const WaitCase& c = GetParam();
    fs::create_directories(root / "bin");
    for (const char* program : {"grade-contest", "eval", "kit-probe"}) fs::copy_file(BinDir + "/" + program, root / "bin" / program);
    writeFile(root / "bin/runner", StandIn);
    fs::permissions(root / "bin/runner", fs::perms::owner_all);
    writeFile(root / "contest/job/1.in", "3 2 0 1\r\n10 5\r\n30 3\r\n");
    writeFile(root / "contest/job/1.OUT", "110\r\n");
    addContestants(root / "contest", {{"Ana", "job", c.program}});
    testsupport::RunOptions options;
    options.environment = {testsupport::PerTestRunner, "REAL_RUNNER=" + BinDir + "/runner", "FAKE_WAITS=" + c.waits,
                           "WAIT_COUNT=" + (root / "count").string(), "WAIT_CPUS=" + (root / "cpus").string()};
    std::vector<std::string> args = {"contest", "-o", "out", "-j", "1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());

    testsupport::ProgramRun run = testsupport::runProgram((root / "bin/grade-contest").string(), args, root, options);

    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(linesIn(root / "count"), std::vector<std::string>{std::to_string(c.runs)});
    auto runs = resultsOf(root / "out");
    ASSERT_EQ(runs.size(), 1U);
    const contest::RunResult& result = runs.begin()->second;
    EXPECT_EQ(result.verdict, contest::Verdict::Correct);
    EXPECT_EQ(result.unconfirmed ? "unconfirmed" : result.confirmedAlone ? "yes" : "no", std::string(c.alone));
    EXPECT_EQ(run.err.find("rulare neconfirmata: Ana, job, testul 1") != std::string::npos, c.status == 3) << run.err;
    // Each confirmation of one run on a CPU not tried for it yet, while there are such.
    std::vector<std::string> cpus = linesIn(root / "cpus");
    ASSERT_EQ(cpus.size(), static_cast<size_t>(c.runs));
    std::set<std::string> confirmations(cpus.begin() + 1, cpus.end());
    if (std::thread::hardware_concurrency() >= 3) {
        EXPECT_EQ(confirmations.size(), cpus.size() - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, Confirmation, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

}  // namespace
