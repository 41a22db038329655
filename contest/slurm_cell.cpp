#include "slurm_cell.h"

#include "escape.h"
#include "files.h"
#include "layout.h"
#include "numbers.h"
#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace contest {

namespace {

// The cell's lock, held from its opening until the object goes.
class CellLock {
public:
    explicit CellLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) fileFailed(path, errno, kit::Operation::ChangeEntry);
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) fileFailed(path, errno, kit::Operation::Open);
        }
    }
    ~CellLock() { ::close(fd_); }  // closing lets the lock go
    CellLock(const CellLock&) = delete;
    CellLock& operator=(const CellLock&) = delete;

private:
    int fd_ = -1;
};

void removeIfThere(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fileFailed(path, errno, kit::Operation::ChangeEntry);
}

void recordDone(const Grading& grading, const Cell& cell, size_t index) {
    std::string folder = slurmFolder(grading.results) + "/done";
    makeDirectory(folder);
    std::string path = folder + "/" + kit::formatInteger(static_cast<long>(index));
    // runsDone sums these test counts. The .new name is not all digits, so it is passed over there
    // until the rename.
    writeWhole(path + ".new", kit::formatInteger(static_cast<long>(grading.contest.tasks[cell.task].tests.size())) + "\n");
    renameOver(path + ".new", path);
}

}  // namespace

std::string slurmFolder(const std::string& results) { return results + "/.slurm"; }

namespace {

std::string planPath(const std::string& results) { return slurmFolder(results) + "/plan"; }

struct PlannedCell {
    std::string contestant;
    std::string task;
};

bool readPlan(const std::string& results, std::vector<PlannedCell>& plan, std::string& problem) {
    std::string path = planPath(results);
    if (!exists(path)) {
        problem = "lipseste planul notarii " + escaped(path);
        return false;
    }
    std::string text = readWhole(path);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t tab = line.find('\t');
        PlannedCell cell;
        if (tab == std::string::npos || !unescaped(line.substr(0, tab), cell.contestant)) {
            problem = "planul notarii " + escaped(path) + " nu se poate citi";
            return false;
        }
        cell.task = line.substr(tab + 1);
        plan.push_back(cell);
        start = end + 1;
    }
    return true;
}

// The names in the order they first appear.
std::vector<std::string> firstsOf(const std::vector<PlannedCell>& plan, std::string PlannedCell::*field) {
    std::vector<std::string> names;
    for (const auto& cell : plan) {
        if (std::find(names.begin(), names.end(), cell.*field) == names.end()) names.push_back(cell.*field);
    }
    return names;
}

}  // namespace

void freezePlan(const Contest& contest, const std::string& results) {
    std::string text;
    for (const auto& cell : planOf(contest))
        text += escaped(contest.contestants[cell.contestant].name) + "\t" + contest.tasks[cell.task].name + "\n";
    makeDirectory(slurmFolder(results));
    writeWhole(planPath(results) + ".new", text);
    renameOver(planPath(results) + ".new", planPath(results));
}

bool holdToFrozenPlan(Contest& contest, const std::string& results, std::string& problem) {
    std::vector<PlannedCell> plan;
    if (!readPlan(results, plan, problem)) return false;
    std::vector<size_t> taskIndices;
    std::vector<TaskFolder> tasks;
    for (const auto& name : firstsOf(plan, &PlannedCell::task)) {
        auto found = std::find_if(contest.tasks.begin(), contest.tasks.end(),
                                  [&](const TaskFolder& t) { return t.name == name; });
        if (found == contest.tasks.end()) {
            problem = "proba " + escaped(name) + " din planul notarii nu mai este in concurs";
            return false;
        }
        taskIndices.push_back(static_cast<size_t>(found - contest.tasks.begin()));
        tasks.push_back(*found);
    }
    std::vector<Contestant> contestants;
    for (const auto& name : firstsOf(plan, &PlannedCell::contestant)) {
        auto found = std::find_if(contest.contestants.begin(), contest.contestants.end(),
                                  [&](const Contestant& c) { return c.name == name; });
        if (found == contest.contestants.end()) {
            problem = "concurentul " + escaped(name) + " din planul notarii nu mai este in concurs";
            return false;
        }
        Contestant kept{found->name, {}, {}};
        for (size_t t : taskIndices) {
            kept.programs.push_back(found->programs[t]);
            kept.refusals.push_back(found->refusals[t]);
        }
        contestants.push_back(kept);
    }
    contest.tasks = tasks;
    contest.contestants = contestants;
    std::vector<Cell> cells = planOf(contest);
    bool same = cells.size() == plan.size();
    for (size_t i = 0; same && i < cells.size(); ++i) {
        same = contest.contestants[cells[i].contestant].name == plan[i].contestant &&
               contest.tasks[cells[i].task].name == plan[i].task;
    }
    if (!same) problem = "planul notarii " + escaped(planPath(results)) + " nu este al unui concurs";
    return same;
}

std::string scratchFolder(const std::string& results, const std::string& purpose) {
    std::string work = slurmFolder(results) + "/work";
    makeDirectory(work);
    std::string pattern = work + "/" + purpose + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fileFailed(pattern, errno, kit::Operation::ChangeEntry);
    markScratch(pattern);
    return pattern;
}

void putInPlace(const Grading& grading, const Cell& cell, size_t index, const std::string& folder,
                const std::string& record) {
    std::string place = cellPlace(grading, cell);
    std::string locks = slurmFolder(grading.results) + "/locks";
    makeDirectory(locks);
    makeContestantFolder(grading, cell);
    std::string old = scratchFolder(grading.results, "old-" + kit::formatInteger(static_cast<long>(index)));
    {
        CellLock lock(locks + "/" + kit::formatInteger(static_cast<long>(index)));
        // The record goes first: a record never stands beside another run's directory.
        removeIfThere(place + ".cell");
        if (exists(place)) renameOver(place, old + "/cell");
        renameOver(folder, place);
        renameOver(record, place + ".cell");
    }
    removeAll(old);
}

int gradeCellInPlace(const Grading& grading, size_t index) {
    std::vector<Cell> cells = planOf(grading.contest);
    if (index >= cells.size()) {
        std::fputs(("grade-contest: concursul are numai " + kit::formatInteger(static_cast<long>(cells.size())) +
                    " celule; nu exista celula " + kit::formatInteger(static_cast<long>(index)) + "\n").c_str(),
                   stderr);
        kit::stopProgram(kit::ExitUsage);
    }
    const Cell& cell = cells[index];
    // The cell's log then says what it grades.
    std::fputs(("grade-contest: celula " + kit::formatInteger(static_cast<long>(index)) + ": " +
                escaped(grading.contest.contestants[cell.contestant].name) + ", " +
                grading.contest.tasks[cell.task].name + "\n").c_str(),
               stderr);
    std::string scratch = scratchFolder(grading.results, "cell-" + kit::formatInteger(static_cast<long>(index)));
    // The same grading as the local mode's, into the scratch folder as if it were RESULTS.
    Grading here{grading.contest, withCheckersIn(grading.kit, grading.contest, grading.results), scratch};
    gradeAndRecord(here, cell, -1);
    std::string graded = cellPlace(here, cell);
    putInPlace(grading, cell, index, graded, graded + ".cell");
    removeAll(scratch);
    recordDone(grading, cell, index);
    return 0;
}

}  // namespace contest
