// compareResults: what changed between two gradings, its lines and its exit status.
#include <algorithm>

#include <gtest/gtest.h>

#include "runs.h"
#include "standings.h"
#include "standings_parts.h"
#include "support.h"

namespace {

using contest::Results;
using contest::RunResult;
using contest::Verdict;
using standingstest::run;

// Checks the comparison of two gradings end to end: small lists of runs are written out as
// standings folders, the comparison reads them back from disk, and its two output streams and
// status are held against exact text. Status 0 goes with no output, 1 with one line per changed
// run, and 2 with a single message on standard error and nothing on standard output. The cases
// derive from one baseline through helpers that return altered copies, so no case can disturb
// another.
struct Comparison {
    // No expected status is -1, so a result that was never filled in cannot pass.
    int status = -1;
    std::string out;
    std::string err;
};

// Both streams are captured around the one call and released before returning, because googletest
// allows only one capture of a stream at a time and the next comparison starts its own.
Comparison compare(const std::string& oldDir, const std::string& newDir) {
    Comparison result;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result.status = contest::compareResults(oldDir, newDir);
    result.err = testing::internal::GetCapturedStderr();
    result.out = testing::internal::GetCapturedStdout();
    return result;
}

// Takes runs rather than folders, unlike the contest function of the same name. The two scratch
// folders are locals, so they stay in place until the comparison in the return statement is done.
Comparison compareResults(const Results& before, const Results& after) {
    testsupport::ScratchDirectory oldDir("kit-old"), newDir("kit-new");
    contest::writeStandings(oldDir.path().string(), before);
    contest::writeStandings(newDir.path().string(), after);
    return compare(oldDir.path().string(), newDir.path().string());
}

// The cases pick runs by their position here: 0 to 2 are Ana's, 3 and 4 Bob's. Reordering or
// inserting a run changes what those cases alter and the text they expect. Ana's job runs stand
// before her expresie run, so output sorted by task differs from this order.
Results baseline() {
    return {
        run("Ana", "job", 0, Verdict::Correct, 10),
        run("Ana", "job", 1, Verdict::Wrong, 0),
        run("Ana", "expresie", 0, Verdict::Absent, 0),
        run("Bob", "job", 0, Verdict::TimeOut, 0),
        run("Bob", "job", 1, Verdict::Correct, 10),
    };
}

// The index is not checked and must lie within the list. The run's other fields keep their values.
Results with(Results results, size_t index, Verdict verdict, int points) {
    results[index].verdict = verdict;
    results[index].points = points;
    return results;
}

// Alters every run but leaves contestant, task, test, verdict and points alone, the fields that
// identify a run or count as a change.
Results timesChanged() {
    Results results = baseline();
    for (RunResult& result : results) {
        result.wallMs += 300;
        result.cpuMs += 200;
        result.ticks += 5;
        result.memoryKib += 1024;
        // Inverted rather than set, so that it differs from the baseline whatever value it had
        // there.
        result.confirmedAlone = !result.confirmedAlone;
        result.endedBy = "time-out";
        result.firstDifference = "Tu: x";
    }
    return results;
}

// The index must name an existing run. Later runs move down by one: with run 2 gone, index 1 is
// still Ana's job test 1, but Bob's first run is now at 2.
Results without(Results results, size_t index) {
    results.erase(results.begin() + static_cast<long>(index));
    return results;
}

Results reversed(Results results) {
    std::reverse(results.begin(), results.end());
    return results;
}

Results plus(Results results, const RunResult& extra) {
    results.push_back(extra);
    return results;
}

struct CompareCase {
    const char* what;
    Results before;
    Results after;
    std::string out;
    int status;
};

// Lets googletest show a case by its description in place of its raw bytes.
void PrintTo(const CompareCase& c, std::ostream* out) { *out << c.what; }

class CompareGradings : public testing::TestWithParam<CompareCase> {};

// A found difference is a normal outcome, so standard error must stay empty even when the status
// is 1.
TEST_P(CompareGradings, ListsTheChangedRunsAndSaysSoInItsStatus) {
    Comparison result = compareResults(GetParam().before, GetParam().after);
    EXPECT_EQ(GetParam().out, result.out) << GetParam().what;
    EXPECT_EQ(GetParam().status, result.status) << GetParam().what;
    EXPECT_EQ("", result.err) << GetParam().what;
}

// In the case with every change, the old side has runs 0 and 4 turned to wrong 0, and the new side
// lacks run 2 and has run 1 correct. That gives four lines, with expresie before job, while Bob's
// unchanged time-out is not listed. Case names come from the index, since the descriptions hold
// spaces and commas that test names may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareGradings,
    testing::Values(
        CompareCase{"the same grading", baseline(), baseline(), "", 0},
        CompareCase{"nothing at all on either side", {}, {}, "", 0},
        CompareCase{"times, memory, how it ended and confirmation are not a change", baseline(),
                    timesChanged(), "", 0},
        CompareCase{"the order of the rows is not a change", baseline(),
                    reversed(baseline()), "", 0},
        CompareCase{"a verdict changed, the points the same", baseline(),
                    with(baseline(), 3, Verdict::Wrong, 0), "Bob\tjob\t0\ttime-out 0 -> wrong 0\n", 1},
        CompareCase{"the points changed, the verdict the same", baseline(),
                    with(baseline(), 0, Verdict::Correct, 5), "Ana\tjob\t0\tcorrect 10 -> correct 5\n", 1},
        CompareCase{"both changed", baseline(), with(baseline(), 1, Verdict::Correct, 10),
                    "Ana\tjob\t1\twrong 0 -> correct 10\n", 1},
        CompareCase{"a run on the new side only", baseline(),
                    plus(baseline(), run("Cyd", "zumbarel", 2, Verdict::Correct, 10)),
                    "Cyd\tzumbarel\t2\tnone -> correct 10\n", 1},
        CompareCase{"a run on the old side only", baseline(), without(baseline(), 2),
                    "Ana\texpresie\t0\tabsent 0 -> none\n", 1},
        CompareCase{"every change, by contestant, task and test",
                    with(with(baseline(), 4, Verdict::Wrong, 0), 0, Verdict::Wrong, 0),
                    with(without(baseline(), 2), 1, Verdict::Correct, 10),
                    "Ana\texpresie\t0\tabsent 0 -> none\n"
                    "Ana\tjob\t0\twrong 0 -> correct 10\n"
                    "Ana\tjob\t1\twrong 0 -> correct 10\n"
                    "Bob\tjob\t1\twrong 0 -> correct 10\n",
                    1},
        CompareCase{"a hostile name stays on its line",
                    {run("a\tb\nc\x1b[2J", "job", 0, Verdict::Wrong, 0)},
                    {run("a\tb\nc\x1b[2J", "job", 0, Verdict::Correct, 10)},
                    "a\\x09b\\x0Ac\\x1B[2J\tjob\t0\twrong 0 -> correct 10\n", 1}),
    [](const testing::TestParamInfo<CompareCase>& info) { return "Case" + std::to_string(info.index); });

