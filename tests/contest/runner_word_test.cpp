// Whether a run could not start, or the kit failed, is the runner's word: its run record, or its
// exit status with its own line as the whole output. grade-contest is run from a folder of its
// own beside a stand-in runner that answers as each case says, and the real eval.
#include "contest_cases.h"

#include "standings_parts.h"

#include <gtest/gtest.h>

#include <ostream>

namespace fs = std::filesystem;
using namespace contesttest;
using testsupport::writeFile;

namespace {

struct RunnerAnswer {
    std::string name;
    std::string output;  // what the stand-in runner prints (printf %b)
    std::string record;  // the run record it writes, "" for none
    int status;
    const char* verdict;  // in results.csv
    bool kitFails;
};

const RunnerAnswer Answers[] = {
    {"RecordSaysNotStarted", "Runtime error 005 at 0007:0000.\\r\\n", "ended-by: not-started\\n", 5, "not-started", false},
    {"RecordSaysNotStartedWhateverWasPrinted", "TESTUL 1 CORECT - 10 puncte\\r\\n", "ended-by: not-started\\n", 2, "not-started", false},
    {"RecordSaysItEndedThoughTheRunnerFailed", "Runtime error 002 at 0007:0000.\\r\\n", "ended-by: itself\\n", 2, "kit-failure", true},
    {"RecordSaysInterrupted", "", "ended-by: interrupt\\n", 0, "kit-failure", true},
    {"RecordSaysAFullPrivateDirectory", "", "ended-by: private-directory\\nanswer: absent\\n", 1, "wrong", false},
    {"RecordSaysTheMemoryLimit", "", "ended-by: memory\\n", 1, "wrong", false},
    {"NoRecordAndOnlyTheRunnersLine", "Runtime error 002 at 0007:0000.\\r\\n", "", 2, "not-started", false},
    {"NoRecordAndTheLineAfterOtherOutput", "hello\\r\\nRuntime error 002 at 0007:0000.\\r\\n", "", 2, "kit-failure", true},
    {"NoRecordAndALineOfAnotherPlace", "Runtime error 101 at 0003:0000.\\r\\n", "", 101, "kit-failure", true},
    {"NoRecordAndAStatusThatIsNotTheLines", "Runtime error 002 at 0007:0000.\\r\\n", "", 5, "kit-failure", true},
    {"NoRecordAndATimeOut", "Time Limit Exceeded !!\\r\\n", "", 0, "time-out", false},
    {"RecordSaysKitFailure", "Eroare a trusei: crearea primului proces al cutiei (EAGAIN).\\r\\n",
     "exit-status: 71\\nended-by: kit-failure\\n", 71, "kit-failure", true},
    {"NoRecordAndTheKitsFailure", "Eroare a trusei: crearea primului proces al cutiei (EAGAIN).\\r\\n", "", 71,
     "kit-failure", true},
};

// Shown by its name in the test's name, never as bytes.
void PrintTo(const RunnerAnswer& answer, std::ostream* out) { *out << answer.name; }

class RunnerWord : public testing::TestWithParam<RunnerAnswer> {
protected:
    testsupport::ScratchDirectory scratch{"kit-runner-word"};
    fs::path root = scratch.path();
};

TEST_P(RunnerWord, DecidesTheRun) {
    const RunnerAnswer& answer = GetParam();
    fs::create_directories(root / "bin");
    fs::copy_file(BinDir + "/grade-contest", root / "bin/grade-contest");
    fs::copy_file(BinDir + "/eval", root / "bin/eval");
    fs::copy_file(BinDir + "/kit-probe", root / "bin/kit-probe");
    writeFile(root / "bin/runner",
              "#!/bin/sh\n"
              // grade-contest's probe of the box finds a box that can be built.
              "case \"$(readlink job.exe)\" in *kit-probe) printf 'ended-by: itself\\n' > \"$KIT_RUN_RECORD\"; exit 1;; esac\n"
              "printf '%b' \"$FAKE_OUTPUT\"\n"
              "if [ -n \"$FAKE_RECORD\" ]; then printf '%b' \"$FAKE_RECORD\" > \"$KIT_RUN_RECORD\"; fi\n"
              "exit $FAKE_STATUS\n");
    fs::permissions(root / "bin/runner", fs::perms::owner_all);
    writeFile(root / "contest/job/1.in", "3 2 0 1\r\n10 5\r\n30 3\r\n");
    writeFile(root / "contest/job/1.OUT", "110\r\n");
    addContestants(root / "contest", {{"Ana", "job", "kit:job"}});
    testsupport::RunOptions options;
    options.environment = {testsupport::PerTestRunner, "FAKE_OUTPUT=" + answer.output, "FAKE_RECORD=" + answer.record,
                           "FAKE_STATUS=" + std::to_string(answer.status)};

    testsupport::ProgramRun run = testsupport::runProgram((root / "bin/grade-contest").string(),
                                                          {"contest", "-o", "out", "-j", "1"}, root, options);

    EXPECT_EQ(run.status, answer.kitFails ? 1 : 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("eroare a trusei") != std::string::npos, answer.kitFails) << run.err;
    auto runs = resultsOf(root / "out");
    ASSERT_EQ(runs.size(), 1U);
    const contest::RunResult& result = runs.begin()->second;
    EXPECT_EQ(contest::verdictWord(result.verdict), answer.verdict);
    EXPECT_EQ(result.points, 0);
    EXPECT_EQ(result.endedBy == "kit-failure", answer.kitFails) << result.endedBy;
}

INSTANTIATE_TEST_SUITE_P(Answers, RunnerWord, testing::ValuesIn(Answers),
                         [](const testing::TestParamInfo<RunnerAnswer>& info) { return info.param.name; });

}  // namespace
