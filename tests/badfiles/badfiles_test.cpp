// Bad files for every program of the kit, run end to end: each row puts one hostile file in a
// fresh directory, runs the built program there with standard input empty, and checks its exit
// status, its standard output and every file it leaves; then again with standard streams closed
// or unread, where the status and the files must be the same. The files of megabytes are made here,
// not kept in the repository.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::function<std::string()>;

// What a file must hold afterwards: exact bytes, or (for the random answerer) a number of lines
// of one character each from a set of result codes; absent when nothing may stand there.
struct Expected {
    std::string name;
    std::optional<std::string> bytes;
    std::string codes;
    int lines = 0;
};

Expected file(std::string name, std::string bytes) { return {std::move(name), std::move(bytes), "", 0}; }
Expected absent(std::string name) { return {std::move(name), std::nullopt, "", 0}; }
Expected codeLines(std::string name, std::string codes, int lines) {
    return {std::move(name), std::nullopt, std::move(codes), lines};
}

struct Row {
    std::string label;
    std::string program;
    std::string input;  // the file the row makes hostile
    Bytes bytes;
    int status;
    std::string out;  // standard output
    std::vector<Expected> files;
};

// gtest shows a failing row by its program and label, not by its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.program << " " << row.label; }

constexpr size_t TenMegabytes = 10 * 1024 * 1024;

// Every byte value four times, from 128 up: the first 32 are no number, no name, no token. (From
// 0 up, the code 26 would end the file before anything but blanks had been read.)
std::string binaryBytes() {
    std::string text;
    for (int i = 0; i < 1024; ++i) text.push_back(static_cast<char>((128 + i) % 256));
    return text;
}
// How a checker shows them in a difference: each of 0x80..0x9F is no part of UTF-8, so each is "?".
std::string binaryFirst32Shown() { return std::string(32, '?'); }

// The bytes of a string literal, NULs inside it included.
template <size_t Size>
std::string bytesOf(const char (&text)[Size]) {
    return std::string(text, Size - 1);
}

Bytes literal(std::string text) {
    return [text] { return text; };
}

const std::string Thousand1s(1000, '1');
const std::string TenThousandLetters(10000, 'A');

// Standard outputs and file texts that several rows share.
const std::string Error106 = "Runtime error 106 at 0002:0000.\r\n";
const std::string JobRefused = "Date invalide: trebuie 1 <= m <= n <= 101\r\n";
const std::string Syntax = "Eroare sintactica\r\n";
const std::string Sheet = "Problema JOB\r\n";
const std::string Correct = "CONCURENT: Ion\r\nTESTUL 3 CORECT - 10 puncte\r\n";
const std::string CorrectLine = "TESTUL 3 CORECT - 10 puncte\r\n";
const std::string IncorrectLine = "Test 3 INCORECT 0 puncte\r\n";
std::string incorrect(const std::string& answer, const std::string& reference = "110") {
    return IncorrectLine + "Numar obtinut    Tu:" + answer + "\r\n                 OK:" + reference +
           "\r\n";
}
const std::string Ended =
    ": fisierul s-a terminat inainte de valorile testului (are mai putine teste decat T sau "
    "liniile nu se termina cu CR LF)\r\n";

// The game files: the same hostile file for the four answerers, so that their rules can be
// told apart row by row. "4 1" with 0 2 3 3 is the test on which the giver orders differ.
const std::string GameNul = bytesOf("4\0" "1\r\n0\0" "2 3 3\r\n");
const std::string GameMark = "3 3\r\n0 2 4\r\n1 2\x1a" "3\r\n2 2 2\r\n";
const std::string GameCr = "3 2\r0 2 4\r1 2 3\r";
const std::string GameLf = "3 2\n0 2 4\n1 2 3\n";
std::string gameLongLine() { return "3 1 " + std::string(TenMegabytes, 'x') + "\r\n0 2 4\r\n"; }
// Read 32 characters at a time, the thousand zeros are three cells of 0 (and more).
const std::string GameDigits = "3 1\r\n" + std::string(999, '0') + "2 4 0\r\n";
const std::string GameName = "3 1\r\n" + TenThousandLetters + "\r\n";

