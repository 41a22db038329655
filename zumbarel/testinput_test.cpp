/*
 * Writes short byte strings to a temporary file and reads them back through readTestValues. One
 * test compares values, end flag and stopping point with plain readInteger calls on a second
 * reader, so the one-digit shortcut cannot drift from the general path. The other expects
 * malformed input to end the process with status 106.
 */
#include "testinput.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zumbarel {
namespace {

namespace fs = std::filesystem;

class TestReading : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so this must be a writable array, and the path is
        // built only afterwards.
        char pattern[] = "/tmp/zumbarel-reading-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        path_ = fs::path(pattern) / "zumbarel.in";
    }
    void TearDown() override { fs::remove_all(path_.parent_path()); }

    void open(kit::TextIn& in, const std::string& bytes) {
        // The temporary stream closes at the semicolon, so the bytes are on disk before the reader
        // opens them; binary mode keeps CR LF as given.
        std::ofstream(path_, std::ios::binary) << bytes;
        in.open(path_.string());
    }

    fs::path path_;
};

// The values of a test are the numbers the common rule reads, one after another, and the
// reading stops right after the last of them.
TEST_F(TestReading, ReadsTheNumbersOfTheCommonRule) {
    const std::string texts[] = {
        "0 1 2 3 4 ",        "4\r\n3\r\n2\r\n",  "\t\x01 7 -1 +2",     "12 3 45",          "007 $1F -0",
        "2147483647 -2147483648 9", "3\x1a 4 5",    "3 4\x1a""5",        "",                  "   \r\n",
        "1",                 "12",               "9x9",              "5 ;",              "+",
    };
    for (const std::string& text : texts) {
        for (int cells = 1; cells <= 4; ++cells) {
            kit::TextIn plain;
            open(plain, text);
            bool ended = false;
            TestValues expected;
            bool malformed = false;
            for (int cell = 1; cell <= cells && !malformed; ++cell) {
                const kit::IntegerRead read = plain.readInteger();
                malformed = read.malformed;
                // Sticky, like the flag readValue sets and never clears.
                ended = ended || read.text.empty();
                expected.cell[cell] = read.value;
            }
            // Malformed numbers stop the program; they are the next test's.
            if (malformed) continue;
            // The first character left unread: for "12 3 45" and two cells, the blank before 45.
            const char plainNext = plain.next();

            kit::TextIn in;
            open(in, text);
            const TestValues values = readTestValues(in, cells);
            EXPECT_EQ(values.ended, ended) << ::testing::PrintToString(text) << ", " << cells << " cells";
            for (int cell = 1; cell <= cells; ++cell) {
                EXPECT_EQ(values.cell[cell], expected.cell[cell]) << ::testing::PrintToString(text) << ", cell " << cell;
            }
            EXPECT_EQ(in.next(), plainNext) << ::testing::PrintToString(text) << ", " << cells << " cells";
        }
    }
}

TEST_F(TestReading, AMalformedValueStopsWithRunTimeError106) {
    const std::string texts[] = {"9x9", "1 2 +", "5 ;", "2147483648", "99999999999999999999999999999999999"};
    for (const std::string& text : texts) {
        // The statement runs in a child process; if reading returns, status 0 fails the
        // expectation. "1 2 +" fails only at the third value.
        EXPECT_EXIT(
            {
                kit::TextIn in;
                open(in, text);
                readTestValues(in, 3);
                std::exit(0);
            },
            ::testing::ExitedWithCode(106), "")
            << ::testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace zumbarel
