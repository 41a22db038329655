// The ranking and the two tables of contestants: standings.csv and standings.txt, as written.
#include <gtest/gtest.h>

#include "runs.h"
#include "standings.h"
#include "standings_parts.h"
#include "support.h"

namespace {

using contest::Results;
using contest::Verdict;
using standingstest::run;

// Every contestant with one run of the task, worth the points given.
Results onePerContestant(const std::vector<std::pair<std::string, int>>& points) {
    // The runs keep the order of the argument, so a case can list contestants out of rank order
    // and leave the sorting to the code under test. A value of 0 becomes a wrong answer, since a
    // correct run worth nothing would be an odd sample.
    Results results;
    for (const auto& [name, value] : points) {
        results.push_back(run(name, "job", 0, value > 0 ? Verdict::Correct : Verdict::Wrong, value));
    }
    return results;
}

// Every call writes all the standings files into a directory of its own and returns just the one
// named, so no case can read what another left behind.
std::string writtenFile(const Results& results, const std::string& name) {
    testsupport::ScratchDirectory dir("kit-standings");
    contest::writeStandings(dir.path().string(), results);
    return testsupport::readWhole(dir.path() / name);
}

// The results are built in full before the test runs, which lets one test body serve every case:
// write them, read standings.csv, compare the whole text.
struct CsvCase {
    const char* what;
    Results results;
    std::string expected;  // standings.csv
};

// Without this a failing case would be reported as the raw bytes of the struct; the label tells
// which rule was broken.
void PrintTo(const CsvCase& c, std::ostream* out) { *out << c.what; }

class StandingsCsv : public testing::TestWithParam<CsvCase> {};

TEST_P(StandingsCsv, IsWrittenAsExpected) {
    EXPECT_EQ(GetParam().expected, writtenFile(GetParam().results, "standings.csv"));
}

// The tasks first appear as expresie, extra, zumbarel, job, while the table must list job,
// zumbarel, expresie and then extra. Bea's zumbarel has tests worth 10 and 0, so her row is 20 +
// 10 + 10 + 5 = 45. Cai has no run outside job and must still get a 0 in each other column.
Results tasksOutOfOrder() {
    return {
        run("Bea", "expresie", 0, Verdict::Correct, 10),
        run("Bea", "extra", 0, Verdict::Correct, 5),
        run("Bea", "zumbarel", 1, Verdict::Correct, 10),
        run("Bea", "zumbarel", 2, Verdict::TimeOut, 0),
        run("Bea", "job", 0, Verdict::Correct, 20),
        run("Cai", "job", 0, Verdict::Correct, 20),
    };
}

// Dan comes first in the input but ends below Eva, who has 10. No run names zumbarel, so the table
// has no column for it: columns come from the tasks found in the results.
Results notSubmitted() {
    return {
        run("Dan", "job", 0, Verdict::NotSubmitted, 0),
        run("Dan", "expresie", 0, Verdict::NotSubmitted, 0),
        run("Eva", "job", 0, Verdict::Correct, 10),
        run("Eva", "expresie", 0, Verdict::Wrong, 0),
    };
}

// A rank is one more than the number of contestants with a higher total: with 30, 20, 20, 10 the
// ranks are 1, 2, 2, 4. Ties are listed by unsigned byte value, so Zoe (5A) precedes anna (61) and
// a name starting with C3 follows all ASCII ones. Names are quoted in every row, with inner quotes
// doubled and line ends kept raw; numbers stay bare.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandingsCsv,
    testing::Values(
        CsvCase{"ties share a rank and the next rank skips",
                onePerContestant({{"Dora", 10}, {"Bob", 20}, {"Ana", 30}, {"Cyd", 20}}),
                "rank,contestant,job,total\n"
                "1,\"Ana\",30,30\n"
                "2,\"Bob\",20,20\n"
                "2,\"Cyd\",20,20\n"
                "4,\"Dora\",10,10\n"},
        CsvCase{"all tied, listed by name in byte order",
                onePerContestant({{"anna", 7}, {"\xC3\x81" "bel", 7}, {"Zoe", 7}, {"zoe", 7}, {"Ana", 7}}),
                "rank,contestant,job,total\n"
                "1,\"Ana\",7,7\n"
                "1,\"Zoe\",7,7\n"
                "1,\"anna\",7,7\n"
                "1,\"zoe\",7,7\n"
                "1,\"\xC3\x81" "bel\",7,7\n"},
        CsvCase{"a tie below a tie",
                onePerContestant({{"a", 5}, {"b", 5}, {"c", 3}, {"d", 3}, {"e", 3}, {"f", 0}}),
                "rank,contestant,job,total\n"
                "1,\"a\",5,5\n1,\"b\",5,5\n3,\"c\",3,3\n3,\"d\",3,3\n3,\"e\",3,3\n6,\"f\",0,0\n"},
        CsvCase{"the kit's tasks in contest order, another task after them, a missing task is 0",
                tasksOutOfOrder(),
                "rank,contestant,job,zumbarel,expresie,extra,total\n"
                "1,\"Bea\",20,10,10,5,45\n"
                "2,\"Cai\",20,0,0,0,20\n"},
        CsvCase{"a contestant who submitted nothing is ranked with 0",
                notSubmitted(),
                "rank,contestant,job,expresie,total\n"
                "1,\"Eva\",10,0,10\n"
                "2,\"Dan\",0,0,0\n"},
        CsvCase{"a hostile name is quoted", onePerContestant({{"Ana, \"Mia\"\nX", 3}}),
                "rank,contestant,job,total\n1,\"Ana, \"\"Mia\"\"\nX\",3,3\n"},
        CsvCase{"no runs at all", {}, "rank,contestant,total\n"}),
    [](const testing::TestParamInfo<CsvCase>& info) { return "Case" + std::to_string(info.index); });

