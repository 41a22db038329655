// Runs the job program on files that fail under it: the cases of tests/cases/job hold plain
// files only, and these need a link to a device or to a file that cannot be read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
};

class JobProgram : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kit-job-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { fs::remove_all(directory_); }

    Outcome run() {
        fs::path outPath = directory_ / "stdout";
        pid_t pid = fork();
        if (pid == 0) {
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (chdir(directory_.c_str()) != 0 || out < 0) _exit(120);
            dup2(out, STDOUT_FILENO);
            execl(JOB_PROGRAM, "job", static_cast<char*>(nullptr));
            _exit(122);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::ifstream in(outPath, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        result.out = text.str();
        fs::remove(outPath);
        return result;
    }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(directory_ / name, std::ios::binary) << bytes;
    }

    fs::path directory_;
};

TEST_F(JobProgram, AFailedWriteOfTheAnswerIsARunTimeError) {
    write("job.in", "1 1 0 0\r\n");
    fs::create_symlink("/dev/full", directory_ / "job.out");
    Outcome r = run();
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.out, "Runtime error 101 at 0003:0000.\r\n");
}

TEST_F(JobProgram, AFailedReadOfTheInputIsARunTimeError) {
    // Reading a process's own memory from offset 0 fails with an I/O error.
    fs::create_symlink("/proc/self/mem", directory_ / "job.in");
    Outcome r = run();
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.out, "Runtime error 100 at 0002:0000.\r\n");
    EXPECT_FALSE(fs::exists(directory_ / "job.out"));
}

}  // namespace
