// The kit's failures are the kit's: a run the runner could not make (its status 71, ended-by
// kit-failure) is graded again alone, and is the kit's failure when it fails again, never the
// contestant's; a box that cannot be built at all stops the grading before any contestant is
// scored. Stand-in runners beside grade-contest fail as each case says; and, where the system
// allows it, the kit's own runner in a user namespace that maps only root.
// Then the same for a package task, on its stream runs.
#include "contest_cases.h"
#include "standings_parts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace contesttest;
using testsupport::writeFile;

namespace {

// The runner's failure: its line, its record, its status.
const char Fail[] =
    "echo 'Eroare a trusei: spatiul de nume nu a putut fi facut'; "
    "printf 'ended-by: kit-failure\\n' > \"$KIT_RUN_RECORD\"; exit 71";

struct KitCase {
    std::string name;
    std::string probe;      // what the stand-in does for the probe run: "real" or "fail"
    int contestantFailures;  // the contestant's first runs that fail so (then the real runner)
    int status;
    int runs;               // the contestant's runs in all (none when the probe failed)
    const char* verdict;    // "" when no results.csv is to be written
    const char* alone;
};

const KitCase Cases[] = {
    {"ABoxThatCannotBeBuiltStopsBeforeAnyCell", "fail", 0, 71, 0, "", ""},
    {"AFailureAloneTooIsTheKits", "real", 2, 1, 2, "kit-failure", "yes"},
    {"AFailureThatPassesAloneIsGradedAlone", "real", 1, 0, 2, "correct", "yes"},
    {"NoFailureNoSecondRun", "real", 0, 0, 1, "correct", "no"},
};

void PrintTo(const KitCase& c, std::ostream* out) { *out << c.name; }

std::string standIn(const KitCase& c) {
    return std::string("#!/bin/sh\n") +
           "case \"$(readlink job.exe)\" in *kit-probe) " +
           (c.probe == "fail" ? std::string(Fail) : std::string("exec \"$REAL_RUNNER\" \"$@\"")) + ";; esac\n" +
           "n=$(cat \"$RUN_COUNT\" 2>/dev/null || echo 0)\n"
           "echo $((n + 1)) > \"$RUN_COUNT\"\n"
           "if [ $n -lt " + std::to_string(c.contestantFailures) + " ]; then " + Fail + "; fi\n"
           "exec \"$REAL_RUNNER\" \"$@\"\n";
}

class KitFailure : public testing::TestWithParam<KitCase> {
protected:
    testsupport::ScratchDirectory scratch{"kit-failure"};
    fs::path root = scratch.path();
};

TEST_P(KitFailure, IsTheKitsNeverTheContestants) {
    const KitCase& c = GetParam();
    fs::create_directories(root / "bin");
    for (const char* program : {"grade-contest", "eval", "kit-probe"}) fs::copy_file(BinDir + "/" + program, root / "bin" / program);
    writeFile(root / "bin/runner", standIn(c));
    fs::permissions(root / "bin/runner", fs::perms::owner_all);
    writeFile(root / "contest/job/1.in", "3 2 0 1\r\n10 5\r\n30 3\r\n");
    writeFile(root / "contest/job/1.OUT", "110\r\n");
    addContestants(root / "contest", {{"Ana", "job", "kit:job"}});
    testsupport::RunOptions options;
    options.environment = {testsupport::PerTestRunner, "REAL_RUNNER=" + BinDir + "/runner", "RUN_COUNT=" + (root / "count").string()};

    testsupport::ProgramRun run = testsupport::runProgram((root / "bin/grade-contest").string(),
                                                          {"contest", "-o", "out", "-j", "1"}, root, options);

    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    std::string count = fs::exists(root / "count") ? testsupport::readWhole(root / "count") : "0\n";
    EXPECT_EQ(count, std::to_string(c.runs) + "\n");
    if (std::string(c.verdict).empty()) {
        EXPECT_NE(run.err.find("grade-contest: cutia nu poate fi construita, nimic nu a fost notat: runner s-a "
                               "oprit cu starea 71: Eroare a trusei: spatiul de nume nu a putut fi facut\n"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(root / "out/results.csv"));
        EXPECT_FALSE(fs::exists(root / "out/contestants/Ana"));
        return;
    }
    auto runs = resultsOf(root / "out");
    ASSERT_EQ(runs.size(), 1U);
    const contest::RunResult& result = runs.begin()->second;
    EXPECT_EQ(contest::verdictWord(result.verdict), c.verdict);
    EXPECT_EQ(result.confirmedAlone ? "yes" : "no", std::string(c.alone));
    bool kits = c.status == 1;
    EXPECT_EQ(result.points, kits ? 0 : 10);
    EXPECT_EQ(run.err.find("eroare a trusei: Ana, job, testul 1") != std::string::npos, kits) << run.err;
    EXPECT_EQ(result.reason.find("starea 71") != std::string::npos, kits) << result.reason;
    // Nothing of the failed runs is in the contestant's score files.
    std::string sheet = testsupport::readWhole(root / "out/contestants/Ana/job/borderou.rez");
    EXPECT_EQ(sheet.find("TESTUL 1") != std::string::npos || sheet.find("Testul") != std::string::npos, !kits) << sheet;
}

INSTANTIATE_TEST_SUITE_P(Runners, KitFailure, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<KitCase>& info) { return info.param.name; });

// The kit's own runner where it cannot build its box: as root in a user namespace that maps
// only root.
TEST(KitFailureHere, ABoxThatCannotBeBuiltStopsTheGradingWith71) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a user namespace that maps only root";
    if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no /usr/bin/unshare to make a user namespace";
    testsupport::ScratchDirectory scratch("kit-failure-here");
    fs::path root = scratch.path();
    writeFile(root / "contest/job/1.in", "3 2 0 1\r\n10 5\r\n30 3\r\n");
    writeFile(root / "contest/job/1.OUT", "110\r\n");
    addContestants(root / "contest", {{"Ana", "job", "kit:job"}});
    fs::create_directories(root / "probe");
    fs::copy_file(root / "contest/job/1.in", root / "probe/job.in");
    fs::copy_file(BinDir + "/eval", root / "probe/eval.exe");
    fs::create_symlink(BinDir + "/kit-probe", root / "probe/job.exe");
    testsupport::ProgramRun runner = testsupport::runProgram(
        "/usr/bin/unshare", {"--user", "--map-root-user", BinDir + "/runner", "job.exe", "1", "x", "1"}, root / "probe");
    if (runner.status != 71)
        GTEST_SKIP() << "the runner here does not tell a box it cannot build from the program's own failure (status "
                     << runner.status << ", not 71)";

