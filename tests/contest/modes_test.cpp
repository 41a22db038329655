// grade-contest's command line: what it refuses, the same verdicts at every width, and the
// internal modes (plan, cell, finish) giving what one local grading gives.
#include "contest_cases.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace contesttest;
using testsupport::readWhole;
using testsupport::writeFile;

namespace {

const std::string StartAtTwo = "3 2 0 1\r\n10 5\r\n30 3\r\n";  // answer 110
// The same numbers as StartAtTwo except the second, which contest_napper reads to choose between
// its two answers; they also stand on one line instead of three.
const std::string StartAtOne = "3 1 0 1 10 5 30 3\r\n";      // answer 140

// Gives each test a fresh contest with one task, job, and two tests in it. There are no
// contestants yet: each test adds its own before grading, and runs per contestant are therefore
// two unless the test removes an input.
class GradeContest : public testing::Test {
protected:
    void SetUp() override {
        writeFile(contest / "job/1.in", StartAtTwo);
        writeFile(contest / "job/1.OUT", "110\r\n");
        writeFile(contest / "job/2.in", StartAtOne);
        writeFile(contest / "job/2.OUT", "140\r\n");
    }
    // Runs in root, so bare names such as "contest", "out" or "staged" in the tests are folders of
    // the scratch directory.
    testsupport::ProgramRun grade(const std::vector<std::string>& args) { return gradeContest(args, root); }

    testsupport::ScratchDirectory scratch{"kit-grade-contest"};
    fs::path root = scratch.path();
    // Shares its name with the namespace contest. Lookup before :: skips variables, so
    // contest::RunResult still names the type inside the tests.
    fs::path contest = root / "contest";
};

// A newline at the end adds no empty line, and empty text gives no lines, so the size can be
// compared with the number of lines printed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(GradeContest, RefusesWhatNamesNothingUsable) {
    addContestants(contest, {{"Ana", "job", "kit:job"}});
    writeFile(root / "full/kept", "x");
    fs::create_directories(root / "bare/job");
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"no-such-contest", "-o", "out"},
        {"bare", "-o", "out"},                       // no contestants/ folder
        {"contest", "-o", "full"},                   // results not empty
        {"contest", "-o", "out", "--tasks", "chess"},
        {"contest", "-o", "out", "--tasks", "zumbarel"},  // no such task folder
        {"contest", "-o", "out", "--only", "Nobody"},
        {"contest", "-o", "out", "-j", "0"},
        {"contest", "-o", "out", "-j", "many"},
        {"contest", "-o", "out", "-j", "100000"},
        {"contest", "-o", "out", "--bogus"},
        {"contest", "-o"},
        {"--cell", "contest", "out", "Ana"},
        {"contest", "--plan"},
        {"--languages", "contest", "more"},
        {"--languages", "contest", "-o", "out"},
    };
    for (const auto& args : commandLines) {
        SCOPED_TRACE(testing::PrintToString(args));
        testsupport::ProgramRun run = grade(args);
        EXPECT_EQ(run.status, 64) << run.out << run.err;
        EXPECT_NE(run.err.find("grade-contest: "), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(root / "out"));
        EXPECT_EQ(readWhole(root / "full/kept"), "x");
    }
}

