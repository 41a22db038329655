// standings.html: one page without script, nothing fetched. The contestants by total, each one a
// <details> element whose summary is its row of the table and whose body is the table of its
// runs. Every text from outside the kit (names, tasks, how a run ended, the first difference)
// goes through displayText and htmlEscaped, in text and in attributes alike.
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
        --compile-error: #9a3412; --compile-error-bg: #ffedd5; --not-graded: #8c959f; --not-graded-bg: #ffffff; }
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
.alone { display: inline-block; padding: 0 6px; border: 1px solid var(--muted); border-radius: 4px;
         font-size: 11px; color: var(--muted); white-space: nowrap; }
pre { margin: 0; font: 12px/1.4 ui-monospace, "DejaVu Sans Mono", monospace; white-space: pre-wrap;
      overflow-wrap: anywhere; }
)";

struct VerdictLook {
    Verdict verdict;
    std::string_view label;    // what the page says
    std::string_view meaning;  // the legend's explanation
};

constexpr VerdictLook Looks[] = {
    {Verdict::Correct, "correct", "the checker gave the test's points"},
    {Verdict::Wrong, "wrong", "an answer that earned nothing"},
    {Verdict::Absent, "absent", "no answer file came back"},
    {Verdict::TimeOut, "time-out", "the time limit struck"},
    {Verdict::NotSubmitted, "not submitted", "no program for the task"},
    {Verdict::NotStarted, "not started", "the program could not be started"},
    {Verdict::KitFailure, "kit failure", "the kit failed on the run, alone too: not the contestant's doing"},
    {Verdict::NotGraded, "not graded", "the grading stopped before this run: the standings are incomplete"},
    {Verdict::CompileError, "compile error", "the source gave no program"},
};

std::string safe(std::string_view text) { return htmlEscaped(displayText(text)); }

std::string number(long long value) { return kit::formatInteger(value); }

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

// The first difference, one displayed line per line of the text (a CR before an LF dropped, and
// the line end of the last line with it).
std::string differenceCell(std::string_view difference) {
    if (difference.ends_with('\n')) difference.remove_suffix(1);
    if (difference.ends_with('\r')) difference.remove_suffix(1);
    if (difference.empty()) return "<td></td>";
    std::string cell = "<td><pre>";
    for (size_t start = 0;;) {
        size_t end = std::min(difference.find('\n', start), difference.size());
        size_t stop = end > start && difference[end - 1] == '\r' ? end - 1 : end;
        if (start > 0) cell += '\n';
        cell += safe(difference.substr(start, stop - start));
        if (end == difference.size()) break;
        start = end + 1;
    }
    return cell + "</pre></td>";
}

std::string runRow(const RunResult& run) {
    std::string row = "<tr><td class=\"num\">" + number(run.test) + "</td><td>" + verdictBadge(run.verdict);
    if (run.confirmedAlone) {
        row += " <span class=\"alone\" title=\"graded again alone; this result stands\">alone</span>";
    }
    if (run.unconfirmed) {
        row += " <span class=\"unconfirmed\" title=\"graded again alone, but something else took its CPU "
               "each time\">unconfirmed</span>";
    }
    if (!run.reason.empty()) row += " <span class=\"reason\">" + safe(run.reason) + "</span>";
    row += "</td><td class=\"num\">" + number(run.points) + "</td><td class=\"num\">" + number(run.wallMs) +
           "</td><td class=\"num\">" + number(run.cpuMs) + "</td><td class=\"num\">" + number(run.ticks) +
           "</td><td class=\"num\">" + number(run.memoryKib) + "</td><td>" + safe(run.endedBy) + "</td>" +
           differenceCell(run.firstDifference) + "</tr>\n";
    return row;
}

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
        out += "<tbody><tr><th colspan=\"9\">" + safe(table.tasks[t]) + " \xC2\xB7 " +
               number(standing.taskPoints[t]) + " points</th></tr>\n";
        if (found == runs.end()) {
            out += "<tr><td colspan=\"9\">no runs</td></tr>\n";
        } else {
            for (const RunResult* run : found->second) out += runRow(*run);
        }
        out += "</tbody>\n";
    }
    return out + "</table></div>\n";
}

