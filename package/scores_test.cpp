#include "scores.h"

#include "package_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kitpackage {
namespace {

using fixture::Files;

const std::string G = "data/secret/";

CaseOutcome ac() { return {Verdict::Accepted, std::nullopt, std::nullopt, {}}; }
CaseOutcome wa() { return {Verdict::WrongAnswer, std::nullopt, std::nullopt, {}}; }
CaseOutcome score(const std::string& text) { return {Verdict::Accepted, text, std::nullopt, {}}; }
CaseOutcome multiplier(const std::string& text) { return {Verdict::Accepted, std::nullopt, text, {}}; }

// A package of groups, each "name: test_group.yaml text" with its number of cases.
struct GroupSpec {
    std::string name;
    std::string config;
    int cases;
};

TestData package(const std::filesystem::path& root, const std::string& secretConfig, const std::vector<GroupSpec>& groups,
                 int samples = 1) {
    Files files;
    for (int s = 0; s < samples; ++s) {
        files["data/sample/" + std::to_string(s) + ".in"] = "";
        files["data/sample/" + std::to_string(s) + ".ans"] = "";
    }
    if (!secretConfig.empty()) files[G + "test_group.yaml"] = secretConfig;
    for (const GroupSpec& group : groups) {
        std::string folder = group.name.empty() ? G : G + group.name + "/";
        if (!group.name.empty()) files[folder + "test_group.yaml"] = group.config;
        for (int c = 0; c < group.cases; ++c) {
            files[folder + std::to_string(c) + ".in"] = "";
            files[folder + std::to_string(c) + ".ans"] = "";
        }
    }
    return fixture::readWritten(root, fixture::ScoringYaml, files);
}

std::vector<std::optional<CaseOutcome>> outcomes(std::initializer_list<CaseOutcome> list) {
    return {list.begin(), list.end()};
}

TEST(Scores, ThirdsOfASumGroupAddUpExactly) {
    testsupport::ScratchDirectory scratch;
    TestData data = package(scratch.path(), "", {{"", "", 3}}, 0);
    Scores all = aggregate(data, ProblemType::Scoring, outcomes({ac(), ac(), ac()}));
    EXPECT_EQ(all.total, 100);
    EXPECT_EQ(sixDecimals(all.total), "100.000000");
    Scores one = aggregate(data, ProblemType::Scoring, outcomes({ac(), wa(), wa()}));
    EXPECT_EQ(one.total, mpq_class(100, 3));
    EXPECT_EQ(sixDecimals(one.total), "33.333333");
    EXPECT_EQ(sixDecimals(aggregate(data, ProblemType::Scoring, outcomes({ac(), ac(), wa()})).total), "66.666667");
}

TEST(Scores, NinetyNineThirdsMakeExactlyTheirMaximum) {
    testsupport::ScratchDirectory scratch;
    TestData data = package(scratch.path(), "max_score: 99\n", {{"", "", 297}}, 0);
    std::vector<std::optional<CaseOutcome>> all(297, ac());
    Scores scores = aggregate(data, ProblemType::Scoring, all);
    EXPECT_EQ(scores.total, 99);
    EXPECT_TRUE(scores.judgeErrors.empty());
}

TEST(Scores, EachAggregationWithRequirePass) {
    testsupport::ScratchDirectory scratch;
    // sample (1 case), a: pass-fail 20, b: sum 30 over 3 cases needing a, c: min 50 over 2 cases needing a and sample.
    TestData data = package(scratch.path(), "",
                            {{"a", "max_score: 20\n", 2},
                             {"b", "max_score: 30\nscore_aggregation: sum\nrequire_pass: secret/a\n", 3},
                             {"c", "max_score: 50\nscore_aggregation: min\nrequire_pass: [sample, secret/a]\n", 2}});
    struct Row {
        const char* what;
        std::vector<std::optional<CaseOutcome>> outcomes;  // sample, a0 a1, b0 b1 b2, c0 c1
        std::string total;
        bool accepted;
    };
    const Row rows[] = {
        {"all accepted", {ac(), ac(), ac(), ac(), ac(), ac(), ac(), ac()}, "100.000000", true},
        {"a fails: b and c not run", {ac(), ac(), wa(), ac(), ac(), ac(), ac(), ac()}, "0.000000", false},
        {"sample fails: c not run", {wa(), ac(), ac(), ac(), ac(), ac(), ac(), ac()}, "50.000000", false},
        {"b partly", {ac(), ac(), ac(), ac(), wa(), ac(), ac(), ac()}, "90.000000", false},
        {"c's least score", {ac(), ac(), ac(), ac(), ac(), ac(), multiplier("0.5"), multiplier("0.25")}, "62.500000", true},
        {"c with a failed case scores 0", {ac(), ac(), ac(), ac(), ac(), ac(), multiplier("0.5"), wa()}, "50.000000", false},
        {"b by multipliers", {ac(), ac(), ac(), multiplier("1"), multiplier(".5"), multiplier("0"), ac(), ac()}, "85.000000", true},
        {"a case not run counts as not accepted", {ac(), std::nullopt, ac(), ac(), ac(), ac(), ac(), ac()}, "0.000000", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Scores scores = aggregate(data, ProblemType::Scoring, row.outcomes);
        EXPECT_EQ(sixDecimals(scores.total), row.total);
        EXPECT_EQ(scores.accepted, row.accepted);
        EXPECT_TRUE(scores.judgeErrors.empty()) << scores.judgeErrors.front();
    }
    Scores skipped = aggregate(data, ProblemType::Scoring, rows[1].outcomes);
    EXPECT_FALSE(skipped.groups[3].run);
    EXPECT_FALSE(skipped.cases[3].run);
    EXPECT_FALSE(requirementsMet(data, 3, rows[1].outcomes));
    EXPECT_TRUE(requirementsMet(data, 3, rows[0].outcomes));
}

TEST(Scores, UnboundedGroupsTakeScoreTxt) {
    testsupport::ScratchDirectory scratch;
    TestData data = package(scratch.path(), "max_score: unbounded\n",
                            {{"a", "score_aggregation: sum\n", 2}, {"b", "score_aggregation: min\n", 2}}, 0);
    Scores scores = aggregate(data, ProblemType::Scoring,
                              outcomes({score("1.5"), score("2.25\n"), score("7"), score("1e3")}));
    EXPECT_TRUE(scores.judgeErrors.empty());
    EXPECT_EQ(scores.groups[2].score, mpq_class(15, 4));
    EXPECT_EQ(scores.groups[3].score, 7);
    EXPECT_EQ(sixDecimals(scores.total), "10.750000");
    EXPECT_FALSE(scores.cases[0].maxScore);
}

TEST(Scores, AScoreWithinOneBillionthOfItsMaximumIsTheMaximum) {
    testsupport::ScratchDirectory scratch;
    TestData data = package(scratch.path(), "max_score: 10\n", {{"a", "max_score: 10\nscore_aggregation: min\n", 1}}, 0);
    EXPECT_EQ(aggregate(data, ProblemType::Scoring, outcomes({score("10.000000001")})).total, 10);
    EXPECT_EQ(aggregate(data, ProblemType::Scoring, outcomes({score("9.999999999")})).total, 10);
    EXPECT_EQ(aggregate(data, ProblemType::Scoring, outcomes({score("9.999999998")})).total, mpq_class(4999999999, 500000000));
    Scores over = aggregate(data, ProblemType::Scoring, outcomes({score("10.000000002")}));
    EXPECT_EQ(over.cases[0].verdict, Verdict::JudgeError);
    EXPECT_EQ(over.total, 0);
}

TEST(Scores, EveryJudgeErrorRuleOfTheValidatorsScoreFiles) {
    testsupport::ScratchDirectory bounded, unbounded;
    TestData sum = package(bounded.path(), "",
                           {{"a", "max_score: 40\n", 1}, {"b", "max_score: 60\nscore_aggregation: sum\n", 1}});
    TestData open = package(unbounded.path(), "max_score: unbounded\n", {{"a", "score_aggregation: sum\n", 1}}, 0);
    struct Row {
        const char* what;
        const TestData& data;
        std::vector<std::optional<CaseOutcome>> outcomes;
        std::string error;
    };
    CaseOutcome rejectedWithScore = wa();
    rejectedWithScore.scoreText = "1";
    CaseOutcome bothFiles = score("1");
    bothFiles.multiplierText = "1";
    CaseOutcome validatorFault{Verdict::JudgeError, std::nullopt, std::nullopt, "validatorul a iesit cu 1"};
    const Row rows[] = {
        {"unbounded without score.txt", open, {ac()}, "secret/a/0: lipseste score.txt intr-o grupa fara scor maxim"},
        {"rejected with score.txt", sum, {ac(), ac(), rejectedWithScore},
         "secret/b/0: validatorul a scris un scor pentru un test respins"},
        {"multiplier when unbounded", open, {multiplier("0.5")},
         "secret/a/0: score_multiplier.txt intr-o grupa fara scor maxim"},
        {"both files", sum, {ac(), ac(), bothFiles}, "secret/b/0: validatorul a scris si score.txt, si score_multiplier.txt"},
        {"score in a pass-fail group", sum, {ac(), score("40"), ac()},
         "secret/a/0: validatorul a scris un scor intr-o grupa pass-fail"},
        {"score above the case maximum", sum, {ac(), ac(), score("60.5")},
         "secret/b/0: score.txt depaseste scorul maxim al testului"},
        {"multiplier above 1", sum, {ac(), ac(), multiplier("1.5")}, "secret/b/0: score_multiplier.txt nu este intre 0 si 1"},
        {"negative multiplier", sum, {ac(), ac(), multiplier("-0.1")}, "secret/b/0: score_multiplier.txt nu este intre 0 si 1"},
        {"negative score", open, {score("-1")}, "secret/a/0: score.txt este negativ"},
        {"score not a number", sum, {ac(), ac(), score("nan")}, "secret/b/0: score.txt nu contine un numar"},
        {"two numbers", sum, {ac(), ac(), score("1 2")}, "secret/b/0: score.txt nu contine un numar"},
        {"empty multiplier", sum, {ac(), ac(), multiplier("")}, "secret/b/0: score_multiplier.txt nu contine un numar"},
        {"the validator's own fault", sum, {ac(), ac(), validatorFault}, "secret/b/0: validatorul a iesit cu 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Scores scores = aggregate(row.data, ProblemType::Scoring, row.outcomes);
        ASSERT_EQ(scores.judgeErrors.size(), 1u);
        EXPECT_EQ(scores.judgeErrors[0], row.error);
        EXPECT_EQ(std::count_if(scores.cases.begin(), scores.cases.end(),
                                [](const CaseScore& c) { return c.verdict == Verdict::JudgeError; }),
                  1);
    }
}

TEST(Scores, ScoreFilesOfSamplesAreIgnored) {
    testsupport::ScratchDirectory scratch;
    TestData data = package(scratch.path(), "", {{"", "", 1}});
    Scores scores = aggregate(data, ProblemType::Scoring, outcomes({score("1000"), ac()}));
    EXPECT_TRUE(scores.judgeErrors.empty());
    EXPECT_EQ(scores.total, 100);
}

TEST(Scores, AGroupAboveItsMaximumIsAJudgeError) {
    testsupport::ScratchDirectory scratch;
    // secret's 100 is less than its groups' 60 + 60.
    TestData data = package(scratch.path(), "",
                            {{"a", "max_score: 60\nscore_aggregation: sum\n", 1}, {"b", "max_score: 60\nscore_aggregation: sum\n", 1}}, 0);
    Scores scores = aggregate(data, ProblemType::Scoring, outcomes({ac(), ac()}));
    ASSERT_EQ(scores.judgeErrors.size(), 1u);
    EXPECT_EQ(scores.judgeErrors[0], "secret: scorul grupei depaseste max_score");
    EXPECT_EQ(aggregate(data, ProblemType::Scoring, outcomes({ac(), wa()})).total, 60);
}

TEST(Scores, PassFailProblemCountsHundredWhenEveryCaseIsAccepted) {
    testsupport::ScratchDirectory scratch;
    fixture::write(scratch.path(), {{"data/sample/1.in", ""}, {"data/sample/1.ans", ""}, {G + "1.in", ""}, {G + "1.ans", ""},
                                    {G + "2.in", ""}, {G + "2.ans", ""}});
    TestData data = fixture::readWritten(scratch.path(), fixture::PassFailYaml, {});
    EXPECT_EQ(aggregate(data, ProblemType::PassFail, outcomes({ac(), ac(), ac()})).total, 100);
    EXPECT_EQ(aggregate(data, ProblemType::PassFail, outcomes({wa(), ac(), ac()})).total, 0);
    EXPECT_EQ(aggregate(data, ProblemType::PassFail, outcomes({ac(), ac(), wa()})).total, 0);
}

TEST(Scores, SixDecimalsRoundHalfUp) {
    EXPECT_EQ(sixDecimals(mpq_class(0)), "0.000000");
    EXPECT_EQ(sixDecimals(mpq_class(2, 3)), "0.666667");
    EXPECT_EQ(sixDecimals(mpq_class(1, 2000000)), "0.000001");
    EXPECT_EQ(sixDecimals(mpq_class(1, 2000001)), "0.000000");
    EXPECT_EQ(sixDecimals(mpq_class(123456789)), "123456789.000000");
}

}  // namespace
}  // namespace kitpackage
