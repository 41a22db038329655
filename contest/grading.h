// Grading a contest in three steps, so that each can also run on its own (the internal modes
// of grade-contest): the plan of cells, grading each cell into RESULTS, and finishing: every run
// whose outcome the load may have changed graded again alone, then the standings.
//
//   RESULTS/contestants/<contestant>/<task>/       the cell's contest directory, as grade-job leaves it
//   RESULTS/contestants/<contestant>/<task>.cell   the cell's record (cellfile.h)
//   RESULTS/checkers/eval, ...                      one copy of each task's checker, linked into its cells
//
// The cells stand apart from the results' own files, so that no contestant's name meets them.
#pragma once

#include "cell.h"
#include "layout.h"

#include <string>
#include <vector>

namespace contest {

struct Grading {
    Contest contest;
    KitPrograms kit;
    std::string results;  // an absolute path
};

// The cell's contest directory, "RESULTS/contestants/<contestant>/<task>"; its record is that
// path and ".cell".
std::string cellPlace(const Grading& grading, const Cell& cell);
// Makes RESULTS/contestants/<contestant>/ for the cell.
void makeContestantFolder(const Grading& grading, const Cell& cell);

// The kit with the checkers of the contest's tasks taken from RESULTS/checkers/, each copied there
// once (the first call copies it), so that every cell holds a link to the one copy.
KitPrograms withCheckersIn(const KitPrograms& kit, const Contest& contest, const std::string& results);

// The CPUs this process may run on, in order.
std::vector<int> usableCpus();

// Grades the cell afresh (its folder and record started anew) and writes its record.
void gradeAndRecord(const Grading& grading, const Cell& cell, int cpu);

// Every cell, each worker pinned to its CPU and taking the next cell as it is free.
void gradeSideBySide(const Grading& grading, const std::vector<Cell>& cells, const std::vector<int>& cpus);

// A run whose outcome the load of other runs may have changed: a time-out, a time within 10 %
// of the limit, or a wall time over 1.2 times its CPU time by a tick or more.
bool loadMayHaveChanged(const RunResult& run);

// Gathers the records of the cells, grades again alone every run that the load may have changed
// (and every run the kit failed on) not yet confirmed so, writes the records back and the
// standings. Even one worker shares the machine with whatever else runs on it, so its suspect
// runs are confirmed too. Returns false when the kit failed on some run or some cell has no
// record; each such is said in one line on standard error.
bool finishGrading(const Grading& grading, const std::vector<Cell>& cells);

}  // namespace contest