TEST_F(GradeContest, RefusesResultsThatAreNoFolderOrLieWithinTheContest) {
    addContestants(contest, {{"Ana", "job", "kit:job"}});
    writeFile(root / "afile", "x");
    fs::create_directory_symlink(contest / "contestants", root / "into-contest");
    struct Refusal {
        std::vector<std::string> args;
        std::string line;
    };
    const Refusal refusals[] = {
        {{"contest", "-o", "afile"}, "grade-contest: -o afile: este un fisier, nu un folder\n"},
        {{"contest", "-o", "contest/results"},
         "grade-contest: folderul rezultatelor contest/results nu poate sta in folderul concursului " +
             (root / "contest").string() + "\n"},
        {{"contest", "-o", "into-contest/new"},
         "grade-contest: folderul rezultatelor into-contest/new nu poate sta in folderul concursului " +
             (root / "contest").string() + "\n"},
        {{"-o", "out", "--", "--bogus"}, "grade-contest: folderul concursului nu exista: " + (root / "--bogus").string() + "\n"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(testing::PrintToString(refusal.args));
        testsupport::ProgramRun run = grade(refusal.args);
        EXPECT_EQ(run.status, 64) << run.out << run.err;
        EXPECT_EQ(run.err, refusal.line);
        EXPECT_FALSE(fs::exists(contest / "results"));
        EXPECT_FALSE(fs::exists(contest / "contestants/new"));
        EXPECT_EQ(readWhole(root / "afile"), "x");
    }
}

TEST_F(GradeContest, TakesEveryWordAfterTheDoubleDashAsAFolder) {
    fs::rename(contest, root / "-j");
    addContestants(root / "-j", {{"Ana", "job", "kit:job"}});
    testsupport::ProgramRun run = grade({"-o", "--", "--", "-j"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ((resultsOf(root / "--")[{"Ana", "job", 1}].points), 10);
}

// The usage of every program of the kit that has one, asked for with its standard output a
// file, as a pipe to a pager or a redirection makes it.
TEST(HelpText, ReachesStandardOutputThatIsNoTerminal) {
    const std::string Source = KIT_SOURCE_DIR;
    struct Asked {
        std::string program;
        std::string word;
        std::string begins;
    };
    const Asked asked[] = {
        {contesttest::GradeContest, "--help", "folosire: grade-contest "}, {contesttest::GradeContest, "-h", "folosire: grade-contest "},
        {BinDir + "/grade-job", "--help", "folosire: grade-job "}, {BinDir + "/grade-job", "-h", "folosire: grade-job "},
        {Source + "/examples/contest/grade", "--help", "folosire: examples/contest/grade "},
        {Source + "/tools/local-slurm", "--help", "usage: local-slurm "},
        {Source + "/tools/measure-runs", "--help", "usage: tools/measure-runs "},
        {Source + "/tools/test", "--help", "folosire: tools/test "},
    };
    testsupport::ScratchDirectory scratch{"kit-help"};
    for (const auto& ask : asked) {
        SCOPED_TRACE(ask.program + " " + ask.word);
        testsupport::ProgramRun run = testsupport::runProgram(ask.program, {ask.word}, scratch.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind(ask.begins, 0), 0U) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// A reference the checker cannot read would cost every contestant the test, so the grading has to
// stop before any run. Each bad file is tried with a full grading and with --plan, as both must
// refuse it.
TEST_F(GradeContest, RefusesAReferenceItsOwnCheckerDoesNotAccept) {
    struct BadReference {
        std::string task, input, reference;
    };
    const BadReference references[] = {
        {"job", StartAtTwo, "1.5\r\n"},                               // not an integer
        {"zumbarel", "1 1\r\n2\r\n", "7\r\n"},                       // not a result code
        {"expresie", "X = ()\r\nEOD\r\nX ? ()\r\nEOE\r\n", "1 1\r\n"},  // two codes on a line
    };
    for (const auto& bad : references) {
        SCOPED_TRACE(bad.task);
        // Without this the previous round's task would remain beside the new one, and its bad
        // reference could cause the refusal instead.
        fs::remove_all(root / "jury");
        writeFile(root / "jury" / bad.task / "1.in", bad.input);
        writeFile(root / "jury" / bad.task / "1.OUT", bad.reference);
        addContestants(root / "jury", {{"Ana", bad.task, "kit:" + bad.task}});
        for (const std::vector<std::string>& args : {std::vector<std::string>{"jury", "-o", "out"},
                                                     std::vector<std::string>{"--plan", "jury"}}) {
            testsupport::ProgramRun run = grade(args);
            EXPECT_EQ(run.status, 65) << run.out << run.err;
            // The message has to name the reference file at fault.
            EXPECT_NE(run.err.find("1.OUT"), std::string::npos) << run.err;
            // For --plan this means that no cell is listed, so nothing could be started from a
            // refused contest.
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(fs::exists(root / "out/results.csv"));
        }
    }
}

TEST_F(GradeContest, GivesTheSameVerdictsAtEveryWidth) {
    addContestants(contest, {{"Ana", "job", "kit:job"},
                             {"Bogdan", "job", "example:wrong"},
                             {"Carmen", "job", "helper:contest_forger"},
                             {"Dan", "job", "helper:contest_napper"},
                             {"Elena", "job", "kit:job"},
                             {"Florin", "job", "-"},
                             {"Gina", "job", "example:wrong"},
                             {"Horia", "job", "kit:job"}});
    unsigned width = std::max(2U, std::min(4U, std::thread::hardware_concurrency()));
    testsupport::ProgramRun one = grade({"contest", "-o", "one", "-j", "1"});
    testsupport::ProgramRun wide = grade({"contest", "-o", "wide", "-j", std::to_string(width)});
    ASSERT_TRUE(gradedWhole(one.status, root / "one")) << one.status << one.out << one.err;
    ASSERT_TRUE(gradedWhole(wide.status, root / "wide")) << wide.status << wide.out << wide.err;

    testsupport::ProgramRun compared = grade({"--compare", "one", "wide"});

    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    EXPECT_EQ(compared.out, "");
    // No progress line where standard error is not a terminal.
    EXPECT_EQ(withoutUnconfirmedLines(wide.err), "") << wide.err;
    EXPECT_EQ(resultsOf(root / "one").size(), 16U);
    EXPECT_EQ(resultsOf(root / "wide").size(), 16U);
    EXPECT_EQ(readWhole(root / "one/Bogdan/job/borderou.rez"), readWhole(root / "wide/Bogdan/job/borderou.rez"));
    // Where the runner does not say the wait, the sleeper's runs are the ones the load may have
    // changed by the wall time: confirmed alone; a quick honest run is not.
    auto dan = resultsOf(root / "wide")[{"Dan", "job", 1}];
    auto ana = resultsOf(root / "wide")[{"Ana", "job", 1}];
    if (dan.waitMs < 0) {
        EXPECT_TRUE(dan.confirmedAlone);
        EXPECT_FALSE(ana.confirmedAlone);
    }
}

// The helper writes 110 when it may run on exactly one CPU and 0 otherwise, so full points show
// that the worker was pinned. On a machine with a single CPU it passes either way.
TEST_F(GradeContest, PinsEveryWorkerToOneCpu) {
    fs::remove(contest / "job/2.in");  // test 1 only: the worked example, answer 110
    addContestants(contest, {{"Ana", "job", "helper:contest_one_cpu"}, {"Bogdan", "job", "helper:contest_one_cpu"}});

    testsupport::ProgramRun run = grade({"contest", "-o", "out", "-j", "2"});

    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The map is kept in a variable because result below is a reference into it.
    auto runs = resultsOf(root / "out");
    for (const char* name : {"Ana", "Bogdan"}) {
        // Indexing adds a default entry when the run is missing, so an absent row shows up as
        // wrong values in the checks and not as an error.
        const contest::RunResult& result = runs[{name, "job", 1}];
        EXPECT_EQ(result.points, 10) << name << ": ended by " << result.endedBy << ", wall " << result.wallMs
                                     << " ms, CPU " << result.cpuMs << " ms, confirmed alone "
                                     << result.confirmedAlone << ", " << result.firstDifference;
    }
}

TEST_F(GradeContest, ConfirmsAloneOnOneCpuToo) {
    fs::remove(contest / "job/2.in");  // test 1 only: the worked example, answer 110
    addContestants(contest, {{"Ana", "job", "helper:contest_one_cpu_napper"}});

    testsupport::ProgramRun run = grade({"contest", "-o", "out", "-j", "2"});

    ASSERT_TRUE(gradedWhole(run.status, root / "out")) << run.status << run.out << run.err;
    const contest::RunResult result = resultsOf(root / "out")[{"Ana", "job", 1}];
    EXPECT_TRUE(result.confirmedAlone || result.unconfirmed) << "wall " << result.wallMs << " ms, CPU " << result.cpuMs << " ms";
    EXPECT_EQ(result.points, 10) << result.firstDifference;
}

TEST_F(GradeContest, ShowsProgressAndThenTheStandingsOnATerminal) {
    const fs::path script = "/usr/bin/script";  // util-linux: runs a command on a terminal of its own
    if (!fs::exists(script)) GTEST_SKIP() << "no " << script << " to give grade-contest a terminal";
    addContestants(contest, {{"Ana", "job", "kit:job"}, {"Bogdan", "job", "kit:job"}});

    testsupport::ProgramRun run = testsupport::runProgram(
        script.string(), {"-qec", contesttest::GradeContest + " contest -o out -j 2", "/dev/null"}, root);

    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("notare: 0 din 4 rulari"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("notare: 4 din 4 rulari"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mai sunt cam "), std::string::npos) << run.out;
    // It ends with the standings table, the file's lines as the terminal shows them, then where
    // the files are.
    std::string table = readWhole(root / "out/standings.txt");
    ASSERT_FALSE(table.empty());
    std::string shown;
    for (char c : table) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    size_t at = run.out.find(shown);
    EXPECT_NE(at, std::string::npos) << run.out;
    EXPECT_LT(at, run.out.find("Clasamentul: ")) << run.out;
    // Without a terminal, only where the standings are.
    testsupport::ProgramRun piped = grade({"contest", "-o", "piped"});
    EXPECT_EQ(piped.out.find(readWhole(root / "piped/standings.txt")), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find("Clasamentul: "), std::string::npos) << piped.out;
}

TEST_F(GradeContest, InternalModesGiveWhatALocalGradingGives) {
    addContestants(contest, {{"Ana Maria", "job", "kit:job"},
                             {"tab\\x09name", "job", "example:wrong"},
                             {"rtl\\u{202E}txt", "job", "kit:job"},
                             {"Dan", "job", "helper:contest_napper"},
                             {"Emil", "job", "-"}});
    testsupport::ProgramRun plan = grade({"--plan", "contest"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    std::vector<std::string> cells = linesOf(plan.out);
    EXPECT_EQ(cells, (std::vector<std::string>{"Ana Maria\tjob", "Dan\tjob", "Emil\tjob", "rtl\\u{202E}txt\tjob",
                                                "tab\\x09name\tjob"}));

    for (const auto& cell : cells) {
        auto tab = cell.find('\t');
        testsupport::ProgramRun graded = grade({"--cell", "contest", "staged", cell.substr(0, tab), cell.substr(tab + 1)});
        EXPECT_EQ(graded.status, 0) << cell << graded.out << graded.err;
    }
    // A cell graded twice is started anew: its lines are not doubled.
    testsupport::ProgramRun again = grade({"--cell", "contest", "staged", "Ana Maria", "job"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readWhole(root / "staged/contestants/Ana Maria/job/borderou.rez"),
              "Problema JOB\r\nTESTUL 1 CORECT - 10 puncte\r\nTESTUL 2 CORECT - 10 puncte\r\n");
    EXPECT_EQ(readWhole(root / "staged/contestants/Ana Maria/job/PUNCTAJ.TXT"), "10\r\n10\r\n");

    testsupport::ProgramRun finish = grade({"--finish", "contest", "staged"});
    ASSERT_TRUE(gradedWhole(finish.status, root / "staged")) << finish.status << finish.out << finish.err;
    auto dan = resultsOf(root / "staged")[{"Dan", "job", 2}];
    if (dan.waitMs < 0) {
        EXPECT_TRUE(dan.confirmedAlone);
    }
    testsupport::ProgramRun local = grade({"contest", "-o", "local", "-j", "2"});
    ASSERT_TRUE(gradedWhole(local.status, root / "local")) << local.status << local.err;
    testsupport::ProgramRun compared = grade({"--compare", "local", "staged"});
    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    EXPECT_EQ(compared.out, "");
}

TEST_F(GradeContest, FinishSaysWhichCellWasNeverGraded) {
    addContestants(contest, {{"Ana", "job", "kit:job"}, {"Bo\\x1B[2J\\u{009B}\\u{202E}gdan", "job", "kit:job"}});
    ASSERT_EQ(grade({"--cell", "contest", "staged", "Ana", "job"}).status, 0);

    testsupport::ProgramRun finish = grade({"--finish", "contest", "staged"});

    EXPECT_EQ(finish.status, 1);
    // The name is said escaped: its escape sequence, C1 control and override reach no terminal.
    EXPECT_NE(finish.err.find("Bo\\x1B[2J\\u{009B}\\u{202E}gdan"), std::string::npos) << finish.err;
    EXPECT_EQ(finish.err.find('\x1B'), std::string::npos) << finish.err;
    EXPECT_EQ(finish.err.find("\xC2\x9B"), std::string::npos) << finish.err;
    EXPECT_EQ(finish.err.find("\xE2\x80\xAE"), std::string::npos) << finish.err;
    // The cell never graded stands in the results as not graded, its test by its test.
    auto runs = resultsOf(root / "staged");
    EXPECT_EQ(runs.size(), 4U);
    EXPECT_EQ((runs[{"Bo\x1B[2J\xC2\x9B\xE2\x80\xAEgdan", "job", 1}].verdict), contest::Verdict::NotGraded);
    EXPECT_EQ((runs[{"Ana", "job", 1}].verdict), contest::Verdict::Correct);
}

TEST_F(GradeContest, ComparesTwoGradingsRunByRun) {
    addContestants(contest, {{"Ana", "job", "kit:job"}});
    ASSERT_EQ(grade({"contest", "-o", "before", "-j", "1"}).status, 0);
    // addContestants cannot replace a link, so the old program goes first; the contestant and the
    // tests stay the same, leaving the program as the one change.
    fs::remove(contest / "contestants/Ana/job");
    addContestants(contest, {{"Ana", "job", "example:wrong"}});
    ASSERT_EQ(grade({"contest", "-o", "after", "-j", "1"}).status, 0);

    testsupport::ProgramRun compared = grade({"--compare", "before", "after"});

    // 1 tells that the gradings differ, where equal ones give 0.
    EXPECT_EQ(compared.status, 1);
    EXPECT_EQ(linesOf(compared.out).size(), 1U) << compared.out;
    EXPECT_NE(compared.out.find("Ana"), std::string::npos) << compared.out;
}

}  // namespace

// --languages: every language with its endings, its commands and its compiler's version, the
// contest's languages.yaml over the built-in ones.
TEST_F(GradeContest, LanguagesShowsEveryLanguageWithItsCompilersVersion) {
    if (geteuid() != 0 && !testsupport::userNamespacesAllowed())
        GTEST_SKIP() << "without a box no compiler starts, and no version is read";
    writeFile(contest / "languages.yaml", "c++17:\n  extensions: [.cpp17]\n  box-ending: .cpp\n"
                                          "  compile: [g++, -std=gnu++17, -o, PROG, SRC]\n");
    testsupport::ProgramRun builtIn = grade({"--languages"});
    EXPECT_EQ(builtIn.status, 0) << builtIn.err;
    testsupport::ProgramRun own = grade({"--languages", "contest"});
    EXPECT_EQ(own.status, 0) << own.err;
    std::vector<std::string> lines = linesOf(own.out);
    for (const char* line : {"c: .c", "  compilare: gcc -std=gnu17 -O2 -pipe -static -o job job.c -lm",
                             "c++: .cpp .cc .cxx", "python: .py", "  rulare: python3 job.py", "c++17: .cpp17",
                             "  compilare: g++ -std=gnu++17 -o job job.cpp"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << own.out;
    }
    EXPECT_EQ(builtIn.out.find("c++17"), std::string::npos);
    EXPECT_NE(own.out.find("  versiune: g++ "), std::string::npos) << own.out;
    EXPECT_NE(own.out.find("  versiune: Python 3"), std::string::npos) << own.out;
    EXPECT_EQ(own.out.find("nu porneste"), std::string::npos) << own.out;
}
