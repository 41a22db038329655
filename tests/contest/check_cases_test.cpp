// grade-contest --check end to end on the small contests of check_cases/: each folder holds
// contest/ (its tasks, no contestants: a check comes before the contest), status.txt (the exit
// status) and report.txt (lines that begin lines of the report, in the report's order). Every
// case also checks that the report written with -o (check.txt) is the one printed, that the page
// (check.html) runs nothing and shows every task, and that the contest folder is left as it was:
// the same entries, bytes, modes and modification times.
#include "contest_cases.h"
#include "standings_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <gmpxx.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace contesttest;

namespace {

const fs::path CasesDir = KIT_CHECK_CASES_DIR;

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(CasesDir)) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every entry below the folder: its kind, mode, size, modification time and, for a file, its bytes.
std::map<std::string, std::string> stateOf(const fs::path& folder) {
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat seen {};
        if (::lstat(entry.path().c_str(), &seen) != 0) ADD_FAILURE() << "lstat " << entry.path();
        std::string facts = std::to_string(seen.st_mode) + " " + std::to_string(seen.st_size) + " " +
                            std::to_string(seen.st_mtim.tv_sec) + "." + std::to_string(seen.st_mtim.tv_nsec);
        if (entry.is_regular_file()) facts += " " + testsupport::readWhole(entry.path());
        state[fs::relative(entry.path(), folder).string()] = facts;
    }
    return state;
}

class CheckCase : public testing::TestWithParam<std::string> {};

