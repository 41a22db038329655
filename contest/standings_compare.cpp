// grade-contest --compare OLD NEW: the runs whose verdict or points differ between two gradings.
//
// One line per changed run, fields separated by a tab: contestant, task, test number, then
// "OLD-VERDICT OLD-POINTS -> NEW-VERDICT NEW-POINTS", a side without the run written "none". A
// package's test is named by its test case's name instead of a number, and its score (six
// decimals) stands for its points: a package's test is the same run in both gradings when its
// name is. Names are shown as displayText shows them, so a line never breaks and a tab never comes
// from a name. The runs are listed by contestant, task (byte order), then test number (the kit's
// tasks) or name (a package's).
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

// Contestant, task, the kit's test number (0 for a package's), a package's test case name ("" for
// the kit's).
using RunKey = std::tuple<std::string, std::string, int, std::string>;

RunKey keyOf(const RunResult& run) {
    if (isPackageRun(run)) return {run.contestant, run.task, 0, run.testName};
    return {run.contestant, run.task, run.test, ""};
}

// The test as a line names it.
std::string testOf(const RunKey& key) {
    const std::string& name = std::get<3>(key);
    return name.empty() ? kit::formatInteger(std::get<2>(key)) : displayText(name);
}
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
        RunKey key = keyOf(run);
        bool added = runs.emplace(key, &run).second;
        if (!added) {
            return displayText(dir) + "/results.csv holds the run of " + displayText(run.contestant) + ", " +
                   displayText(run.task) + ", test " + testOf(key) + " twice";
        }
    }
    return "";
}

std::string side(const RunResult* run) {
    if (run == nullptr) return "none";
    std::string value = isPackageRun(*run) ? run->score : kit::formatInteger(run->points);
    return std::string(verdictWord(run->verdict)) + (value.empty() ? "" : " " + value);
}

bool differ(const RunResult* a, const RunResult* b) {
    if (a == nullptr || b == nullptr) return a != b;
    if (a->verdict != b->verdict) return true;
    return isPackageRun(*a) ? a->score != b->score : a->points != b->points;
}

std::string changeLine(const RunKey& key, const RunResult* before, const RunResult* after) {
    return displayText(std::get<0>(key)) + "\t" + displayText(std::get<1>(key)) + "\t" +
           testOf(key) + "\t" + side(before) + " -> " + side(after) + "\n";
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