    testsupport::ProgramRun run = testsupport::runProgram(
        "/usr/bin/unshare", {"--user", "--map-root-user", GradeContest, "contest", "-o", "out"}, root);

    EXPECT_EQ(run.status, 71) << run.out << run.err;
    EXPECT_NE(run.err.find("grade-contest: cutia nu poate fi construita"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(root / "out/results.csv"));
}

}  // namespace

namespace {

// The same for a package's task: its cases go through the runner's stream run, the box is tried
// on the package's first case, and a compile the kit failed on is done again alone.
struct PackageKitCase {
    std::string name;
    bool probeFails;
    int failures;     // the first counted runs (compiles and runs) that fail as the kit's
    bool source;      // the contestant hands in a C++ source
    int status;
    int runs;         // counted runs in all
    const char* verdict;
    const char* alone;
};

const PackageKitCase PackageCases[] = {
    {"ABoxThatCannotBeBuiltForAPackageStopsBeforeAnyCell", true, 0, false, 71, 0, "", ""},
    {"ARunThatPassesAloneIsGradedAlone", false, 1, false, 0, 2, "accepted", "yes"},
    {"ARunFailingAloneTooIsTheKits", false, 2, false, 1, 2, "kit-failure", "yes"},
    {"ACompileTheKitFailedOnIsDoneAgainAlone", false, 1, true, 0, 3, "accepted", "yes"},
};

void PrintTo(const PackageKitCase& c, std::ostream* out) { *out << c.name; }

std::string packageStandIn(const PackageKitCase& c) {
    return std::string("#!/bin/sh\n") +
           "case \"$(readlink proba.exe 2>/dev/null)\" in *kit-probe) " +
           (c.probeFails ? std::string(Fail) : std::string("exec \"$REAL_RUNNER\" \"$@\"")) + ";; esac\n" +
           "if [ \"$2\" = --version ]; then exec \"$REAL_RUNNER\" \"$@\"; fi\n"
           "n=$(cat \"$RUN_COUNT\" 2>/dev/null || echo 0)\n"
           "echo $((n + 1)) > \"$RUN_COUNT\"\n"
           "if [ $n -lt " + std::to_string(c.failures) + " ]; then " + Fail + "; fi\n"
           "exec \"$REAL_RUNNER\" \"$@\"\n";
}

class PackageKitFailure : public testing::TestWithParam<PackageKitCase> {
protected:
    testsupport::ScratchDirectory scratch{"kit-failure-package"};
    fs::path root = scratch.path();
};

TEST_P(PackageKitFailure, IsTheKitsNeverTheContestants) {
    const PackageKitCase& c = GetParam();
    fs::create_directories(root / "bin");
    for (const char* program : {"grade-contest", "kit-probe"}) fs::copy_file(BinDir + "/" + program, root / "bin" / program);
    writeFile(root / "bin/runner", packageStandIn(c));
    fs::permissions(root / "bin/runner", fs::perms::owner_all);
    writeFile(root / "contest/suma/problem.yaml", "problem_format_version: 2025-09\nname: Suma\nlimits: {time_limit: 2}\n");
    writeFile(root / "contest/suma/data/secret/1.in", "1 2\n");
    writeFile(root / "contest/suma/data/secret/1.ans", "3\n");
    if (c.source) addContestants(root / "contest", {{"Ana", "suma.cpp", "source:tests/contest/sources/sum_stdin.cpp"}});
    else addContestants(root / "contest", {{"Ana", "suma", "script:#!/bin/sh\\nread a b\\necho $((a + b))\\n"}});
    testsupport::RunOptions options;
    options.environment = {testsupport::PerTestRunner, "REAL_RUNNER=" + BinDir + "/runner", "RUN_COUNT=" + (root / "count").string()};

    testsupport::ProgramRun run = testsupport::runProgram((root / "bin/grade-contest").string(),
                                                          {"contest", "-o", "out", "-j", "1"}, root, options);

    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    std::string count = fs::exists(root / "count") ? testsupport::readWhole(root / "count") : "0\n";
    EXPECT_EQ(count, std::to_string(c.runs) + "\n");
    if (std::string(c.verdict).empty()) {
        EXPECT_NE(run.err.find("grade-contest: cutia nu poate fi construita, nimic nu a fost notat: runner s-a "
                               "oprit cu starea 71"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(root / "out/results.csv"));
        EXPECT_FALSE(fs::exists(root / "out/contestants/Ana"));
        return;
    }
    auto runs = resultsOf(root / "out");
    ASSERT_EQ(runs.size(), 1U);
    const contest::RunResult& result = runs.begin()->second;
    EXPECT_EQ(contest::verdictWord(result.verdict), c.verdict);
    EXPECT_EQ(result.confirmedAlone ? "yes" : "no", std::string(c.alone));
    EXPECT_EQ(run.err.find("eroare a trusei: Ana, suma, testul 1") != std::string::npos, c.status == 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Runners, PackageKitFailure, testing::ValuesIn(PackageCases),
                         [](const testing::TestParamInfo<PackageKitCase>& info) { return info.param.name; });

// A time limit inferred from the jury's runs, which the kit fails to make: the grading stops as the
// kit's failure, not as a fault of the package, and records no limit.
TEST(PackageKitFailureWhileInferring, IsTheKitsAndRecordsNoLimit) {
    testsupport::ScratchDirectory scratch{"kit-failure-inference"};
    fs::path root = scratch.path();
    fs::create_directories(root / "bin");
    for (const char* program : {"grade-contest", "kit-probe"}) fs::copy_file(BinDir + "/" + program, root / "bin" / program);
    writeFile(root / "bin/runner", packageStandIn({"", false, 1000, false, 1, 0, "", ""}));
    fs::permissions(root / "bin/runner", fs::perms::owner_all);
    writeFile(root / "contest/suma/problem.yaml", "problem_format_version: 2025-09\nname: Suma\n");
    writeFile(root / "contest/suma/data/secret/1.in", "1 2\n");
    writeFile(root / "contest/suma/data/secret/1.ans", "3\n");
    writeFile(root / "contest/suma/submissions/accepted/suma.py", "a, b = map(int, input().split())\nprint(a + b)\n");
    addContestants(root / "contest", {{"Ana", "suma", "script:#!/bin/sh\\nread a b\\necho $((a + b))\\n"}});
    testsupport::RunOptions options;
    options.environment = {testsupport::PerTestRunner, "REAL_RUNNER=" + BinDir + "/runner", "RUN_COUNT=" + (root / "count").string()};

    testsupport::ProgramRun run = testsupport::runProgram((root / "bin/grade-contest").string(),
                                                          {"contest", "-o", "out", "-j", "1"}, root, options);

    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("trusa a esuat"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("limita de timp a probei suma nu poate fi dedusa"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(root / "out/results.csv"));
    EXPECT_FALSE(fs::exists(root / "out/time-limits.txt"));
}

}  // namespace
