/*
 * Checks how the kit finds, opens and runs programs, using small shell scripts written into a
 * scratch directory. A test writes a script, opens it into a ProgramFile, runs it to its end with
 * an argument vector and reads back out.txt, where the script recorded what it saw. Failures come
 * back as run-time error numbers, 0 meaning success.
 */
#include "process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "support.h"

namespace fs = std::filesystem;

namespace {

class ProcessTest : public testing::Test {
protected:
    testsupport::ScratchDirectory scratch_{"kit-process"};
    // Bound to scratch_, so it must be declared after it: members are initialised in the order of
    // declaration.
    const fs::path& dir_ = scratch_.path();

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    void writeScript(const std::string& name, const std::string& body, fs::perms perms = fs::perms::owner_all) {
        // The temporary stream closes at the end of this statement, so the whole script is in the
        // file before its permissions change and it is run.
        std::ofstream(dir_ / name, std::ios::binary) << "#!/bin/sh\n" << body;
        fs::permissions(dir_ / name, perms);
    }

    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

};

TEST_F(ProcessTest, FindsByCaseAndWithoutTheExeEnding) {
    writeScript("Eval", "");
    writeScript("prog.exe", "");
    writeScript("prog", "");
    fs::create_directory(dir_ / "folder.exe");
    struct Case {
        const char* asked;
        const char* found;  // "" when nothing
    } cases[] = {
        {"eval.exe", "Eval"}, {"EVAL.EXE", "Eval"}, {"eval", "Eval"}, {"eval.EXE", "Eval"},
        {"prog.exe", "prog.exe"},  // an existing ".exe" file wins over the bare name
        {"missing.exe", ""}, {"folder.exe", ""}, {"folder", ""}, {".exe", ""},
    };
    for (const auto& c : cases) {
        // An empty found string stands for no match, for which findProgram must give an empty
        // path.
        std::string expected = *c.found ? path(c.found) : "";
        EXPECT_EQ(kit::findProgram(path(c.asked)), expected) << c.asked;
    }
}

TEST_F(ProcessTest, TellsNotFoundFromMayNotBeRun) {
    kit::ProgramFile program;
    EXPECT_EQ(kit::openProgram(path("missing"), program), 2);
    EXPECT_EQ(kit::openProgram("", program), 2);

    // Without the execute permission the file still opens; only the run reports 5, access denied.
    writeScript("plain", "exit 0\n", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(kit::openProgram(path("plain"), program), 0);
    EXPECT_EQ(kit::runToEnd(program, kit::ArgumentVector({"plain"})), 5);

    // Executable, but with neither a "#!" line nor a binary header, so the system refuses to start
    // it and the run gives 11.
    std::ofstream(dir_ / "garbage", std::ios::binary) << "not a program";
    fs::permissions(dir_ / "garbage", fs::perms::owner_all);
    ASSERT_EQ(kit::openProgram(path("garbage"), program), 0);
    EXPECT_EQ(kit::runToEnd(program, kit::ArgumentVector({"garbage"})), 11);
}

TEST_F(ProcessTest, RunsAScriptWithItsArgumentsUntouched) {
    // The shell's printf repeats its format for each argument, so the brackets show where each one
    // begins and ends: "a b" must stay one argument, and $HOME must not be expanded.
    writeScript("record", "printf '[%s]' \"$@\" > " + path("out.txt") + "\n");
    kit::ProgramFile program;
    ASSERT_EQ(kit::openProgram(path("RECORD"), program), 0);
    EXPECT_TRUE(program.isScript());
    ASSERT_EQ(kit::runToEnd(program, kit::ArgumentVector({"record", "a b", "$HOME", ";x"})), 0);
    EXPECT_EQ(read("out.txt"), "[a b][$HOME][;x]");
}

// For a "#!" file the interpreter is handed the script's path in place of the caller's argument
// zero, so "eval.exe" must not show up in $0.
TEST_F(ProcessTest, ScriptSeesItsRealNameAsArgumentZero) {
    writeScript("checker", "echo \"$0\" > " + path("out.txt") + "\n");
    kit::ProgramFile program;
    ASSERT_EQ(kit::openProgram(path("checker"), program), 0);
    ASSERT_EQ(kit::runToEnd(program, kit::ArgumentVector({"eval.exe"})), 0);
    EXPECT_EQ(read("out.txt"), path("checker") + "\n");
}

TEST_F(ProcessTest, ChildStartsWithDefaultSignalsAndEmptyMask) {
    // Here /proc/self is grep itself, which inherits its blocked and ignored signals from the
    // script.
    writeScript("signals", "grep -E '^Sig(Blk|Ign)' /proc/self/status > " + path("out.txt") + "\n");
    kit::ProgramFile program;
    ASSERT_EQ(kit::openProgram(path("signals"), program), 0);
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGINT);
    // Blocked and ignored signals outlive the start of a new program, so without a reset the child
    // would show these.
    sigprocmask(SIG_BLOCK, &blocked, &old);
    auto oldTerm = signal(SIGTERM, SIG_IGN);
    auto oldQuit = signal(SIGQUIT, SIG_IGN);
    int error = kit::runToEnd(program, kit::ArgumentVector({"signals"}));
    signal(SIGTERM, oldTerm);
    signal(SIGQUIT, oldQuit);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // Checked only after the restoring calls, since a failed ASSERT returns at once and would
    // leave the changed signals to later tests.
    ASSERT_EQ(error, 0);
    EXPECT_EQ(read("out.txt"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

}  // namespace
