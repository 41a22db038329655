// grade-job from end to end: the installed script with the kit's runner and eval beside it, on
// tests and contestant programs that each case writes into a fresh temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readWhole;

// The folder comes from the build as a macro, so the test runs the installed script and not its
// source.
const std::string gradeJob = std::string(KIT_BIN_DIR) + "/grade-job";

// The three jobs of the worked example, started at job 2 (answer 110) and at job 1 (answer 140).
const std::string startAtTwo = "3 2 0 1\r\n10 5\r\n30 3\r\n";
// The same eight numbers as above except for the second, the starting job, and here all on one
// line.
const std::string startAtOne = "3 1 0 1 10 5 30 3\r\n";

// The execute permission is added to those the file already has. A script written without it
// cannot be started, which one case below relies on.
void writeFile(const fs::path& path, const std::string& bytes, bool executable = false) {
    testsupport::writeFile(path, bytes);
    if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

using Outcome = testsupport::ProgramRun;

// Each test gets its own scratch folder, so no contest directory is left over from another test.
class GradeJob : public testing::Test {
protected:
    // Runs grade-job from the root folder with standard input closed off.
    Outcome gradeJobWith(const std::vector<std::string>& args) {
        // Running from the root is what lets the cases pass relative names such as "contest" and
        // "tests".
        return testsupport::runProgram(gradeJob, args, root);
    }

    bool contestHas(const std::string& name) { return fs::exists(contest / name); }

    // The order of these three members matters: root is initialised from scratch, and contest from
    // root.
    testsupport::ScratchDirectory scratch{"kit-grade-job"};
    fs::path root = scratch.path();
    fs::path contest = root / "contest";
};

TEST_F(GradeJob, StagesEachTestAloneAndTotalsThePoints) {
    // The extensions mix upper and lower case on purpose: an input and its reference must be
    // paired whatever the case of their names.
    writeFile(root / "tests/1.in", startAtTwo);
    writeFile(root / "tests/1.OUT", "110\r\n");
    writeFile(root / "tests/2.IN", startAtOne);
    writeFile(root / "tests/2.out", "140\r\n");
    writeFile(root / "tests/3.in", startAtOne);   // no reference: not a test
    writeFile(root / "tests/4.OUT", "140\r\n");  // no input: not a test
    // Answers the test that starts at job 2 (as JOB.OUT) and leaves no answer on the other, which
    // must then be absent: an answer of the test before must not count for it.
    writeFile(root / "answers-one",
              "#!/bin/sh\n"
              "read n m rest < job.in\n"
              "if [ \"$m\" = 2 ]; then printf '110\\r\\n' > JOB.OUT; fi\n",
              true);

    Outcome run = gradeJobWith({"-d", "contest", "answers-one", "tests", "Ana"});

    // A test without an answer costs points but does not make the run fail.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(readWhole(contest / "borderou.rez"),
              "Problema JOB\r\n"
              "TESTUL 1 CORECT - 10 puncte\r\n"
              "Test 2 Fisierul de iesire job.OUT ABSENT! - 0 puncte\r\n");
    // There is one bare number per test, and the absent answer adds its 0, so the total checked
    // below is 10 + 0 = 10.
    EXPECT_EQ(readWhole(contest / "PUNCTAJ.TXT"), "10\r\n0\r\n");
    EXPECT_EQ(readWhole(contest / "log.txt"), "");
    EXPECT_TRUE(contestHas("eval.exe"));
    // What is left belongs to the last test: its input, and its reference under the name 2.OUT
    // although the source was 2.out. The first test's reference and answer must be gone; a JOB.OUT
    // left behind would have the second test marked on 110 and not reported absent.
    EXPECT_EQ(readWhole(contest / "job.in"), startAtOne);
    EXPECT_EQ(readWhole(contest / "2.OUT"), "140\r\n");
    EXPECT_FALSE(contestHas("1.OUT"));
    EXPECT_FALSE(contestHas("JOB.OUT"));
    // The verdict's lines end in CR LF, but the total and the directory line end in LF alone, so
    // each searched text keeps its own line end.
    EXPECT_NE(run.out.find("CONCURENT: Ana\r\nTESTUL 1 CORECT - 10 puncte\r\n"), std::string::npos);
    EXPECT_EQ(run.out.find("Testul 3"), std::string::npos);
    EXPECT_NE(run.out.find("Total PUNCTAJ.TXT: 10 puncte\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Directorul concursului: " + contest.string() + "\n"), std::string::npos);
}

