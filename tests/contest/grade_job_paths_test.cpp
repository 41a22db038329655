// grade-job as the one-cell case of grade-contest: a program whose path holds a blank is graded,
// and what a contestant prints never makes its runs "not run".
#include "contest_cases.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::readWhole;
using testsupport::writeFile;

namespace {

const std::string GradeJob = contesttest::BinDir + "/grade-job";

class GradeJobPaths : public testing::Test {
protected:
    void SetUp() override {
        // One test, whose folder name holds a blank as well; every relative path in these tests
        // starts from root.
        writeFile(root / "te sts/1.in", "3 2 0 1\r\n10 5\r\n30 3\r\n");
        writeFile(root / "te sts/1.OUT", "110\r\n");
    }
    testsupport::ScratchDirectory scratch{"kit-grade-job-paths"};
    // Must stay declared after scratch, since members are initialised in that order and this one
    // reads scratch's path.
    fs::path root = scratch.path();
};

TEST_F(GradeJobPaths, GradesAProgramWhosePathHoldsABlank) {
    fs::create_directories(root / "build dir");
    fs::copy_file(contesttest::BinDir + "/job", root / "build dir/my job");

    testsupport::ProgramRun run = testsupport::runProgram(GradeJob, {"-d", "con test", "build dir/my job", "te sts", "Ana"}, root);

    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The whole file is compared, so a doubled heading or a second verdict line would fail too.
    EXPECT_EQ(readWhole(root / "con test/borderou.rez"), "Problema JOB\r\nTESTUL 1 CORECT - 10 puncte\r\n");
    EXPECT_NE(run.out.find("Total PUNCTAJ.TXT: 10 puncte\n"), std::string::npos) << run.out;
}

TEST_F(GradeJobPaths, TakesNothingFromWhatTheContestantPrints) {
    // The helper prints a correct verdict and a total of 50, but writes 12345 to job.out where the
    // reference says 110.
    testsupport::ProgramRun run = testsupport::runProgram(
        GradeJob, {"-d", "contest", std::string(KIT_CONTEST_HELPERS_DIR) + "/contest_forger", "te sts", "Ana"}, root);

    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("nerulat"), std::string::npos) << run.out;
    EXPECT_EQ(readWhole(root / "contest/borderou.rez"), "Problema JOB\r\nTest 1 INCORECT 0 puncte\r\n");
    // The forged line reads "PUNCTAJ.TXT: 50 puncte", which does not contain "PUNCTAJ.TXT: 0
    // puncte", so a match here cannot come from the helper's own output.
    EXPECT_NE(run.out.find("Total PUNCTAJ.TXT: 0 puncte\n"), std::string::npos) << run.out;
}

}  // namespace