std::vector<Row> gameRows(const std::string& program, bool solver, const std::string& nulAnswer) {
    // The solver creates "zumbarel.out" before it reads; the play-out answerers after the first
    // line has passed its checks.
    auto early = [&](std::string bytes) {
        return solver ? file("zumbarel.out", std::move(bytes)) : absent("zumbarel.out");
    };
    auto out = [](std::string bytes) { return file("zumbarel.out", std::move(bytes)); };
    return {
        {"empty", program, "zumbarel.in", literal(""), 65,
         "Numarul de celule N = 0 nu este intre 1 si 30\r\n", {early("")}},
        {"binary", program, "zumbarel.in", binaryBytes, 106, Error106, {early("")}},
        {"nul", program, "zumbarel.in", literal(GameNul), 0, "", {out(nulAnswer + "\r\n")}},
        {"mark", program, "zumbarel.in", literal(GameMark), 65, "Testul 2" + Ended, {out("1\r\n")}},
        {"cr", program, "zumbarel.in", literal(GameCr), 0, "", {out("1\r\n1\r\n")}},
        {"lf", program, "zumbarel.in", literal(GameLf), 65, "Testul 1" + Ended, {out("")}},
        {"long_line", program, "zumbarel.in", gameLongLine, 0, "", {out("1\r\n")}},
        {"digits", program, "zumbarel.in", literal(GameDigits), 65,
         "Testul 1: suma valorilor nu este 2N (este 0 in loc de 6)\r\n", {out("")}},
        {"name", program, "zumbarel.in", literal(GameName), 106, Error106, {out("")}},
    };
}

// eval-zumbarel and eval-expresie 3 Ion, the reference 3.OUT holding the codes 1 and 0, in a
// directory without score files. The difference names the line and shows its first 32
// characters, control characters in caret notation.
std::string lineDifference(int line, const std::string& answer, const std::string& reference) {
    std::string where = "Linia " + std::to_string(line);
    where.resize(17, ' ');
    return IncorrectLine + where + "Tu:" + answer + "\r\n                 OK:" + reference + "\r\n";
}
const std::string FileEnd = "(sfarsitul fisierului)";

std::vector<Row> lineCheckerRows(const std::string& program, const std::string& answer,
                                 const std::string& header) {
    auto sheet = [&](const std::string& line) { return file("borderou.rez", header + "\r\n" + line); };
    auto points = [](std::string bytes) { return file("PUNCTAJ.TXT", std::move(bytes)); };
    const std::vector<Expected> right = {sheet(CorrectLine), points("10\r\n")};
    const std::vector<Expected> wrong = {sheet(IncorrectLine), points("0\r\n")};
    // A bad reference is the jury's fault: error 106 before any score file is touched.
    const std::vector<Expected> none = {absent("borderou.rez"), absent("PUNCTAJ.TXT")};
    const std::string cut32 = "...";
    return {
        {"empty", program, answer, literal(""), 0, lineDifference(1, FileEnd, "1"), wrong},
        {"binary", program, answer, binaryBytes, 0, lineDifference(1, binaryFirst32Shown() + cut32, "1"),
         wrong},
        {"nul", program, answer, literal(bytesOf("\0" "1\0\r\n0\r\n")), 0, Correct, right},
        {"mark", program, answer, literal("1\r\n\x1a" "0\r\n"), 0, lineDifference(2, FileEnd, "0"),
         wrong},
        {"cr", program, answer, literal("1\r0\r"), 0, Correct, right},
        {"lf", program, answer, literal("1\n0\n"), 0, lineDifference(1, "1^J0^J", "1"), wrong},
        {"long_line", program, answer, [] { return "1\r\n" + std::string(TenMegabytes, 'x') + "\r\n"; },
         0, lineDifference(2, std::string(32, 'x') + cut32, "0"), wrong},
        {"digits", program, answer, literal(Thousand1s), 0,
         lineDifference(1, Thousand1s.substr(0, 32) + cut32, "1"), wrong},
        {"name", program, answer, literal(TenThousandLetters), 0,
         lineDifference(1, TenThousandLetters.substr(0, 32) + cut32, "1"), wrong},
        {"reference_binary", program, "3.OUT", binaryBytes, 106, Error106, none},
        {"reference_lf", program, "3.OUT", literal("1\n0\n"), 106, Error106, none},
        {"reference_long_line", program, "3.OUT",
         [] { return "1\r\n" + std::string(TenMegabytes, ' ') + "0\r\n"; }, 106, Error106, none},
        {"reference_cr", program, "3.OUT", literal("1\r0\r"), 0, Correct, right},
        {"reference_empty", program, "3.OUT", literal(""), 0, lineDifference(1, "1", FileEnd), wrong},
    };
}

