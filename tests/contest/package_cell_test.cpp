// A package cell's parts that the end-to-end cases do not reach one by one: its record read back
// whole, the rule that sends its runs to be confirmed alone, the CPU limit from time_limit, the
// languages a package takes, and grade-job on a package folder.
#include "cellfile.h"
#include "contest_cases.h"
#include "grading.h"
#include "packagecell.h"
#include "package_fixture.h"
#include "refusal.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::writeFile;

namespace {

contest::GradedTest packageRun(contest::Verdict verdict, long cpuMs, long waitMs, long limitMs) {
    contest::GradedTest test;
    test.result.verdict = verdict;
    test.result.cpuMs = cpuMs;
    test.result.wallMs = cpuMs;
    test.result.waitMs = waitMs;
    test.package.run = true;
    test.package.cpuLimitMs = limitMs;
    return test;
}

TEST(PackageCellRecord, ReadsBackEveryFieldOfAPackageCase) {
    testsupport::ScratchDirectory scratch;
    contest::GradedTest accepted = packageRun(contest::Verdict::Accepted, 120, 3, 1500);
    accepted.result.test = 4;
    accepted.result.testName = "secret/g1/deep/04";
    accepted.result.group = "secret/g1";
    accepted.result.score = "33.333333";
    accepted.result.teamMessage = "aproape\tdar nu\nchiar";
    accepted.result.judgeMessage = "cuvantul 2: \\ altul";
    accepted.package.scoreText = "";
    accepted.package.multiplierText = "0.5\n";
    accepted.package.withoutGroup = true;
    contest::GradedTest failed = packageRun(contest::Verdict::JudgeError, 0, -1, 1500);
    failed.result.test = 5;
    failed.package.verdict = kitpackage::Verdict::JudgeError;
    failed.package.judgeError = "validatorul s-a oprit cu starea 1";
    contest::GradedTest notRun;
    notRun.result.verdict = contest::Verdict::NotGraded;
    notRun.result.test = 6;
    notRun.package.cpuLimitMs = 1500;
    std::vector<contest::GradedTest> written = {accepted, failed, notRun};
    accepted.package.verdict = kitpackage::Verdict::Accepted;
    written[0] = accepted;

    std::string path = (scratch.path() / "sum.cell").string();
    contest::writeCellRecord(path, written);
    std::vector<contest::GradedTest> read;
    ASSERT_TRUE(contest::readCellRecord(path, read));

    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& a = read[i];
        const auto& b = written[i];
        EXPECT_EQ(a.result.test, b.result.test);
        EXPECT_EQ(a.result.verdict, b.result.verdict);
        EXPECT_EQ(a.result.testName, b.result.testName);
        EXPECT_EQ(a.result.group, b.result.group);
        EXPECT_EQ(a.result.score, b.result.score);
        EXPECT_EQ(a.result.teamMessage, b.result.teamMessage);
        EXPECT_EQ(a.result.judgeMessage, b.result.judgeMessage);
        EXPECT_EQ(a.package.run, b.package.run);
        EXPECT_EQ(a.package.verdict, b.package.verdict);
        EXPECT_EQ(a.package.scoreText, b.package.scoreText);
        EXPECT_EQ(a.package.multiplierText, b.package.multiplierText);
        EXPECT_EQ(a.package.judgeError, b.package.judgeError);
        EXPECT_EQ(a.package.cpuLimitMs, b.package.cpuLimitMs);
        EXPECT_EQ(a.package.withoutGroup, b.package.withoutGroup);
    }
}

TEST(PackageCellRecord, ReadsARecordOfTheKitTasksOnlyFormer) {
    testsupport::ScratchDirectory scratch;
    fs::path path = scratch.path() / "job.cell";
    writeFile(path, "kit-cell 2\n1\tcorrect\t10\t3\t150\t140\t-1\t2048\titself\t0\t0\t10\t0\t5\t0\t0\t0\t\t\t\n");
    std::vector<contest::GradedTest> read;
    ASSERT_TRUE(contest::readCellRecord(path.string(), read));
    ASSERT_EQ(read.size(), 1U);
    EXPECT_EQ(read[0].result.verdict, contest::Verdict::Correct);
    EXPECT_EQ(read[0].result.points, 10);
    EXPECT_EQ(read[0].package.cpuLimitMs, 0);
}

