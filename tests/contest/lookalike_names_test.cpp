// Two contestants whose names a reader could take one for the other (the same once case and the
// invisible characters are set aside) refuse the contest in one line naming both, before any cell
// is planned; names that merely look alike to a person but differ in a letter are graded.
#include "contest_cases.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace contesttest;

namespace {

struct NamePair {
    const char* what;
    std::string other;  // escaped, beside "Ana"
    bool refused;
};

void PrintTo(const NamePair& pair, std::ostream* out) { *out << pair.what; }

class LookalikeNames : public testing::TestWithParam<NamePair> {};

TEST_P(LookalikeNames, AreRefusedInOneLine) {
    testsupport::ScratchDirectory scratch{"kit-lookalike"};
    fs::path contest = scratch.path() / "contest";
    testsupport::writeFile(contest / "job/1.in", "3 2 0 1\r\n10 5\r\n30 3\r\n");
    testsupport::writeFile(contest / "job/1.OUT", "110\r\n");
    addContestants(contest, {{"Ana", "job", "kit:job"}, {GetParam().other, "job", "kit:job"}});

    testsupport::ProgramRun plan = gradeContest({"--plan", contest.string()}, scratch.path());

    if (GetParam().refused) {
        EXPECT_EQ(plan.status, 64);
        EXPECT_EQ(plan.out, "");
        // The two in the byte order of their names, escaped.
        bool otherFirst = unescapedName(GetParam().other) < "Ana";
        std::string first = otherFirst ? GetParam().other : "Ana";
        std::string second = otherFirst ? "Ana" : GetParam().other;
        EXPECT_EQ(plan.err, "grade-contest: doi concurenti au nume care se confunda: " + first + " si " + second + "\n");
    } else {
        EXPECT_EQ(plan.status, 0) << plan.err;
        EXPECT_EQ(plan.out, "Ana\tjob\n" + GetParam().other + "\tjob\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, LookalikeNames,
    testing::Values(NamePair{"a zero-width space", "A\\u{200B}na", true},
                    NamePair{"a word joiner", "An\\u{2060}a", true},
                    NamePair{"a byte order mark", "A\\u{FEFF}na", true},
                    NamePair{"a soft hyphen", "An\\u{00AD}a", true},
                    NamePair{"a Hangul filler", "A\\u{3164}na", true},
                    NamePair{"a right-to-left override", "A\\u{202E}na", true},
                    NamePair{"case alone", "ANA", true},
                    NamePair{"case and an invisible character", "a\\u{200C}NA", true},
                    NamePair{"another letter", "Anna", false},
                    NamePair{"a blank after", "Ana Maria", false},
                    NamePair{"an accent", "\xC3\x81na", false}),
    [](const testing::TestParamInfo<NamePair>& info) {
        std::string name;
        for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace
