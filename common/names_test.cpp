/*
 * Exercises the name look-up on real files in a scratch directory. Names without a slash are
 * resolved against the current directory, so the tests rely on the fixture having made the scratch
 * directory current.
 */
#include "names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

class InTempDirectory : public testing::Test {
protected:
    static void touch(const std::string& name) { testsupport::writeFile(name, "x"); }
    // Must stay above dir_, which is initialised from it: members are built in order of
    // declaration.
    testsupport::InScratchDirectory scratch_{"kit-names"};
    const fs::path& dir_ = scratch_.path();
};

TEST_F(InTempDirectory, FindsAFileInAnySpellingAndPrefersTheExactOne) {
    EXPECT_FALSE(findFile("job.OUT"));
    touch("job.out");
    EXPECT_EQ(findFile("job.OUT"), "job.out");
    EXPECT_EQ(findFile("JOB.out"), "job.out");
    touch("JOB.OUT");
    EXPECT_EQ(findFile("JOB.OUT"), "JOB.OUT");   // the exact match wins
    // Capitals have lower codes than small letters, so "JOB.OUT" sorts before "job.out".
    EXPECT_EQ(findFile("Job.Out"), "JOB.OUT");   // else the first in byte order
    EXPECT_EQ(allSpellings("job.out").size(), 2u);
}

TEST_F(InTempDirectory, ADirectoryIsNotFoundButCountsAsAnEntry) {
    fs::create_directory("Borderou.rez");
    EXPECT_FALSE(findFile("borderou.rez"));
    EXPECT_TRUE(anyEntryNamed("borderou.rez"));
    EXPECT_FALSE(anyEntryNamed("punctaj.txt"));
}

TEST_F(InTempDirectory, CreatesUnderTheExistingSpellingOrTheOneGiven) {
    EXPECT_EQ(pathForCreate("job.out"), "job.out");
    touch("JOB.OUT");
    EXPECT_EQ(pathForCreate("job.out"), "JOB.OUT");
}

TEST_F(InTempDirectory, LooksInTheDirectoryOfAPath) {
    fs::create_directory("sub");
    touch("sub/Eval.EXE");
    EXPECT_EQ(findFile("sub/eval.exe"), "sub/Eval.EXE");
    // The absolute directory part comes back as given; only the last part takes the spelling on
    // disk.
    EXPECT_EQ(findFile(dir_.string() + "/sub/EVAL.exe"), dir_.string() + "/sub/Eval.EXE");
    EXPECT_FALSE(findFile("nosuch/eval.exe"));
}

}  // namespace
}  // namespace kit
