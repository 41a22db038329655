// standings.html as text: escaping in text and attributes, nothing run or fetched, the colours,
// the runs of every contestant and which runs were confirmed alone.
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

// The search resumes one character after the last match and not past its end, so overlapping
// matches count too: "aa" is found twice in "aaa".
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Goes through writeStandings and a real file, so the tests see the page as a browser would get
// it. The text is read into a string while the directory object is still in scope.
std::string page(const Results& results) {
    testsupport::ScratchDirectory dir("kit-standings");
    contest::writeStandings(dir.path().string(), results);
    return testsupport::readWhole(dir.path() / "standings.html");
}

struct EscapeCase {
    std::string text;
    std::string escaped;
};

// The case "&amp;" to "&amp;amp;" fixes that the input is taken as raw text: what looks like an
// entity is escaped again. A caller must therefore escape a text exactly once.
TEST(HtmlEscaped, EscapesTheFiveCharactersAndNothingElse) {
    const EscapeCase cases[] = {
        {"plain", "plain"},
        {"&", "&amp;"},
        {"<", "&lt;"},
        {">", "&gt;"},
        {"\"", "&quot;"},
        {"'", "&#39;"},
        {"&amp;", "&amp;amp;"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"\xC8\x98", "\xC8\x98"},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(c.escaped, contest::htmlEscaped(c.text)) << c.text;
}

// Gives each hostile name two runs, so that it lands in the name cell, the title attribute and the
// text of a difference. The points grow by 10 a name (0, 10, 20 and so on), which gives each
// contestant a different total and leaves no ties.
Results hostileContest() {
    Results results;
    int points = 0;
    for (const std::string& name : standingstest::hostileNames()) {
        RunResult wrong = run(name, "job", 0, Verdict::Wrong, 0);
        // The second line tries to close the pre element of its cell and open a script after it.
        // It is the same for every name, so the test can look for its escaped form as a fixed
        // string.
        wrong.firstDifference = "Tu: " + name + "\nOK: </pre><script>x</script>";
        results.push_back(wrong);
        results.push_back(run(name, "job", 1, Verdict::Correct, points));
        points += 10;
    }
    return results;
}

// The first checks look for raw markup that must not occur, the loop for the escaped form of every
// name where it must. Both are needed: a page that dropped the names would pass the first half
// alone.
TEST(StandingsHtml, NoHostileTextArrivesAsMarkup) {
    std::string html = page(hostileContest());
    EXPECT_EQ(0u, countOf(html, "<script")) << "the page has no script of its own, nor from a name";
    EXPECT_EQ(0u, countOf(html, "<img"));
    EXPECT_EQ(0u, countOf(html, "</pre><s")) << "a difference cannot close its own cell";
    EXPECT_NE(std::string::npos, html.find("OK: &lt;/pre&gt;&lt;script&gt;x&lt;/script&gt;</pre>"));
    EXPECT_EQ(0u, countOf(html, "\" onmouseover")) << "a quote in a name must not close an attribute";
    EXPECT_EQ(0u, countOf(html, "\x1b")) << "control bytes are shown, not sent";
    for (const std::string& name : standingstest::hostileNames()) {
        // The order matters: displayText first turns control bytes into visible backslash forms
        // and leaves markup as it is, then htmlEscaped deals with the markup. A name with a tab
        // and a < needs both steps.
        std::string shown = contest::htmlEscaped(contest::displayText(name));
        // The name cell, its title attribute, and the first difference.
        EXPECT_EQ(1u, countOf(html, ">" + shown + "</span>")) << shown;
        // The closing quote is part of the search, so a title that was cut or that ran on into
        // another attribute would not match.
        EXPECT_EQ(1u, countOf(html, "title=\"" + shown + "\"")) << shown;
        // A line end of the difference is a line of the cell; a name with one is seen above.
        if (name.find('\n') == std::string::npos) {
            EXPECT_EQ(1u, countOf(html, "<pre>Tu: " + shown + "\nOK: ")) << shown;
        }
    }
    // The loop takes its expected text from htmlEscaped and displayText themselves; these two
    // strings are written out by hand and so do not depend on either function.
    EXPECT_NE(std::string::npos, html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"));
    EXPECT_NE(std::string::npos, html.find("&quot; onmouseover=&quot;alert(1)"));
}

// The task name holds both a tag and quotes because it goes to two places: between tags, where <
// matters, and inside a title attribute, where a bare quote would end the value.
TEST(StandingsHtml, ATaskNameIsEscapedInTextAndInTheTitlesOfItsTests) {
    std::string html = page({run("Ana", "<b>\"t\"", 0, Verdict::Correct, 10)});
    EXPECT_EQ(0u, countOf(html, "<b>"));
    EXPECT_NE(std::string::npos, html.find("title=\"&lt;b&gt;&quot;t&quot; test 0: correct\""));
    EXPECT_NE(std::string::npos, html.find(">&lt;b&gt;&quot;t&quot;</span>"));
}

// One run per verdict, with the position in the array as its test number. The indexes below depend
// on that order: 1 is the wrong answer, which gets a difference, and 3 is the time-out, which gets
// confirmed alone. A new verdict belongs at the end.
Results everyVerdict() {
    const Verdict verdicts[] = {Verdict::Correct, Verdict::Wrong,        Verdict::Absent,
                                Verdict::TimeOut, Verdict::NotSubmitted, Verdict::NotStarted};
    Results results;
    int test = 0;
    for (Verdict verdict : verdicts) results.push_back(run("Ana", "job", test++, verdict, 0));
    results[1].firstDifference = "Tu: 1\nOK: 2";
    results[3].confirmedAlone = true;
    return results;
}

// The strings are sought anywhere in the page, so the runs used here must not contain them as
// data. The policy itself does not match "src=", since a space follows its default-src and
// style-src. It refuses all loading and all scripts, and allows inline styles because the page
// carries its own.
TEST(StandingsHtml, FetchesNothingAndForbidsScripts) {
    std::string html = page(everyVerdict());
    for (const char* fetching : {"<script", "src=", "href=", "url(", "@import", "<link", "<iframe", "<object",
                                 "<img", "<form"}) {
        EXPECT_EQ(0u, countOf(html, fetching)) << fetching;
    }
    EXPECT_NE(std::string::npos,
              html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                        "style-src 'unsafe-inline'\">"));
}

// The runs come as Bob, Ana, Cyd, while the totals are 10, 20 and 0, so the order Ana, Bob, Cyd on
// the page can come only from the ranking and not from the input.
TEST(StandingsHtml, EveryContestantOpensOntoItsRunsInRankOrder) {
    Results results{
        run("Bob", "job", 0, Verdict::Correct, 10),
        run("Bob", "job", 1, Verdict::Wrong, 0),
        run("Bob", "expresie", 0, Verdict::Absent, 0),
        run("Ana", "job", 0, Verdict::Correct, 10),
        run("Ana", "job", 1, Verdict::Correct, 10),
        run("Ana", "expresie", 0, Verdict::TimeOut, 0),
        run("Cyd", "job", 0, Verdict::NotSubmitted, 0),
        run("Cyd", "job", 1, Verdict::NotSubmitted, 0),
        run("Cyd", "expresie", 0, Verdict::NotStarted, 0),
    };
    std::string html = page(results);
    EXPECT_EQ(3u, countOf(html, "<details"));
    EXPECT_EQ(3u, countOf(html, "</summary>"));
    EXPECT_EQ(0u, countOf(html, "<details class=\"contestant\" open")) << "every row starts closed";
    // npos is the largest size_t, so checking cyd is enough: if Ana or Bob were missing, its
    // position would be npos and one of the two comparisons below would fail.
    size_t ana = html.find(">Ana</span>"), bob = html.find(">Bob</span>"), cyd = html.find(">Cyd</span>");
    ASSERT_NE(std::string::npos, cyd);
    EXPECT_LT(ana, bob);
    EXPECT_LT(bob, cyd);
    // One row per run in the opened tables, one coloured mark per run in the summaries.
    EXPECT_EQ(results.size(), countOf(html, "<tr><td class=\"num\">"));
    // Nine runs, three for each contestant, must give nine marks. The search stops after "dot ",
    // before the verdict's class, so it counts marks of any colour.
    EXPECT_EQ(results.size(), countOf(html, "<i class=\"dot "));
    // Each contestant's table has one body per task, hence three of each for three contestants.
    // The heading spans the nine columns of a run's row, so a column added there changes this
    // number as well. The bytes C2 B7 are a middle dot in UTF-8.
    EXPECT_EQ(3u, countOf(html, "<tbody><tr><th colspan=\"9\">job \xC2\xB7 "));
    EXPECT_EQ(3u, countOf(html, "<tbody><tr><th colspan=\"9\">expresie \xC2\xB7 "));
    EXPECT_NE(std::string::npos,
              html.find("<span class=\"rank num\">1</span><span class=\"name\" title=\"Ana\">"));
    EXPECT_NE(std::string::npos, html.find("<span class=\"total num\">20</span></summary>"));
}

// The verdict's word serves as the CSS class and as the stem of two colour variables, so a new
// verdict needs its rule in the style sheet. The exact counts hold because everyVerdict has each
// verdict once.
TEST(StandingsHtml, EachVerdictHasItsColourAndTheLegendShowsThemAll) {
    Results results = everyVerdict();
    std::string html = page(results);
    EXPECT_NE(std::string::npos, html.find("<div class=\"legend\">"));
    for (const contest::RunResult& result : results) {
        std::string word(contest::verdictWord(result.verdict));
        EXPECT_NE(std::string::npos, html.find(".verdict." + word + " { color: var(--" + word +
                                               "); background: var(--" + word + "-bg); }"))
            << word;
        // Once in the legend and once in the run's row.
        EXPECT_EQ(2u, countOf(html, "<span class=\"verdict " + word + "\">")) << word;
        // The search ends before the closing bracket, so attributes after the class may change
        // without breaking it.
        EXPECT_EQ(1u, countOf(html, "<i class=\"dot " + word + "\"")) << word;
    }
}

// The mark must follow confirmedAlone and not the verdict: near is correct yet confirmed, and
// quick is correct and not. That gives two marks and the summary "3 runs, 2 confirmed alone".
TEST(StandingsHtml, ShowsWhichRunsWereConfirmedAlone) {
    RunResult slow = run("Ana", "job", 0, Verdict::TimeOut, 0);
    slow.confirmedAlone = true;
    RunResult quick = run("Ana", "job", 1, Verdict::Correct, 10);
    RunResult near = run("Ana", "job", 2, Verdict::Correct, 10);
    near.confirmedAlone = true;
    std::string html = page({slow, quick, near});
    EXPECT_EQ(
        2u,
        countOf(html, "<span class=\"alone\" title=\"graded again alone; this result stands\">alone</span>"));
    EXPECT_NE(std::string::npos, html.find("3 runs, 2 confirmed alone"));
}

// The five numbers after the test (0, 412, 250, 8, 65536) all differ, so two swapped columns would
// be seen. The order is points, wall time, CPU time, ticks, memory. The CR LF in the difference
// becomes a single line feed in the cell.
TEST(StandingsHtml, ShowsTimeMemoryAndTheDifferenceLineByLine) {
    RunResult wrong = run("Ana", "expresie", 4, Verdict::Wrong, 0);
    wrong.wallMs = 412;
    wrong.cpuMs = 250;
    wrong.ticks = 8;
    wrong.memoryKib = 65536;
    wrong.firstDifference = "Tu: 1 2\r\nOK: 1 3";
    std::string html = page({wrong});
    EXPECT_NE(std::string::npos,
              html.find("<tr><td class=\"num\">4</td><td><span class=\"verdict wrong\">wrong</span></td>"
                        "<td class=\"num\">0</td><td class=\"num\">412</td><td class=\"num\">250</td>"
                        "<td class=\"num\">8</td><td class=\"num\">65536</td><td>itself</td>"
                        "<td><pre>Tu: 1 2\nOK: 1 3</pre></td></tr>"));
}

// CR LF and LF both end a line, the last line end is dropped, and an empty line in the middle is
// kept. A CR with no LF after it ends no line and is shown as \x0D, like a tab as \x09. An empty
// difference gives an empty cell with no pre element.
TEST(StandingsHtml, TheDifferenceCellHasOneLinePerLineOfTheText) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "<td></td></tr>"},
        {"Tu: 1\nOK: 2", "<td><pre>Tu: 1\nOK: 2</pre></td></tr>"},
        {"Tu: 1\r\nOK: 2\r\n", "<td><pre>Tu: 1\nOK: 2</pre></td></tr>"},
        {"Tu: 1\n\nOK: 2\n", "<td><pre>Tu: 1\n\nOK: 2</pre></td></tr>"},
        {"Tu: a\rb\n", "<td><pre>Tu: a\\x0Db</pre></td></tr>"},
        {"Tu: <b>\tx</b>", "<td><pre>Tu: &lt;b&gt;\\x09x&lt;/b&gt;</pre></td></tr>"},
    };
    for (const auto& [difference, cell] : cases) {
        RunResult wrong = run("Ana", "job", 0, Verdict::Wrong, 0);
        wrong.firstDifference = difference;
        std::string html = page({wrong});
        // The cell before it and the closing tr are part of the search, so the match is tied to
        // the last cell of the row and must be its whole content.
        EXPECT_NE(std::string::npos, html.find("<td>itself</td>" + cell)) << difference;
    }
}

}  // namespace

