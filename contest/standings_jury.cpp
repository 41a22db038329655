// jury.html, the jury's page beside standings.html: what the contestants must not see. Every test
// of every package cell with the validator's message to the jury, each cell's judge errors (a
// validator's failure, a score file that breaks the rules), the runs of the kit's tasks that have
// a reason (a kit failure, a program not started, a compile error), and each task's limits. The
// same rules as the standings' page: nothing run, nothing fetched, every text escaped.
#include <algorithm>
#include <map>

#include "numbers.h"
#include "standings_parts.h"

namespace contest {

namespace {

constexpr std::string_view JuryStyle = R"(
:root { --ink: #1f2328; --muted: #59636e; --line: #d1d9e0; --head: #f6f8fa; --error: #c0162b; }
body { margin: 0; padding: 24px 32px 48px; color: var(--ink); background: #fff;
       font: 14px/1.45 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif; }
h1 { margin: 0 0 4px; font-size: 24px; }
h2 { margin: 28px 0 8px; font-size: 18px; }
h3 { margin: 18px 0 6px; font-size: 15px; }
.facts { margin: 0 0 12px; color: var(--muted); }
.limits { margin: -6px 0 12px; padding-left: 20px; color: var(--muted); }
.judge-errors { margin: 4px 0 8px; padding-left: 20px; color: var(--error); }
table { border-collapse: collapse; width: 100%; font-size: 13px; }
th, td { padding: 4px 10px; border-bottom: 1px solid var(--line); text-align: left; vertical-align: top; }
thead th { color: var(--muted); font-weight: 600; background: var(--head); }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
pre { margin: 0; font: 12px/1.4 ui-monospace, "DejaVu Sans Mono", monospace; white-space: pre-wrap;
      overflow-wrap: anywhere; }
)";

std::string safe(std::string_view text) { return pageSafe(text); }

std::string number(long long value) { return kit::formatInteger(value); }

constexpr std::string_view PackageHead =
    "<thead><tr><th>test</th><th>group</th><th>verdict</th><th class=\"num\">score</th>"
    "<th class=\"num\">CPU ms</th><th class=\"num\">wall ms</th><th class=\"num\">memory KiB</th>"
    "<th>ended by</th><th>reason</th><th>message to the contestant</th><th>message to the jury</th></tr></thead>\n";

std::string packageRow(const RunResult& run) {
    return "<tr><td>" + safe(run.testName) + "</td><td>" + safe(run.group) + "</td><td>" +
           std::string(verdictWord(run.verdict)) + "</td><td class=\"num\">" + safe(run.score) +
           "</td><td class=\"num\">" + number(run.cpuMs) + "</td><td class=\"num\">" + number(run.wallMs) +
           "</td><td class=\"num\">" + number(run.memoryKib) + "</td><td>" + safe(run.endedBy) + "</td>" +
           linesCell(run.reason) + linesCell(run.teamMessage) + linesCell(run.judgeMessage) + "</tr>\n";
}

// One package cell: its score, its judge errors, and the table of its tests.
std::string packageCell(const Standing& standing, size_t t, const std::string& task,
                        const std::vector<const RunResult*>& runs, const Table& table) {
    const PackageScore* score = packageScoreOf(table, standing.name, task);
    std::string out = "<h3>" + safe(standing.name) + " \xC2\xB7 " + safe(task) + " \xC2\xB7 " +
                      (standing.taskNotGraded[t] ? std::string("not graded") : pointsText(standing.taskPoints[t])) +
                      "</h3>\n";
    if (score != nullptr && !score->judgeErrors.empty()) {
        out += "<ul class=\"judge-errors\">\n";
        for (const std::string& error : score->judgeErrors) out += "<li>judge error: " + safe(error) + "</li>\n";
        out += "</ul>\n";
    }
    out += "<table>\n" + std::string(PackageHead) + "<tbody>\n";
    for (const RunResult* run : runs) out += packageRow(*run);
    return out + "</tbody></table>\n";
}

// The runs of the kit's tasks that say why: who, which test, the verdict and the reason.
std::string kitReasons(const Table& table, const Results& results) {
    std::string rows;
    for (const RunResult& run : results) {
        auto task = std::find(table.tasks.begin(), table.tasks.end(), run.task);
        size_t t = static_cast<size_t>(task - table.tasks.begin());
        if (t >= table.tasks.size() || table.packageTasks[t] || run.reason.empty()) continue;
        rows += "<tr><td>" + safe(run.contestant) + "</td><td>" + safe(run.task) + "</td><td class=\"num\">" +
                number(run.test) + "</td><td>" + std::string(verdictWord(run.verdict)) + "</td>" +
                linesCell(run.reason) + "</tr>\n";
    }
    if (rows.empty()) return "";
    return "<h2>The kit's tasks: runs with a reason</h2>\n<table>\n<thead><tr><th>contestant</th><th>task</th>"
           "<th class=\"num\">test</th><th>verdict</th><th>reason</th></tr></thead>\n<tbody>\n" +
           rows + "</tbody></table>\n";
}

// The page's heading: "Jury: <the contest folder's last name>".
std::string juryHeading(const GradingFacts& facts) {
    std::string name = facts.contest;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    return name.empty() ? "Jury" : "Jury: " + safe(name);
}

}  // namespace

std::string juryHtml(const Table& table, const Results& results, const GradingFacts& facts) {
    std::map<std::pair<std::string, std::string>, std::vector<const RunResult*>> runsOf;
    for (const RunResult& run : results) runsOf[{run.contestant, run.task}].push_back(&run);

    std::string page = pageHead(juryHeading(facts), JuryStyle) + "</head>\n<body>\n<h1>" + juryHeading(facts) +
                       "</h1>\n<p class=\"facts\">For the jury only: the validators' messages to the jury and "
                       "the judge errors, which standings.html does not show.</p>\n";
    if (!facts.contest.empty()) {
        page += "<p class=\"facts\">Contest folder <code>" + safe(facts.contest) + "</code></p>\n";
    }
    page += limitsFacts(table, facts);
    for (size_t t = 0; t < table.tasks.size(); ++t) {
        if (!table.packageTasks[t]) continue;
        page += "<h2>" + safe(table.tasks[t]) + "</h2>\n";
        for (const Standing& standing : table.rows) {
            page += packageCell(standing, t, table.tasks[t], runsOf[{standing.name, table.tasks[t]}], table);
        }
    }
    page += kitReasons(table, results);
    return page + "</body>\n</html>\n";
}

}  // namespace contest