TEST(Ranking, TotalsAddEveryTestOfEveryTask) {
    Results results{
        run("Ana", "job", 0, Verdict::Correct, 10),
        run("Ana", "job", 1, Verdict::Correct, 10),
        run("Ana", "zumbarel", 0, Verdict::Wrong, 0),
        run("Ana", "zumbarel", 1, Verdict::Correct, 10),
        run("Ana", "expresie", 0, Verdict::Correct, 10),
    };
    contest::Table table = contest::rankContestants(results);
    ASSERT_EQ(1u, table.rows.size());
    EXPECT_EQ((std::vector<std::string>{"job", "zumbarel", "expresie"}), table.tasks);
    EXPECT_EQ((std::vector<mpq_class>{20, 10, 10}), table.rows[0].taskPoints);
    EXPECT_EQ(40, table.rows[0].total);
    EXPECT_EQ(1, table.rows[0].rank);
}

// The widest name is the escaped one: \x1B[2Jwipe takes 11 columns, which sets the width of the
// column. The two wide characters take 4 columns but 6 bytes, so they need 7 spaces of padding;
// padding by bytes would give 5 and shift that row. Numbers are aligned to the right, names to the
// left.
TEST(StandingsText, AlignsColumnsAndShowsNamesSafely) {
    Results results{
        run("Ana", "job", 0, Verdict::Correct, 100),
        run("Ana", "expresie", 0, Verdict::Correct, 10),
        run("\x1b[2Jwipe", "job", 0, Verdict::Correct, 5),
        run("\x1b[2Jwipe", "expresie", 0, Verdict::Wrong, 0),
        run("\xE6\x97\xA5\xE6\x9C\xAC", "job", 0, Verdict::Correct, 5),
        run("\xE6\x97\xA5\xE6\x9C\xAC", "expresie", 0, Verdict::Correct, 10),
    };
    std::string expected =
        "rank  contestant   job  expresie  total\n"
        "----  -----------  ---  --------  -----\n"
        "   1  Ana          100        10    110\n"
        "   2  \xE6\x97\xA5\xE6\x9C\xAC           5        10     15\n"
        "   3  \\x1B[2Jwipe    5         0      5\n";
    EXPECT_EQ(expected, writtenFile(results, "standings.txt"));
}

// Some of the names hold line ends, and the line feed is the one control byte the loop lets
// through. The count of lines catches those: a raw line end from a name would add a line to the
// expected number.
TEST(StandingsText, NoControlCharacterOfAHostileNameReachesTheTable) {
    Results results;
    for (const std::string& name : standingstest::hostileNames()) {
        results.push_back(run(name, "job", 0, Verdict::Correct, 1));
    }
    std::string table = writtenFile(results, "standings.txt");
    size_t lines = 0;
    for (char c : table) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n') ++lines;
        else EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control byte " << int(byte);
    }
    EXPECT_EQ(standingstest::hostileNames().size() + 2, lines);  // the header, the rule, one a name
}

TEST(StandingsFiles, AllFiveAreWrittenWithLineFeedsAlone) {
    testsupport::ScratchDirectory dir("kit-standings");
    contest::writeStandings(dir.path().string(), onePerContestant({{"Ana", 10}, {"Bob", 0}}));
    for (const char* name : {"results.csv", "standings.csv", "standings.txt", "standings.html", "jury.html"}) {
        std::string text = testsupport::readWhole(dir.path() / name);
        ASSERT_FALSE(text.empty()) << name;
        EXPECT_EQ('\n', text.back()) << name;
        EXPECT_EQ(std::string::npos, text.find('\r')) << name;
    }
}

}  // namespace

