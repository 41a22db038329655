// The ranking of the contestants, standings.csv, and writing the files of the standings.
#include <algorithm>
#include <map>

#include "files.h"
#include "kittasks.h"
#include "numbers.h"
#include "standings.h"
#include "standings_parts.h"
#include "stop.h"

namespace contest {

namespace {

// The kit's tasks in the order of the contest; any other task follows them, by name.
int taskOrder(const std::string& task) {
    for (size_t i = 0; i < std::size(kit::KitTasks); ++i) {
        if (kit::KitTasks[i].name == task) return static_cast<int>(i);
    }
    return static_cast<int>(std::size(kit::KitTasks));
}

std::vector<std::string> tasksPresent(const Results& results, const PackageScores& packages) {
    std::vector<std::string> tasks;
    auto add = [&tasks](const std::string& task) {
        if (std::find(tasks.begin(), tasks.end(), task) == tasks.end()) tasks.push_back(task);
    };
    for (const RunResult& run : results) add(run.task);
    for (const PackageScore& score : packages) add(score.task);
    std::sort(tasks.begin(), tasks.end(), [](const std::string& a, const std::string& b) {
        int orderA = taskOrder(a), orderB = taskOrder(b);
        return orderA != orderB ? orderA < orderB : a < b;
    });
    return tasks;
}

// A task is a package's when a run of it is, or a package cell's score names it.
std::vector<bool> packageTasks(const std::vector<std::string>& tasks, const Results& results,
                               const PackageScores& packages) {
    std::vector<bool> package(tasks.size(), false);
    auto mark = [&](const std::string& task) {
        package[static_cast<size_t>(std::find(tasks.begin(), tasks.end(), task) - tasks.begin())] = true;
    };
    for (const RunResult& run : results) {
        if (isPackageRun(run)) mark(run.task);
    }
    for (const PackageScore& score : packages) mark(score.task);
    return package;
}

// The contestant's line, its cells all 0 and graded until their runs say otherwise.
Standing& standingOf(std::map<std::string, Standing>& byName, const std::string& name, size_t tasks) {
    Standing& standing = byName[name];
    if (standing.taskPoints.empty()) {
        standing.name = name;
        standing.taskPoints.assign(tasks, 0);
        standing.taskNotGraded.assign(tasks, false);
    }
    return standing;
}

// A package cell's points are its aggregated score; without one the cell was not graded.
void scorePackageCells(Table& table, std::map<std::string, Standing>& byName) {
    for (auto& [name, standing] : byName) {
        for (size_t t = 0; t < table.tasks.size(); ++t) {
            if (!table.packageTasks[t]) continue;
            const PackageScore* score = packageScoreOf(table, name, table.tasks[t]);
            if (score == nullptr) {
                standing.taskNotGraded[t] = true;
                ++table.notGradedCells;
                continue;
            }
            auto total = decimalPoints(score->total);
            if (!total) kit::kitFault("punctajul celulei " + displayText(name) + ", " + displayText(table.tasks[t]) +
                                             " nu este un numar zecimal: " + displayText(score->total));
            standing.taskPoints[t] = *total;
        }
    }
}

// Put in place whole: a stop half way leaves the file as it was, and no part of the new one.
void writeTextFile(const std::string& path, const std::string& text) {
    writeWhole(path + ".new", text);
    renameOver(path + ".new", path);
}

}  // namespace

const PackageScore* packageScoreOf(const Table& table, const std::string& contestant, const std::string& task) {
    auto found = table.packageScores.find({contestant, task});
    return found == table.packageScores.end() ? nullptr : &found->second;
}

Table rankContestants(const Results& results, const PackageScores& packages) {
    Table table;
    table.tasks = tasksPresent(results, packages);
    table.packageTasks = packageTasks(table.tasks, results, packages);
    std::map<std::string, Standing> byName;  // std::string orders by bytes, as unsigned chars
    for (const RunResult& run : results) {
        Standing& standing = standingOf(byName, run.contestant, table.tasks.size());
        size_t column = static_cast<size_t>(
            std::find(table.tasks.begin(), table.tasks.end(), run.task) - table.tasks.begin());
        if (run.unconfirmed) table.unconfirmed.push_back(&run);
        if (table.packageTasks[column]) continue;
        standing.taskPoints[column] += run.points;
        if (run.verdict == Verdict::NotGraded && !standing.taskNotGraded[column]) {
            standing.taskNotGraded[column] = true;
            ++table.notGradedCells;
        }
    }
    for (const PackageScore& score : packages) {
        standingOf(byName, score.contestant, table.tasks.size());
        table.packageScores.emplace(std::pair{score.contestant, score.task}, score);
    }
    scorePackageCells(table, byName);
    for (auto& [name, standing] : byName) {
        for (const mpq_class& points : standing.taskPoints) standing.total += points;
        table.rows.push_back(std::move(standing));
    }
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
            out += ',' + (t < row.taskNotGraded.size() && row.taskNotGraded[t] ? std::string("not-graded") : pointsText(row.taskPoints[t]));
        out += ',' + pointsText(row.total);
        out += '\n';
    }
    return out;
}

void writeStandings(const std::string& resultsDir, const Results& results, const GradingFacts& facts,
                    const PackageScores& packages) {
    Table table = rankContestants(results, packages);
    std::string folder = resultsDir.empty() || resultsDir.back() == '/' ? resultsDir : resultsDir + '/';
    writeTextFile(folder + "results.csv", resultsCsvText(results));
    writeTextFile(folder + "standings.csv", standingsCsvText(table));
    writeTextFile(folder + "standings.txt", standingsTextTable(table));
    writeTextFile(folder + "standings.html", standingsHtml(table, results, facts));
    writeTextFile(folder + "jury.html", juryHtml(table, results, facts));
}

}  // namespace contest