TEST(PackageConfirmation, SendsAloneTheRunsTheLoadMayHaveChanged) {
    struct Row {
        const char* what;
        contest::GradedTest test;
        bool alone;
    };
    contest::GradedTest notRun = packageRun(contest::Verdict::NotGraded, 0, -1, 1000);
    notRun.package.run = false;
    const Row rows[] = {
        {"a time limit", packageRun(contest::Verdict::TimeLimit, 1000, 0, 1000), true},
        {"within 10 % of the limit", packageRun(contest::Verdict::Accepted, 900, 0, 1000), true},
        {"well under the limit", packageRun(contest::Verdict::Accepted, 899, 0, 1000), false},
        {"kept from its CPU over 5 % of the limit", packageRun(contest::Verdict::WrongAnswer, 10, 51, 1000), true},
        {"kept from its CPU for 5 % of the limit", packageRun(contest::Verdict::WrongAnswer, 10, 50, 1000), false},
        {"a wait that is long only against the kit's limit", packageRun(contest::Verdict::Accepted, 10, 60, 3000), false},
        {"a case not run", notRun, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(contest::toConfirmAlone(row.test, 5), row.alone);
    }
}

TEST(PackageLimits, TheCpuLimitIsTheTimeLimitRoundedUpToAMillisecond) {
    const std::pair<const char*, long> rows[] = {{"1", 1000}, {"1.5", 1500}, {"0.0001", 1}, {"0.3333", 334}, {"2.0005", 2001}};
    for (const auto& [limit, ms] : rows) {
        SCOPED_TRACE(limit);
        contest::PackageTask package;
        package.config = kitpackage::readProblemConfig(
            std::string("problem_format_version: 2025-09\nname: t\nlimits: {time_limit: ") + limit + "}\n", "p", {});
        EXPECT_EQ(contest::cpuLimitMs(package), ms);
        EXPECT_EQ(contest::timeLimitText(package), std::string(limit) + " s");
    }
}

TEST(PackageLanguages, TakesTheFormatsCodesAndTheKitsNames) {
    contest::PackageTask package;
    const contest::Language cpp{"c++", {".cpp"}, ".cpp", {"g++"}, {}};
    const contest::Language python{"python", {".py"}, ".py", {"python3"}, {"python3"}};
    EXPECT_TRUE(contest::languageAllowed(package, cpp)) << "no languages: every one";
    package.config.languages = {"python3"};
    EXPECT_FALSE(contest::languageAllowed(package, cpp));
    EXPECT_TRUE(contest::languageAllowed(package, python));
    package.config.languages = {"cpp"};
    EXPECT_TRUE(contest::languageAllowed(package, cpp));
    EXPECT_FALSE(contest::languageAllowed(package, python));
}

TEST(PackageGradeJob, ShowsEachCaseAndTheTotal) {
    testsupport::ScratchDirectory scratch{"kit-package-grade-job"};
    fs::path package = scratch.path() / "suma";
    kitpackage::fixture::write(package, {{"problem.yaml", kitpackage::fixture::ScoringYaml},
                                         {"data/secret/test_group.yaml", "score_aggregation: min\n"},
                                         {"data/secret/a.in", "1 2\n"}, {"data/secret/a.ans", "3\n"},
                                         {"data/secret/b.in", "2 2\n"}, {"data/secret/b.ans", "4\n"}});
    writeFile(scratch.path() / "prog", "#!/bin/sh\nread a b\nif [ $a = 1 ]; then echo $((a + b)); else echo 5; fi\n");
    fs::permissions(scratch.path() / "prog", fs::perms::owner_all);
    std::string gradeJob = contesttest::BinDir + "/grade-job";

    testsupport::ProgramRun run = testsupport::runProgram(gradeJob, {"-d", "cell", "prog", "suma", "Ana"}, scratch.path());

    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nsecret/a: accepted, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" ms, scor 100.000000\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nsecret/b: wrong-answer, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nTotal: 0.000000 puncte\n"), std::string::npos) << run.out;
}

// grade-job infers no time limit: a package without one is refused, and nothing is run.
TEST(PackageGradeJob, RefusesAPackageWithoutATimeLimit) {
    testsupport::ScratchDirectory scratch{"kit-package-grade-job-limit"};
    kitpackage::fixture::write(scratch.path() / "suma", {{"problem.yaml", "problem_format_version: 2025-09\nname: t\n"},
                                                         {"data/secret/a.in", "1 2\n"}, {"data/secret/a.ans", "3\n"}});
    writeFile(scratch.path() / "prog", "#!/bin/sh\ntouch ran\n");
    fs::permissions(scratch.path() / "prog", fs::perms::owner_all);
    testsupport::ProgramRun run =
        testsupport::runProgram(contesttest::BinDir + "/grade-job", {"-d", "cell", "prog", "suma", "Ana"}, scratch.path());
    EXPECT_EQ(run.status, 64) << run.out << run.err;
    EXPECT_NE(run.err.find("pachetul nu da limits.time_limit: grade-job nu o deduce"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(scratch.path() / "cell"));
}

}  // namespace

