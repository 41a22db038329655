/*
 * Checks how the kit's text files are read and written, byte for byte, on real files in a scratch
 * directory. The reading tests lay down raw bytes through the fixture and take them back through
 * TextIn as numbers, lines or single characters. The writing tests go through TextOut and compare
 * the file only after a close or a stop of the program, since lines wait in a buffer until then.
 * Stops happen in a child process, whose exit status the parent examines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "stop.h"
#include "support.h"
#include "textin.h"
#include "textout.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

class TextFiles : public testing::Test {
protected:
    static void put(const std::string& name, const std::string& bytes) {
        testsupport::writeFile(name, bytes);
    }
    static std::string get(const std::string& name) { return testsupport::readWhole(name); }
    // Googletest builds a new fixture for each test, so names such as "in" can be used again
    // without meeting another test's file.
    testsupport::InScratchDirectory scratch_{"kit-text"};
};

TEST_F(TextFiles, ReadsIntegersAcrossSeparatorsUntilTheEnd) {
    put("in", " 12\r\n\t-3\x01$1F\n+7");
    TextIn in;
    in.open("IN");
    EXPECT_EQ(in.readIntegerOrStop(), 12);
    EXPECT_EQ(in.readIntegerOrStop(), -3);
    // Character 1 separates numbers as a blank does, and $ marks hexadecimal: $1F is 1 * 16 + 15 =
    // 31.
    EXPECT_EQ(in.readIntegerOrStop(), 31);
    EXPECT_EQ(in.readIntegerOrStop(), 7);
    // At the end a read gives a well-formed 0, so the value alone cannot tell the end from a
    // written 0.
    IntegerRead missing = in.readInteger();
    EXPECT_FALSE(missing.malformed);
    EXPECT_EQ(missing.value, 0);
}

TEST_F(TextFiles, CodeTwentySixEndsTheInputForGood) {
    // The literal is split because \x1a7 would be read as one hexadecimal escape.
    put("in", "5 6\x1a" "7 8");
    TextIn in;
    in.open("in");
    EXPECT_EQ(in.readIntegerOrStop(), 5);
    EXPECT_EQ(in.readIntegerOrStop(), 6);
    EXPECT_EQ(in.readIntegerOrStop(), 0);
    EXPECT_EQ(in.next(), EndOfText);
    EXPECT_EQ(in.next(), EndOfText);
}

TEST_F(TextFiles, ANumberTextIsCutAtItsLimitAndTheRestIsTheNextNumber) {
    std::string longRun = std::string(32, '1') + "23";
    put("in", longRun);
    TextIn in;
    in.open("in");
    IntegerRead first = in.readInteger();
    EXPECT_TRUE(first.malformed);
    EXPECT_EQ(first.text, std::string(32, '1'));
    // Of the 34 digits the first read took 32, and the two left over start the next number.
    EXPECT_EQ(in.readIntegerOrStop(), 23);
}

TEST_F(TextFiles, MalformedNumbersKeepTheirText) {
    put("in", "110abc 1.5");
    TextIn in;
    in.open("in");
    IntegerRead bad = in.readInteger();
    EXPECT_TRUE(bad.malformed);
    EXPECT_EQ(bad.text, "110abc");
    RealRead real = in.readReal();
    EXPECT_FALSE(real.malformed);
    EXPECT_EQ(real.value, 1.5L);
}

TEST_F(TextFiles, SkippingALineNeedsACarriageReturn) {
    put("in", "1 2 3\r\n4 5\n6\r7\r\n8");
    TextIn in;
    in.open("in");
    EXPECT_EQ(in.readIntegerOrStop(), 1);
    in.skipLine();
    EXPECT_EQ(in.readIntegerOrStop(), 4);
    in.skipLine();  // the bare LF does not end the line; the CR after 6 does
    EXPECT_EQ(in.readIntegerOrStop(), 7);
    in.skipLine();
    EXPECT_EQ(in.readIntegerOrStop(), 8);
    // No carriage return follows the 8, so this skip runs to the end of the input.
    in.skipLine();
    EXPECT_TRUE(in.atEnd());
}

// Each line as the reader gives it: its text, whether it was cut, whether the input had ended.
struct LineSeen {
    std::string text;
    bool cut;
    bool ended;
    bool operator==(const LineSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LineSeen& line) {
    return out << '"' << line.text << '"' << (line.cut ? " cut" : "") << (line.ended ? " ended" : "");
}

std::vector<LineSeen> linesOf(const std::string& name, size_t limit, int reads) {
    TextIn in;
    in.open(name);
    std::vector<LineSeen> seen;
    // A fixed number of reads, not a loop until the end, lets a test also see what reads past the
    // end give.
    for (int i = 0; i < reads; ++i) {
        LineRead line = in.readLine(limit);
        seen.push_back({line.text, line.cut, line.ended});
    }
    return seen;
}

TEST_F(TextFiles, LinesEndAtACarriageReturnWithTheLineFeedAfterIt) {
    // CR LF, a CR alone, a bare LF inside a line, an empty line, a last line without its end.
    put("in", "1\r\n2\r3\n4\r\n\r\nlast");
    const std::vector<LineSeen> expected = {
        {"1", false, false}, {"2", false, false}, {"3\n4", false, false},
        {"", false, false},  {"last", false, false}, {"", false, true}, {"", false, true}};
    // Seven reads for five lines: the last two show that the ended state stays.
    EXPECT_EQ(linesOf("in", 10, 7), expected);
}

TEST_F(TextFiles, ALineEndAtTheEndLeavesNoFurtherLineAndCodeTwentySixEndsTheText) {
    put("in", "1\r\n");
    EXPECT_EQ(linesOf("in", 10, 2), (std::vector<LineSeen> {{"1", false, false}, {"", false, true}}));
    put("in", "");
    EXPECT_EQ(linesOf("in", 10, 1), (std::vector<LineSeen> {{"", false, true}}));
    // The mark ends the line before it too, and nothing after it is read.
    put("in", "0\r\n1\x1a" "2\r\n3\r\n");
    EXPECT_EQ(linesOf("in", 10, 3),
              (std::vector<LineSeen> {{"0", false, false}, {"1", false, false}, {"", false, true}}));
}

TEST_F(TextFiles, ALongLineKeepsItsFirstCharactersAndIsReadToItsEnd) {
    put("in", std::string(100000, 'x') + "\r\n2\r\n");
    const std::vector<LineSeen> expected = {{std::string(5, 'x'), true, false}, {"2", false, false}};
    // The second line comes back whole, which proves that the 99995 characters beyond the limit
    // were consumed and not returned as further lines.
    EXPECT_EQ(linesOf("in", 5, 2), expected);
    put("in", "12345\r\n");
    // A line of exactly the limit is not cut.
    EXPECT_EQ(linesOf("in", 5, 1), (std::vector<LineSeen> {{"12345", false, false}}));
}

TEST_F(TextFiles, AMissingFileIsErrorTwoAndAMissingDirectoryThree) {
    TextIn in;
    EXPECT_EQ(in.tryOpen("absent"), 2);
    EXPECT_EQ(in.tryOpen("nodir/absent"), 3);
    fs::create_directory("job.in");
    // For reading, a directory counts as a missing file, whereas tryAppend answers 5 for one.
    EXPECT_EQ(in.tryOpen("job.in"), 2);
}

TEST_F(TextFiles, CreateWritesCrLfLinesAndEmptiesAnExistingFile) {
    put("Job.Out", "old old old");
    TextOut out;
    out.create("job.out");
    out.writeInteger(7, 3);
    out.endLine();
    out.writeLine("ok");
    out.close();
    // The new text is 9 bytes and the old was 11, so a file that was not emptied would show two
    // old bytes at the end.
    EXPECT_EQ(get("Job.Out"), "  7\r\nok\r\n");
    // The existing spelling is written to; no second file appears beside it.
    EXPECT_FALSE(fs::exists("job.out"));
}

TEST_F(TextFiles, AppendNeverCreatesAndCutsAtAnEndMarkInTheLast128Bytes) {
    TextOut out;
    EXPECT_EQ(out.tryAppend("log.txt"), 2);
    EXPECT_FALSE(fs::exists("log.txt"));

    // The file is 14 bytes, so the 128-byte window covers it whole. The cut falls at offset 6, the
    // first mark, and the second goes with the rest.
    put("log.txt", "a\r\nb\r\n\x1a junk \x1a");
    out.append("LOG.TXT");
    out.writeLine("c");
    out.close();
    EXPECT_EQ(get("log.txt"), "a\r\nb\r\nc\r\n");

    // A mark further back than 128 bytes from the end stays.
    std::string early = "x\x1a" + std::string(200, 'y');
    // The file is 202 bytes and the window starts at offset 74, past the mark at offset 1.
    put("sheet", early);
    out.append("sheet");
    out.writeLine("z");
    out.close();
    EXPECT_EQ(get("sheet"), early + "z\r\n");
}

TEST_F(TextFiles, PendingLinesReachTheFileWhenTheProgramStops) {
    pid_t pid = fork();
    if (pid == 0) {
        TextOut out;
        out.create("answers");
        out.writeLine("1");
        out.writeLine("0");
        // Nothing was closed and 6 bytes are far below the flush threshold, so only the stop
        // itself can bring the lines to the file.
        runtimeError(106, Place::Read);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 106);
    EXPECT_EQ(get("answers"), "1\r\n0\r\n");
}

TEST_F(TextFiles, RunTimeErrorLineAndStatus) {
    EXPECT_EXIT(runtimeError(2, Place::Open), testing::ExitedWithCode(2),
                "");  // the line goes to standard output, checked below
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipes[1], 1);
        runtimeError(205, Place::Arithmetic);
    }
    // While the parent held its own write end, the read below would block forever if the child
    // ended without writing.
    close(pipes[1]);
    char buffer[128] = {};
    ssize_t n = read(pipes[0], buffer, sizeof buffer - 1);
    ASSERT_GT(n, 0);
    EXPECT_STREQ(buffer, "Runtime error 205 at 0006:0000.\r\n");
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 205);
}

TEST(ErrorNumbers, MapTheSystemErrorsToTheKitNumbers) {
    EXPECT_EQ(errorNumber(ENOENT, Operation::Open), 2);
    EXPECT_EQ(errorNumber(ENOTDIR, Operation::Open), 3);
    EXPECT_EQ(errorNumber(EACCES, Operation::Create), 5);
    // The operation decides as well as the errno: EIO is 100 on a read and 101 on a write.
    EXPECT_EQ(errorNumber(EIO, Operation::Read), 100);
    EXPECT_EQ(errorNumber(EIO, Operation::Write), 101);
    EXPECT_EQ(errorNumber(ENOSPC, Operation::Write), 101);
    EXPECT_EQ(errorNumber(EAGAIN, Operation::Start), 8);
    for (int err = 1; err < 140; ++err) {
        for (auto op : {Operation::Open, Operation::Read, Operation::Write, Operation::Close}) {
            int n = errorNumber(err, op);
            // The number becomes the exit status, and contest/cell.cpp takes a runner's 0 or 1 as
            // an ordinary end, so no failure may map below 2.
            EXPECT_TRUE(n >= 2 && n != 106 && n != 203 && n != 205) << err;
        }
    }
}

}  // namespace
}  // namespace kit
