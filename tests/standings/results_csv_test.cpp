// results.csv: its exact text, the round trip of hostile fields, and the refusal of a malformed file.
#include <gtest/gtest.h>

#include "runs.h"
#include "standings.h"
#include "standings_parts.h"
#include "stop.h"
#include "support.h"

namespace {

using contest::Results;
using contest::RunResult;
using contest::Verdict;
using standingstest::run;

const std::string Header =
    "contestant,task,test,verdict,points,ticks,wall_ms,cpu_ms,wait_ms,memory_kib,ended_by,confirmed_alone,"
    "reason,first_difference,group,score,team_message,judge_message\n";

// The last four fields of a kit task's row: no group, score or messages.
const std::string NoPackage = ",\"\",,\"\",\"\"";

const std::string VerdictWords =
    "correct, wrong, absent, time-out, not-submitted, not-started, kit-failure, not-graded, compile-error, "
    "accepted, wrong-answer, time-limit, run-time-error, memory-limit, output-limit, judge-error";

RunResult measuredRun() {
    RunResult result = run("Ana, B", "job", 3, Verdict::Wrong, 0);
    result.ticks = 7;
    result.wallMs = 412;
    result.cpuMs = 250;
    result.waitMs = 12;
    result.memoryKib = 1024;
    result.confirmedAlone = true;
    result.firstDifference = "Tu: 1 \"2\"\nOK: 3";
    return result;
}

// Write, then read: what comes back has passed through the real file. The results are complete
// before dir goes out of scope.
Results readBack(const Results& results) {
    testsupport::ScratchDirectory dir("kit-standings");
    contest::writeStandings(dir.path().string(), results);
    return contest::readResults((dir.path() / "results.csv").string());
}

TEST(ResultsCsv, HeaderAndRowAreExactlyThese) {
    RunResult second = run("Bob", "expresie", 0, Verdict::TimeOut, 0);
    second.endedBy = "time-out";
    second.unconfirmed = true;
    RunResult third = run("Cyd", "job", 1, Verdict::KitFailure, 0);
    third.endedBy = "kit-failure";
    third.reason = "runner s-a oprit cu starea 71";
    testsupport::ScratchDirectory dir("kit-standings");
    contest::writeStandings(dir.path().string(), {measuredRun(), second, third});
    EXPECT_EQ(Header +
                  "\"Ana, B\",\"job\",3,wrong,0,7,412,250,12,1024,\"itself\",yes,\"\",\"Tu: 1 \"\"2\"\"\nOK: 3\"" +
                  NoPackage + "\n" +
                  "\"Bob\",\"expresie\",0,time-out,0,0,0,0,,0,\"time-out\",unconfirmed,\"\",\"\"" + NoPackage + "\n" +
                  "\"Cyd\",\"job\",1,kit-failure,0,0,0,0,,0,\"kit-failure\",no,\"runner s-a oprit cu starea 71\",\"\"" +
                  NoPackage + "\n",
              testsupport::readWhole(dir.path() / "results.csv"));
}

TEST(ResultsCsv, EveryVerdictHasItsWord) {
    const std::pair<Verdict, const char*> words[] = {
        {Verdict::Correct, "correct"},     {Verdict::Wrong, "wrong"},
        {Verdict::Absent, "absent"},       {Verdict::TimeOut, "time-out"},
        {Verdict::NotSubmitted, "not-submitted"}, {Verdict::NotStarted, "not-started"},
        {Verdict::KitFailure, "kit-failure"}, {Verdict::NotGraded, "not-graded"},
        {Verdict::CompileError, "compile-error"}, {Verdict::Accepted, "accepted"},
        {Verdict::WrongAnswer, "wrong-answer"}, {Verdict::TimeLimit, "time-limit"},
        {Verdict::RunTimeError, "run-time-error"}, {Verdict::MemoryLimit, "memory-limit"},
        {Verdict::OutputLimit, "output-limit"}, {Verdict::JudgeError, "judge-error"},
    };
    for (const auto& [verdict, word] : words) {
        EXPECT_EQ(word, contest::verdictWord(verdict));
        EXPECT_EQ(verdict, contest::verdictFromWord(word));
        Results back = readBack({run("x", "job", 0, verdict, 0),
                                 standingstest::packageRun("x", "sume", 1, "secret/1", verdict, "0.000000")});
        ASSERT_EQ(2u, back.size());
        EXPECT_EQ(verdict, back[0].verdict) << word;
        EXPECT_EQ(verdict, back[1].verdict) << word << " in a package task";
    }
    EXPECT_FALSE(contest::verdictFromWord("Correct"));
}

// What a text reads back as: every text as it was, but bytes that are not UTF-8, which results.csv
// holds as the text \xHH (only one of the hostile names has such bytes).
std::string readBackAs(std::string text) {
    for (size_t at = text.find("\xFF\xFE"); at != std::string::npos; at = text.find("\xFF\xFE")) {
        text.replace(at, 2, "\\xFF\\xFE");
    }
    return text;
}

TEST(ResultsCsv, HostileNamesAndDifferencesReadBackAsWritten) {
    Results results;
    int test = 0;
    for (const std::string& name : standingstest::hostileNames()) {
        RunResult result = run(name, "zumbarel", test % 10, Verdict::Wrong, 0);
        result.ticks = test;
        result.wallMs = 1000 + test;
        result.cpuMs = 900 + test;
        result.memoryKib = 2048L * test;
        result.confirmedAlone = test % 3 == 1;
        result.unconfirmed = test % 3 == 2;
        result.waitMs = test % 4 == 0 ? -1 : 3 * test;
        result.reason = test % 5 == 0 ? name : "";
        result.endedBy = test % 3 == 0 ? "time-out" : "itself";
        result.firstDifference = "Tu: " + name + "\r\nOK: \"a\",b\n";
        results.push_back(result);
        ++test;
    }
    // Bytes that no name of a folder can hold, but an answer shown as its first difference can.
    RunResult binary = run("", "expresie", 9, Verdict::Wrong, 0);
    binary.firstDifference = std::string("nul \0 eof \x1a end", 16);
    results.push_back(binary);
    Results expected = results;
    for (RunResult& result : expected) {
        result.contestant = readBackAs(result.contestant);
        result.firstDifference = readBackAs(result.firstDifference);
    }
    EXPECT_NO_FATAL_FAILURE(standingstest::expectSameResults(expected, readBack(results)));
}

// A text field as both CSV files write it: never a formula for a spreadsheet, always valid UTF-8.
struct SafeFieldCase {
    const char* what;
    std::string text;
    std::string field;      // as csvQuoted writes it
    std::string readsBack;  // the text that results.csv gives back
};

void PrintTo(const SafeFieldCase& c, std::ostream* out) { *out << c.what; }

class SafeField : public testing::TestWithParam<SafeFieldCase> {};

TEST_P(SafeField, IsWrittenAsTextAndReadsBack) {
    const SafeFieldCase& c = GetParam();
    EXPECT_EQ(c.field, contest::csvQuoted(c.text));
    Results back = readBack({run(c.text, "job", 1, Verdict::Correct, 10)});
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(c.readsBack, back[0].contestant);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeField,
    testing::Values(
        SafeFieldCase{"a link formula", "=HYPERLINK(\"x\",\"a\")", "\"'=HYPERLINK(\"\"x\"\",\"\"a\"\")\"",
                      "=HYPERLINK(\"x\",\"a\")"},
        SafeFieldCase{"a command formula", "=cmd|' -C calc'!A0", "\"'=cmd|' -C calc'!A0\"", "=cmd|' -C calc'!A0"},
        SafeFieldCase{"plus", "+1+cmd", "\"'+1+cmd\"", "+1+cmd"},
        SafeFieldCase{"minus", "-2+3", "\"'-2+3\"", "-2+3"},
        SafeFieldCase{"at", "@SUM(A1)", "\"'@SUM(A1)\"", "@SUM(A1)"},
        SafeFieldCase{"a leading tab", "\t=1", "\"'\t=1\"", "\t=1"},
        SafeFieldCase{"a leading CR", "\r=1", "\"'\r=1\"", "\r=1"},
        SafeFieldCase{"an apostrophe", "'Ana", "\"''Ana\"", "'Ana"},
        SafeFieldCase{"two apostrophes", "''", "\"'''\"", "''"},
        SafeFieldCase{"a formula sign later on", "Ana=1", "\"Ana=1\"", "Ana=1"},
        SafeFieldCase{"a leading blank", " =1", "\" =1\"", " =1"},
        SafeFieldCase{"bytes that are not UTF-8", "a\xC0\xAF" "b", "\"a\\xC0\\xAFb\"", "a\\xC0\\xAFb"},
        SafeFieldCase{"UTF-8 kept", "\xC8\x98tefan", "\"\xC8\x98tefan\"", "\xC8\x98tefan"}),
    [](const testing::TestParamInfo<SafeFieldCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ResultsCsv, StandingsHeaderTaskIsTextToo) {
    EXPECT_EQ("'=1+1", contest::csvField("=1+1"));
    EXPECT_EQ("\"'=1,2\"", contest::csvField("=1,2"));
    EXPECT_EQ("job", contest::csvField("job"));
}

// A file written before the safe form holds such texts as they were: it reads as it did, but for
// bytes that are not UTF-8, which read as a file written now gives them.
TEST(ResultsCsv, AnOlderFileReadsAsANewOne) {
    // Written before the safe form, and before wait_ms and reason were columns.
    std::string text = "contestant,task,test,verdict,points,ticks,wall_ms,cpu_ms,memory_kib,ended_by,"
                       "confirmed_alone,first_difference\n"
                       "\"=SUM(A1)\",\"job\",1,correct,10,1,2,3,4,\"itself\",no,\"\"\n"
                       "\"'Ana\",\"job\",1,correct,10,1,2,3,4,\"itself\",no,\"bad \xFF\"\n";
    contest::ResultsParse parse = contest::parseResultsCsv(text);
    ASSERT_EQ("", parse.error);
    ASSERT_EQ(2u, parse.results.size());
    EXPECT_EQ("=SUM(A1)", parse.results[0].contestant);
    EXPECT_EQ("'Ana", parse.results[1].contestant);
    EXPECT_EQ("bad \\xFF", parse.results[1].firstDifference);
    EXPECT_EQ(-1, parse.results[1].waitMs);
    EXPECT_EQ(4, parse.results[1].memoryKib);
    EXPECT_EQ("", parse.results[1].reason);
    // A row of that file one field short is refused by its own width.
    EXPECT_EQ("line 2: 11 fields, 12 expected",
              contest::parseResultsCsv(text.substr(0, text.find('\n') + 1) + "a,job,1,correct,10,1,2,3,4,itself,no\n").error);
}

// A package's row: its test case's name in test, then its group, score and messages.
TEST(ResultsCsv, APackageRowIsExactlyThis) {
    RunResult accepted = standingstest::packageRun("Ana", "sume", 1, "secret/group1/01", Verdict::Accepted, "33.333333");
    accepted.ticks = 3;
    accepted.wallMs = 120;
    accepted.cpuMs = 100;
    accepted.waitMs = 5;
    accepted.memoryKib = 2048;
    accepted.teamMessage = "ok, \"half\"";
    accepted.judgeMessage = "=score 1/3";
    RunResult kit = run("Ana", "job", 4, Verdict::Correct, 10);
    testsupport::ScratchDirectory dir("kit-standings");
    contest::writeStandings(dir.path().string(), {accepted, kit});
    EXPECT_EQ(Header +
                  "\"Ana\",\"sume\",\"secret/group1/01\",accepted,0,3,120,100,5,2048,\"itself\",no,\"\",\"\","
                  "\"secret/group1\",33.333333,\"ok, \"\"half\"\"\",\"'=score 1/3\"\n"
                  "\"Ana\",\"job\",4,correct,10,0,0,0,,0,\"itself\",no,\"\",\"\"" + NoPackage + "\n",
              testsupport::readWhole(dir.path() / "results.csv"));
}

// Rows of package cells and of the kit's tasks side by side, every text of them hostile, and
// verdict words of either set in a task of the other.
Results packageAndKitRows() {
    Results results;
    const std::vector<std::string>& names = standingstest::hostileNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        std::string group = i % 2 == 0 ? "secret/" + name : "sample";
        RunResult row = standingstest::packageRun("Ana", "sume", static_cast<int>(i) + 1, group + "/" + name,
                                                  i % 3 == 0 ? Verdict::Accepted : Verdict::WrongAnswer,
                                                  i % 4 == 0 ? "0.000000" : "33.333333");
        row.group = group;
        row.teamMessage = "Tu: " + name + "\r\nline two";
        row.judgeMessage = i % 5 == 0 ? "" : name + ",\"" + name + "\"";
        row.reason = i % 7 == 0 ? name : "";
        row.cpuMs = static_cast<long>(100 * i);
        row.waitMs = i % 2 == 0 ? -1 : static_cast<long>(i);
        results.push_back(row);
    }
    results.push_back(standingstest::packageRun("Ana", "sume", static_cast<int>(names.size()) + 1,
                                                "secret/g2/big-100", Verdict::Correct, "100.000000"));
    results.push_back(run("Ana", "zumbarel", 0, Verdict::JudgeError, 0));
    results.push_back(standingstest::packageRun("Bob", "sume", 1, "secret/-1", Verdict::MemoryLimit, "0.000000"));
    results.push_back(standingstest::packageRun("Bob", "sume", 2, "secret/2", Verdict::RunTimeError, "0.000000"));
    results.push_back(run("Bob", "job", 3, Verdict::TimeLimit, 0));
    results.push_back(standingstest::packageRun("Bob", "sume", 3, "secret/3", Verdict::NotGraded, "0.000000"));
    return results;
}

TEST(ResultsCsv, PackageAndKitRowsReadBackAsWritten) {
    Results results = packageAndKitRows();
    Results expected = results;
    for (RunResult& result : expected) {
        for (std::string* text : {&result.testName, &result.group, &result.teamMessage, &result.judgeMessage,
                                  &result.reason, &result.contestant}) {
            *text = readBackAs(*text);
        }
    }
    Results back = readBack(results);
    EXPECT_NO_FATAL_FAILURE(standingstest::expectSameResults(expected, back));
    // A package's row is numbered by its place in its cell, whatever rows of other cells stand
    // between its rows.
    ASSERT_EQ(results.size(), back.size());
    EXPECT_EQ(3, back.back().test);
    EXPECT_EQ("secret/3", back.back().testName);
}

// A score that is not the kit's six decimals cannot break its row: it is quoted, and reading
// refuses it.
TEST(ResultsCsv, AScoreOfAnotherFormKeepsItsRowWholeAndIsRefusedOnReading) {
    RunResult odd = standingstest::packageRun("Ana", "sume", 1, "secret/1", Verdict::Accepted, "1,5\"\n");
    std::string text = contest::resultsCsvText({odd});
    EXPECT_NE(std::string::npos, text.find(",\"secret\",\"1,5\"\"\n\",\"\",\"\"\n")) << text;
    EXPECT_EQ("line 2: score is neither empty nor a number with six decimals", contest::parseResultsCsv(text).error);
}

// A results.csv written before package tasks (fourteen columns) reads as the same rows with the
// group, score and messages empty.
TEST(ResultsCsv, AFileBeforePackagesReadsWithTheirFieldsEmpty) {
    std::string text = "contestant,task,test,verdict,points,ticks,wall_ms,cpu_ms,wait_ms,memory_kib,ended_by,"
                       "confirmed_alone,reason,first_difference\n"
                       "\"Ana, B\",\"job\",3,wrong,0,7,412,250,12,1024,\"itself\",yes,\"\",\"Tu: 1 \"\"2\"\"\nOK: 3\"\n";
    contest::ResultsParse parse = contest::parseResultsCsv(text);
    ASSERT_EQ("", parse.error);
    EXPECT_NO_FATAL_FAILURE(standingstest::expectSameResults({measuredRun()}, parse.results));
    EXPECT_EQ("", parse.results[0].score);
    EXPECT_EQ("line 2: 13 fields, 14 expected",
              contest::parseResultsCsv(text.substr(0, text.find('\n') + 1) +
                                       "a,job,1,correct,10,1,2,3,5,4,itself,no,\n")
                  .error);
}

// Covers both ends of the 32-bit range, a negative number among them. The smallest is written as
// -2147483647 - 1 because 2147483648 does not fit an int, so negating it would give a wider type.
TEST(ResultsCsv, LargestNumbersReadBack) {
    RunResult result = run("x", "job", 9, Verdict::Correct, 2147483647);
    result.ticks = -2147483647 - 1;
    result.wallMs = 2147483647;
    result.cpuMs = 0;
    result.memoryKib = 2147483647;
    EXPECT_NO_FATAL_FAILURE(standingstest::expectSameResults({result}, readBack({result})));
}

// A contest without runs is valid and differs from an empty file, which is refused among the
// malformed cases. An empty error string means the text was accepted.
TEST(ResultsCsv, OnlyTheHeaderIsNoRuns) {
    EXPECT_TRUE(readBack({}).empty());
    contest::ResultsParse parse = contest::parseResultsCsv(Header);
    EXPECT_EQ("", parse.error);
    EXPECT_TRUE(parse.results.empty());
}

TEST(ResultsCsv, ReadsCrLfLineEndsAsASpreadsheetSavesThem) {
    std::string text =
        "contestant,task,test,verdict,points,ticks,wall_ms,cpu_ms,wait_ms,memory_kib,ended_by,confirmed_alone,"
        "reason,first_difference,group,score,team_message,judge_message\r\n"
        "Ana,job,3,wrong,0,7,412,250,12,1024,itself,yes,,\"Tu: 1\r\nOK: 3\",,,,\r\n";
    contest::ResultsParse parse = contest::parseResultsCsv(text);
    ASSERT_EQ("", parse.error);
    RunResult expected = measuredRun();
    expected.contestant = "Ana";
    expected.firstDifference = "Tu: 1\r\nOK: 3";
    standingstest::expectSameResults({expected}, parse.results);
}

struct MalformedCase {
    const char* what;
    std::string text;
    std::string error;
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.what; }

class MalformedResults : public testing::TestWithParam<MalformedCase> {};

const std::string GoodRow = "\"a\",\"job\",1,correct,10,1,2,3,5,4,\"itself\",no,\"\",\"\"" + NoPackage + "\n";

// The message has the line and the reason but no file name; readResults puts the path in front of
// it.
TEST_P(MalformedResults, IsRefusedWithItsLineAndReason) {
    EXPECT_EQ(GetParam().error, contest::parseResultsCsv(GetParam().text).error) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedResults,
    testing::Values(
        MalformedCase{"empty file", "", "empty, not even the header line"},
        MalformedCase{"another header", "name,task\n" + GoodRow,
                      "line 1: the header is not contestant,task,test,verdict,points,ticks,wall_ms,"
                      "cpu_ms,wait_ms,memory_kib,ended_by,confirmed_alone,reason,first_difference,group,score,"
                      "team_message,judge_message"},
        MalformedCase{"a field short",
                      Header + GoodRow + "\"a\",\"job\",2,correct,10,1,2,3,5,4,\"itself\",no,\"\",,,,\n",
                      "line 3: 17 fields, 18 expected"},
        MalformedCase{"a field more", Header + "\"a\",\"job\",2,correct,10,1,2,3,5,4,\"itself\",no,\"\",\"\",,,,,x\n",
                      "line 2: 19 fields, 18 expected"},
        MalformedCase{"a blank line", Header + GoodRow + "\n", "line 3: 1 fields, 18 expected"},
        MalformedCase{"the line counts lines inside quotes",
                      Header + "\"a\nb\",\"job\",1,correct,10,1,2,3,5,4,\"itself\",no,\"\",\"x\ny\",,,,\n" +
                          "\"a\",\"job\",1,right,10,1,2,3,5,4,\"itself\",no,\"\",\"\",,,,\n",
                      "line 5: the verdict is not one of " + VerdictWords},
        MalformedCase{"a quote never closed", Header + "\"a,\"job\",1,correct,10,1,2,3,5,4,\"itself\",no,\"\",,,,,\"\n",
                      "line 2: a field goes on after its closing quote"},
        MalformedCase{"the file ends inside quotes",
                      Header + "\"a\",\"job\",1,correct,10,1,2,3,5,4,\"itself\",no,\"\",,,,,\"x\n",
                      "line 2: a quoted field is never closed"},
        MalformedCase{"a quote inside a bare field", Header + "a\"b,job,1,correct,10,1,2,3,5,4,itself,no,,,,,,\n",
                      "line 2: a quote inside a field that does not begin with one"},
        MalformedCase{"a bare CR", Header + "a\rb,job,1,correct,10,1,2,3,5,4,itself,no,,,,,,\n",
                      "line 2: a CR outside quotes"},
        MalformedCase{"a test that is no number", Header + "a,job,x,correct,10,1,2,3,5,4,itself,no,,,,,,\n",
                      "line 2: test is not a decimal integer"},
        MalformedCase{"points with a plus", Header + "a,job,1,correct,+10,1,2,3,5,4,itself,no,,,,,,\n",
                      "line 2: points is not a decimal integer"},
        MalformedCase{"ticks in hexadecimal", Header + "a,job,1,correct,10,$1,2,3,5,4,itself,no,,,,,,\n",
                      "line 2: ticks is not a decimal integer"},
        MalformedCase{"wall time with a leading zero", Header + "a,job,1,correct,10,1,02,3,5,4,itself,no,,,,,,\n",
                      "line 2: wall_ms is not a decimal integer"},
        MalformedCase{"CPU time empty", Header + "a,job,1,correct,10,1,2,,5,4,itself,no,,,,,,\n",
                      "line 2: cpu_ms is not a decimal integer"},
        MalformedCase{"memory past 32 bits", Header + "a,job,1,correct,10,1,2,3,5,2147483648,itself,no,,,,,,\n",
                      "line 2: memory_kib is not a decimal integer"},
        MalformedCase{"wait time negative", Header + "a,job,1,correct,10,1,2,3,-5,4,itself,no,,,,,,\n",
                      "line 2: wait_ms is neither empty nor a decimal integer"},
        MalformedCase{"a score of fewer decimals", Header + "a,sume,secret/1,accepted,0,1,2,3,5,4,itself,no,,,secret,33.3,,\n",
                      "line 2: score is neither empty nor a number with six decimals"},
        MalformedCase{"a score with a leading zero",
                      Header + "a,sume,secret/1,accepted,0,1,2,3,5,4,itself,no,,,secret,01.000000,,\n",
                      "line 2: score is neither empty nor a number with six decimals"},
        MalformedCase{"a negative score", Header + "a,sume,secret/1,accepted,0,1,2,3,5,4,itself,no,,,secret,-1.000000,,\n",
                      "line 2: score is neither empty nor a number with six decimals"},
        MalformedCase{"a kit task's row named like a package's test",
                      Header + "a,job,secret/1,correct,10,1,2,3,5,4,itself,no,,,,,,\n",
                      "line 2: test is not a decimal integer"},
        MalformedCase{"a package's row still needs its numbers",
                      Header + "a,sume,secret/1,accepted,0,1,x,3,5,4,itself,no,,,secret,1.000000,,\n",
                      "line 2: wall_ms is not a decimal integer"},
        MalformedCase{"confirmed neither yes nor no", Header + "a,job,1,correct,10,1,2,3,5,4,itself,true,,,,,,\n",
                      "line 2: confirmed_alone is not one of yes, no, unconfirmed"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ReadResults, AMalformedFileStopsWithOneLineNamingItsPlace) {
    testsupport::TemporaryFile file(Header + "a,job,1,correct,10,1,2,3,5,4,itself,maybe,,,,,,\n", "kit-results");
    standingstest::CatchStops stops;
    testing::internal::CaptureStdout();
    int status = -1;
    try {
        contest::readResults(file.path());
    } catch (const standingstest::Stopped& stopped) {
        status = stopped.status;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(65, status);
    EXPECT_EQ(file.path() + ": line 2: confirmed_alone is not one of yes, no, unconfirmed\r\n", out);
}

TEST(ReadResults, AMissingFileStopsWithALineNamingItAndTheCause) {
    testsupport::ScratchDirectory dir("kit-standings");
    standingstest::CatchStops stops;
    kit::setProgramName("grade-contest");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = -1;
    try {
        contest::readResults((dir.path() / "results.csv").string());
    } catch (const standingstest::Stopped& stopped) {
        status = stopped.status;
    }
    EXPECT_EQ("grade-contest: " + (dir.path() / "results.csv").string() + ": nu exista (eroarea 2)\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(2, status);
}

}  // namespace