std::vector<Row> allRows() {
    std::vector<Row> rows;
    auto add = [&](std::vector<Row> more) { rows.insert(rows.end(), more.begin(), more.end()); };

    // job: every stop, a refused count, a malformed number or an overflowing position, leaves
    // "job.out" empty.
    auto jobOut = [](std::string bytes) { return file("job.out", std::move(bytes)); };
    add({
        {"empty", "job", "job.in", literal(""), 65, JobRefused, {jobOut("")}},
        {"binary", "job", "job.in", binaryBytes, 106, Error106, {jobOut("")}},
        {"nul", "job", "job.in", literal(bytesOf("3\0" "2\r\n0 1\r\n10\0" "5\r\n30 3\r\n")),
         0, "", {jobOut("110\r\n")}},
        // The weight of job 3 is missing, so 0: going left first costs 1 x 10.
        {"mark", "job", "job.in", literal("3 2\r\n0 1\r\n10 5\r\n30\x1a" "3\r\n"), 0, "",
         {jobOut("10\r\n")}},
        {"cr", "job", "job.in", literal("3 2\r0 1\r10 5\r30 3\r"), 0, "", {jobOut("110\r\n")}},
        {"lf", "job", "job.in", literal("3 2\n0 1\n10 5\n30 3\n"), 0, "", {jobOut("110\r\n")}},
        {"long_line", "job", "job.in",
         [] { return std::string(TenMegabytes, ' ') + "3 2 0 1 10 5 30 3"; }, 0, "",
         {jobOut("110\r\n")}},
        // A real takes 64 characters: 10^63 is beyond the 6-byte real.
        {"digits", "job", "job.in", literal("3 2 1" + std::string(999, '0') + " 1 10 5 30 3\r\n"),
         205, "Runtime error 205 at 0006:0000.\r\n", {jobOut("")}},
        {"name", "job", "job.in", literal("3 2 0 " + TenThousandLetters + "\r\n"), 106, Error106,
         {jobOut("")}},
    });

    // eval 3 Ion, the reference 3.OUT holding 110, in a directory without score files. An
    // answer that is no 32-bit integer is incorrect and shows the 32 characters taken.
    auto sheet = [](const std::string& line) { return file("borderou.rez", Sheet + line); };
    auto points = [](std::string bytes) { return file("PUNCTAJ.TXT", std::move(bytes)); };
    const std::vector<Expected> right = {sheet(CorrectLine), points("10\r\n")};
    const std::vector<Expected> wrong = {sheet(IncorrectLine), points("0\r\n")};
    add({
        {"empty", "eval", "job.OUT", literal(""), 0, incorrect("0"), wrong},
        {"binary", "eval", "job.OUT", binaryBytes, 0,
         incorrect(binaryFirst32Shown()), wrong},
        {"nul", "eval", "job.OUT", literal(bytesOf("\0" "110\0\r\n")), 0, Correct, right},
        {"mark", "eval", "job.OUT", literal("11\x1a" "0\r\n"), 0, incorrect("11"), wrong},
        {"cr", "eval", "job.OUT", literal("110\r999\r"), 0, Correct, right},
        {"lf", "eval", "job.OUT", literal("110\n999\n"), 0, Correct, right},
        {"long_line", "eval", "job.OUT", [] { return "110 " + std::string(TenMegabytes, 'x'); }, 0,
         Correct, right},
        {"digits", "eval", "job.OUT", literal(Thousand1s), 0, incorrect(Thousand1s.substr(0, 32)),
         wrong},
        {"name", "eval", "job.OUT", literal(TenThousandLetters), 0,
         incorrect(TenThousandLetters.substr(0, 32)), wrong},
        // A bad reference is the jury's fault: error 106, and no line of the test is recorded.
        {"reference_binary", "eval", "3.OUT", binaryBytes, 106, Error106,
         {file("borderou.rez", Sheet), points("")}},
        {"reference_digits", "eval", "3.OUT", literal(Thousand1s), 106, Error106,
         {file("borderou.rez", Sheet), points("")}},
        {"reference_empty", "eval", "3.OUT", literal(""), 0, incorrect("110", "0"),
         wrong},
    });

    add(lineCheckerRows("eval-zumbarel", "zumbarel.OUT", "Problema ZUMBAREL"));
    add(lineCheckerRows("eval-expresie", "expresie.OUT", "Problema EXPRESIE"));

    add(gameRows("zumbarel", true, "0"));
    add(gameRows("zumbarel-sim", false, "0"));
    add(gameRows("zumbarel-sim2", false, "2"));

    // zumbarel-rand reads only the first line: N is not checked, T is cut by a code 26.
    auto answers = [](std::string codes, int lines) {
        return codeLines("zumbarel.out", std::move(codes), lines);
    };
    add({
        {"empty", "zumbarel-rand", "zumbarel.in", literal(""), 0, "", {file("zumbarel.out", "")}},
        {"binary", "zumbarel-rand", "zumbarel.in", binaryBytes, 106, Error106,
         {file("zumbarel.out", "")}},
        {"nul", "zumbarel-rand", "zumbarel.in", literal(GameNul), 0, "", {answers("01", 1)}},
        {"mark", "zumbarel-rand", "zumbarel.in", literal("3 1\x1a" "2\r\n"), 0, "",
         {answers("12", 1)}},
        {"cr", "zumbarel-rand", "zumbarel.in", literal(GameCr), 0, "", {answers("12", 2)}},
        {"lf", "zumbarel-rand", "zumbarel.in", literal(GameLf), 0, "", {answers("12", 2)}},
        {"long_line", "zumbarel-rand", "zumbarel.in", gameLongLine, 0, "", {answers("12", 1)}},
        {"digits", "zumbarel-rand", "zumbarel.in", literal("3 " + Thousand1s + "\r\n"), 106,
         Error106, {file("zumbarel.out", "")}},
        {"name", "zumbarel-rand", "zumbarel.in", literal(GameName), 0, "", {answers("12", 1)}},
    });

    // expresie: every stop is its own message with status 0, the answers before it kept.
    auto answersOut = [](std::string bytes) { return file("expresie.out", std::move(bytes)); };
    add({
        {"empty", "expresie", "expresie.in", literal(""), 0, Syntax, {answersOut("")}},
        {"binary", "expresie", "expresie.in", binaryBytes, 0, Syntax, {answersOut("")}},
        {"nul", "expresie", "expresie.in",
         literal(bytesOf("X = (A B)\r\nEOD\r\nX ? (A B)\r\nX\0? X\r\nEOE\r\n")), 0, Syntax,
         {answersOut("1\r\n")}},
        // The file ends before EOE, so the loop looks for another query.
        {"mark", "expresie", "expresie.in", literal("X = (A B)\r\nEOD\r\nX ? (A B)\r\n\x1a" "EOE\r\n"),
         0, Syntax, {answersOut("1\r\n")}},
        {"cr", "expresie", "expresie.in", literal("X = (A B)\rEOD\rX ? (A B)\rX ? A\rEOE\r"), 0, "",
         {answersOut("1\r\n0\r\n")}},
        {"lf", "expresie", "expresie.in", literal("X = (A B)\nEOD\nX ? (A B)\nX ? A\nEOE\n"), 0, "",
         {answersOut("1\r\n0\r\n")}},
        // Ten million opening parentheses take no cell and no stack; the line end refuses them.
        {"long_line", "expresie", "expresie.in",
         [] { return "X = " + std::string(TenMegabytes, '(') + "\r\nEOD\r\nX ? X\r\nEOE\r\n"; }, 0,
         Syntax, {answersOut("")}},
        // A number keeps its first 255 digits, a name its first 255 letters.
        {"digits", "expresie", "expresie.in",
         literal("X = (" + Thousand1s + ")\r\nEOD\r\nX ? (" + std::string(255, '1') + ")\r\nX ? (" +
                 std::string(254, '1') + ")\r\nEOE\r\n"),
         0, "", {answersOut("1\r\n0\r\n")}},
        {"name", "expresie", "expresie.in",
         literal(TenThousandLetters + " = (A)\r\nEOD\r\n" + std::string(255, 'a') + " ? (A)\r\n" +
                 std::string(254, 'a') + " ? (A)\r\nEOE\r\n"),
         0, "", {answersOut("1\r\n0\r\n")}},
    });
    return rows;
}

