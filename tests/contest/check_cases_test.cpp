// grade-contest --check end to end on the small contests of check_cases/: each folder holds
// contest/ (its tasks, no contestants: a check comes before the contest), status.txt (the exit
// status) and report.txt (lines that begin lines of the report, in the report's order). Every
// case also checks that the report written with -o (check.txt) is the one printed, that the page
// (check.html) runs nothing and shows every task, and that the contest folder is left as it was:
// the same entries, bytes, modes and modification times.
#include "contest_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