TEST_F(GradeJob, RecordsATimeOutThroughTheRunner) {
    // The only test is numbered 7, so the number in the sheet and the log must come from the file
    // name and not from a count.
    writeFile(root / "tests/7.in", startAtTwo);
    writeFile(root / "tests/7.OUT", "110\r\n");
    // The program outlasts the time limit without writing an answer.
    writeFile(root / "sleeper", "#!/bin/sh\nsleep 10\n", true);

    Outcome run = gradeJobWith({"-d", "contest", "sleeper", "tests", "Ana"});

    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Time Limit Exceeded !!"), std::string::npos) << run.out;
    EXPECT_EQ(readWhole(contest / "borderou.rez"), "Problema JOB\r\nTestul  7  Timp depasit 0 puncte\r\n");
    EXPECT_EQ(readWhole(contest / "log.txt"), "T 7 : 0\r\n");
    // A timed-out test leaves no points file here, and the total must still come out as 0 without
    // one.
    EXPECT_FALSE(contestHas("PUNCTAJ.TXT"));
    EXPECT_NE(run.out.find("Total PUNCTAJ.TXT: 0 puncte\n"), std::string::npos) << run.out;
}

TEST_F(GradeJob, ShowsAProgramThatCannotStartAsNotRun) {
    writeFile(root / "tests/1.in", startAtTwo);
    writeFile(root / "tests/1.OUT", "110\r\n");
    writeFile(root / "tests/2.in", startAtOne);
    writeFile(root / "tests/2.OUT", "140\r\n");
    writeFile(root / "not-a-program", "110\r\n");  // no execute permission
    for (const std::string program : {"no-such-program", "not-a-program"}) {
        SCOPED_TRACE(program);
        // The second program needs a fresh start, since grade-job refuses a contest directory that
        // already holds files.
        fs::remove_all(contest);

        Outcome run = gradeJobWith({"-d", "contest", program, "tests", "Ana"});

        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // Both tests must be reported: a failed start on the first does not end the grading.
        EXPECT_NE(run.out.find("Testul 1: nerulat, programul nu a putut fi pornit - 0 puncte\n"),
                  std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Testul 2: nerulat, programul nu a putut fi pornit - 0 puncte\n"),
                  std::string::npos) << run.out;
        // The sheet has its header and no verdict, because a program that never ran is reported on
        // standard output only.
        EXPECT_EQ(readWhole(contest / "borderou.rez"), "Problema JOB\r\n");
        EXPECT_FALSE(contestHas("PUNCTAJ.TXT"));
        EXPECT_NE(run.out.find("Total PUNCTAJ.TXT: 0 puncte\n"), std::string::npos) << run.out;
    }
}

TEST_F(GradeJob, RefusesCommandLinesThatNameNothingUsable) {
    writeFile(root / "tests/1.in", startAtTwo);
    writeFile(root / "tests/1.OUT", "110\r\n");
    // An input without a reference is not a test, so this folder exists but offers nothing to
    // grade.
    writeFile(root / "empty-tests/1.in", startAtTwo);
    // This program would answer correctly, so a refusal below can only come from the command line
    // or the contest directory.
    writeFile(root / "answers", "#!/bin/sh\nprintf '110\\r\\n' > job.out\n", true);
    // In turn: a name with a blank, a name with a tab, an empty name, no name at all, a missing
    // test folder, and a folder without a complete test.
    const std::vector<std::vector<std::string>> commandLines = {
        {"-d", "contest", "answers", "tests", "Ana Maria"},
        {"-d", "contest", "answers", "tests", "Ana\tMaria"},
        {"-d", "contest", "answers", "tests", ""},
        {"-d", "contest", "answers", "tests"},
        {"-d", "contest", "answers", "no-such-folder", "Ana"},
        {"-d", "contest", "answers", "empty-tests", "Ana"},
    };
    for (const auto& args : commandLines) {
        SCOPED_TRACE(testing::PrintToString(args));
        Outcome run = gradeJobWith(args);
        EXPECT_EQ(run.status, 64);
        EXPECT_NE(run.err.find("grade-job: "), std::string::npos) << run.err;
        // The refusal must come before the contest directory is created; this also keeps each
        // command line independent of the one before.
        EXPECT_FALSE(fs::exists(contest));
    }

    // A contest directory that already holds files is never graded into.
    writeFile(contest / "borderou.rez", "Problema JOB\r\nTESTUL 1 CORECT - 10 puncte\r\n");
    // These arguments are well formed, so the sheet already in the directory is the only reason to
    // refuse. It must stay unchanged to the byte, and no log may appear beside it.
    Outcome run = gradeJobWith({"-d", "contest", "answers", "tests", "Ana"});
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(readWhole(contest / "borderou.rez"), "Problema JOB\r\nTESTUL 1 CORECT - 10 puncte\r\n");
    EXPECT_FALSE(contestHas("log.txt"));
}

}  // namespace
