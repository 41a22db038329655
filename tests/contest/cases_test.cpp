// grade-contest end to end on the small contests of cases/: each folder holds contest/ (the
// tasks' folders and their tests), contestants.txt (name, program file, program: contest_cases.h),
// expected.txt (name, task, test, verdict, points and, when given, whether confirmed alone ("-"
// leaves it unchecked) and the reason, one run a line: every run of the results and no other), optionally args.txt (more arguments, one a
// line), status.txt (the exit status, 0 when absent; 0 takes 3 too where the
// machine's load left runs unconfirmed, contest_cases.h), sheets/<name>/<task>/<file> (files the
// cell's contest directory, RESULTS/contestants/<name>/<task>/, must hold exactly), holds/<file>
// (each line begins a line of that file of the results), stderr.txt (lines grade-contest's
// standard error holds, "{contest}" standing for the contest folder's path) and
// compare/results.csv (another grading's results, which --compare finds the same), scores.txt (a
// package's case scores and task score, below). A package case (a task folder holding
// problem.yaml) has in expected.txt, as a test, each case's place in running order. A case whose
// expected.txt is empty and whose status is not 0 is a refused contest: no results.csv. The
// contest and results folders have a blank in their paths, as every program path then has. Every
// case also checks that the page names the contest's folder and that every cell's checker is a
// link to the one copy in RESULTS/checkers/.
#include "cellfile.h"
#include "contest_cases.h"
#include "kittasks.h"
#include "packagecell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace contesttest;

namespace {

const fs::path CasesDir = KIT_CONTEST_CASES_DIR;

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(CasesDir)) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    if (!fs::exists(file)) return lines;
    std::istringstream text(testsupport::readWhole(file));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream text(line);
    for (std::string field; std::getline(text, field, '\t');) fields.push_back(field);
    return fields;
}