namespace {

// A grading stopped before Bo's cell, and a run of Ana's that no run alone could confirm.
Results incomplete() {
    Results results = {run("Ana", "job", 1, Verdict::Correct, 10), run("Ana", "job", 2, Verdict::Correct, 10),
                       run("Bo", "job", 1, Verdict::NotGraded, 0), run("Bo", "job", 2, Verdict::NotGraded, 0)};
    results[1].unconfirmed = true;
    return results;
}

TEST(Incomplete, EveryFileSaysWhatIsMissingAndWhatIsUnconfirmed) {
    EXPECT_EQ(writtenFile(incomplete(), "standings.csv"),
              "rank,contestant,job,total\n1,\"Ana\",20,20\n2,\"Bo\",not-graded,0\n");
    std::string text = writtenFile(incomplete(), "standings.txt");
    EXPECT_NE(text.find("  Bo            ?      0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nNeconfirmata: Ana, job, testul 2 "), std::string::npos) << text;
    EXPECT_NE(text.find("\nClasament incomplet: 1 celule (concurent, proba) nu au fost notate"), std::string::npos) << text;
    std::string page = writtenFile(incomplete(), "standings.html");
    EXPECT_NE(page.find("<p class=\"incomplete\">Incomplete: 1 (contestant, task) cells were not graded"),
              std::string::npos);
    EXPECT_NE(page.find("<span class=\"verdict not-graded\">not graded</span>"), std::string::npos);
    EXPECT_NE(page.find("<tbody><tr><th colspan=\"9\">job \xC2\xB7 not graded</th></tr>"), std::string::npos);
    EXPECT_NE(page.find(">unconfirmed</span>"), std::string::npos);
    // A whole grading says none of it.
    Results whole = {run("Ana", "job", 1, Verdict::Correct, 10)};
    EXPECT_EQ(writtenFile(whole, "standings.txt").find("incomplet"), std::string::npos);
    EXPECT_EQ(writtenFile(whole, "standings.html").find("class=\"incomplete\""), std::string::npos);
}

}  // namespace

namespace {

using contest::PackageScore;
using contest::RunResult;
using contest::PackageScores;
using standingstest::packageRun;
using standingstest::packageScore;

std::string writtenFile(const Results& results, const PackageScores& packages, const std::string& name) {
    testsupport::ScratchDirectory dir("kit-standings");
    contest::writeStandings(dir.path().string(), results, {}, packages);
    return testsupport::readWhole(dir.path() / name);
}

// Three package tasks and a kit task; every contestant has every cell. A package cell's points are
// its score, never its rows' points.
struct FractionalContest {
    Results results;
    PackageScores packages;

    void cell(const std::string& name, int job, const std::vector<std::string>& scores) {
        results.push_back(run(name, "job", 0, job > 0 ? Verdict::Correct : Verdict::Wrong, job));
        const char* tasks[] = {"pa", "pb", "pc"};
        for (size_t t = 0; t < 3; ++t) {
            RunResult row = packageRun(name, tasks[t], 1, "secret/01", Verdict::Accepted, scores[t]);
            row.points = 1000;  // not the package's points: its score is
            results.push_back(row);
            packages.push_back(packageScore(name, tasks[t], scores[t]));
        }
    }
};

FractionalContest fractionalContest() {
    FractionalContest contest;
    contest.cell("Ana", 1, {"33.333333", "33.333333", "33.333333"});  // 100.999999
    contest.cell("Bob", 101, {"0.000000", "0.000000", "0.000000"});   // 101
    contest.cell("Cyd", 0, {"50.500000", "50.499999", "0.000000"});   // 100.999999, as Ana
    contest.cell("Dan", 0, {"0.100000", "0.200000", "0.000000"});     // 0.3: in floating point above Eve's
    contest.cell("Eve", 0, {"0.000000", "0.000000", "0.300000"});     // 0.3
    return contest;
}

TEST(FractionalTotals, AddExactlyAndRankByTheExactSum) {
    FractionalContest contest = fractionalContest();
    EXPECT_EQ("rank,contestant,job,pa,pb,pc,total\n"
              "1,\"Bob\",101,0,0,0,101\n"
              "2,\"Ana\",1,33.333333,33.333333,33.333333,100.999999\n"
              "2,\"Cyd\",0,50.5,50.499999,0,100.999999\n"
              "4,\"Dan\",0,0.1,0.2,0,0.3\n"
              "4,\"Eve\",0,0,0,0.3,0.3\n",
              writtenFile(contest.results, contest.packages, "standings.csv"));
    std::string text = writtenFile(contest.results, contest.packages, "standings.txt");
    EXPECT_EQ("rank  contestant  job         pa         pb         pc       total\n"
              "----  ----------  ---  ---------  ---------  ---------  ----------\n"
              "   1  Bob         101          0          0          0         101\n"
              "   2  Ana           1  33.333333  33.333333  33.333333  100.999999\n"
              "   2  Cyd           0       50.5  50.499999          0  100.999999\n"
              "   4  Dan           0        0.1        0.2          0         0.3\n"
              "   4  Eve           0          0          0        0.3         0.3\n",
              text);
}

}  // namespace

