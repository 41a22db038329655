#include "default_validator.h"

#include "support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kitpackage {
namespace {

struct JudgeRow {
    const char* what;
    std::vector<std::string> arguments;
    std::string answer;
    std::string output;
    bool accepted;
};

const std::string Abs = "float_absolute_tolerance";
const std::string Rel = "float_relative_tolerance";
const std::string Both = "float_tolerance";

const JudgeRow JudgeRows[] = {
    // Tokens and whitespace.
    {"same tokens", {}, "1 2 3\n", "1 2 3\n", true},
    {"any whitespace between tokens", {}, "1 2\n3\n", "  1\t\t2\r\n\v3\f", true},
    {"no trailing newline", {}, "42\n", "42", true},
    {"empty against empty", {}, "", "", true},
    {"only whitespace against empty", {}, "\n", "   \n\n", true},
    {"a token missing", {}, "1 2 3\n", "1 2\n", false},
    {"a token too many", {}, "1 2\n", "1 2 3\n", false},
    {"a different token", {}, "yes\n", "no\n", false},
    {"tokens glued", {}, "1 2\n", "12\n", false},
    {"NUL is no whitespace", {}, "1\n", std::string("1\0", 2), false},
    {"non-breaking space is no whitespace", {}, "a b\n", "a\xc2\xa0" "b\n", false},
    // Case.
    {"case ignored by default", {}, "Yes\n", "yES\n", true},
    {"case of non-ASCII bytes kept", {}, "\xc3\xa9\n", "\xc3\x89\n", false},
    {"case_sensitive", {"case_sensitive"}, "Yes\n", "yes\n", false},
    {"case_sensitive same bytes", {"case_sensitive"}, "Yes\n", "Yes\n", true},
    // space_change_sensitive.
    {"space_change_sensitive same", {"space_change_sensitive"}, "1 2\n", "1 2\n", true},
    {"space_change_sensitive double space", {"space_change_sensitive"}, "1 2\n", "1  2\n", false},
    {"space_change_sensitive tab for space", {"space_change_sensitive"}, "1 2\n", "1\t2\n", false},
    {"space_change_sensitive missing newline", {"space_change_sensitive"}, "1 2\n", "1 2", false},
    {"space_change_sensitive leading space", {"space_change_sensitive"}, "1\n", " 1\n", false},
    {"space_change_sensitive CRLF", {"space_change_sensitive"}, "1\n", "1\r\n", false},
    // Numbers without a tolerance are words.
    {"no tolerance: 1.0 is not 1", {}, "1\n", "1.0\n", false},
    {"no tolerance: -0 is not 0", {}, "0\n", "-0\n", false},
    {"no tolerance: E and e equal up to case", {}, "1e5\n", "1E5\n", true},
    // Absolute tolerance.
    {"absolute within", {Abs, "1e-6"}, "1.0\n", "1.0000009\n", true},
    {"absolute beyond", {Abs, "1e-6"}, "1.0\n", "1.0000011\n", false},
    {"absolute exactly at the edge", {Abs, "0.5"}, "1\n", "1.5\n", true},
    {"absolute: 1e-9 against 0", {Abs, "1e-9"}, "0\n", "1e-9\n", true},
    {"absolute: 2e-9 against 0", {Abs, "1e-9"}, "0\n", "2e-9\n", false},
    {"absolute: integers read as numbers", {Abs, "0.5"}, "10\n", "10.4\n", true},
    {"absolute: -0 equals 0", {Abs, "0"}, "0\n", "-0\n", true},
    {"absolute: zero tolerance demands the same number", {Abs, "0"}, "2.50\n", "2.5\n", true},
    {"absolute: a word where a number is due", {Abs, "1"}, "1\n", "one\n", false},
    {"absolute: inf is a word, not a number", {Abs, "1"}, "1\n", "inf\n", false},
    {"absolute: nan is a word, not a number", {Abs, "1"}, "1\n", "nan\n", false},
    {"absolute: answer word inf compared as a word", {Abs, "1"}, "inf\n", "INF\n", true},
    {"absolute: answer word nan against nan", {Abs, "1"}, "nan\n", "nan\n", true},
    {"absolute: answer word nan against a number", {Abs, "1"}, "nan\n", "0\n", false},
    {"absolute: answer word kept case-sensitive", {Abs, "1", "case_sensitive"}, "inf\n", "INF\n", false},
    {"absolute: 1e400 is a number beyond double", {Abs, "1e-6"}, "1e400\n", "1.0e400\n", true},
    {"absolute: 1e400 against 2e400", {Abs, "1e-6"}, "1e400\n", "2e400\n", false},
    {"absolute: 1e400 against the largest double", {Abs, "1e300"}, "1e400\n", "1.7976931348623157e308\n", false},
    {"absolute: beyond long double is a word", {Abs, "1"}, "1\n", "1e5000\n", false},
    {"absolute: hexadecimal is a word", {Abs, "1"}, "16\n", "0x10\n", false},
    {"absolute: mixed words and numbers", {Abs, "0.01"}, "Case 1: 3.14\n", "case 1: 3.141\n", true},
    // Relative tolerance.
    {"relative within", {Rel, "1e-6"}, "1000000\n", "1000000.9\n", true},
    {"relative beyond", {Rel, "1e-6"}, "1000000\n", "1000001.1\n", false},
    {"relative: 1e-9 against 0 is never near", {Rel, "1e-6"}, "0\n", "1e-9\n", false},
    {"relative: 0 against 0", {Rel, "1e-6"}, "0\n", "0\n", true},
    {"relative: -0 against 0", {Rel, "1e-6"}, "0\n", "-0.0\n", true},
    {"relative: 1e400 within", {Rel, "1e-6"}, "1e400\n", "1.0000001e400\n", true},
    {"relative: sign matters", {Rel, "1e-6"}, "5\n", "-5\n", false},
    // Both: either tolerance takes the number.
    {"float_tolerance: absolute rescues near zero", {Both, "1e-6"}, "0\n", "1e-9\n", true},
    {"float_tolerance: relative rescues large", {Both, "1e-6"}, "1e9\n", "1000000500\n", true},
    {"float_tolerance: beyond both", {Both, "1e-6"}, "1\n", "1.01\n", false},
    {"both given apart: either", {Abs, "1e-9", Rel, "1e-3"}, "1000\n", "1000.5\n", true},
    {"both given apart: neither", {Abs, "1e-9", Rel, "1e-6"}, "1000\n", "1000.5\n", false},
};

TEST(DefaultValidator, JudgesEachRowAsTheFormatSays) {
    for (const JudgeRow& row : JudgeRows) {
        SCOPED_TRACE(row.what);
        ValidatorOptions options = readValidatorArguments(row.arguments);
        Judgement judgement = judgeOutput(row.answer, row.output, options);
        EXPECT_EQ(judgement.accepted, row.accepted) << judgement.message;
        EXPECT_EQ(judgement.message.empty(), row.accepted);
    }
}

struct ArgumentRow {
    std::vector<std::string> arguments;
    const char* message;  // the refusal's line, exactly
};

const ArgumentRow RefusedArguments[] = {
    {{Abs, "1", Abs, "2"}, "float_absolute_tolerance: dat de doua ori"},
    {{Rel, "1", Rel, "1"}, "float_relative_tolerance: dat de doua ori"},
    {{Both, "1", Both, "1"}, "float_tolerance: dat de doua ori"},
    {{Both, "1", Abs, "1"},
     "float_absolute_tolerance: float_tolerance nu se da impreuna cu float_absolute_tolerance sau "
     "float_relative_tolerance"},
    {{Rel, "1", Both, "1"},
     "float_tolerance: float_tolerance nu se da impreuna cu float_absolute_tolerance sau "
     "float_relative_tolerance"},
    {{Abs}, "float_absolute_tolerance: lipseste toleranta de dupa argument"},
    {{Abs, "-1"}, "float_absolute_tolerance: toleranta \"-1\" nu este un numar nenegativ"},
    {{Rel, "nan"}, "float_relative_tolerance: toleranta \"nan\" nu este un numar nenegativ"},
    {{Both, "inf"}, "float_tolerance: toleranta \"inf\" nu este un numar nenegativ"},
    {{"ignore_case"}, "ignore_case: argument necunoscut"},
};

TEST(DefaultValidator, RefusesRepeatedContradictoryAndUnknownArguments) {
    for (const ArgumentRow& row : RefusedArguments) {
        SCOPED_TRACE(row.message);
        try {
            readValidatorArguments(row.arguments);
            ADD_FAILURE() << "taken";
        } catch (const std::invalid_argument& refused) {
            EXPECT_STREQ(refused.what(), row.message);
        }
    }
}

TEST(DefaultValidator, CaseAndSpaceWordsMayRepeat) {
    ValidatorOptions options = readValidatorArguments({"case_sensitive", "case_sensitive", "space_change_sensitive"});
    EXPECT_TRUE(options.caseSensitive);
    EXPECT_TRUE(options.spaceChangeSensitive);
}

TEST(DefaultValidator, MessageNamesTheTokenAndBothSides) {
    Judgement judgement = judgeOutput("1 2 3\n", "1 2 4\n", {});
    EXPECT_EQ(judgement.message, "cuvantul 3: se astepta \"3\", s-a gasit \"4\"");
}

// The program, invoked as the format invokes an output validator.
struct ProgramRow {
    const char* what;
    std::vector<std::string> arguments;
    std::string answer;
    std::string output;
    int status;
    bool judgeMessage;  // judgemessage.txt written
};

const ProgramRow ProgramRows[] = {
    {"accepted", {}, "1 2\n", "1   2", 42, false},
    {"wrong answer", {}, "1 2\n", "1 3\n", 43, true},
    {"tolerance argument", {"float_tolerance", "1e-3"}, "0.5\n", "0.5004\n", 42, false},
    {"repeated argument is the validator's failure", {"case_sensitive", "float_tolerance", "1", "float_tolerance", "1"}, "1\n", "1\n", 64, false},
};

TEST(DefaultValidatorProgram, ExitsAsAnOutputValidatorOfThePackageFormat) {
    for (const ProgramRow& row : ProgramRows) {
        SCOPED_TRACE(row.what);
        testsupport::ScratchDirectory scratch;
        testsupport::writeFile(scratch.path() / "in", "7\n");
        testsupport::writeFile(scratch.path() / "ans", row.answer);
        testsupport::writeFile(scratch.path() / "team", row.output);
        std::filesystem::create_directory(scratch.path() / "feedback");
        std::vector<std::string> arguments{"in", "ans", "feedback/"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        testsupport::RunOptions options;
        options.input = scratch.path() / "team";
        testsupport::ProgramRun run =
            testsupport::runProgram(std::string(KIT_BIN_DIR) + "/default-validator", arguments, scratch.path(), options);
        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_EQ(std::filesystem::exists(scratch.path() / "feedback/judgemessage.txt"), row.judgeMessage);
        if (row.status == 64) {
            EXPECT_NE(run.out.find("float_tolerance: dat de doua ori"), std::string::npos) << run.out;
        }
    }
}

TEST(DefaultValidatorProgram, AMissingAnswerFileIsNeither42Nor43) {
    testsupport::ScratchDirectory scratch;
    std::filesystem::create_directory(scratch.path() / "feedback");
    testsupport::ProgramRun run = testsupport::runProgram(std::string(KIT_BIN_DIR) + "/default-validator",
                                                          {"in", "missing.ans", "feedback/"}, scratch.path());
    EXPECT_NE(run.status, 42);
    EXPECT_NE(run.status, 43);
    EXPECT_NE(run.err.find("missing.ans"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kitpackage