std::vector<std::string> linesOfText(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const char* wordOf(contest::Verdict verdict) {
    switch (verdict) {
    case contest::Verdict::Correct: return "correct";
    case contest::Verdict::Wrong: return "wrong";
    case contest::Verdict::Absent: return "absent";
    case contest::Verdict::TimeOut: return "time-out";
    case contest::Verdict::NotSubmitted: return "not-submitted";
    case contest::Verdict::NotStarted: return "not-started";
    case contest::Verdict::KitFailure: return "kit-failure";
    case contest::Verdict::NotGraded: return "not-graded";
    case contest::Verdict::CompileError: return "compile-error";
    case contest::Verdict::Accepted: return "accepted";
    case contest::Verdict::WrongAnswer: return "wrong-answer";
    case contest::Verdict::TimeLimit: return "time-limit";
    case contest::Verdict::RunTimeError: return "run-time-error";
    case contest::Verdict::MemoryLimit: return "memory-limit";
    case contest::Verdict::OutputLimit: return "output-limit";
    case contest::Verdict::JudgeError: return "judge-error";
    }
    return "?";
}

// scores.txt: one package case a line, "<name>\t<task>\t<case name>\t<score>", its score as
// the cell's record holds it; and "<name>\t<task>\ttotal\t<score>", the task's score aggregated
// from that record.
void checkCaseScores(const fs::path& source, const fs::path& contest, const fs::path& results) {
    for (const auto& line : linesOf(source / "scores.txt")) {
        auto f = fieldsOf(line);
        ASSERT_EQ(f.size(), 4U) << line;
        SCOPED_TRACE(line);
        std::vector<contest::GradedTest> tests;
        std::string name = unescapedName(f[0]);
        ASSERT_TRUE(contest::readCellRecord((results / "contestants" / name / (f[1] + ".cell")).string(), tests));
        if (f[2] == "total") {
            auto package = contest::readPackageTask((contest / f[1]).string(), {});
            EXPECT_EQ(contest::scorePackageCell(*package, tests, name, f[1]).total, f[3]);
            continue;
        }
        auto found = std::find_if(tests.begin(), tests.end(), [&](const contest::GradedTest& t) { return t.result.testName == f[2]; });
        ASSERT_NE(found, tests.end());
        EXPECT_EQ(found->result.score, f[3]);
    }
}

class ContestCase : public testing::TestWithParam<std::string> {
protected:
    testsupport::ScratchDirectory scratch{"kit-contest-case"};
    fs::path contest = scratch.path() / "con test";
    fs::path results = scratch.path() / "re sults";
    fs::path source = CasesDir / GetParam();
};

TEST_P(ContestCase, GradesEveryRunAsExpected) {
    // Links stay links: a case may hold one to show how it is refused.
    fs::copy(source / "contest", contest, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    addContestants(contest, readEntries(source / "contestants.txt"));
    std::vector<std::string> args = {contest.string(), "-o", results.string()};
    for (const auto& extra : linesOf(source / "args.txt")) args.push_back(extra);

    testsupport::ProgramRun run = gradeContest(args, scratch.path());

    auto status = linesOf(source / "status.txt");
    int expectedStatus = status.empty() ? 0 : std::stoi(status[0]);
    if (expectedStatus == 0) {
        EXPECT_TRUE(gradedWhole(run.status, results)) << run.status << run.out << run.err;
    } else {
        EXPECT_EQ(run.status, expectedStatus) << run.out << run.err;
    }
    auto said = linesOf(source / "stderr.txt");
    auto errLines = linesOfText(run.err);
    for (std::string line : said) {
        for (size_t at; (at = line.find("{contest}")) != std::string::npos;) line.replace(at, 9, contest.string());
        EXPECT_NE(std::find(errLines.begin(), errLines.end(), line), errLines.end()) << line << "\n" << run.err;
    }
    auto expected = linesOf(source / "expected.txt");
    if (expected.empty() && !status.empty() && status[0] != "0") {
        EXPECT_FALSE(fs::exists(results / "results.csv"));
        return;
    }
    ASSERT_TRUE(fs::exists(results / "results.csv")) << run.out << run.err;
    auto runs = resultsOf(results);
    EXPECT_EQ(runs.size(), expected.size());
    for (const auto& line : expected) {
        auto f = fieldsOf(line);
        ASSERT_GE(f.size(), 5U) << line;
        RunKey key{unescapedName(f[0]), f[1], std::stoi(f[2])};
        SCOPED_TRACE(line);
        auto found = runs.find(key);
        ASSERT_NE(found, runs.end());
        EXPECT_STREQ(wordOf(found->second.verdict), f[3].c_str());
        EXPECT_EQ(found->second.points, std::stoi(f[4]));
        if (f.size() > 5 && f[5] != "-" && !found->second.unconfirmed) {
            EXPECT_EQ(found->second.unconfirmed ? "unconfirmed" : found->second.confirmedAlone ? "yes" : "no", f[5]);
        }
        if (f.size() > 6) {
            EXPECT_EQ(found->second.reason, f[6]);
        }
    }
    checkCaseScores(source, contest, results);
    if (fs::exists(source / "sheets")) {
        for (const auto& entry : fs::recursive_directory_iterator(source / "sheets")) {
            if (!entry.is_regular_file()) continue;
            fs::path relative = fs::relative(entry.path(), source / "sheets");
            SCOPED_TRACE(relative.string());
            EXPECT_EQ(testsupport::readWhole(results / "contestants" / relative), testsupport::readWhole(entry.path()));
        }
    }
    if (fs::exists(source / "holds")) {
        for (const auto& entry : fs::directory_iterator(source / "holds")) {
            auto written = linesOf(results / entry.path().filename());
            for (const auto& line : linesOf(entry.path())) {
                SCOPED_TRACE(entry.path().filename().string() + ": " + line);
                EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                                        [&](const std::string& w) { return w.starts_with(line); }));
            }
        }
    }
    if (fs::exists(source / "compare")) {
        testsupport::ProgramRun compared = gradeContest({"--compare", (source / "compare").string(), results.string()},
                                                        scratch.path());
        EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
        EXPECT_EQ(compared.out, "");
    }
    for (const auto& file : {"standings.txt", "standings.csv", "standings.html"}) EXPECT_TRUE(fs::exists(results / file));
    EXPECT_NE(testsupport::readWhole(results / "standings.html").find("Contest folder <code>" + contest.string() + "</code>"),
              std::string::npos);
    // Every cell's checker is a link to the grading's one copy of its task's checker.
    for (const auto& contestant : fs::directory_iterator(results / "contestants")) {
        for (const kit::KitTask& task : kit::KitTasks) {
            fs::path own = contestant.path() / task.name / "eval.exe";
            if (!fs::exists(own)) continue;
            SCOPED_TRACE(own.string());
            EXPECT_TRUE(fs::equivalent(own, results / "checkers" / task.checker));
        }
    }
}

std::string caseTestName(const testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ContestCase, testing::ValuesIn(caseNames()), caseTestName);

}  // namespace
