#include "testdata.h"

#include "package_fixture.h"
#include "refusal.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kitpackage {
namespace {

using fixture::Files;
using fixture::PassFailYaml;
using fixture::ScoringYaml;

std::vector<std::string> namesOf(const TestData& data) {
    std::vector<std::string> names;
    for (const TestCase& test : data.cases) names.push_back(test.name);
    return names;
}

TEST(TestData, CasesInTheFormatsOrderWithExactNamesAndIgnoredEntries) {
    testsupport::ScratchDirectory scratch;
    TestData data = fixture::readWritten(scratch.path(), PassFailYaml,
                                         {{"data/sample/b.in", "1"}, {"data/sample/b.ans", "1"},
                                          {"data/sample/a.in", "1"}, {"data/sample/a.ans", "1"},
                                          {"data/secret/B.in", "1"}, {"data/secret/B.ans", "1"},
                                          {"data/secret/a.in", "1"}, {"data/secret/a.ans", "1"},
                                          {"data/secret/10.in", "1"}, {"data/secret/10.ans", "1"},
                                          {"data/secret/9.in", "1"}, {"data/secret/9.ans", "1"},
                                          {"data/secret/c.IN", "1"}, {"data/secret/c.ans.txt", "1"},
                                          {"data/secret/.hidden.in", "1"}, {"data/secret/-dash.in", "1"},
                                          {"data/secret/sp ace.in", "1"}, {"data/secret/a.out", "1"},
                                          {"data/secret/.git/", ""}, {"data/secret/a.files/x.txt", "x"}});
    EXPECT_EQ(namesOf(data), (std::vector<std::string>{"sample/a", "sample/b", "secret/10", "secret/9", "secret/B",
                                                       "secret/a"}));
    EXPECT_TRUE(data.cases[0].fullFeedback);
    EXPECT_FALSE(data.cases[2].fullFeedback);
    EXPECT_EQ(data.cases[5].files, scratch.path() / "data/secret/a.files");
    EXPECT_EQ(data.cases[5].input, scratch.path() / "data/secret/a.in");
    EXPECT_EQ(data.cases[5].answer, scratch.path() / "data/secret/a.ans");
    EXPECT_FALSE(data.cases[4].files);
}

TEST(TestData, TwoHundredCasesInNestedFoldersOfGroups) {
    testsupport::ScratchDirectory scratch;
    Files files{{"data/secret/test_group.yaml", "max_score: 100\n"},
                {"data/secret/g1/test_group.yaml", "max_score: 40\nscore_aggregation: sum\n"},
                {"data/secret/g2/test_group.yaml", "max_score: 60\nscore_aggregation: min\n"}};
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        std::string group = i < 120 ? "g1" : "g2";
        std::string folder = "secret/" + group + "/d" + std::to_string(i % 4) + (i % 3 == 0 ? "/deeper" : "");
        std::string name = folder + "/t" + std::to_string(1000 + i);
        files["data/" + name + ".in"] = std::to_string(i) + "\n";
        files["data/" + name + ".ans"] = std::to_string(i) + "\n";
        expected.push_back(name);
    }
    TestData data = fixture::readWritten(scratch.path(), ScoringYaml, files);
    std::sort(expected.begin(), expected.begin() + 120);
    std::sort(expected.begin() + 120, expected.end());
    EXPECT_EQ(namesOf(data), expected);
    ASSERT_EQ(data.groups.size(), 4u);
    EXPECT_EQ(data.groups[2].name, "secret/g1");
    EXPECT_EQ(data.groups[2].cases.size(), 120u);
    EXPECT_EQ(data.groups[3].cases.size(), 80u);
    EXPECT_EQ(data.groups[3].aggregation, Aggregation::Min);
    EXPECT_EQ(*data.groups[3].maxScore, 60);
    for (size_t index : data.groups[3].cases) EXPECT_EQ(data.cases[index].group, 3u);
}