namespace {

// A package-only contest: a scoring package with a min group, two contestants.
class PackageModes : public testing::Test {
protected:
    void SetUp() override {
        kitpackage::fixture::write(contest / "dublu", {{"problem.yaml", kitpackage::fixture::ScoringYaml},
                                                       {"data/secret/g1/test_group.yaml", "max_score: 40\nscore_aggregation: min\n"},
                                                       {"data/secret/g1/a.in", "1\n"}, {"data/secret/g1/a.ans", "2\n"},
                                                       {"data/secret/g2/test_group.yaml", "max_score: 60\nscore_aggregation: sum\n"},
                                                       {"data/secret/g2/a.in", "3\n"}, {"data/secret/g2/a.ans", "6\n"},
                                                       {"data/secret/g2/b.in", "4\n"}, {"data/secret/g2/b.ans", "8\n"}});
        contesttest::addContestants(contest, {{"Ana", "dublu", "script:#!/bin/sh\\nread n\\necho $((2 * n))\\n"},
                                              {"Bogdan", "dublu", "script:#!/bin/sh\\nread n\\necho 6\\n"}});
    }
    testsupport::ProgramRun grade(const std::vector<std::string>& args) { return testsupport::runProgram(gradeContest, args, root); }
    std::string cellScore(const std::string& results, const std::string& name) {
        std::vector<contest::GradedTest> tests;
        if (!contest::readCellRecord((root / results / "contestants" / name / "dublu.cell").string(), tests)) return "no record";
        auto package = contest::readPackageTask((contest / "dublu").string(), {});
        return contest::scorePackageCell(*package, tests, name, "dublu").total;
    }

