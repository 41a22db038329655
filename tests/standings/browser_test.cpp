// standings.html and jury.html opened in a real browser: headless Chromium renders the pages,
// and the DOM it built must show every contestant and every total in rank order (a package task's
// fractional score among them), a name or a validator's message holding <script> as text, no
// script element at all, and no message to the jury on the contestants' page. A screenshot of
// the page with one row opened is taken too; with KIT_STANDINGS_SAMPLE naming a folder, the
// sample pages and the screenshot are kept there for a person to look at. KIT_CHROMIUM names another browser than /usr/bin/chromium.
//
// Chromium runs in a process group of its own with a private profile in a scratch folder and a
// time bound; this test is the reaper of everything it starts, and checks that nothing is left.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "runs.h"
#include "standings.h"
#include "standings_parts.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using contest::Results;
using contest::RunResult;
using contest::Verdict;
using standingstest::run;

// Debian's chromium, or the browser that KIT_CHROMIUM names.
std::string chromium() {
    const char* named = std::getenv("KIT_CHROMIUM");
    return named != nullptr && *named != '\0' ? named : "/usr/bin/chromium";
}

constexpr int ChromiumSeconds = 90;

struct BrowserRun {
    bool started = false;
    bool timedOut = false;
    int status = -1;
    bool leftovers = false;  // some process it started outlived it and had to be killed
    std::string log;         // its standard error, for a failure's message
};

