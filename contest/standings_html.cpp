// standings.html: one page without script, nothing fetched. The contestants by total, each one a
// <details> element whose summary is its row of the table and whose body is the table of its
// runs; a package task's part of it shows each group's score and each test's verdict, score,
// times, memory and the validator's message to the contestant, never its message to the jury
// (that goes to jury.html). Every text from outside the kit (names, tasks, how a run ended, the
// first difference, a message) goes through displayText and htmlEscaped, in text and in
// attributes alike.
#include <algorithm>
#include <map>

#include "numbers.h"
#include "standings_parts.h"

namespace contest {

namespace {

constexpr std::string_view Style = R"(
:root { --ink: #1f2328; --muted: #59636e; --line: #d1d9e0; --head: #f6f8fa; --hover: #f0f6ff;
        --correct: #1a7f37; --correct-bg: #dafbe1; --wrong: #c0162b; --wrong-bg: #ffe4e6;
        --absent: #8a5a00; --absent-bg: #fff3c4; --time-out: #6639ba; --time-out-bg: #ede6ff;
        --not-submitted: #59636e; --not-submitted-bg: #eef1f4;
        --not-started: #3d444d; --not-started-bg: #dde1e6;
        --kit-failure: #0b5cad; --kit-failure-bg: #dbeafe;
        --compile-error: #9a3412; --compile-error-bg: #ffedd5; --not-graded: #8c959f; --not-graded-bg: #ffffff;
        --accepted: #1a7f37; --accepted-bg: #dafbe1; --wrong-answer: #c0162b; --wrong-answer-bg: #ffe4e6;
        --time-limit: #6639ba; --time-limit-bg: #ede6ff; --run-time-error: #a21caf; --run-time-error-bg: #fae8ff;
        --memory-limit: #0f766e; --memory-limit-bg: #ccfbf1; --output-limit: #854d0e; --output-limit-bg: #fef3c7;
        --judge-error: #3730a3; --judge-error-bg: #e0e7ff; }
* { box-sizing: border-box; }
body { margin: 0; padding: 24px 32px 48px; color: var(--ink); background: #fff;
       font: 15px/1.45 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif; }
h1 { margin: 0 0 4px; font-size: 26px; }
.facts { margin: 0 0 16px; color: var(--muted); }
.legend { display: flex; flex-wrap: wrap; gap: 8px 18px; align-items: center; margin: 0 0 18px;
          padding: 10px 14px; border: 1px solid var(--line); border-radius: 8px; background: var(--head);
          font-size: 13px; color: var(--muted); }
.legend .key { display: inline-flex; align-items: center; gap: 6px; }
.board { border: 1px solid var(--line); border-radius: 8px; overflow: hidden; }
.row { display: grid; grid-template-columns: var(--columns); align-items: center; gap: 0 12px;
       padding: 8px 14px; }
.row.head { background: var(--head); font-weight: 600; font-size: 13px; color: var(--muted);
            border-bottom: 1px solid var(--line); }
.row > span { min-width: 0; }
.num { text-align: right; font-variant-numeric: tabular-nums; }
.name { overflow-wrap: anywhere; }
details + details { border-top: 1px solid var(--line); }
summary { list-style: none; cursor: pointer; }
summary::-webkit-details-marker { display: none; }
summary:hover { background: var(--hover); }
summary .name::before { content: "\25B8"; display: inline-block; width: 1.1em; color: var(--muted); }
details[open] > summary .name::before { content: "\25BE"; }
details[open] > summary { background: var(--hover); border-bottom: 1px solid var(--line); }
.rank { font-weight: 600; }
.total { font-weight: 700; font-size: 16px; }
.task { display: flex; justify-content: flex-end; align-items: center; gap: 8px; }
.strip { display: inline-flex; gap: 2px; }
.dot { width: 9px; height: 14px; border-radius: 2px; display: inline-block; }
.dot.correct { background: var(--correct); } .dot.wrong { background: var(--wrong); }
.dot.absent { background: var(--absent); } .dot.time-out { background: var(--time-out); }
.dot.not-submitted { background: var(--not-submitted-bg); border: 1px solid var(--line); }
.dot.not-started { background: var(--not-started); }
.dot.kit-failure { background: var(--kit-failure); }
.dot.compile-error { background: var(--compile-error); }
.dot.not-graded { background: var(--not-graded-bg); border: 1px dashed var(--not-graded); }
.dot.accepted { background: var(--accepted); } .dot.wrong-answer { background: var(--wrong-answer); }
.dot.time-limit { background: var(--time-limit); } .dot.run-time-error { background: var(--run-time-error); }
.dot.memory-limit { background: var(--memory-limit); } .dot.output-limit { background: var(--output-limit); }
.dot.judge-error { background: var(--judge-error); }
.groups { color: var(--muted); font-size: 12px; }
tbody tr.columns th { padding-top: 4px; font-size: 12px; color: var(--muted); font-weight: 600;
                      border-bottom: 1px solid var(--line); }
.limits { margin: -12px 0 16px; padding-left: 20px; color: var(--muted); }
.incomplete { margin: 0 0 16px; padding: 8px 12px; border: 1px solid var(--wrong); color: var(--wrong);
              background: var(--wrong-bg); font-weight: 600; }
.unconfirmed { color: var(--wrong); font-size: 11px; font-weight: 600; }
.reason { display: block; color: var(--not-started); font-size: 11px; }
.runs { padding: 10px 14px 16px 40px; background: #fcfcfd; }
table { border-collapse: collapse; width: 100%; font-size: 13px; }
th, td { padding: 4px 10px; border-bottom: 1px solid var(--line); text-align: left; vertical-align: top; }
thead th { color: var(--muted); font-weight: 600; background: var(--head); }
tbody th { padding-top: 10px; font-size: 14px; border-bottom: 2px solid var(--line); }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
.verdict { display: inline-block; padding: 1px 8px; border-radius: 10px; font-weight: 600;
           font-size: 12px; white-space: nowrap; }
.verdict.correct { color: var(--correct); background: var(--correct-bg); }
.verdict.wrong { color: var(--wrong); background: var(--wrong-bg); }
.verdict.absent { color: var(--absent); background: var(--absent-bg); }
.verdict.time-out { color: var(--time-out); background: var(--time-out-bg); }
.verdict.not-submitted { color: var(--not-submitted); background: var(--not-submitted-bg); }
.verdict.not-started { color: var(--not-started); background: var(--not-started-bg); }
.verdict.kit-failure { color: var(--kit-failure); background: var(--kit-failure-bg); }
.verdict.compile-error { color: var(--compile-error); background: var(--compile-error-bg); }
.verdict.not-graded { color: var(--not-graded); background: var(--not-graded-bg); border: 1px dashed var(--not-graded); }
.verdict.accepted { color: var(--accepted); background: var(--accepted-bg); }
.verdict.wrong-answer { color: var(--wrong-answer); background: var(--wrong-answer-bg); }
.verdict.time-limit { color: var(--time-limit); background: var(--time-limit-bg); }
.verdict.run-time-error { color: var(--run-time-error); background: var(--run-time-error-bg); }
.verdict.memory-limit { color: var(--memory-limit); background: var(--memory-limit-bg); }
.verdict.output-limit { color: var(--output-limit); background: var(--output-limit-bg); }
.verdict.judge-error { color: var(--judge-error); background: var(--judge-error-bg); }
.alone { display: inline-block; padding: 0 6px; border: 1px solid var(--muted); border-radius: 4px;
         font-size: 11px; color: var(--muted); white-space: nowrap; }
pre { margin: 0; font: 12px/1.4 ui-monospace, "DejaVu Sans Mono", monospace; white-space: pre-wrap;
      overflow-wrap: anywhere; }
)";

// Which tasks a verdict is given in: the legend tells those of the tasks on the page.
enum class Given { Kit, Package, Both };

struct VerdictLook {
    Verdict verdict;
    std::string_view label;    // what the page says
    std::string_view meaning;  // the legend's explanation
    Given given;
};

constexpr VerdictLook Looks[] = {
    {Verdict::Correct, "correct", "the checker gave the test's points", Given::Kit},
    {Verdict::Wrong, "wrong", "an answer that earned nothing", Given::Kit},
    {Verdict::Absent, "absent", "no answer file came back", Given::Kit},
    {Verdict::TimeOut, "time-out", "the time limit struck", Given::Kit},
    {Verdict::Accepted, "accepted", "the package's validator accepted the answer", Given::Package},
    {Verdict::WrongAnswer, "wrong answer", "the package's validator rejected the answer", Given::Package},
    {Verdict::TimeLimit, "time limit", "the CPU time limit, or the wall-clock limit, struck", Given::Package},
    {Verdict::RunTimeError, "run-time error", "the program ended with an exit status other than 0, or by a signal",
     Given::Package},
    {Verdict::MemoryLimit, "memory limit", "the program reached the memory limit", Given::Package},
    {Verdict::OutputLimit, "output limit", "the output, with standard error and the files written, passed its bound",
     Given::Package},
    {Verdict::JudgeError, "judge error", "the jury's validator failed on the answer: not the contestant's doing",
     Given::Package},
    {Verdict::NotSubmitted, "not submitted", "no program for the task", Given::Both},
    {Verdict::NotStarted, "not started", "the program could not be started", Given::Kit},
    {Verdict::KitFailure, "kit failure", "the kit failed on the run, alone too: not the contestant's doing", Given::Both},
    {Verdict::NotGraded, "not graded",
     "not run: the grading stopped before it (the standings are incomplete), or in a package a group that its "
     "group requires was not accepted",
     Given::Both},
    {Verdict::CompileError, "compile error", "the source gave no program", Given::Both},
};

std::string safe(std::string_view text) { return pageSafe(text); }

std::string number(long long value) { return kit::formatInteger(value); }

// The word goes into a class attribute unescaped, which holds as long as the verdict words are
// plain names without spaces or quotes.
std::string verdictClass(Verdict verdict) { return std::string(verdictWord(verdict)); }

std::string verdictBadge(Verdict verdict) {
    for (const VerdictLook& look : Looks) {
        if (look.verdict == verdict) {
            return "<span class=\"verdict " + verdictClass(verdict) + "\">" + std::string(look.label) +
                   "</span>";
        }
    }
    return "";
}

std::string differenceCell(std::string_view difference) { return linesCell(difference); }

// A test as the page names it: a package's by its test case's name, the kit's by its digit.
std::string testLabel(const RunResult& run) { return isPackageRun(run) ? safe(run.testName) : number(run.test); }

// The verdict's cell: its badge, whether it was confirmed alone, and its reason; a package's
// judge error shows no reason here, since that is the jury's.
std::string verdictCell(const RunResult& run) {
    std::string row = "<td>" + verdictBadge(run.verdict);
    if (run.confirmedAlone) {
        row += " <span class=\"alone\" title=\"graded again alone; this result stands\">alone</span>";
    }
    if (run.unconfirmed) {
        row += " <span class=\"unconfirmed\" title=\"graded again alone, but something else took its CPU "
               "each time\">unconfirmed</span>";
    }
    bool juryOnly = isPackageRun(run) && run.verdict == Verdict::JudgeError;
    if (!run.reason.empty() && !juryOnly) row += " <span class=\"reason\">" + safe(run.reason) + "</span>";
    return row + "</td>";
}

// Wall and CPU time, ticks, memory and how the run ended.
std::string measuresCells(const RunResult& run) {
    return "<td class=\"num\">" + number(run.wallMs) + "</td><td class=\"num\">" + number(run.cpuMs) +
           "</td><td class=\"num\">" + number(run.ticks) + "</td><td class=\"num\">" + number(run.memoryKib) +
           "</td><td>" + safe(run.endedBy) + "</td>";
}

std::string runRow(const RunResult& run) {
    return "<tr><td class=\"num\">" + number(run.test) + "</td>" + verdictCell(run) + "<td class=\"num\">" +
           number(run.points) + "</td>" + measuresCells(run) + differenceCell(run.firstDifference) + "</tr>\n";
}

// A package's test: its name, verdict, score, measures and the validator's message to the
// contestant.
std::string packageRunRow(const RunResult& run) {
    auto points = decimalPoints(run.score);
    std::string score = points ? pointsText(*points) : safe(run.score);
    // A compile error's first lines are the contestant's own; any other run's are not shown here.
    const std::string& message = run.verdict == Verdict::CompileError ? run.firstDifference : run.teamMessage;
    return "<tr><td class=\"test\">" + safe(run.testName) + "</td>" + verdictCell(run) + "<td class=\"num\">" +
           score + "</td>" + measuresCells(run) + linesCell(message) + "</tr>\n";
}

constexpr std::string_view PackageColumns =
    "<tr class=\"columns\"><th>test</th><th>verdict</th><th class=\"num\">score</th>"
    "<th class=\"num\">wall ms</th><th class=\"num\">CPU ms</th><th class=\"num\">ticks</th>"
    "<th class=\"num\">memory KiB</th><th>ended by</th><th>message</th></tr>\n";

// "secret/group1 20 · secret/group2 0", the score of each group of the cell.
std::string groupScores(const PackageScore& score) {
    std::string line;
    for (const auto& [group, points] : score.groups) {
        line += (line.empty() ? "" : " \xC2\xB7 ") + safe(group) + " " +
                safe(decimalPoints(points) ? pointsText(*decimalPoints(points)) : points);
    }
    return line;
}

// A cell's points as the page shows them, or "not graded".
std::string cellPoints(const Standing& standing, size_t t) {
    return standing.taskNotGraded[t] ? std::string("not graded") : pointsText(standing.taskPoints[t]) + " points";
}

// The browser matches headings to cells by position alone, so this order is that of runRow.
constexpr std::string_view RunsHead =
    "<thead><tr><th class=\"num\">test</th><th>verdict</th><th class=\"num\">points</th>"
    "<th class=\"num\">wall ms</th><th class=\"num\">CPU ms</th><th class=\"num\">ticks</th>"
    "<th class=\"num\">memory KiB</th><th>ended by</th><th>first difference</th></tr></thead>\n";

// The runs of one contestant, grouped by task in the table's order.
using RunsByTask = std::map<std::string, std::vector<const RunResult*>>;

std::string runsTable(const Table& table, const Standing& standing, const RunsByTask& runs) {
    std::string out = "<div class=\"runs\"><table>\n" + std::string(RunsHead);
    for (size_t t = 0; t < table.tasks.size(); ++t) {
        auto found = runs.find(table.tasks[t]);
        bool package = table.packageTasks[t];
        out += "<tbody><tr><th colspan=\"9\">" + safe(table.tasks[t]) + " \xC2\xB7 " + cellPoints(standing, t) +
               "</th></tr>\n";
        const PackageScore* score = package ? packageScoreOf(table, standing.name, table.tasks[t]) : nullptr;
        if (score != nullptr && !score->groups.empty()) {
            out += "<tr><td class=\"groups\" colspan=\"9\">groups: " + groupScores(*score) + "</td></tr>\n";
        }
        if (found == runs.end()) {
            out += "<tr><td colspan=\"9\">no runs</td></tr>\n";
        } else {
            if (package) out += PackageColumns;
            for (const RunResult* run : found->second) out += isPackageRun(*run) ? packageRunRow(*run) : runRow(*run);
        }
        out += "</tbody>\n";
    }
    return out + "</table></div>\n";
}

std::string taskCell(const Table& table, const Standing& standing, size_t t, const RunsByTask& runs) {
    const std::string& task = table.tasks[t];
    std::string cell = "<span class=\"task\"><span class=\"strip\">";
    auto found = runs.find(task);
    if (found != runs.end()) {
        for (const RunResult* run : found->second) {
            cell += "<i class=\"dot " + verdictClass(run->verdict) + "\" title=\"" + safe(task) + " test " +
                    testLabel(*run) + ": " + std::string(verdictWord(run->verdict)) + "\"></i>";
        }
    }
    std::string points = standing.taskNotGraded[t] && table.packageTasks[t]
                             ? std::string("<span class=\"num\" title=\"not graded\">?</span>")
                             : "<span class=\"num\">" + pointsText(standing.taskPoints[t]) + "</span>";
    return cell + "</span>" + points + "</span>";
}

std::string contestantRow(const Table& table, const Standing& standing, const RunsByTask& runs) {
    std::string out = "<details class=\"contestant\"><summary class=\"row\"><span class=\"rank num\">" +
                      number(standing.rank) + "</span><span class=\"name\" title=\"" + safe(standing.name) +
                      "\">" + safe(standing.name) + "</span>";
    for (size_t t = 0; t < table.tasks.size(); ++t) out += taskCell(table, standing, t, runs);
    out += "<span class=\"total num\">" + pointsText(standing.total) + "</span></summary>\n";
    return out + runsTable(table, standing, runs) + "</details>\n";
}

// The verdicts of the tasks on the page: the kit's where a kit task is (or none at all), a
// package's where a package task is.
bool shown(const VerdictLook& look, const Table& table) {
    bool package = std::find(table.packageTasks.begin(), table.packageTasks.end(), true) != table.packageTasks.end();
    bool kit = std::find(table.packageTasks.begin(), table.packageTasks.end(), false) != table.packageTasks.end() ||
               table.tasks.empty();
    return look.given == Given::Both || (look.given == Given::Kit && kit) || (look.given == Given::Package && package);
}

std::string legend(const Table& table) {
    std::string out = "<div class=\"legend\"><strong>Legend</strong>";
    for (const VerdictLook& look : Looks) {
        if (!shown(look, table)) continue;
        out +=
            "<span class=\"key\">" + verdictBadge(look.verdict) + " " + std::string(look.meaning) + "</span>";
    }
    out += "<span class=\"key\"><span class=\"alone\">alone</span> graded again alone after the parallel "
           "pass, nothing else running; that result stands</span>"
           "<span class=\"key\">Open a contestant's row for every test.</span></div>\n";
    return out;
}

// "1 task", "3 tasks".
std::string counted(size_t n, const std::string& one, const std::string& many) {
    return kit::formatInteger(static_cast<long long>(n)) + " " + (n == 1 ? one : many);
}

constexpr std::string_view Dot = " \xC2\xB7 ";

std::string facts(const Table& table, const Results& results) {
    size_t alone = 0;
    for (const RunResult& run : results) alone += run.confirmedAlone ? 1 : 0;
    std::string out = "<p class=\"facts\">" + counted(table.rows.size(), "contestant", "contestants") +
                      std::string(Dot) + counted(table.tasks.size(), "task", "tasks") + std::string(Dot) +
                      counted(results.size(), "run", "runs") + ", " + number(static_cast<long long>(alone)) +
                      " confirmed alone</p>\n";
    if (table.notGradedCells > 0) {
        out += "<p class=\"incomplete\">Incomplete: " + number(static_cast<long long>(table.notGradedCells)) +
               " (contestant, task) cells were not graded; their runs show as not graded.</p>\n";
    }
    return out;
}

// The contest's folder and when it was graded, then the limits of each task's runs.
std::string gradingFacts(const Table& table, const GradingFacts& facts) {
    std::string out;
    std::string when;
    if (!facts.contest.empty()) when += "Contest folder <code>" + safe(facts.contest) + "</code>";
    if (!facts.gradedAt.empty()) when += (when.empty() ? "Graded " : std::string(Dot) + "graded ") + safe(facts.gradedAt);
    if (!when.empty()) out += "<p class=\"facts\">" + when + "</p>\n";
    out += limitsFacts(table, facts);
    std::string compilers;
    for (size_t start = 0; start < facts.compilers.size();) {
        size_t end = std::min(facts.compilers.find('\n', start), facts.compilers.size());
        compilers += (compilers.empty() ? "" : std::string(Dot)) + safe(facts.compilers.substr(start, end - start));
        start = end + 1;
    }
    if (!compilers.empty()) out += "<p class=\"facts\">Compilers: " + compilers + "</p>\n";
    return out;
}

// The one limit of every task: "job: 2.032 s (37 ticks), 256 MiB · zumbarel: ...".
std::string sharedLimits(const Table& table, const GradingFacts& facts) {
    std::string ms = number(facts.timeLimitMs % 1000 + 1000).substr(1);
    std::string limits;
    for (const std::string& task : table.tasks) {
        limits += (limits.empty() ? "" : std::string(Dot)) + safe(task) + ": " + number(facts.timeLimitMs / 1000) +
                  "." + ms + " s (" + number(facts.timeLimitTicks) + " ticks), " + number(facts.memoryLimitMib) +
                  " MiB";
    }
    return "<p class=\"facts\">Limits of each run: " + limits + "</p>\n";
}

// Each task's own limits, a line each: "expresie: 2.035 s (37 ticks), 256 MiB".
std::string eachTasksLimits(const GradingFacts& facts) {
    std::string out = "<p class=\"facts\">Limits of each run:</p>\n<ul class=\"limits\">\n";
    for (const TaskLimits& limits : facts.taskLimits) {
        out += "<li>" + safe(limits.task) + ": " + safe(limits.timeLimit);
        if (limits.memoryMib > 0) out += ", " + number(limits.memoryMib) + " MiB";
        if (!limits.note.empty()) out += " (" + safe(limits.note) + ")";
        out += "</li>\n";
    }
    return out + "</ul>\n";
}

// The page's heading: the contest's folder by its last name, when it is known.
std::string heading(const GradingFacts& facts) {
    std::string name = facts.contest;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    return name.empty() ? "Standings" : "Standings: " + safe(name);
}

// A separate grid from the contestants' rows, with the same children in the same order; both take
// their columns from --columns.
std::string headRow(const Table& table) {
    std::string out = "<div class=\"row head\"><span class=\"num\">rank</span><span>contestant</span>";
    for (const std::string& task : table.tasks) out += "<span class=\"num\">" + safe(task) + "</span>";
    return out + "<span class=\"num\">total</span></div>\n";
}

std::string columnsStyle(const Table& table) {
    return "<style>:root { --columns: 3.5rem minmax(12rem, 1fr) repeat(" +
           number(static_cast<long long>(table.tasks.size())) + ", minmax(9rem, auto)) minmax(4.5rem, max-content); }</style>\n";
}

}  // namespace

std::string limitsFacts(const Table& table, const GradingFacts& facts) {
    if (!facts.taskLimits.empty()) return eachTasksLimits(facts);
    if (facts.timeLimitMs > 0 && !table.tasks.empty()) return sharedLimits(table, facts);
    return "";
}

std::string pageSafe(std::string_view text) { return htmlEscaped(displayText(text)); }

// One displayed line per line of the text (a CR before an LF dropped, and the line end of the
// last line with it).
std::string linesCell(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (text.empty()) return "<td></td>";
    std::string cell = "<td><pre>";
    for (size_t start = 0;;) {
        size_t end = std::min(text.find('\n', start), text.size());
        size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        if (start > 0) cell += '\n';
        cell += pageSafe(text.substr(start, stop - start));
        if (end == text.size()) break;
        start = end + 1;
    }
    return cell + "</pre></td>";
}

std::string pageHead(const std::string& title, std::string_view style) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           // Even a fault of the escaping could neither run a script nor fetch anything.
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" + title + "</title>\n<style>" + std::string(style) + "</style>\n";
}

// One pass over the input, so an ampersand written by a replacement is not escaped again: "R&D
// <x>" becomes "R&amp;D &lt;x&gt;". Both kinds of quote are replaced because the result also goes
// inside attributes. Other bytes pass unchanged, which keeps UTF-8 sequences whole.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string standingsHtml(const Table& table, const Results& results, const GradingFacts& grading) {
    std::map<std::string, RunsByTask> runsOf;
    for (const RunResult& run : results) runsOf[run.contestant][run.task].push_back(&run);

    std::string page = pageHead(heading(grading), Style) + columnsStyle(table) + "</head>\n<body>\n<h1>" +
                       heading(grading) + "</h1>\n" + gradingFacts(table, grading) + facts(table, results) +
                       legend(table) + "<div class=\"board\">\n" + headRow(table);
    for (const Standing& standing : table.rows) {
        page += contestantRow(table, standing, runsOf[standing.name]);
    }
    return page + "</div>\n</body>\n</html>\n";
}

}  // namespace contest
