// eval runs side by side in one contest directory, as graders started at once run it: every
// verdict reaches the score files exactly once, whole, after one header line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readWhole;

constexpr int Tests = 10;   // tests 0 to 9, one eval each, all at once
constexpr int Rounds = 30;  // each in a fresh directory

// The answer is 7; the even tests expect it, the odd ones 8.
bool isCorrect(int test) { return test % 2 == 0; }

std::string sheetLine(int test) {
    const std::string t = std::to_string(test);
    return isCorrect(test) ? "TESTUL " + t + " CORECT - 10 puncte" : "Test " + t + " INCORECT 0 puncte";
}

// The lines of a text whose every line ends in CR LF; a text that does not is one odd line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("(no CR LF) " + text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Starts one eval per test in the directory; all of them wait on one pipe, which is closed once
// every one has been made, so they start within a moment of one another. Returns their statuses.
std::vector<int> runAllAtOnce(const fs::path& dir) {
    int gate[2];
    if (::pipe(gate) != 0) throw std::runtime_error("pipe");
    const std::string program = std::string(KIT_BIN_DIR) + "/eval";
    std::vector<pid_t> children;
    for (int test = 0; test < Tests; ++test) {
        const std::string argument = std::to_string(test);
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork");
        if (pid == 0) {
            ::close(gate[1]);
            char byte;
            if (::read(gate[0], &byte, 1) != 0 || ::chdir(dir.c_str()) != 0) ::_exit(121);
            ::execl(program.c_str(), program.c_str(), argument.c_str(), "Ion", static_cast<char*>(nullptr));
            ::_exit(122);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    std::vector<int> statuses;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    return statuses;
}

struct Start {
    const char* label;
    const char* sheet;   // "borderou.rez" before the run, or null when there is none
    const char* points;  // "PUNCTAJ.TXT" likewise
};

// Shown by the test runner in place of the bytes of a case.
void PrintTo(const Start& start, std::ostream* out) { *out << start.label; }

// From nothing, both files are created by one of the runs; existing files that end in a code-26
// mark are cut at it by whichever run comes first, and by no later one.
const Start Starts[] = {
    {"new_files", nullptr, nullptr},
    {"files_ending_in_a_mark", "Problema JOB\r\n\x1a", "\x1a"},
};

class SideBySide : public ::testing::TestWithParam<Start> {};

TEST_P(SideBySide, EveryVerdictOnceAfterOneHeader) {
    const Start& start = GetParam();
    std::vector<std::string> expectedSheet;
    std::vector<std::string> expectedPoints;
    for (int test = 0; test < Tests; ++test) {
        expectedSheet.push_back(sheetLine(test));
        expectedPoints.push_back(isCorrect(test) ? "10" : "0");
    }
    std::sort(expectedSheet.begin(), expectedSheet.end());
    std::sort(expectedPoints.begin(), expectedPoints.end());

    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testsupport::ScratchDirectory scratch("kit-side-by-side");
        const fs::path& dir = scratch.path();
        testsupport::writeFile(dir / "job.OUT", "7\r\n");
        for (int test = 0; test < Tests; ++test) {
            testsupport::writeFile(dir / (std::to_string(test) + ".OUT"), isCorrect(test) ? "7\r\n" : "8\r\n");
        }
        if (start.sheet != nullptr) testsupport::writeFile(dir / "borderou.rez", start.sheet);
        if (start.points != nullptr) testsupport::writeFile(dir / "PUNCTAJ.TXT", start.points);

        for (int status : runAllAtOnce(dir)) EXPECT_EQ(status, 0);

        std::vector<std::string> sheet = linesOf(readWhole(dir / "borderou.rez"));
        ASSERT_FALSE(sheet.empty());
        EXPECT_EQ(sheet.front(), "Problema JOB");
        sheet.erase(sheet.begin());
        std::sort(sheet.begin(), sheet.end());
        EXPECT_EQ(sheet, expectedSheet);
        std::vector<std::string> points = linesOf(readWhole(dir / "PUNCTAJ.TXT"));
        std::sort(points.begin(), points.end());
        EXPECT_EQ(points, expectedPoints);
        if (HasFailure()) return;
    }
}

std::string startName(const ::testing::TestParamInfo<Start>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Starts, SideBySide, ::testing::ValuesIn(Starts), startName);

// Nothing but the files of the contest is left in the directory.
TEST(SideBySide, LeavesNoOtherFile) {
    testsupport::ScratchDirectory scratch("kit-side-by-side");
    const fs::path& dir = scratch.path();
    testsupport::writeFile(dir / "job.OUT", "7\r\n");
    for (int test = 0; test < Tests; ++test) {
        testsupport::writeFile(dir / (std::to_string(test) + ".OUT"), "7\r\n");
    }
    runAllAtOnce(dir);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"0.OUT", "1.OUT", "2.OUT", "3.OUT", "4.OUT", "5.OUT", "6.OUT",
                                         "7.OUT", "8.OUT", "9.OUT", "PUNCTAJ.TXT", "borderou.rez", "job.OUT"};
    EXPECT_EQ(names, expected);
}

}  // namespace