TEST_P(CheckCase, ReportsWhatTheCaseSays) {
    testsupport::ScratchDirectory scratch("kit-check-case");
    fs::path source = CasesDir / GetParam();
    fs::path contest = scratch.path() / "con test";
    fs::copy(source / "contest", contest, fs::copy_options::recursive);
    std::map<std::string, std::string> before = stateOf(contest);

    testsupport::ProgramRun run = gradeContest({"--check", contest.string(), "-o", "report"}, scratch.path());

    int status = std::stoi(testsupport::readWhole(source / "status.txt"));
    EXPECT_EQ(run.status, status) << run.out << run.err;
    std::vector<std::string> report = linesOf(run.out);
    size_t at = 0;
    for (const auto& wanted : linesOf(testsupport::readWhole(source / "report.txt"))) {
        auto found = std::find_if(report.begin() + static_cast<long>(at), report.end(),
                                  [&](const std::string& line) { return line.rfind(wanted, 0) == 0; });
        EXPECT_NE(found, report.end()) << "no line, after line " << at << ", begins with: " << wanted << "\n" << run.out;
        if (found != report.end()) at = static_cast<size_t>(found - report.begin()) + 1;
    }
    EXPECT_EQ(testsupport::readWhole(scratch.path() / "report/check.txt"), run.out);
    std::string page = testsupport::readWhole(scratch.path() / "report/check.html");
    EXPECT_EQ(page.find("<script"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(source / "contest"))
        EXPECT_NE(page.find("Proba " + entry.path().filename().string()), std::string::npos) << page;
    EXPECT_EQ(stateOf(contest), before) << "the contest folder changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckCase, testing::ValuesIn(caseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// What --check refuses, as grading refuses it (64), and what it writes nowhere but -o's folder.
TEST(Check, RefusesWhatNamesNothingUsable) {
    testsupport::ScratchDirectory scratch("kit-check-refusals");
    fs::copy(CasesDir / "check-good/contest", scratch.path() / "contest", fs::copy_options::recursive);
    testsupport::writeFile(scratch.path() / "full/kept", "x");
    testsupport::writeFile(scratch.path() / "broken/bad/problem.yaml", "problem_format_version: 1999\n");
    const std::vector<std::vector<std::string>> lines = {
        {"--check"},
        {"--check", "no-such-contest"},
        {"--check", "contest", "-o", "full"},
        {"--check", "contest", "-o", "contest/report"},
        {"--check", "contest", "--tasks", "chess"},
        {"--check", "contest", "-j", "2"},
        {"--check", "contest", "--only", "Ana"},
        {"--check", "broken"},
        {"contest", "--check"},
    };
    for (const auto& line : lines) {
        std::string shown;
        for (const auto& word : line) shown += word + " ";
        testsupport::ProgramRun run = gradeContest(line, scratch.path());
        EXPECT_EQ(run.status, 64) << shown << "\n" << run.out << run.err;
        EXPECT_EQ(run.out, "") << shown;
    }
    EXPECT_FALSE(fs::exists(scratch.path() / "contest/report"));
    EXPECT_EQ(testsupport::readWhole(scratch.path() / "full/kept"), "x");
}

// --tasks checks only the tasks named.
TEST(Check, ChecksOnlyTheTasksNamed) {
    testsupport::ScratchDirectory scratch("kit-check-tasks");
    fs::copy(CasesDir / "check-good/contest", scratch.path() / "contest", fs::copy_options::recursive);
    testsupport::ProgramRun run = gradeContest({"--check", "contest", "--tasks", "bun"}, scratch.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Proba bun\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Proba job"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("job: "), std::string::npos) << run.out;
}

}  // namespace

namespace {

// The verdicts a report line gives a jury submission: "<case> <verdict>, ..." after its name.
std::string reportedVerdicts(const std::string& report, const std::string& submission) {
    for (const auto& line : linesOf(report)) {
        std::string marker = "solutia juriului " + submission + ": ";
        size_t at = line.find(marker);
        if (at != std::string::npos) return line.substr(at + marker.size());
    }
    return "(not in the report)";
}

// A jury submission's verdicts under --check are those it gets graded as a contestant: each of
// three submissions handed in by a contestant of its own, at a limit given (a wrong answer, a
// time-out, a crash) and at one inferred (an answer, a wrong answer, a time-out).
struct Agreement {
    std::string name;     // the test's
    std::string contest;  // a case of check_cases/
    std::string task;
    std::vector<std::pair<std::string, std::string>> entries;  // a contestant, the jury submission handed in
};

const std::vector<Agreement> Agreements = {
    {"AtALimitGiven", "check-submissions", "sub",
     {{"Ana", "accepted/gresit.py"}, {"Bogdan", "time_limit_exceeded/lent.py"}, {"Cora", "run_time_error/cade.py"}}},
    {"AtALimitInferred", "check-time-limits", "dedus",
     {{"Ana", "accepted/suma.py"}, {"Bogdan", "time_limit_exceeded/bucla.py"}, {"Cora", "wrong_answer/diferenta.py"}}},
};

class Agrees : public testing::TestWithParam<Agreement> {};

TEST_P(Agrees, GivesTheJurysSubmissionsTheVerdictsGradingGives) {
    const Agreement& agreement = GetParam();
    testsupport::ScratchDirectory scratch("kit-check-agrees");
    fs::path contest = scratch.path() / "contest";
    fs::create_directories(contest);
    fs::copy(CasesDir / agreement.contest / "contest" / agreement.task, contest / agreement.task, fs::copy_options::recursive);
    for (const auto& [name, submission] : agreement.entries)
        testsupport::writeFile(contest / "contestants" / name / (agreement.task + ".py"),
                               testsupport::readWhole(contest / agreement.task / "submissions" / submission));

    testsupport::ProgramRun checked = gradeContest({"--check", "contest"}, scratch.path());
    testsupport::ProgramRun gradedRun = gradeContest({"contest", "-o", "results"}, scratch.path());
    ASSERT_TRUE(gradedWhole(gradedRun.status, scratch.path() / "results")) << gradedRun.out << gradedRun.err;

    std::map<RunKey, contest::RunResult> results = resultsOf(scratch.path() / "results");
    for (const auto& [name, submission] : agreement.entries) {
        std::string verdicts;
        for (const auto& [key, run] : results) {
            if (std::get<0>(key) != name) continue;
            verdicts += (verdicts.empty() ? "" : ", ") + run.testName + " " + std::string(contest::verdictWord(run.verdict));
        }
        EXPECT_EQ(reportedVerdicts(checked.out, submission), verdicts) << submission << "\n" << checked.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Check, Agrees, testing::ValuesIn(Agreements), [](const testing::TestParamInfo<Agreement>& info) { return info.param.name; });

// The report's limit of a package without time_limit is the formula's on the times it reports:
// the smallest multiple of time_resolution (0.25 s) at or above the slowest accepted time x 3,
// and at most the fastest time-out / 1.5.
TEST(Check, InfersTheSmallestMultipleTheBoundsAllow) {
    testsupport::ScratchDirectory scratch("kit-check-formula");
    fs::create_directories(scratch.path() / "contest");
    fs::copy(CasesDir / "check-time-limits/contest/dedus", scratch.path() / "contest/dedus", fs::copy_options::recursive);
    testsupport::ProgramRun run = gradeContest({"--check", "contest"}, scratch.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::smatch found;
    const std::regex line(R"(limita de timp: ([0-9.]+) s, dedusa din solutiile juriului; de jos: \S+ pe \S+, ([0-9.]+) s x 3 = )"
                          R"(.*multiplu de 0\.25 s; de sus: \S+ pe \S+, cel putin ([0-9.]+) s / 1\.5)");
    ASSERT_TRUE(std::regex_search(run.out, found, line)) << run.out;
    auto ms = [](const std::string& seconds) { return std::lround(std::stod(seconds) * 1000); };
    long limit = ms(found[1]), slowest = ms(found[2]), fastestOut = ms(found[3]);
    long steps = std::max(1L, (slowest * 3 + 249) / 250);
    EXPECT_EQ(limit, steps * 250) << run.out;
    EXPECT_LE(limit * 3, fastestOut * 2) << run.out;
}

}  // namespace

namespace {

// An input validator that is a link leading out of the package is not built: what it names
// (here a file a compiler would quote back) never reaches the report.
TEST(Check, RefusesAValidatorLinkedOutOfThePackage) {
    testsupport::ScratchDirectory scratch("kit-check-link");
    fs::path contest = scratch.path() / "contest";
    fs::copy(CasesDir / "check-good/contest", contest, fs::copy_options::recursive);
    testsupport::writeFile(scratch.path() / "secret.cpp", "SECRET_TEXT is no C++\n");
    fs::create_symlink(scratch.path() / "secret.cpp", contest / "bun/input_validators/afara.cpp");
    testsupport::ProgramRun run = gradeContest({"--check", "contest", "--tasks", "bun", "-o", "report"}, scratch.path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("bun/input_validators/afara.cpp: legatura care duce in afara pachetului"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("SECRET_TEXT"), std::string::npos) << run.out;
    EXPECT_EQ(testsupport::readWhole(scratch.path() / "report/check.html").find("SECRET_TEXT"), std::string::npos);
}

}  // namespace

namespace {

// A submissions.yaml that cannot be read is a fault of the check, named with its key and line.
TEST(Check, ReportsASubmissionsFileItCannotRead) {
    testsupport::ScratchDirectory scratch("kit-check-yaml");
    fs::path package = scratch.path() / "contest/unu";
    testsupport::writeFile(package / "problem.yaml", "problem_format_version: 2025-09\nname: Unu\nlimits: {time_limit: 1}\n");
    testsupport::writeFile(package / "data/secret/1.in", "1\n");
    testsupport::writeFile(package / "data/secret/1.ans", "1\n");
    testsupport::writeFile(package / "submissions/submissions.yaml", "accepted:\n  permitted: [OK]\n");
    testsupport::ProgramRun run = gradeContest({"--check", "contest"}, scratch.path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("  [PROBLEMA] submissions.yaml: nu poate fi citit\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("unu/submissions/submissions.yaml: accepted.permitted (linia 2): verdictul OK nu este unul dintre AC, WA, TLE, RTE"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("unu: 1 problema\n"), std::string::npos) << run.out;
}

}  // namespace

namespace {

// A grading of a package without time_limit infers the limit once, before any cell, writes it
// with how it was found into RESULTS and on the pages, grades the contestants at it, and every
// later step takes it from RESULTS: --regrade infers nothing, and a RESULTS without it is refused.
TEST(Grading, InfersAPackagesTimeLimitOnceAndKeepsIt) {
    testsupport::ScratchDirectory scratch("kit-grading-limit");
    fs::path contest = scratch.path() / "contest";
    fs::create_directories(contest);
    fs::copy(CasesDir / "check-time-limits/contest/dedus", contest / "dedus", fs::copy_options::recursive);
    testsupport::writeFile(contest / "contestants/Ana/dedus.py", testsupport::readWhole(contest / "dedus/submissions/accepted/suma.py"));
    testsupport::writeFile(contest / "contestants/Dan/dedus.py", "while True:\n    pass\n");

    testsupport::ProgramRun graded = gradeContest({"contest", "-o", "results"}, scratch.path());
    ASSERT_TRUE(gradedWhole(graded.status, scratch.path() / "results")) << graded.out << graded.err;
    // The limit as the grading said it, e.g. "0.5 s": a multiple of the package's 0.25 s.
    std::smatch said;
    ASSERT_TRUE(std::regex_search(graded.err, said, std::regex(R"(proba dedus: limita de timp (([0-9]+)(\.(25|5|75))?) s, dedusa din solutiile juriului)")))
        << graded.err;
    const std::string limit = said[1];
    std::string recorded = testsupport::readWhole(scratch.path() / "results/time-limits.txt");
    EXPECT_EQ(recorded.rfind("dedus\t", 0), 0u) << recorded;
    EXPECT_EQ(mpq_class(recorded.substr(6, recorded.find('\t', 6) - 6)) * 1000, std::lround(std::stod(limit) * 1000)) << recorded;
    EXPECT_NE(recorded.find("\tinferred from the jury submissions: accepted/suma.py on secret/"), std::string::npos) << recorded;
    for (const char* page : {"jury.html", "standings.html"}) {
        std::string html = testsupport::readWhole(scratch.path() / "results" / page);
        EXPECT_NE(html.find("<li>dedus: " + limit + " s (inferred from the jury submissions: accepted/suma.py on secret/"), std::string::npos)
            << page << "\n" << html;
    }
    for (const auto& [key, run] : resultsOf(scratch.path() / "results")) {
        const std::string& name = std::get<0>(key);
        EXPECT_EQ(run.verdict, name == "Ana" ? contest::Verdict::Accepted : contest::Verdict::TimeLimit) << name;
        // Held to the limit inferred, not to the cap of the runs made before it was known.
        if (name == "Dan") {
            EXPECT_LT(run.cpuMs, 2000) << name;
        }
    }

    testsupport::ProgramRun again = gradeContest({"--regrade", "results", "--only", "Dan"}, scratch.path());
    EXPECT_TRUE(gradedWhole(again.status, scratch.path() / "results")) << again.out << again.err;
    EXPECT_EQ(again.err.find("se deduce"), std::string::npos) << again.err;
    EXPECT_EQ(testsupport::readWhole(scratch.path() / "results/time-limits.txt"), recorded);
    for (const auto& [key, run] : resultsOf(scratch.path() / "results")) {
        if (std::get<0>(key) != "Dan") continue;
        EXPECT_EQ(run.verdict, contest::Verdict::TimeLimit);
        EXPECT_LT(run.cpuMs, 2000);
    }

    fs::remove(scratch.path() / "results/time-limits.txt");
    testsupport::ProgramRun refused = gradeContest({"--resume", "results"}, scratch.path());
    EXPECT_EQ(refused.status, 65) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("nu tine limita de timp dedusa a probei dedus (time-limits.txt)"), std::string::npos) << refused.err;
}

// A grading of a package whose limit cannot be inferred grades nothing: one line naming both times.
TEST(Grading, RefusesAPackageWhoseLimitHasNoMultiple) {
    testsupport::ScratchDirectory scratch("kit-grading-no-limit");
    fs::path contest = scratch.path() / "contest";
    fs::create_directories(contest);
    fs::copy(CasesDir / "check-time-limits/contest/fara-multiplu", contest / "fara-multiplu", fs::copy_options::recursive);
    testsupport::writeFile(contest / "contestants/Ana/fara-multiplu.py", "print(8)\n");
    testsupport::ProgramRun run = gradeContest({"contest", "-o", "results"}, scratch.path());
    EXPECT_EQ(run.status, 65) << run.out << run.err;
    EXPECT_NE(run.err.find("proba fara-multiplu: niciun multiplu al lui time_resolution (1 s) nu se potriveste: limita trebuie sa fie cel putin 0."),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("si cel mult 0."), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(scratch.path() / "results/results.csv"));
}

}  // namespace

namespace {

// A grading holds every test input to the package's input validators before anything is graded:
// the first rejected one refuses the contest in one line naming the task, the test, the validator
// and what it said; a package whose validators accept every input is graded.
TEST(Grading, RefusesAContestWhoseInputAValidatorRejects) {
    struct Case {
        std::string contest;
        std::string task;
        int status;
        std::string line;  // begins a line of standard error; "" for none
    };
    const std::vector<Case> cases = {
        {"check-bad-inputs", "rau", 65,
         "grade-contest: proba rau: testul secret/2: validatorul de intrare cifre il respinge: starea 43: nu sunt doar cifre; nimic nu a fost notat"},
        {"check-good", "bun", 0, ""},
    };
    for (const Case& c : cases) {
        testsupport::ScratchDirectory scratch("kit-grading-inputs");
        fs::path contest = scratch.path() / "contest";
        fs::create_directories(contest);
        fs::copy(CasesDir / c.contest / "contest" / c.task, contest / c.task, fs::copy_options::recursive);
        testsupport::writeFile(contest / "contestants/Ana" / (c.task + ".py"), "print(1)\n");
        testsupport::ProgramRun run = gradeContest({"contest", "-o", "results"}, scratch.path());
        if (c.status == 0) {
            EXPECT_TRUE(gradedWhole(run.status, scratch.path() / "results")) << c.task << run.out << run.err;
        } else {
            EXPECT_EQ(run.status, c.status) << c.task << run.out << run.err;
            EXPECT_FALSE(fs::exists(scratch.path() / "results/results.csv")) << c.task;
        }
        if (c.line.empty()) EXPECT_EQ(run.err.find("validatorul de intrare"), std::string::npos) << run.err;
        else EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    }
}

}  // namespace