TEST(CompareTrouble, AMissingResultsFileIsTroubleOnOneLine) {
    testsupport::ScratchDirectory graded("kit-new"), empty("kit-old");
    contest::writeStandings(graded.path().string(), baseline());
    // Each side is missing in turn, and the message must name the empty folder both times.
    for (bool oldMissing : {true, false}) {
        std::string oldDir = (oldMissing ? empty : graded).path().string();
        std::string newDir = (oldMissing ? graded : empty).path().string();
        Comparison result = compare(oldDir, newDir);
        EXPECT_EQ(2, result.status);
        EXPECT_EQ("", result.out);
        EXPECT_EQ("grade-contest --compare: cannot read " + empty.path().string() +
                      "/results.csv: No such file or directory\n",
                  result.err);
    }
}

TEST(CompareTrouble, AMalformedResultsFileIsTroubleNamingItsLine) {
    testsupport::ScratchDirectory oldDir("kit-old"), newDir("kit-new");
    contest::writeStandings(oldDir.path().string(), baseline());
    contest::writeStandings(newDir.path().string(), baseline());
    std::string path = (newDir.path() / "results.csv").string();
    testsupport::writeFile(path,
                           testsupport::readWhole(path) + "\"Ana\",\"job\",2,fine,0,0,0,0,,0,\"\",no,\"\",\"\",\"\",,\"\",\"\"\n");
    Comparison result = compare(oldDir.path().string(), newDir.path().string());
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("grade-contest --compare: " + path +
                  ": line 7: the verdict is not one of correct, wrong, absent, time-out, not-submitted, "
                  "not-started, kit-failure, not-graded, compile-error, accepted, wrong-answer, time-limit, "
                  "run-time-error, memory-limit, output-limit, judge-error\n",
              result.err);
}

