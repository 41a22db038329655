// The ranking of the contestants, standings.csv, and writing the four files of the standings.
#include <algorithm>
#include <map>

#include "files.h"
#include "numbers.h"
#include "standings.h"
#include "standings_parts.h"

namespace contest {

namespace {

// The kit's tasks in the order of the contest; any other task follows them, by name.
constexpr std::string_view KitTasks[] = {"job", "zumbarel", "expresie"};

int taskOrder(const std::string& task) {
    for (size_t i = 0; i < std::size(KitTasks); ++i) {
        if (KitTasks[i] == task) return static_cast<int>(i);
    }
    return static_cast<int>(std::size(KitTasks));
}

std::vector<std::string> tasksPresent(const Results& results) {
    std::vector<std::string> tasks;
    for (const RunResult& run : results) {
        if (std::find(tasks.begin(), tasks.end(), run.task) == tasks.end()) tasks.push_back(run.task);
    }
    std::sort(tasks.begin(), tasks.end(), [](const std::string& a, const std::string& b) {
        int orderA = taskOrder(a), orderB = taskOrder(b);
        return orderA != orderB ? orderA < orderB : a < b;
    });
    return tasks;
}

// Put in place whole: a stop half way leaves the file as it was, and no part of the new one.
void writeTextFile(const std::string& path, const std::string& text) {
    writeWhole(path + ".new", text);
    renameOver(path + ".new", path);
}

}  // namespace

Table rankContestants(const Results& results) {
    Table table;
    table.tasks = tasksPresent(results);
    std::map<std::string, Standing> byName;  // std::string orders by bytes, as unsigned chars
    for (const RunResult& run : results) {
        Standing& standing = byName[run.contestant];
        if (standing.taskPoints.empty()) {
            standing.name = run.contestant;
            standing.taskPoints.assign(table.tasks.size(), 0);
            standing.taskNotGraded.assign(table.tasks.size(), false);
        }
        size_t column = static_cast<size_t>(
            std::find(table.tasks.begin(), table.tasks.end(), run.task) - table.tasks.begin());
        standing.taskPoints[column] += run.points;
        if (run.unconfirmed) table.unconfirmed.push_back(&run);
        if (run.verdict == Verdict::NotGraded && !standing.taskNotGraded[column]) {
            standing.taskNotGraded[column] = true;
            ++table.notGradedCells;
        }
        standing.total += run.points;
    }
    for (auto& [name, standing] : byName) table.rows.push_back(std::move(standing));
    std::stable_sort(table.rows.begin(), table.rows.end(),
                     [](const Standing& a, const Standing& b) { return a.total > b.total; });
    for (size_t i = 0; i < table.rows.size(); ++i) {
        bool tied = i > 0 && table.rows[i].total == table.rows[i - 1].total;
        table.rows[i].rank = tied ? table.rows[i - 1].rank : static_cast<int>(i) + 1;
    }
    return table;
}

std::string standingsCsvText(const Table& table) {
    std::string out = "rank,contestant";
    for (const std::string& task : table.tasks) out += ',' + csvField(task);
    out += ",total\n";
    for (const Standing& row : table.rows) {
        out += kit::formatInteger(row.rank);
        out += ',' + csvQuoted(row.name);
        for (size_t t = 0; t < row.taskPoints.size(); ++t)
            out += ',' + (t < row.taskNotGraded.size() && row.taskNotGraded[t] ? std::string("not-graded") : kit::formatInteger(row.taskPoints[t]));
        out += ',' + kit::formatInteger(row.total);
        out += '\n';
    }
    return out;
}

void writeStandings(const std::string& resultsDir, const Results& results, const GradingFacts& facts) {
    Table table = rankContestants(results);
    std::string folder = resultsDir.empty() || resultsDir.back() == '/' ? resultsDir : resultsDir + '/';
    writeTextFile(folder + "results.csv", resultsCsvText(results));
    writeTextFile(folder + "standings.csv", standingsCsvText(table));
    writeTextFile(folder + "standings.txt", standingsTextTable(table));
    writeTextFile(folder + "standings.html", standingsHtml(table, results, facts));
}

}  // namespace contest
