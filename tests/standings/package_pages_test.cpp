// The two pages of a contest with a package task: standings.html shows each group's score and
// each test's verdict, score, time, memory and the message to the contestant, never a message to
// the jury; jury.html shows every test with the jury's message, the judge errors, the kit tasks'
// reasons and each task's limits. Both escape what they show.
#include <gtest/gtest.h>

#include "runs.h"
#include "standings.h"
#include "standings_parts.h"
#include "support.h"

namespace {

using contest::PackageScores;
using contest::Results;
using contest::RunResult;
using contest::Verdict;
using standingstest::packageRun;
using standingstest::packageScore;
using standingstest::run;

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Every text meant for the jury alone holds this mark.
const std::string JuryOnly = "JURY-ONLY";

struct PackageContest {
    Results results;
    PackageScores packages;
};

PackageContest packageContest() {
    PackageContest contest;
    Results& r = contest.results;
    r.push_back(run("Ana", "job", 0, Verdict::Correct, 10));
    RunResult failed = run("Ana", "job", 1, Verdict::KitFailure, 0);
    failed.reason = "runner s-a oprit cu starea 71 <b>";
    r.push_back(failed);
    r.push_back(packageRun("Ana", "sume", 1, "sample/1", Verdict::Accepted, "0.000000"));
    r.back().teamMessage = "sample ok";
    r.push_back(packageRun("Ana", "sume", 2, "secret/g1/01", Verdict::Accepted, "20.000000"));
    r.back().wallMs = 412;
    r.back().cpuMs = 250;
    r.back().ticks = 8;
    r.back().memoryKib = 65536;
    r.back().teamMessage = "<b>bine</b> & \"half\"\nline two";
    r.back().judgeMessage = JuryOnly + ": expected 42";
    r.push_back(packageRun("Ana", "sume", 3, "secret/g2/01", Verdict::WrongAnswer, "0.000000"));
    r.back().judgeMessage = JuryOnly + ": differs at token 3";
    r.back().firstDifference = JuryOnly + ": a first difference is the jury's for a package";
    r.push_back(packageRun("Ana", "sume", 4, "secret/g2/02", Verdict::JudgeError, "0.000000"));
    r.back().reason = JuryOnly + " reason: the validator exited with 1";
    r.back().judgeMessage = JuryOnly + ": </pre><script>alert(1)</script>";
    r.push_back(packageRun("Ana", "sume", 5, "secret/g3/01", Verdict::NotGraded, "0.000000"));
    r.back().reason = "not run: the groups that its group requires were not all accepted";
    r.push_back(packageRun("Bo", "sume", 1, "sample/1", Verdict::NotGraded, "0.000000"));
    r.push_back(run("Bo", "job", 0, Verdict::Wrong, 0));
    r.push_back(run("Bo", "job", 1, Verdict::Correct, 10));
    contest.packages.push_back(packageScore("Ana", "sume", "20.000000",
                                            {{"secret/g1", "20.000000"}, {"secret/g2", "0.000000"},
                                             {"secret/g3", "0.000000"}}));
    contest.packages.back().judgeErrors = {"secret/g2/02: " + JuryOnly + " the validator <exited> with 1"};
    return contest;
}

contest::GradingFacts limitsPerTask() {
    contest::GradingFacts facts;
    facts.contest = "/srv/oni";
    facts.timeLimitMs = 2035;
    facts.timeLimitTicks = 37;
    facts.memoryLimitMib = 256;
    facts.taskLimits = {{"job", "2.035 s (37 ticks)", 256, ""},
                        {"sume", "1.5 s", 2048, "memory is each process's address space <no control group>"}};
    return facts;
}

std::string written(const PackageContest& contest, const std::string& name, const contest::GradingFacts& facts = {}) {
    testsupport::ScratchDirectory dir("kit-standings");
    contest::writeStandings(dir.path().string(), contest.results, facts, contest.packages);
    return testsupport::readWhole(dir.path() / name);
}

TEST(PackageStandingsPage, NeverShowsWhatIsTheJurysAlone) {
    std::string html = written(packageContest(), "standings.html", limitsPerTask());
    EXPECT_EQ(0u, countOf(html, JuryOnly)) << html;
    EXPECT_EQ(0u, countOf(html, "<script"));
}

TEST(PackageStandingsPage, ShowsEachGroupsScoreAndEachTest) {
    std::string html = written(packageContest(), "standings.html");
    EXPECT_EQ(1u, countOf(html, "<tbody><tr><th colspan=\"9\">sume \xC2\xB7 20 points</th></tr>\n"
                                "<tr><td class=\"groups\" colspan=\"9\">groups: secret/g1 20 \xC2\xB7 secret/g2 0 "
                                "\xC2\xB7 secret/g3 0</td></tr>\n<tr class=\"columns\"><th>test</th>"));
    EXPECT_EQ(1u, countOf(html, "<tr><td class=\"test\">secret/g1/01</td><td><span class=\"verdict accepted\">"
                                "accepted</span></td><td class=\"num\">20</td><td class=\"num\">412</td>"
                                "<td class=\"num\">250</td><td class=\"num\">8</td><td class=\"num\">65536</td>"
                                "<td>itself</td><td><pre>&lt;b&gt;bine&lt;/b&gt; &amp; &quot;half&quot;\nline two"
                                "</pre></td></tr>\n"));
    EXPECT_EQ(1u, countOf(html, "<tr><td class=\"test\">secret/g2/02</td><td><span class=\"verdict judge-error\">"
                                "judge error</span></td><td class=\"num\">0</td>"));
    EXPECT_EQ(1u, countOf(html, "<span class=\"verdict not-graded\">not graded</span> <span class=\"reason\">not "
                                "run: the groups that its group requires were not all accepted</span>"));
    // One row and one mark per test of the cell, the mark named by the test case.
    EXPECT_EQ(6u, countOf(html, "<tr><td class=\"test\">"));
    EXPECT_EQ(1u, countOf(html, "title=\"sume test secret/g2/01: wrong-answer\""));
    // The total adds the kit task's 10 and the package's 20; Bo's package cell has no score.
    EXPECT_EQ(1u, countOf(html, "<span class=\"total num\">30</span></summary>"));
    EXPECT_EQ(1u, countOf(html, "<span class=\"num\" title=\"not graded\">?</span>"));
    EXPECT_EQ(1u, countOf(html, "<tbody><tr><th colspan=\"9\">sume \xC2\xB7 not graded</th></tr>"));
    EXPECT_EQ(1u, countOf(html, "<p class=\"incomplete\">Incomplete: 1 (contestant, task) cells"));
}

TEST(PackageStandingsPage, TheLegendExplainsTheVerdictsOfTheTasksOnThePage) {
    const Verdict package[] = {Verdict::Accepted,    Verdict::WrongAnswer, Verdict::TimeLimit,
                               Verdict::RunTimeError, Verdict::MemoryLimit, Verdict::OutputLimit,
                               Verdict::JudgeError};
    const Verdict kit[] = {Verdict::Correct, Verdict::Wrong, Verdict::Absent, Verdict::TimeOut, Verdict::NotStarted};
    const Verdict both[] = {Verdict::NotSubmitted, Verdict::KitFailure, Verdict::NotGraded, Verdict::CompileError};
    auto inLegend = [](const std::string& html, Verdict verdict) {
        std::string word(contest::verdictWord(verdict));
        size_t legend = html.find("<div class=\"legend\">");
        size_t end = html.find("</div>", legend);
        return html.substr(legend, end - legend).find("<span class=\"verdict " + word + "\">") != std::string::npos;
    };
    PackageContest mixed = packageContest();
    PackageContest packageOnly;
    packageOnly.results = {packageRun("Ana", "sume", 1, "secret/1", Verdict::Accepted, "100.000000")};
    packageOnly.packages = {packageScore("Ana", "sume", "100.000000")};
    PackageContest kitOnly;
    kitOnly.results = {run("Ana", "job", 0, Verdict::Correct, 10)};
    for (const auto& [contest, withKit, withPackage] :
         {std::tuple{mixed, true, true}, std::tuple{packageOnly, false, true}, std::tuple{kitOnly, true, false}}) {
        std::string html = written(contest, "standings.html");
        for (Verdict verdict : package) EXPECT_EQ(withPackage, inLegend(html, verdict)) << contest::verdictWord(verdict);
        for (Verdict verdict : kit) EXPECT_EQ(withKit, inLegend(html, verdict)) << contest::verdictWord(verdict);
        for (Verdict verdict : both) EXPECT_TRUE(inLegend(html, verdict)) << contest::verdictWord(verdict);
    }
    std::string html = written(mixed, "standings.html");
    for (Verdict verdict : package) {
        std::string word(contest::verdictWord(verdict));
        EXPECT_NE(std::string::npos, html.find(".verdict." + word + " { color: var(--" + word +
                                               "); background: var(--" + word + "-bg); }"))
            << word;
        EXPECT_NE(std::string::npos, html.find(".dot." + word + " { background: var(--" + word + "); }")) << word;
    }
}

TEST(PackageStandingsPage, ShowsEachTasksOwnLimitsOnALineOfItsOwn) {
    std::string html = written(packageContest(), "standings.html", limitsPerTask());
    EXPECT_EQ(1u, countOf(html, "<p class=\"facts\">Limits of each run:</p>\n<ul class=\"limits\">\n"
                                "<li>job: 2.035 s (37 ticks), 256 MiB</li>\n"
                                "<li>sume: 1.5 s, 2048 MiB (memory is each process&#39;s address space "
                                "&lt;no control group&gt;)</li>\n</ul>\n"))
        << html;
    EXPECT_EQ(0u, countOf(html, "Limits of each run: job")) << "the one limit of every task is not told besides";
}

TEST(JuryPage, ShowsEveryPackageTestWithTheJurysMessageAndTheJudgeErrors) {
    std::string html = written(packageContest(), "jury.html", limitsPerTask());
    EXPECT_EQ(1u, countOf(html, "<td><pre>JURY-ONLY: expected 42</pre></td></tr>"));
    EXPECT_EQ(1u, countOf(html, "<td><pre>JURY-ONLY: differs at token 3</pre></td></tr>"));
    EXPECT_EQ(1u, countOf(html, "<td><pre>JURY-ONLY: &lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt;</pre></td></tr>"));
    EXPECT_EQ(1u, countOf(html, "<td><pre>JURY-ONLY reason: the validator exited with 1</pre></td>"));
    EXPECT_EQ(1u, countOf(html, "<li>judge error: secret/g2/02: JURY-ONLY the validator &lt;exited&gt; with 1</li>"));
    EXPECT_EQ(1u, countOf(html, "<h3>Ana \xC2\xB7 sume \xC2\xB7 20</h3>"));
    EXPECT_EQ(1u, countOf(html, "<h3>Bo \xC2\xB7 sume \xC2\xB7 not graded</h3>"));
    // Every package test a row, with its group, verdict and score.
    EXPECT_EQ(6u, countOf(html, "<tr><td>sample/") + countOf(html, "<tr><td>secret/"));
    EXPECT_EQ(1u, countOf(html, "<tr><td>secret/g2/02</td><td>secret/g2</td><td>judge-error</td>"
                                "<td class=\"num\">0.000000</td>"));
    // The kit's runs with a reason, and no other.
    EXPECT_EQ(1u, countOf(html, "<tr><td>Ana</td><td>job</td><td class=\"num\">1</td><td>kit-failure</td>"
                                "<td><pre>runner s-a oprit cu starea 71 &lt;b&gt;</pre></td></tr>"));
    EXPECT_EQ(1u, countOf(html, "<tr><td>Ana</td><td>job</td>"));
    EXPECT_EQ(0u, countOf(html, "<tr><td>Bo</td><td>job</td>"));
    EXPECT_EQ(1u, countOf(html, "<li>sume: 1.5 s, 2048 MiB (memory is each process&#39;s address space"));
    EXPECT_EQ(1u, countOf(html, "<h1>Jury: oni</h1>"));
}

TEST(JuryPage, RunsNothingFetchesNothingAndEscapesHostileText) {
    PackageContest contest = packageContest();
    for (const std::string& name : standingstest::hostileNames()) {
        RunResult hostile = packageRun(name, "sume", 1, "secret/" + name, Verdict::WrongAnswer, "0.000000");
        hostile.judgeMessage = name;
        hostile.teamMessage = name;
        contest.results.push_back(hostile);
    }
    std::string html = written(contest, "jury.html");
    // No element from a text ("src=" of a name stands as text, its "<" escaped), no fetch of the page's own.
    for (const char* fetching : {"<script", "<img", "href=", "url(", "@import", "<link", "<iframe", "<form"}) {
        EXPECT_EQ(0u, countOf(html, fetching)) << fetching;
    }
    EXPECT_EQ(2u, countOf(html, "&lt;img src=x onerror=alert(1)&gt;</pre>")) << "its two messages, as text";
    EXPECT_EQ(0u, countOf(html, "\x1b"));
    EXPECT_EQ(0u, countOf(html, "\" onmouseover"));
    EXPECT_NE(std::string::npos,
              html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                        "style-src 'unsafe-inline'\">"));
}

TEST(JuryPage, IsWrittenForAContestOfTheKitsTasksAlone) {
    PackageContest kitOnly;
    kitOnly.results = {run("Ana", "job", 0, Verdict::Correct, 10)};
    std::string html = written(kitOnly, "jury.html");
    EXPECT_EQ(0u, countOf(html, "<table>")) << "no package cell and no reason: nothing to list";
    EXPECT_EQ('\n', html.back());
}

}  // namespace