using testsupport::readWhole;

// The files a row starts with, and the program's arguments.
struct RowFiles {
    std::vector<std::string> args;
    std::map<std::string, std::string> inputs;
};

RowFiles placeInputs(const Row& row, const fs::path& dir) {
    RowFiles files;
    if (row.program == "eval") {
        files.args = {"3", "Ion"};
        files.inputs["3.OUT"] = "110\r\n";
        files.inputs["job.OUT"] = "110\r\n";
    } else if (row.program == "eval-zumbarel" || row.program == "eval-expresie") {
        files.args = {"3", "Ion"};
        files.inputs["3.OUT"] = "1\r\n0\r\n";
        files.inputs[row.program == "eval-zumbarel" ? "zumbarel.OUT" : "expresie.OUT"] = "1\r\n0\r\n";
    }
    files.inputs[row.input] = row.bytes();
    for (const auto& [name, bytes] : files.inputs) testsupport::writeFile(dir / name, bytes);
    return files;
}

// Every file is an input left as it was or one of the expected outputs.
void expectFiles(const Row& row, const fs::path& dir, const RowFiles& files) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const auto input = files.inputs.find(name);
        bool listed = input != files.inputs.end();
        for (const auto& expected : row.files) listed = listed || expected.name == name;
        EXPECT_TRUE(listed) << "unexpected file " << name;
        if (input != files.inputs.end()) {
            EXPECT_TRUE(readWhole(entry.path()) == input->second) << name << " changed";
        }
    }
    for (const auto& expected : row.files) {
        const fs::path path = dir / expected.name;
        if (!expected.bytes && expected.codes.empty()) {
            EXPECT_FALSE(fs::exists(path)) << expected.name << " should not exist";
            continue;
        }
        ASSERT_TRUE(fs::exists(path)) << expected.name << " missing";
        const std::string text = readWhole(path);
        if (expected.bytes) {
            EXPECT_EQ(text, *expected.bytes) << expected.name;
            continue;
        }
        ASSERT_EQ(text.size(), 3u * expected.lines) << expected.name;
        for (size_t at = 0; at < text.size(); at += 3) {
            EXPECT_NE(expected.codes.find(text[at]), std::string::npos) << expected.name;
            EXPECT_EQ(text.substr(at + 1, 2), "\r\n") << expected.name;
        }
    }
}