TEST(TestData, SettingsInheritedFromCaseThenGroupThenSecret) {
    testsupport::ScratchDirectory scratch;
    TestData data = fixture::readWritten(
        scratch.path(), ScoringYaml,
        {{"data/sample/test_group.yaml", "output_validator_args: [case_sensitive]\nfull_feedback: false\n"},
         {"data/sample/1.in", ""}, {"data/sample/1.ans", ""},
         {"data/secret/test_group.yaml", "args: [fast]\noutput_validator_args: [float_tolerance, '1e-6']\n"},
         {"data/secret/a/test_group.yaml",
          "max_score: 30\nscore_aggregation: sum\noutput_validator_args: [space_change_sensitive]\n"},
         {"data/secret/a/1.in", ""}, {"data/secret/a/1.ans", ""},
         {"data/secret/a/2.in", ""}, {"data/secret/a/2.ans", ""},
         {"data/secret/a/2.yaml", "args: [slow, '2']\nfull_feedback: true\nhint: mic\ninput_validator_args: {v1: [x]}\n"},
         {"data/secret/b/test_group.yaml", "max_score: 70\n"},
         {"data/secret/b/1.in", ""}, {"data/secret/b/1.ans", ""}});
    ASSERT_EQ(data.cases.size(), 4u);
    const TestCase& sample = data.cases[0];
    EXPECT_EQ(sample.outputValidatorArgs, (std::vector<std::string>{"case_sensitive"}));
    EXPECT_FALSE(sample.fullFeedback);
    EXPECT_TRUE(sample.args.empty());
    const TestCase& a1 = data.cases[1];
    EXPECT_EQ(a1.args, (std::vector<std::string>{"fast"}));
    EXPECT_EQ(a1.outputValidatorArgs, (std::vector<std::string>{"space_change_sensitive"}));
    const TestCase& a2 = data.cases[2];
    EXPECT_EQ(a2.args, (std::vector<std::string>{"slow", "2"}));
    EXPECT_TRUE(a2.fullFeedback);
    EXPECT_EQ(a2.hint, "mic");
    EXPECT_EQ(a2.inputValidatorArgs.byValidator.at("v1"), (std::vector<std::string>{"x"}));
    const TestCase& b1 = data.cases[3];
    EXPECT_EQ(b1.outputValidatorArgs, (std::vector<std::string>{"float_tolerance", "1e-6"}));
    EXPECT_EQ(data.groups[3].aggregation, Aggregation::PassFail);
}

TEST(TestData, DraftVersionReadsTestdataYaml) {
    testsupport::ScratchDirectory scratch;
    TestData data = fixture::readWritten(
        scratch.path(), "problem_format_version: 2023-07-draft\ntype: scoring\nname: t\nlimits: {time_limit: 1}\n",
        {{"data/secret/testdata.yaml", "max_score: 50\nscore_aggregation: min\n"},
         {"data/secret/1.in", ""}, {"data/secret/1.ans", ""}});
    EXPECT_EQ(*data.groups[TestData::Secret].maxScore, 50);
    EXPECT_EQ(data.groups[TestData::Secret].aggregation, Aggregation::Min);
}

struct RefusalRow {
    const char* what;
    std::string yaml;
    Files files;
    std::string line;
};

const std::string G = "data/secret/";
const Files Two{{G + "test_group.yaml", "score_aggregation: sum\n"}};