std::string taskCell(const std::string& task, long long points, const RunsByTask& runs) {
    std::string cell = "<span class=\"task\"><span class=\"strip\">";
    auto found = runs.find(task);
    if (found != runs.end()) {
        for (const RunResult* run : found->second) {
            cell += "<i class=\"dot " + verdictClass(run->verdict) + "\" title=\"" + safe(task) + " test " +
                    number(run->test) + ": " + std::string(verdictWord(run->verdict)) + "\"></i>";
        }
    }
    return cell + "</span><span class=\"num\">" + number(points) + "</span></span>";
}

std::string contestantRow(const Table& table, const Standing& standing, const RunsByTask& runs) {
    std::string out = "<details class=\"contestant\"><summary class=\"row\"><span class=\"rank num\">" +
                      number(standing.rank) + "</span><span class=\"name\" title=\"" + safe(standing.name) +
                      "\">" + safe(standing.name) + "</span>";
    for (size_t t = 0; t < table.tasks.size(); ++t) {
        out += taskCell(table.tasks[t], standing.taskPoints[t], runs);
    }
    out += "<span class=\"total num\">" + number(standing.total) + "</span></summary>\n";
    return out + runsTable(table, standing, runs) + "</details>\n";
}

std::string legend() {
    std::string out = "<div class=\"legend\"><strong>Legend</strong>";
    for (const VerdictLook& look : Looks) {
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
    if (facts.timeLimitMs > 0 && !table.tasks.empty()) {
        std::string ms = number(facts.timeLimitMs % 1000 + 1000).substr(1);
        std::string limits;
        for (const std::string& task : table.tasks) {
            limits += (limits.empty() ? "" : std::string(Dot)) + safe(task) + ": " + number(facts.timeLimitMs / 1000) +
                      "." + ms + " s (" + number(facts.timeLimitTicks) + " ticks), " + number(facts.memoryLimitMib) +
                      " MiB";
        }
        out += "<p class=\"facts\">Limits of each run: " + limits + "</p>\n";
    }
    std::string compilers;
    for (size_t start = 0; start < facts.compilers.size();) {
        size_t end = std::min(facts.compilers.find('\n', start), facts.compilers.size());
        compilers += (compilers.empty() ? "" : std::string(Dot)) + safe(facts.compilers.substr(start, end - start));
        start = end + 1;
    }
    if (!compilers.empty()) out += "<p class=\"facts\">Compilers: " + compilers + "</p>\n";
    return out;
}

// The page's heading: the contest's folder by its last name, when it is known.
std::string heading(const GradingFacts& facts) {
    std::string name = facts.contest;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    return name.empty() ? "Standings" : "Standings: " + safe(name);
}

std::string headRow(const Table& table) {
    std::string out = "<div class=\"row head\"><span class=\"num\">rank</span><span>contestant</span>";
    for (const std::string& task : table.tasks) out += "<span class=\"num\">" + safe(task) + "</span>";
    return out + "<span class=\"num\">total</span></div>\n";
}

std::string columnsStyle(const Table& table) {
    return "<style>:root { --columns: 3.5rem minmax(12rem, 1fr) repeat(" +
           number(static_cast<long long>(table.tasks.size())) + ", minmax(9rem, auto)) 4.5rem; }</style>\n";
}

}  // namespace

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

    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        // Even a fault of the escaping could neither run a script nor fetch anything.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" + heading(grading) + "</title>\n<style>" + std::string(Style) + "</style>\n" + columnsStyle(table) +
        "</head>\n<body>\n<h1>" + heading(grading) + "</h1>\n" + gradingFacts(table, grading) + facts(table, results) +
        legend() +
        "<div class=\"board\">\n" + headRow(table);
    for (const Standing& standing : table.rows) page += contestantRow(table, standing, runsOf[standing.name]);
    return page + "</div>\n</body>\n</html>\n";
}

}  // namespace contest