class BadFiles : public ::testing::TestWithParam<Row> {
protected:
    testsupport::ScratchDirectory scratch_{"kit-badfiles"};
};

TEST_P(BadFiles, EndsAsItsRulesSay) {
    const Row& row = GetParam();
    const fs::path& dir = scratch_.path();
    const RowFiles files = placeInputs(row, dir);

    testsupport::RunOptions options;
    options.limitSeconds = 10;
    testsupport::ProgramRun run =
        testsupport::runProgram(std::string(KIT_BIN_DIR) + "/" + row.program, files.args, dir, options);
    EXPECT_FALSE(run.timedOut) << row.program << " did not end within 10 seconds";
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.out, row.out);
    expectFiles(row, dir, files);
}

// The standard streams a program may be started with besides ordinary ones.
enum class Streams {
    AllClosed,         // descriptors 0, 1 and 2 closed
    OutputClosed,      // descriptor 1 closed
    OutputBrokenPipe,  // standard output a pipe that nobody reads any more
};

const char* const StreamsNames[] = {"all_closed", "output_closed", "output_broken_pipe"};

// Shown by the test runner in place of the number.
void PrintTo(Streams streams, std::ostream* out) { *out << StreamsNames[static_cast<int>(streams)]; }

// Runs the program in dir with the streams given (the others on /dev/null); the exit status, or
// 128 + the signal that ended it, or -1 when it did not end within 10 seconds.
int runWithStreams(const std::string& program, const std::vector<std::string>& args,
                   const fs::path& dir, Streams streams) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    ::close(pipeEnds[0]);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::chdir(dir.c_str()) != 0) ::_exit(121);
        ::dup2(null, 0);
        ::dup2(streams == Streams::OutputBrokenPipe ? pipeEnds[1] : null, 1);
        ::dup2(null, 2);
        ::close(null);
        ::close(pipeEnds[1]);
        if (streams == Streams::AllClosed) ::close(0);
        if (streams != Streams::OutputBrokenPipe) ::close(1);
        if (streams == Streams::AllClosed) ::close(2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(122);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) != pid; ++waited) {
        if (waited == 10000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.program + "_" + info.param.label;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, BadFiles, ::testing::ValuesIn(allRows()), rowName);

// The same rows with standard streams closed or unread: no message may land in a file the
// program opens, and no lost reader may stop a program before its files are finished.
class BadStreams : public ::testing::TestWithParam<std::tuple<Row, Streams>> {
protected:
    testsupport::ScratchDirectory scratch_{"kit-badstreams"};
};

TEST_P(BadStreams, EndsWithTheSameFilesAndStatus) {
    const auto& [row, streams] = GetParam();
    const fs::path& dir = scratch_.path();
    const RowFiles files = placeInputs(row, dir);
    const int status =
        runWithStreams(std::string(KIT_BIN_DIR) + "/" + row.program, files.args, dir, streams);
    EXPECT_EQ(status, row.status);
    expectFiles(row, dir, files);
}

std::string streamsName(const ::testing::TestParamInfo<std::tuple<Row, Streams>>& info) {
    std::string name = std::get<0>(info.param).program + "_" + std::get<0>(info.param).label + "_" +
                       StreamsNames[static_cast<int>(std::get<1>(info.param))];
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, BadStreams,
                         ::testing::Combine(::testing::ValuesIn(allRows()),
                                            ::testing::Values(Streams::AllClosed, Streams::OutputClosed,
                                                              Streams::OutputBrokenPipe)),
                         streamsName);

}  // namespace
