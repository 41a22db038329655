/*
 * Checks the line rules at two levels. Single lines are built in memory to test which code they
 * hold and how they are shown; whole files are written to temporary storage and opened through the
 * text reader, so that CR, bare LF and the end mark take part as they do in grading. The reference
 * reader ends the process on a bad line, so that case runs in a child process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codelines.h"
#include "support.h"
#include "textin.h"

namespace codelines {
namespace {

// The ended flag keeps its default, which the cases with a code need to mean that a line was read.
kit::LineRead lineOf(std::string text, bool cut = false) {
    kit::LineRead line;
    line.text = std::move(text);
    line.cut = cut;
    return line;
}

// A code of 0, the number and not the character '0', means that the line holds none.
struct CodeCase {
    std::string text;
    char code;
};

TEST(CodeOfALine, IsTheOneCodeBetweenBlanksAndNothingElse) {
    // The NUL case is built with a count because a string literal would end at it. The literal
    // "\x7f" "1" is split so that the 1 is not read as a further hex digit; 127 is above 32 and so
    // is no blank.
    const std::vector<CodeCase> cases = {
        {"1", '1'},       {"0", '0'},     {"2", '2'},      {" 1", '1'},  {"2\t ", '2'},
        {"\n1\n", '1'},   {std::string(1, '\0') + "0", '0'}, {"3", 0},        {"", 0},      {"   ", 0},
        {"01", 0},        {"+1", 0},      {"1 2", 0},      {"1\n2", 0},  {"$1", 0},
        {"1.", 0},        {"x", 0},       {"\x7f" "1", 0},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(codeOf(lineOf(c.text), "012"), c.code) << '"' << c.text << '"';
    }
    EXPECT_EQ(codeOf(lineOf("2"), "01"), 0) << "a code the task does not have";
    // Length alone does not matter to codeOf: these 201 characters still hold a code, while the
    // next case fails by its cut flag.
    EXPECT_EQ(codeOf(lineOf(std::string(200, ' ') + "1"), "01"), '1');
    EXPECT_EQ(codeOf(lineOf(std::string(LineLimit, ' '), true), "01"), 0) << "a line that was cut";
    kit::LineRead ended;
    ended.ended = true;
    EXPECT_EQ(codeOf(ended, "01"), 0);
}

TEST(ShownLine, KeepsThirtyTwoCharactersAndShowsControlsAndEmptiness) {
    EXPECT_EQ(shownLine(lineOf("1 2")), "1 2");
    EXPECT_EQ(shownLine(lineOf("")), "(linie goala)");
    EXPECT_EQ(shownLine(lineOf("1\n2\t\x7f")), "1^J2^I^?");
    EXPECT_EQ(shownLine(lineOf(std::string(1, '\0'))), "^@");
    // These two sit on either side of ShownLimit: 32 characters are shown whole, 33 get the dots.
    // The last case shows that a cut line gets them even when its text is short.
    EXPECT_EQ(shownLine(lineOf(std::string(32, 'x'))), std::string(32, 'x'));
    EXPECT_EQ(shownLine(lineOf(std::string(33, 'x'))), std::string(32, 'x') + "...");
    EXPECT_EQ(shownLine(lineOf(std::string(5, 'x'), true)), "xxxxx...");
}

// An answer file of the given bytes marked against the expected codes of the game task.
scoring::Marking marked(const std::string& bytes, const std::string& expected) {
    // Declared before the reader, the file is destroyed after it and exists for as long as the
    // answer is read.
    testsupport::TemporaryFile file(bytes, "codelines");
    kit::TextIn answer;
    // ASSERT_EQ cannot be used here, as it needs a function that returns void.
    EXPECT_EQ(answer.tryOpen(file.path()), 0);
    return markAnswer(answer, expected, "012");
}

// The expected text has one character per test, so "120" stands for three reference lines.
struct MarkCase {
    std::string label;
    std::string answer;
    std::string expected;
    bool correct;
    std::string where, shown, shownExpected;  // the difference, when it is not correct
};

TEST(MarkAnswer, FindsTheFirstLineThatIsMissingWrongMalformedOrExtra) {
    const std::string End(ShownEnd);
    const std::vector<MarkCase> cases = {
        {"all right", "1\r\n2\r\n0\r\n", "120", true, "", "", ""},
        {"no line end at the last", "1\r\n2\r\n0", "120", true, "", "", ""},
        {"blanks around codes", " 1\r\n2 \r\n\t0\r\n", "120", true, "", "", ""},
        {"a CR alone ends a line", "1\r2\r0\r", "120", true, "", "", ""},
        {"mark ends the text", "1\r\n2\r\n0\r\n\x1a" "junk\r\n", "120", true, "", "", ""},
        {"no tests, empty answer", "", "", true, "", "", ""},
        {"second wrong", "1\r\n1\r\n0\r\n", "120", false, "Linia 2", "1", "2"},
        {"first wrong, later too", "0\r\n1\r\n2\r\n", "120", false, "Linia 1", "0", "1"},
        {"last missing", "1\r\n2\r\n", "120", false, "Linia 3", End, "0"},
        {"all missing", "", "12", false, "Linia 1", End, "1"},
        {"one more", "1\r\n2\r\n0\r\n1\r\n", "120", false, "Linia 4", "1", End},
        {"an empty line more", "1\r\n\r\n", "1", false, "Linia 2", "(linie goala)", End},
        {"answer to no test", "0\r\n", "", false, "Linia 1", "0", End},
        {"malformed", "1\r\n01\r\n0\r\n", "120", false, "Linia 2", "01", "2"},
        {"empty line in place", "1\r\n\r\n0\r\n", "120", false, "Linia 2", "(linie goala)", "2"},
        {"two codes on a line", "1 2\r\n0\r\n", "120", false, "Linia 1", "1 2", "1"},
        {"bare LF joins lines", "1\n2\n0\n", "120", false, "Linia 1", "1^J2^J0^J", "1"},
        {"code beyond the task", "3\r\n", "1", false, "Linia 1", "3", "1"},
        {"mark cuts the last", "1\r\n2\r\n\x1a" "0\r\n", "120", false, "Linia 3", End, "0"},
    };
    for (const MarkCase& c : cases) {
        const scoring::Marking marking = marked(c.answer, c.expected);
        EXPECT_EQ(marking.correct, c.correct) << c.label;
        // A correct answer has no difference to compare.
        if (c.correct) continue;
        EXPECT_EQ(marking.difference.where, c.where) << c.label;
        EXPECT_EQ(marking.difference.answer, c.shown) << c.label;
        EXPECT_EQ(marking.difference.expected, c.shownExpected) << c.label;
    }
}

TEST(MarkAnswer, ALongLineHoldsNoCodeAndIsShownCut) {
    // The 301 characters exceed the limit of 255, so the line is cut and its code is not accepted.
    // The shown text keeps the leading blanks, 32 of them before the dots. The last check uses 254
    // blanks and a code, exactly the limit.
    const scoring::Marking marking = marked(std::string(300, ' ') + "1\r\n", "1");
    EXPECT_FALSE(marking.correct);
    EXPECT_EQ(marking.difference.answer, std::string(32, ' ') + "...");
    // Within the limit the blanks are only blanks.
    EXPECT_TRUE(marked(std::string(LineLimit - 1, ' ') + "1\r\n", "1").correct);
}

TEST(ReadReference, TakesOneCodePerLineInOrder) {
    // The blank before the 2 must be dropped, and the result must keep file order, not sorted
    // order.
    testsupport::TemporaryFile file("0\r\n 2\r\n1\r\n", "codelines");
    kit::TextIn reference;
    ASSERT_EQ(reference.tryOpen(file.path()), 0);
    EXPECT_EQ(readReference(reference, "012"), "021");
}

TEST(ReadReference, ALineWithoutACodeIsErrorOneHundredSix) {
    // In turn: an empty second line, a code outside "01", a letter, and bare LFs that join
    // everything into one line.
    for (const std::string bytes : {"1\r\n\r\n", "1\r\n2\r\n", "x", "1\n0\n"}) {
        testsupport::TemporaryFile file(bytes, "codelines");
        // The child leaves with 1 if the file does not open and with 0 if readReference returns,
        // so neither can pass for the expected 106.
        EXPECT_EXIT(
            {
                kit::TextIn reference;
                if (reference.tryOpen(file.path()) != 0) std::_Exit(1);
                readReference(reference, "01");
                std::_Exit(0);
            },
            testing::ExitedWithCode(106), "")
            << bytes;
    }
}

}  // namespace
}  // namespace codelines