std::vector<RefusalRow> refusalRows() {
    return {
        {"no secret", PassFailYaml, {{"data/sample/1.in", ""}, {"data/sample/1.ans", ""}},
         "pkg/data/secret: lipseste dosarul testelor secrete"},
        {"empty secret", PassFailYaml, {{G, ""}}, "pkg/data/secret: nu are niciun test"},
        {"answer missing", PassFailYaml, {{G + "1.in", ""}}, "pkg/data/secret/1.in: lipseste 1.ans"},
        {"answer without case", PassFailYaml, {{G + "1.in", ""}, {G + "1.ans", ""}, {G + "2.ans", ""}},
         "pkg/data/secret/2.ans: nu exista testul 2.in"},
        {"upper-case IN is no case", PassFailYaml, {{G + "1.in", ""}, {G + "1.ans", ""}, {G + "2.IN", ""}, {G + "2.ans", ""}},
         "pkg/data/secret/2.ans: nu exista testul 2.in"},
        {"yaml without case", PassFailYaml, {{G + "1.in", ""}, {G + "1.ans", ""}, {G + "3.yaml", "args: []\n"}},
         "pkg/data/secret/3.yaml: nu exista testul 3.in"},
        {"files without case", PassFailYaml, {{G + "1.in", ""}, {G + "1.ans", ""}, {G + "4.files/x", ""}},
         "pkg/data/secret/4.files: nu exista testul 4.in"},
        {"case named test_group", PassFailYaml, {{G + "test_group.in", ""}, {G + "test_group.ans", ""}},
         "pkg/data/secret/test_group.in: un test nu se poate numi test_group"},
        {"folder named as a case", PassFailYaml,
         {{G + "g/1.in", ""}, {G + "g/1.ans", ""}, {G + "g/huge.in", ""}, {G + "g/huge.ans", ""}, {G + "g/huge/2.in", ""}, {G + "g/huge/2.ans", ""}},
         "pkg/data/secret/g/huge: un dosar nu poate avea numele unui test de langa el"},
        {"cases and groups in secret", PassFailYaml, {{G + "1.in", ""}, {G + "1.ans", ""}, {G + "g/1.in", ""}, {G + "g/1.ans", ""}},
         "pkg/data/secret: secret are fie teste, fie grupe de teste, nu amandoua"},
        {"folder in sample", PassFailYaml,
         {{"data/sample/g/1.in", ""}, {"data/sample/g/1.ans", ""}, {G + "1.in", ""}, {G + "1.ans", ""}},
         "pkg/data/sample/g: sample nu are grupe de teste"},
        {"group without cases", PassFailYaml, {{G + "g/1.in", ""}, {G + "g/1.ans", ""}, {G + "h/", ""}},
         "pkg/data/secret/h: grupa nu are niciun test"},
        {"nested group configuration", ScoringYaml,
         {{G + "g/test_group.yaml", "max_score: 100\n"}, {G + "g/d/test_group.yaml", ""}, {G + "g/d/1.in", ""}, {G + "g/d/1.ans", ""}},
         "pkg/data/secret/g/d/test_group.yaml: grupele de teste nu se pun una in alta"},
        {"unknown group key", ScoringYaml, {{G + "test_group.yaml", "points: 5\n"}, {G + "1.in", ""}, {G + "1.ans", ""}},
         "pkg/data/secret/test_group.yaml: points (linia 1): cheie necunoscuta"},
        {"unknown case key", PassFailYaml, {{G + "1.in", ""}, {G + "1.ans", ""}, {G + "1.yaml", "max_score: 5\n"}},
         "pkg/data/secret/1.yaml: max_score (linia 1): cheie necunoscuta"},
        {"max_score in sample", ScoringYaml,
         {{"data/sample/test_group.yaml", "max_score: 5\n"}, {"data/sample/1.in", ""}, {"data/sample/1.ans", ""}, {G + "1.in", ""}, {G + "1.ans", ""}},
         "pkg/data/sample/test_group.yaml: max_score (linia 1): nu se da in sample"},
        {"aggregation in a pass-fail problem", PassFailYaml,
         {{G + "test_group.yaml", "score_aggregation: sum\n"}, {G + "1.in", ""}, {G + "1.ans", ""}},
         "pkg/data/secret/test_group.yaml: score_aggregation (linia 1): se da doar intr-o problema scoring"},
        {"bad aggregation", ScoringYaml, {{G + "test_group.yaml", "score_aggregation: max\n"}, {G + "1.in", ""}, {G + "1.ans", ""}},
         "pkg/data/secret/test_group.yaml: score_aggregation (linia 1): trebuie sa fie pass-fail, sum sau min"},
        {"negative max_score", ScoringYaml, {{G + "test_group.yaml", "max_score: -1\n"}, {G + "1.in", ""}, {G + "1.ans", ""}},
         "pkg/data/secret/test_group.yaml: max_score (linia 1): trebuie sa fie un numar intreg intre 0 si 1099511627776"},
        {"static validation", ScoringYaml, {{G + "test_group.yaml", "static_validation_score: 5\n"}, {G + "1.in", ""}, {G + "1.ans", ""}},
         "pkg/data/secret/test_group.yaml: static_validation_score (linia 1): validarea statica nu este acceptata"},
        {"args not a list", PassFailYaml, {{G + "1.in", ""}, {G + "1.ans", ""}, {G + "1.yaml", "args: fast\n"}},
         "pkg/data/secret/1.yaml: args (linia 1): trebuie sa fie o lista de texte"},
        {"unbounded group under bounded secret", ScoringYaml,
         {{G + "g/test_group.yaml", "score_aggregation: sum\n"}, {G + "g/1.in", ""}, {G + "g/1.ans", ""}},
         "pkg/data/secret/g/test_group.yaml: max_score: grupa secret/g are nevoie de max_score: secret are max_score marginit"},
        {"unbounded pass-fail secret", ScoringYaml,
         {{G + "test_group.yaml", "max_score: unbounded\nscore_aggregation: pass-fail\n"}, {G + "1.in", ""}, {G + "1.ans", ""}},
         "pkg/data/secret/test_group.yaml: max_score: o grupa pass-fail are nevoie de max_score marginit"},
        {"sum group under pass-fail secret", ScoringYaml,
         {{G + "test_group.yaml", "score_aggregation: pass-fail\n"}, {G + "g/test_group.yaml", "max_score: 100\nscore_aggregation: sum\n"},
          {G + "g/1.in", ""}, {G + "g/1.ans", ""}},
         "pkg/data/secret/g/test_group.yaml: score_aggregation: sub un secret pass-fail toate grupele sunt pass-fail"},
        {"require_pass of a later group", ScoringYaml,
         {{G + "a/test_group.yaml", "max_score: 50\nrequire_pass: secret/b\n"}, {G + "a/1.in", ""}, {G + "a/1.ans", ""},
          {G + "b/test_group.yaml", "max_score: 50\n"}, {G + "b/1.in", ""}, {G + "b/1.ans", ""}},
         "pkg/data/secret/a/test_group.yaml: require_pass: grupa secret/b nu este inaintea grupei secret/a"},
        {"require_pass of itself", ScoringYaml,
         {{G + "a/test_group.yaml", "max_score: 100\nrequire_pass: [secret/a]\n"}, {G + "a/1.in", ""}, {G + "a/1.ans", ""}},
         "pkg/data/secret/a/test_group.yaml: require_pass: grupa secret/a nu este inaintea grupei secret/a"},
        {"require_pass of a missing group", ScoringYaml,
         {{G + "a/test_group.yaml", "max_score: 100\nrequire_pass: secret/0\n"}, {G + "a/1.in", ""}, {G + "a/1.ans", ""}},
         "pkg/data/secret/a/test_group.yaml: require_pass: grupa secret/0 nu exista"},
        {"require_pass of a sum group", ScoringYaml,
         {{G + "a/test_group.yaml", "max_score: 50\nscore_aggregation: sum\n"}, {G + "a/1.in", ""}, {G + "a/1.ans", ""},
          {G + "b/test_group.yaml", "max_score: 50\nrequire_pass: secret/a\n"}, {G + "b/1.in", ""}, {G + "b/1.ans", ""}},
         "pkg/data/secret/b/test_group.yaml: require_pass: grupa secret/a nu este pass-fail"},
        {"secret requiring a group", ScoringYaml,
         {{G + "test_group.yaml", "require_pass: secret/a\n"}, {G + "a/test_group.yaml", "max_score: 100\n"}, {G + "a/1.in", ""}, {G + "a/1.ans", ""}},
         "pkg/data/secret/test_group.yaml: require_pass: secret poate cere doar sample, nu secret/a"},
    };
}

