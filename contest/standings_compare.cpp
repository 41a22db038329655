// grade-contest --compare OLD NEW: the runs whose verdict or points differ between two gradings.
//
// One line per changed run, fields separated by a tab: contestant, task, test number, then
// "OLD-VERDICT OLD-POINTS -> NEW-VERDICT NEW-POINTS", a side without the run written "none".
// Names are shown as displayText shows them, so a line never breaks and a tab never comes from a
// name. The runs are listed by contestant, task (byte order) and test number.
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>
#include <unistd.h>

#include "numbers.h"
#include "standings.h"
#include "standings_parts.h"
#include "stop.h"

namespace contest {

namespace {

using RunKey = std::tuple<std::string, std::string, int>;
using RunsByKey = std::map<RunKey, const RunResult*>;

constexpr int Unchanged = 0;
constexpr int Changed = 1;
constexpr int Trouble = 2;

// One line on standard error; a failure to write it is ignored, as kit::say ignores its own.
void complain(const std::string& text) {
    std::string line = "grade-contest --compare: " + text + "\n";
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// The runs of DIR/results.csv; an empty string, or the line that says what is wrong.
std::string loadRuns(const std::string& dir, Results& results) {
    std::string path = dir.empty() || dir.back() == '/' ? dir + "results.csv" : dir + "/results.csv";
    FileRead file = readWholeFile(path);
    if (file.error != 0) return "cannot read " + displayText(path) + ": " + std::strerror(file.error);
    ResultsParse parse = parseResultsCsv(file.bytes);
    if (!parse.error.empty()) return displayText(path) + ": " + parse.error;
    results = std::move(parse.results);
    return "";
}

std::string indexRuns(const Results& results, const std::string& dir, RunsByKey& runs) {
    for (const RunResult& run : results) {
        bool added = runs.emplace(RunKey{run.contestant, run.task, run.test}, &run).second;
        if (!added) {
            return displayText(dir) + "/results.csv holds the run of " + displayText(run.contestant) + ", " +
                   displayText(run.task) + ", test " + kit::formatInteger(run.test) + " twice";
        }
    }
    return "";
}

std::string side(const RunResult* run) {
    if (run == nullptr) return "none";
    return std::string(verdictWord(run->verdict)) + " " + kit::formatInteger(run->points);
}

bool differ(const RunResult* a, const RunResult* b) {
    if (a == nullptr || b == nullptr) return a != b;
    return a->verdict != b->verdict || a->points != b->points;
}

std::string changeLine(const RunKey& key, const RunResult* before, const RunResult* after) {
    return displayText(std::get<0>(key)) + "\t" + displayText(std::get<1>(key)) + "\t" +
           kit::formatInteger(std::get<2>(key)) + "\t" + side(before) + " -> " + side(after) + "\n";
}

}  // namespace

int compareResults(const std::string& oldDir, const std::string& newDir) {
    Results before, after;
    RunsByKey oldRuns, newRuns;
    std::string problem = loadRuns(oldDir, before);
    if (problem.empty()) problem = loadRuns(newDir, after);
    if (problem.empty()) problem = indexRuns(before, oldDir, oldRuns);
    if (problem.empty()) problem = indexRuns(after, newDir, newRuns);
    if (!problem.empty()) {
        complain(problem);
        return Trouble;
    }
    std::map<RunKey, std::pair<const RunResult*, const RunResult*>> sides;
    for (const auto& [key, run] : oldRuns) sides[key].first = run;
    for (const auto& [key, run] : newRuns) sides[key].second = run;
    std::string listing;
    for (const auto& [key, pair] : sides) {
        if (differ(pair.first, pair.second)) listing += changeLine(key, pair.first, pair.second);
    }
    kit::say(listing);
    return listing.empty() ? Unchanged : Changed;
}

}  // namespace contest