namespace {

// The heading and the facts: the contest by its folder, when it was graded, each task's limits,
// the compilers' versions, and counts in the singular where there is one.
TEST(StandingsPage, NamesTheContestWhenItWasGradedAndEachTasksLimits) {
    testsupport::ScratchDirectory dir("kit-standings");
    contest::GradingFacts facts{"/srv/olimpiada <2027>/", "2027-01-02 11:05:00 UTC", 2032, 37, 256,
                                "c++: g++ <12.2.0>\npython: Python 3.11.2\n", {}};
    contest::writeStandings(dir.path().string(), {run("Ana", "job", 1, Verdict::Correct, 10)}, facts);
    std::string html = testsupport::readWhole(dir.path() / "standings.html");
    EXPECT_NE(html.find("<h1>Standings: olimpiada &lt;2027&gt;</h1>"), std::string::npos) << html;
    EXPECT_NE(html.find("<title>Standings: olimpiada &lt;2027&gt;</title>"), std::string::npos);
    EXPECT_NE(html.find("Contest folder <code>/srv/olimpiada &lt;2027&gt;/</code>"), std::string::npos);
    EXPECT_NE(html.find("graded 2027-01-02 11:05:00 UTC"), std::string::npos);
    EXPECT_NE(html.find("Limits of each run: job: 2.032 s (37 ticks), 256 MiB</p>"), std::string::npos);
    EXPECT_NE(html.find("Compilers: c++: g++ &lt;12.2.0&gt; \xC2\xB7 python: Python 3.11.2</p>"), std::string::npos) << html;
    EXPECT_NE(html.find(">1 contestant \xC2\xB7 1 task \xC2\xB7 1 run, 0 confirmed alone<"), std::string::npos) << html;

    std::string plural = page({run("Ana", "job", 1, Verdict::Correct, 10), run("Bo", "expresie", 1, Verdict::Wrong, 0)});
    EXPECT_NE(plural.find(">2 contestants \xC2\xB7 2 tasks \xC2\xB7 2 runs, 0 confirmed alone<"), std::string::npos);
    EXPECT_EQ(plural.find("Limits of each run"), std::string::npos) << "limits told without knowing them";
    EXPECT_EQ(plural.find("Compilers:"), std::string::npos);
    EXPECT_NE(plural.find("<h1>Standings</h1>"), std::string::npos);
}

}  // namespace
