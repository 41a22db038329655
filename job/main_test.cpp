// Runs the job program on files that fail under it: the cases of tests/cases/job hold plain
// files only, and these need a link to a device or to a file that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramRun;

class JobProgram : public testing::Test {
protected:
    ProgramRun run() { return testsupport::runProgram(JOB_PROGRAM, {}, directory_); }
    void write(const std::string& name, const std::string& bytes) {
        testsupport::writeFile(directory_ / name, bytes);
    }

    testsupport::ScratchDirectory scratch_{"kit-job"};
    const fs::path& directory_ = scratch_.path();
};

TEST_F(JobProgram, AFailedWriteOfTheAnswerIsARunTimeError) {
    write("job.in", "1 1 0 0\r\n");
    fs::create_symlink("/dev/full", directory_ / "job.out");
    ProgramRun r = run();
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.out, "Runtime error 101 at 0003:0000.\r\n");
}

TEST_F(JobProgram, AFailedReadOfTheInputIsARunTimeError) {
    // Reading a process's own memory from offset 0 fails with an I/O error.
    fs::create_symlink("/proc/self/mem", directory_ / "job.in");
    ProgramRun r = run();
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.out, "Runtime error 100 at 0002:0000.\r\n");
    EXPECT_FALSE(fs::exists(directory_ / "job.out"));
}

}  // namespace