TEST(TestData, RefusesEveryBrokenStructuralRuleInOneLine) {
    for (const RefusalRow& row : refusalRows()) {
        SCOPED_TRACE(row.what);
        testsupport::ScratchDirectory scratch;
        try {
            fixture::readWritten(scratch.path(), row.yaml, row.files);
            ADD_FAILURE() << "taken";
        } catch (const PackageRefusal& refused) {
            EXPECT_EQ(refused.what(), row.line);
        }
    }
}

TEST(TestData, ALinkOutOfThePackageIsRefusedOneInsideIsTaken) {
    testsupport::ScratchDirectory scratch;
    testsupport::ScratchDirectory outside;
    testsupport::writeFile(outside.path() / "secret.ans", "42\n");
    fixture::write(scratch.path(), {{G + "1.in", "1"}, {G + "1.ans", "1"}, {G + "2.in", "2"}});
    ASSERT_EQ(symlink("1.ans", (scratch.path() / "data/secret/2.ans").c_str()), 0);
    TestData data = fixture::readWritten(scratch.path(), PassFailYaml, {});
    EXPECT_EQ(data.cases.size(), 2u);
    std::filesystem::remove(scratch.path() / "data/secret/2.ans");
    ASSERT_EQ(symlink((outside.path() / "secret.ans").c_str(), (scratch.path() / "data/secret/2.ans").c_str()), 0);
    try {
        fixture::readWritten(scratch.path(), PassFailYaml, {});
        ADD_FAILURE() << "taken";
    } catch (const PackageRefusal& refused) {
        EXPECT_STREQ(refused.what(), "pkg/data/secret/2.ans: legatura simbolica duce in afara pachetului");
    }
}

TEST(TestData, LinkedFoldersAreRefusedSoNoWalkLoops) {
    struct Row {
        const char* link;
        const char* target;
        const char* line;
    };
    const Row rows[] = {
        {"data/secret/g/loop", "..", "pkg/data/secret/g/loop: legatura simbolica spre un dosar nu este acceptata"},
        {"data/sample", "secret", "pkg/data/sample: legatura simbolica spre un dosar nu este acceptata"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        testsupport::ScratchDirectory scratch;
        fixture::write(scratch.path(), {{G + "g/1.in", "1"}, {G + "g/1.ans", "1"}});
        ASSERT_EQ(symlink(row.target, (scratch.path() / row.link).c_str()), 0);
        try {
            fixture::readWritten(scratch.path(), PassFailYaml, {});
            ADD_FAILURE() << "taken";
        } catch (const PackageRefusal& refused) {
            EXPECT_STREQ(refused.what(), row.line);
        }
    }
}

}  // namespace
}  // namespace kitpackage
