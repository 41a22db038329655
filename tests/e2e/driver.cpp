// Runs the end-to-end cases: every folder tests/cases/<program>/<case>/ is one case.
//
// A case folder may hold:
//   in/            files placed in a fresh temporary directory, the program's current directory
//   args           the arguments, one per line; @BIN@ is replaced by the kit's program folder,
//                  @HELPERS@ by the folder of the test's helper programs, @CASE@ by the case folder
//   stdin          standard input (otherwise /dev/null)
//   env            settings NAME=VALUE added to the program's environment, one per line (marks
//                  replaced as in args)
//   stdout         the exact standard output expected (none means empty)
//   stdout.regex   instead of stdout: an ECMAScript pattern that the whole output must match
//   status         the exit status expected (none means 0)
//   out/           files expected afterwards, beside the unchanged files of in/
//   gone           names of files of in/ that must be gone afterwards, one per line
// After the run, the directory must hold exactly the files of in/ overlaid by out/, less those
// that are gone, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readWhole;

struct Case {
    std::string program;
    fs::path folder;
};

// Shown by the test runner in place of the bytes of a case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.program << "/" << c.folder.filename().string(); }

std::vector<std::string> readLines(const fs::path& path) {
    std::vector<std::string> lines;
    if (!fs::exists(path)) return lines;
    std::istringstream in(readWhole(path));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string substitute(std::string text, const Case& c) {
    const std::pair<std::string, std::string> marks[] = {
        {"@BIN@", KIT_BIN_DIR}, {"@HELPERS@", KIT_HELPERS_DIR}, {"@CASE@", c.folder.string()}};
    for (const auto& [mark, value] : marks) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            text.replace(at, mark.size(), value);
            at += value.size();
        }
    }
    return text;
}

// Regular files below root, by relative path, with their bytes.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_symlink()) {
            files[entry.path().lexically_relative(root).string()] = "-> " + fs::read_symlink(entry).string();
        } else if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(root).string()] = readWhole(entry.path());
        }
    }
    return files;
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    fs::path root = KIT_CASES_DIR;
    if (!fs::exists(root)) return cases;
    for (const auto& programDir : fs::directory_iterator(root)) {
        if (!programDir.is_directory()) continue;
        for (const auto& caseDir : fs::directory_iterator(programDir.path())) {
            if (caseDir.is_directory()) {
                cases.push_back({programDir.path().filename().string(), caseDir.path()});
            }
        }
    }
    std::sort(cases.begin(), cases.end(),
              [](const Case& a, const Case& b) { return a.folder < b.folder; });
    return cases;
}

class EndToEnd : public testing::TestWithParam<Case> {};

TEST_P(EndToEnd, MatchesExpectedFilesOutputAndStatus) {
    const Case& c = GetParam();
    testsupport::ScratchDirectory scratch("kit-e2e");
    fs::path sandbox = scratch.path() / "run";
    fs::create_directory(sandbox);
    if (fs::exists(c.folder / "in")) {
        fs::copy(c.folder / "in", sandbox, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    std::vector<std::string> args;
    for (const auto& line : readLines(c.folder / "args")) args.push_back(substitute(line, c));
    testsupport::RunOptions options;
    if (fs::exists(c.folder / "stdin")) options.input = c.folder / "stdin";
    for (const auto& line : readLines(c.folder / "env")) options.environment.push_back(substitute(line, c));

    testsupport::ProgramRun outcome =
        testsupport::runProgram(std::string(KIT_BIN_DIR) + "/" + c.program, args, sandbox, options);
    EXPECT_FALSE(outcome.timedOut) << c.program << " did not end within 60 seconds";

    int expectedStatus = 0;
    if (fs::exists(c.folder / "status")) expectedStatus = std::stoi(readWhole(c.folder / "status"));
    EXPECT_EQ(outcome.status, expectedStatus) << "stdout: " << outcome.out << "\nstderr: " << outcome.err;
    if (fs::exists(c.folder / "stdout.regex")) {
        std::string patternText = readWhole(c.folder / "stdout.regex");
        while (!patternText.empty() && patternText.back() == '\n') patternText.pop_back();
        EXPECT_TRUE(std::regex_match(outcome.out, std::regex(patternText))) << "stdout: " << outcome.out;
    } else {
        std::string expected = fs::exists(c.folder / "stdout") ? readWhole(c.folder / "stdout") : "";
        EXPECT_EQ(outcome.out, expected);
    }

    auto expectedFiles = filesBelow(c.folder / "in");
    for (const auto& [name, bytes] : filesBelow(c.folder / "out")) expectedFiles[name] = bytes;
    for (const auto& name : readLines(c.folder / "gone")) expectedFiles.erase(name);
    auto actualFiles = filesBelow(sandbox);
    for (const auto& [name, bytes] : expectedFiles) {
        auto found = actualFiles.find(name);
        if (found == actualFiles.end()) {
            ADD_FAILURE() << "missing file " << name;
        } else {
            EXPECT_EQ(found->second, bytes) << "file " << name;
        }
    }
    for (const auto& [name, bytes] : actualFiles) {
        EXPECT_TRUE(expectedFiles.count(name)) << "unexpected file " << name << ": " << bytes;
    }
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.program + "_" + info.param.folder.filename().string();
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEnd);
INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(allCases()), caseName);

}  // namespace