    testsupport::ScratchDirectory scratch{"kit-package-modes"};
    fs::path root = scratch.path();
    fs::path contest = root / "contest";
    std::string gradeContest = contesttest::GradeContest;
};

TEST_F(PackageModes, CellsGradedOneByOneAndAgainGiveWhatALocalGradingGives) {
    testsupport::ProgramRun local = grade({"contest", "-o", "local"});
    ASSERT_EQ(local.status, 0) << local.out << local.err;
    EXPECT_EQ(cellScore("local", "Ana"), "100.000000");
    EXPECT_EQ(cellScore("local", "Bogdan"), "30.000000");

    testsupport::ProgramRun plan = grade({"--plan", "contest"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_EQ(plan.out, "Ana\tdublu\nBogdan\tdublu\n");
    for (const char* name : {"Ana", "Bogdan"}) {
        testsupport::ProgramRun cell = grade({"--cell", "contest", "staged", name, "dublu"});
        EXPECT_EQ(cell.status, 0) << name << cell.out << cell.err;
    }
    testsupport::ProgramRun finish = grade({"--finish", "contest", "staged"});
    ASSERT_EQ(finish.status, 0) << finish.out << finish.err;
    EXPECT_EQ(cellScore("staged", "Bogdan"), "30.000000");
    testsupport::ProgramRun compared = grade({"--compare", "local", "staged"});
    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;

    testsupport::ProgramRun regraded = grade({"--regrade", "local", "--only", "Bogdan"});
    ASSERT_EQ(regraded.status, 0) << regraded.out << regraded.err;
    EXPECT_TRUE(fs::exists(root / "local/.previous/Bogdan/dublu.cell"));
    EXPECT_EQ(cellScore("local", "Bogdan"), "30.000000");
    EXPECT_EQ(grade({"--compare", "local", "staged"}).status, 0);
}

}  // namespace

namespace {

TEST_F(PackageModes, ResumeRefusesAPackageThatChangedSinceTheGradingBegan) {
    ASSERT_EQ(grade({"contest", "-o", "local"}).status, 0);
    EXPECT_EQ(grade({"--resume", "local"}).status, 0) << "nothing changed, nothing left to grade";

    writeFile(contest / "dublu/data/secret/g2/test_group.yaml", "max_score: 50\nscore_aggregation: sum\n");
    testsupport::ProgramRun resumed = grade({"--resume", "local"});

    EXPECT_EQ(resumed.status, 65) << resumed.out << resumed.err;
    EXPECT_NE(resumed.err.find("s-a schimbat de cand a inceput notarea"), std::string::npos) << resumed.err;
}

}  // namespace

namespace {

TEST(PackageLayout, TakesPackagesBesideTheKitsTasksInOneOrderByName) {
    testsupport::ScratchDirectory scratch{"kit-package-layout"};
    fs::path contest = scratch.path() / "contest";
    writeFile(contest / "job/1.in", "1\n");
    writeFile(contest / "job/1.OUT", "1\n");
    for (const fs::path& root : {contest / "zeta", contest / "alfa", scratch.path() / "elsewhere/mijloc"}) {
        kitpackage::fixture::write(root, {{"problem.yaml", kitpackage::fixture::PassFailYaml},
                                          {"data/secret/1.in", "1\n"}, {"data/secret/1.ans", "1\n"}});
    }
    writeFile(contest / "zeta/data/secret/2.in", "2\n");
    writeFile(contest / "zeta/data/secret/2.ans", "2\n");
    contesttest::addContestants(contest, {{"Ana", "job", "-"}});

    std::string problem;
    contest::Contest read = contest::readContest(contest.string(), {}, problem, {},
                                                 {{"mijloc", (scratch.path() / "elsewhere/mijloc").string()}});

    ASSERT_EQ(problem, "");
    std::vector<std::string> names;
    for (const auto& task : read.tasks) names.push_back(task.name + ":" + std::to_string(task.runCount()) + (task.package ? "p" : "k"));
    EXPECT_EQ(names, (std::vector<std::string>{"job:1k", "alfa:1p", "mijloc:1p", "zeta:2p"}));
}

TEST(PackageLayout, RefusesAPackageNameTheFormatDoesNotTakeAndTwoTasksOfOneName) {
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{"-suma"}, "numele folderului unui pachet nu poate fi numele unei probe"},
        {{"Suma", "suma"}, "doua probe au acelasi nume, fara deosebire de litere mari si mici"},
    };
    for (const auto& [folders, said] : rows) {
        SCOPED_TRACE(said);
        testsupport::ScratchDirectory scratch{"kit-package-layout"};
        fs::path contest = scratch.path() / "contest";
        for (const auto& folder : folders) {
            kitpackage::fixture::write(contest / folder, {{"problem.yaml", kitpackage::fixture::PassFailYaml},
                                                          {"data/secret/1.in", "1\n"}, {"data/secret/1.ans", "1\n"}});
        }
        contesttest::addContestants(contest, {{"Ana", "x", "-"}});
        std::string problem;
        contest::Contest read = contest::readContest(contest.string(), {}, problem);
        EXPECT_NE(problem.find(said), std::string::npos) << problem;
        EXPECT_TRUE(read.tasks.empty());
    }
}

}  // namespace

namespace {

TEST(PackageLimits, RefusesALimitAboveWhatARunOfTheBoxCanBeGiven) {
    const std::pair<const char*, const char*> rows[] = {
        {"{time_limit: 3600.001}", "limits.time_limit: cere mai mult decat da trusa unei rulari (3600 s)"},
        {"{time_limit: 1, validation_time: 3601}", "limits.validation_time: cere mai mult"},
        {"{time_limit: 1, memory: 1048577}", "limits.memory: cere mai mult decat da trusa unei rulari (1048576 MiB)"},
        {"{time_limit: 1, validation_memory: 1048577}", "limits.validation_memory: cere mai mult"},
        {"{time_limit: 1, output: 65537}", "limits.output: cere mai mult decat da trusa unei rulari (65536 MiB)"},
        {"{time_limit: 1, validation_output: 65537}", "limits.validation_output: cere mai mult"},
        {"{time_limit: 3600, memory: 1048576, output: 65536}", ""},
    };
    for (const auto& [limits, said] : rows) {
        SCOPED_TRACE(limits);
        testsupport::ScratchDirectory scratch{"kit-package-limits"};
        kitpackage::fixture::write(scratch.path(), {{"problem.yaml", std::string("problem_format_version: 2025-09\nname: t\nlimits: ") + limits + "\n"},
                                                    {"data/secret/1.in", "1\n"}, {"data/secret/1.ans", "1\n"}});
        std::string refusal;
        try {
            contest::readPackageTask(scratch.path().string(), {});
        } catch (const kitpackage::PackageRefusal& error) {
            refusal = error.what();
        }
        if (std::string(said).empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_NE(refusal.find(std::string("problem.yaml: ") + said), std::string::npos) << refusal;
        }
    }
}

}  // namespace