namespace {

using contest::PackageScores;
using standingstest::packageRun;
using standingstest::packageScore;

struct PointsCase {
    mpq_class points;
    std::string shown;
};

TEST(PointsText, SixDecimalsAtMostRoundedHalfUpWithoutTrailingZeros) {
    const PointsCase cases[] = {
        {mpq_class(1, 3), "0.333333"},      {mpq_class(2, 3), "0.666667"},  {mpq_class(50), "50"},
        {mpq_class(1, 2), "0.5"},           {mpq_class(0), "0"},            {mpq_class(100), "100"},
        {mpq_class(1, 2000000), "0.000001"}, {mpq_class(1, 4000000), "0"},  {mpq_class(-3, 2), "-1.5"},
        {mpq_class(99999999, 1000000), "99.999999"}, {mpq_class(1999999999, 2000000), "1000"},
        {mpq_class(-1, 4000000), "0"},
    };
    for (const PointsCase& c : cases) EXPECT_EQ(c.shown, contest::pointsText(c.points)) << c.points;
}

TEST(DecimalPoints, ReadsTheKitsDecimalsExactlyAndNothingElse) {
    const std::pair<std::string, mpq_class> exact[] = {
        {"33.333333", mpq_class(33333333, 1000000)}, {"20", mpq_class(20)}, {"0.5", mpq_class(1, 2)},
        {"-1.5", mpq_class(-3, 2)}, {"100.000000", mpq_class(100)}, {"0.000001", mpq_class(1, 1000000)},
    };
    for (const auto& [text, value] : exact) {
        auto read = contest::decimalPoints(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(value, *read) << text;
    }
    for (const char* text : {"", ".5", "1.", "1e3", "+1", "1.2.3", " 1", "nan", "inf", "-", "1,5", "0x10"}) {
        EXPECT_FALSE(contest::decimalPoints(text)) << text;
    }
}

// A package cell without a score was not graded, whatever its rows say; a package's test not
// run (its group's requirement failed) in a cell with a score is no gap in the standings.
TEST(PackageCells, WithoutAScoreAreNotGradedAndATestNotRunIsNoGap) {
    Results results{
        packageRun("Ana", "sume", 1, "secret/g1/01", Verdict::Accepted, "40.000000"),
        packageRun("Ana", "sume", 2, "secret/g2/01", Verdict::NotGraded, "0.000000"),
        run("Ana", "job", 0, Verdict::Correct, 10),
        packageRun("Bo", "sume", 1, "secret/g1/01", Verdict::Accepted, "40.000000"),
        run("Bo", "job", 0, Verdict::Correct, 10),
    };
    PackageScores packages{packageScore("Ana", "sume", "40.000000")};
    EXPECT_EQ("rank,contestant,job,sume,total\n1,\"Ana\",10,40,50\n2,\"Bo\",10,not-graded,10\n",
              writtenFile(results, packages, "standings.csv"));
    std::string text = writtenFile(results, packages, "standings.txt");
    EXPECT_NE(text.find("   2  Bo           10     ?     10\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nClasament incomplet: 1 celule"), std::string::npos) << text;
    packages.push_back(packageScore("Bo", "sume", "0.000000"));
    EXPECT_EQ(writtenFile(results, packages, "standings.txt").find("incomplet"), std::string::npos);
}

TEST(PackageCells, AScoreThatIsNoDecimalIsTheKitsFault) {
    standingstest::CatchStops stops;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int status = -1;
    try {
        contest::rankContestants({packageRun("Ana", "sume", 1, "secret/01", Verdict::Accepted, "1.000000")},
                                 {packageScore("Ana", "sume", "1/3")});
    } catch (const standingstest::Stopped& stopped) {
        status = stopped.status;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ("punctajul celulei Ana, sume nu este un numar zecimal: 1/3\r\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(70, status);
}

}  // namespace
