// Runs the job program on files that fail under it: the cases of tests/cases/job hold plain
// files only, and these need a link to a device or to a file that cannot be read; and on every
// kind of stop with the answer of an earlier run standing in "job.out".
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
    ASSERT_TRUE(fs::is_regular_file(directory_ / "job.out"));
    EXPECT_EQ(fs::file_size(directory_ / "job.out"), 0u);
}

// Every stop leaves "job.out" empty, so the answer of an earlier run never passes for this one's.
struct Stop {
    std::string label;
    std::string input;  // "job.in", or empty for the unreadable one
    int status;
    std::string out;
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.label; }

const Stop Stops[] = {
    {"unreadable_input", "", 100, "Runtime error 100 at 0002:0000.\r\n"},
    {"refused_counts", "0 0\r\n", 65, "Date invalide: trebuie 1 <= m <= n <= 101\r\n"},
    {"malformed_number", "2 1 0 1 7x 1\r\n", 106, "Runtime error 106 at 0002:0000.\r\n"},
    {"position_overflow", "2 1\r\n2E38 0\r\n0 0\r\n", 205, "Runtime error 205 at 0006:0000.\r\n"},
    {"candidate_overflow", "2 1\r\n0 0\r\n1E38 2\r\n", 205, "Runtime error 205 at 0006:0000.\r\n"},
};

class JobStop : public JobProgram, public testing::WithParamInterface<Stop> {};

TEST_P(JobStop, LeavesNoStaleAnswer) {
    const Stop& stop = GetParam();
    if (stop.input.empty()) {
        fs::create_symlink("/proc/self/mem", directory_ / "job.in");
    } else {
        write("job.in", stop.input);
    }
    write("job.out", "999\r\n");
    ProgramRun r = run();
    EXPECT_EQ(r.status, stop.status);
    EXPECT_EQ(r.out, stop.out);
    ASSERT_TRUE(fs::is_regular_file(directory_ / "job.out"));
    EXPECT_EQ(fs::file_size(directory_ / "job.out"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stops, JobStop, testing::ValuesIn(Stops),
                         [](const testing::TestParamInfo<Stop>& info) { return info.param.label; });

}  // namespace