// The processes whose parent is this one, by their ids.
std::vector<pid_t> ownChildren() {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat;
        try {
            stat = testsupport::readWhole(entry.path() / "stat");
        } catch (const std::exception&) {
            continue;  // it ended meanwhile
        }
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // After "pid (name)": the state, then the parent's id.
        long parent = std::strtol(stat.c_str() + close + 3, nullptr, 10);
        if (parent == getpid()) children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

// Reaps every child of this process (the orphans of Chromium's come here, this process being
// their reaper) until none is left or the deadline passes; true when none is left.
bool reapEveryChild(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pid_t pid = waitpid(-1, nullptr, WNOHANG);
        if (pid < 0 && errno == ECHILD) return true;
        if (pid > 0) continue;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Kills what is left of the group and every child still there, and reaps them.
void killLeftovers(pid_t group) {
    kill(-group, SIGKILL);
    for (pid_t child : ownChildren()) kill(child, SIGKILL);
    reapEveryChild(std::chrono::steady_clock::now() + std::chrono::seconds(5));
}

// Runs Chromium headless on the page, its standard output into outPath.
BrowserRun runChromium(const std::vector<std::string>& options, const fs::path& page, const fs::path& scratch,
                       const fs::path& outPath) {
    BrowserRun result;
    fs::path errPath = scratch / "chromium.log";
    std::string program = chromium();
    std::vector<std::string> words{program,
                                   "--headless",
                                   // The page is the kit's own, local, and forbids every script and
                                   // fetch; a root user (as in CI) cannot have the sandbox at all.
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--disable-dev-shm-usage",  // a container's /dev/shm is small
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-extensions",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + (scratch / "profile").string()};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("file://" + page.string());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string home = (scratch / "home").string();
    fs::create_directories(home);

    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        result.log = "prctl(PR_SET_CHILD_SUBREAPER) failed";
        return result;
    }
    pid_t pid = fork();
    if (pid < 0) {
        result.log = "fork failed";
        return result;
    }
    if (pid == 0) {
        setpgid(0, 0);
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(121);
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(121);
        if (setenv("HOME", home.c_str(), 1) != 0) _exit(121);
        execv(program.c_str(), argv.data());
        _exit(122);
    }
    setpgid(pid, pid);  // also here, so that the group exists whichever of the two runs first
    result.started = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ChromiumSeconds);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Its helpers end soon after it; whatever still runs a few seconds later is left behind.
    result.leftovers = !reapEveryChild(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    if (result.leftovers) killLeftovers(pid);
    result.log = testsupport::readWhole(errPath);
    return result;
}

std::string decodeEntities(const std::string& text) {
    const std::pair<std::string, std::string> entities[] = {
        {"&lt;", "<"},  {"&gt;", ">"},          {"&quot;", "\""},
        {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"},
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, character] : entities) {
                if (text.compare(i, entity.size(), entity) == 0) {
                    out += character;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

// The end of the start tag that begins at position: the first ">" outside a quoted attribute.
size_t startTagEnd(const std::string& dom, size_t position) {
    bool quoted = false;
    for (size_t i = position; i < dom.size(); ++i) {
        if (dom[i] == '"') quoted = !quoted;
        if (dom[i] == '>' && !quoted) return i;
    }
    return std::string::npos;
}

// The text of the first element after position whose start tag begins with the given text, and
// which holds no element of its own.
std::optional<std::string> textOf(const std::string& dom, const std::string& startTag, size_t from,
                                  size_t to) {
    size_t at = dom.find(startTag, from);
    if (at == std::string::npos || at >= to) return std::nullopt;
    size_t open = startTagEnd(dom, at);
    if (open == std::string::npos) return std::nullopt;
    size_t close = dom.find('<', open + 1);
    if (close == std::string::npos) return std::nullopt;
    return decodeEntities(dom.substr(open + 1, close - open - 1));
}

struct RenderedRow {
    std::string rank, name, total;
    bool operator==(const RenderedRow&) const = default;
};

// The rank, name and total of every contestant's summary, in the order of the DOM.
std::vector<RenderedRow> renderedRows(const std::string& dom) {
    std::vector<RenderedRow> rows;
    for (size_t at = dom.find("<summary"); at != std::string::npos; at = dom.find("<summary", at + 1)) {
        size_t end = dom.find("</summary>", at);
        if (end == std::string::npos) break;
        auto rank = textOf(dom, "<span class=\"rank", at, end);
        auto name = textOf(dom, "<span class=\"name\"", at, end);
        auto total = textOf(dom, "<span class=\"total", at, end);
        rows.push_back({rank.value_or("?"), name.value_or("?"), total.value_or("?")});
    }
    return rows;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A contest of a few contestants on the three tasks, ties and hostile names among them.
Results sampleContest() {
    struct Entry {
        std::string name;
        std::vector<Verdict> verdicts;  // job 0..2, zumbarel 0..2, expresie 0..2
    };
    using V = Verdict;
    const V c = V::Correct, w = V::Wrong, a = V::Absent, t = V::TimeOut, n = V::NotSubmitted,
            s = V::NotStarted;
    const std::vector<Entry> entries{
        {"Ioana Popescu", {c, c, c, c, c, c, c, c, w}},
        {"<script>alert(\"pwned\")</script>", {c, c, w, c, c, c, c, c, t}},
        {"\xC8\x98tefan & \"Mihai\"", {c, c, c, c, t, c, c, w, c}},
        {"Andrei O'Neil", {c, c, w, c, c, w, c, a, c}},
        {"<img src=x onerror=alert(1)>", {c, w, w, t, c, c, s, s, s}},
        {"Radu\x1b[31m", {c, a, a, n, n, n, c, w, w}},
        {"Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC", {n, n, n, n, n, n, n, n, n}},
    };
    const char* tasks[] = {"job", "zumbarel", "expresie"};
    Results results;
    int serial = 0;
    for (const Entry& entry : entries) {
        for (int task = 0; task < 3; ++task) {
            for (int test = 0; test < 3; ++test) {
                Verdict verdict = entry.verdicts[static_cast<size_t>(task * 3 + test)];
                RunResult result = run(entry.name, tasks[task], test, verdict, verdict == c ? 10 : 0);
                ++serial;
                bool ran = verdict != n && verdict != s;
                result.wallMs = ran ? 40 + (serial * 37) % 400 : 0;
                result.cpuMs = ran ? result.wallMs - (serial % 7) : 0;
                result.ticks = static_cast<int>(result.wallMs * 182 / 10000);
                result.memoryKib = ran ? 1800 + (serial * 131) % 4000 : 0;
                if (verdict == t) {
                    result.wallMs = 1000;
                    result.cpuMs = 1000;
                    result.ticks = 19;
                    result.endedBy = "time-out";
                    result.confirmedAlone = true;
                }
                if (verdict == n || verdict == s) result.endedBy = "";
                if (verdict == a) result.endedBy = "itself";
                if (verdict == w) {
                    result.firstDifference = "Tu: 17 " + entry.name + "\nOK: 18";
                    result.confirmedAlone = serial % 4 == 0;
                }
                results.push_back(result);
            }
        }
        // A package task of three tests: a third of 100 each.
        const char* cases[] = {"sample/1", "secret/g1/01", "secret/g1/02", "secret/g2/01"};
        for (int test = 0; test < 4; ++test) {
            bool accepted = entry.verdicts[static_cast<size_t>(test)] == c;
            RunResult result = standingstest::packageRun(entry.name, "sume", test + 1, cases[test],
                                                         accepted ? V::Accepted : V::WrongAnswer,
                                                         test == 0 || !accepted ? "0.000000" : "33.333333");
            result.teamMessage = "<script>alert(\"team\")</script> " + entry.name;
            result.judgeMessage = "JURY-ONLY <script>alert(\"jury\")</script>";
            results.push_back(result);
        }
    }
    return results;
}

// The score of each contestant's package cell, from its runs.
contest::PackageScores samplePackages(const Results& results) {
    std::map<std::string, mpq_class> totals;
    for (const RunResult& result : results) {
        if (result.group.empty()) continue;
        totals[result.contestant] += *contest::decimalPoints(result.score);
    }
    contest::PackageScores packages;
    for (const auto& [name, total] : totals) {
        std::string text = contest::pointsText(total);
        if (text.find('.') == std::string::npos) text += ".";
        text.append(6 - (text.size() - text.find('.') - 1), '0');
        packages.push_back(standingstest::packageScore(name, "sume", text, {{"secret/g1", text}}));
        packages.back().judgeErrors = {"secret/g2/01: JURY-ONLY <script>alert(1)</script>"};
    }
    return packages;
}

std::vector<RenderedRow> expectedRows(const Results& results) {
    std::vector<RenderedRow> rows;
    for (const contest::Standing& standing : contest::rankContestants(results, samplePackages(results)).rows) {
        rows.push_back({std::to_string(standing.rank), contest::displayText(standing.name),
                        contest::pointsText(standing.total)});
    }
    return rows;
}

class StandingsInBrowser : public testing::Test {
protected:
    void SetUp() override {
        if (access(chromium().c_str(), X_OK) != 0) {
            GTEST_SKIP() << chromium() << " is missing: install Debian's package chromium to open the "
                         << "page in a browser";
        }
    }
};

TEST_F(StandingsInBrowser, RenderedTableShowsEveryContestantAndTotalAndAScriptNameAsText) {
    testsupport::ScratchDirectory scratch("kit-browser");
    Results results = sampleContest();
    contest::writeStandings(scratch.path().string(), results, {}, samplePackages(results));
    fs::path dom = scratch.path() / "dom.html";
    BrowserRun browser = runChromium({"--dump-dom"}, scratch.path() / "standings.html", scratch.path(), dom);
    ASSERT_TRUE(browser.started) << browser.log;
    ASSERT_FALSE(browser.timedOut) << "Chromium took more than " << ChromiumSeconds << " s\n" << browser.log;
    EXPECT_EQ(0, browser.status) << browser.log;
    EXPECT_FALSE(browser.leftovers) << "Chromium left processes behind";
    std::string rendered = testsupport::readWhole(dom);
    ASSERT_NE(std::string::npos, rendered.find("</html>")) << "no DOM came back:\n" << browser.log;

    std::vector<RenderedRow> rows = renderedRows(rendered);
    EXPECT_EQ(expectedRows(results), rows);
    ASSERT_EQ(7u, rows.size());
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [](const RenderedRow& row) { return row.name == "<script>alert(\"pwned\")</script>"; }))
        << "the name is text, shown as it is";
    EXPECT_EQ("179.999999", rows[0].total) << "80 points and three thirds of a package, exactly";
    EXPECT_EQ(std::string::npos, lowered(rendered).find("<script"))
        << "no script element, from a name or else";
    EXPECT_EQ(std::string::npos, lowered(rendered).find("<img")) << "no image element from a name";
    // Every run's coloured mark, and every contestant's table of tests, reached the DOM.
    size_t marks = 0;
    for (size_t at = rendered.find("<i class=\"dot "); at != std::string::npos;
         at = rendered.find("<i class=\"dot ", at + 1)) {
        ++marks;
    }
    EXPECT_EQ(results.size(), marks);
    EXPECT_EQ(std::string::npos, rendered.find("JURY-ONLY")) << "a message to the jury on the contestants' page";
    EXPECT_NE(std::string::npos, rendered.find("&lt;script&gt;alert(\"team\")&lt;/script&gt; Ioana Popescu"))
        << "the message to the contestant, as text";
}

TEST_F(StandingsInBrowser, JuryPageShowsTheJurysMessagesAsTextAndRunsNothing) {
    testsupport::ScratchDirectory scratch("kit-browser");
    Results results = sampleContest();
    contest::writeStandings(scratch.path().string(), results, {}, samplePackages(results));
    fs::path dom = scratch.path() / "dom.html";
    BrowserRun browser = runChromium({"--dump-dom"}, scratch.path() / "jury.html", scratch.path(), dom);
    ASSERT_TRUE(browser.started) << browser.log;
    ASSERT_FALSE(browser.timedOut) << "Chromium took more than " << ChromiumSeconds << " s\n" << browser.log;
    EXPECT_EQ(0, browser.status) << browser.log;
    EXPECT_FALSE(browser.leftovers) << "Chromium left processes behind";
    std::string rendered = testsupport::readWhole(dom);
    ASSERT_NE(std::string::npos, rendered.find("</html>")) << "no DOM came back:\n" << browser.log;
    EXPECT_EQ(std::string::npos, lowered(rendered).find("<script")) << "no script element, from a message or else";
    // Every package test of every contestant a row holding the jury's message as text; each
    // cell's judge error a line.
    size_t messages = 0;
    const std::string message = "<pre>JURY-ONLY &lt;script&gt;alert(\"jury\")&lt;/script&gt;</pre>";
    for (size_t at = rendered.find(message); at != std::string::npos; at = rendered.find(message, at + 1)) ++messages;
    EXPECT_EQ(7u * 4u, messages);
    size_t errors = 0;
    for (size_t at = rendered.find("<li>judge error: "); at != std::string::npos;
         at = rendered.find("<li>judge error: ", at + 1)) {
        ++errors;
    }
    EXPECT_EQ(7u, errors);
}

// The PNG's width and height from its header chunk, or 0 and 0 when it is no PNG.
std::pair<unsigned, unsigned> pngSize(const std::string& png) {
    const std::string signature = "\x89PNG\r\n\x1a\n";
    if (png.size() < 24 || png.compare(0, signature.size(), signature) != 0 ||
        png.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    auto word = [&png](size_t at) {
        unsigned value = 0;
        for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

TEST_F(StandingsInBrowser, ScreenshotOfThePageWithOneRowOpened) {
    testsupport::ScratchDirectory scratch("kit-browser");
    Results results = sampleContest();
    contest::writeStandings(scratch.path().string(), results, {}, samplePackages(results));
    fs::path pagePath = scratch.path() / "standings.html";
    std::string page = testsupport::readWhole(pagePath);
    // The third contestant's row opened, as a click would open it.
    size_t row = 0;
    for (int i = 0; i < 3; ++i) row = page.find("<details class=\"contestant\"", row + 1);
    ASSERT_NE(std::string::npos, row);
    page.insert(row + std::string("<details class=\"contestant\"").size(), " open");
    testsupport::writeFile(pagePath, page);

    fs::path png = scratch.path() / "standings.png";
    BrowserRun browser =
        runChromium({"--screenshot=" + png.string(), "--window-size=1200,900", "--hide-scrollbars"}, pagePath,
                    scratch.path(), scratch.path() / "stdout");
    ASSERT_TRUE(browser.started) << browser.log;
    ASSERT_FALSE(browser.timedOut) << browser.log;
    EXPECT_EQ(0, browser.status) << browser.log;
    EXPECT_FALSE(browser.leftovers) << "Chromium left processes behind";
    ASSERT_TRUE(fs::exists(png)) << browser.log;
    EXPECT_EQ((std::pair<unsigned, unsigned>{1200, 900}), pngSize(testsupport::readWhole(png)));

    if (const char* keep = std::getenv("KIT_STANDINGS_SAMPLE")) {
        fs::create_directories(keep);
        fs::copy_file(pagePath, fs::path(keep) / "standings.html", fs::copy_options::overwrite_existing);
        fs::copy_file(png, fs::path(keep) / "standings.png", fs::copy_options::overwrite_existing);
        fs::copy_file(scratch.path() / "jury.html", fs::path(keep) / "jury.html", fs::copy_options::overwrite_existing);
    }
}

}  // namespace