TEST(CompareTrouble, ARunListedTwiceIsTrouble) {
    testsupport::ScratchDirectory oldDir("kit-old"), newDir("kit-new");
    // The repeated run is an exact copy, so even two rows that agree are refused.
    contest::writeStandings(oldDir.path().string(), plus(baseline(), baseline()[1]));
    contest::writeStandings(newDir.path().string(), baseline());
    Comparison result = compare(oldDir.path().string(), newDir.path().string());
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("grade-contest --compare: " + oldDir.path().string() +
                  "/results.csv holds the run of Ana, job, test 1 twice\n",
              result.err);
}

TEST(CompareTrouble, AFolderGivenWithASlashAtItsEndIsTheSame) {
    testsupport::ScratchDirectory oldDir("kit-old"), newDir("kit-new");
    contest::writeStandings(oldDir.path().string() + "/", baseline());
    contest::writeStandings(newDir.path().string(), with(baseline(), 0, Verdict::Wrong, 0));
    // One run differs on purpose: status 1 and its line prove that both folders were read, which
    // an empty result would not show as clearly.
    Comparison result = compare(oldDir.path().string() + "/", newDir.path().string() + "/");
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("Ana\tjob\t0\tcorrect 10 -> wrong 0\n", result.out);
}

}  // namespace

namespace {

using standingstest::packageRun;

Results packageBaseline() {
    return {
        run("Ana", "job", 0, Verdict::Correct, 10),
        packageRun("Ana", "sume", 1, "sample/1", Verdict::Accepted, "0.000000"),
        packageRun("Ana", "sume", 2, "secret/g1/01", Verdict::Accepted, "33.333333"),
        packageRun("Ana", "sume", 3, "secret/g1/02", Verdict::WrongAnswer, "0.000000"),
    };
}

Results withScore(Results results, size_t index, Verdict verdict, const std::string& score) {
    results[index].verdict = verdict;
    results[index].score = score;
    return results;
}

// A package's test is the same run when its name is, whatever its number; its points are not
// its score and are not compared.
Results renumberedWithOtherPoints() {
    Results results = packageBaseline();
    for (RunResult& result : results) {
        if (!result.group.empty()) result.points += 7;
        result.judgeMessage = "another judge message";
        result.teamMessage = "another team message";
    }
    std::swap(results[2], results[3]);
    results[2].test = 2;
    results[3].test = 3;
    return results;
}

INSTANTIATE_TEST_SUITE_P(
    Packages, CompareGradings,
    testing::Values(
        CompareCase{"the same package grading", packageBaseline(), packageBaseline(), "", 0},
        CompareCase{"a changed score, the verdict the same", packageBaseline(),
                    withScore(packageBaseline(), 2, Verdict::Accepted, "20.000000"),
                    "Ana\tsume\tsecret/g1/01\taccepted 33.333333 -> accepted 20.000000\n", 1},
        CompareCase{"a changed verdict, the score the same", packageBaseline(),
                    withScore(packageBaseline(), 3, Verdict::TimeLimit, "0.000000"),
                    "Ana\tsume\tsecret/g1/02\twrong-answer 0.000000 -> time-limit 0.000000\n", 1},
        CompareCase{"another number, points and messages are no change", packageBaseline(),
                    renumberedWithOtherPoints(), "", 0},
        CompareCase{"a test on one side only, by its name",
                    packageBaseline(),
                    plus(packageBaseline(), packageRun("Ana", "sume", 4, "secret/g2/01", Verdict::Accepted,
                                                       "66.666667")),
                    "Ana\tsume\tsecret/g2/01\tnone -> accepted 66.666667\n", 1},
        CompareCase{"a kit run beside them still by its points",
                    packageBaseline(), with(packageBaseline(), 0, Verdict::Correct, 5),
                    "Ana\tjob\t0\tcorrect 10 -> correct 5\n", 1}),
    [](const testing::TestParamInfo<CompareCase>& info) { return "Case" + std::to_string(info.index); });

TEST(CompareTrouble, APackageTestListedTwiceIsTroubleNamingIt) {
    testsupport::ScratchDirectory oldDir("kit-old"), newDir("kit-new");
    Results twice = plus(packageBaseline(), packageBaseline()[2]);
    twice.back().test = 4;
    contest::writeStandings(oldDir.path().string(), twice);
    contest::writeStandings(newDir.path().string(), packageBaseline());
    Comparison result = compare(oldDir.path().string(), newDir.path().string());
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("grade-contest --compare: " + oldDir.path().string() +
                  "/results.csv holds the run of Ana, sume, test secret/g1/01 twice\n",
              result.err);
}

}  // namespace
