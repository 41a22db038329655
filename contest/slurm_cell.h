// One cell graded by a task of the batch scheduler, so that the task may be run again at any
// time (a requeue after a node failed, a preemption, a retry by hand), even while an earlier run
// of it still goes on somewhere: every run grades into a scratch folder of its own under
// RESULTS/.slurm/work and, when it is done, puts the contest directory and its record in place
// together, under a lock of the cell's, the old ones first taken away. The cell's place thus
// holds the whole of one run or, for a moment, no record at all (the finishing step then says
// the cell was not graded); never lines of two runs, never a run cut short.
//
//   RESULTS/.slurm/work/cell-N.XXXXXX/   a run's scratch folder, removed when it is in place
//   RESULTS/.slurm/locks/N               the cell's lock (flock)
//   RESULTS/.slurm/done/N                the runs of cell N, once it is in place (for --wait)
//   RESULTS/.slurm/plan                  the cells as they were at submission, cell N on line N + 1,
//                                        "<contestant>\t<task>" as --plan prints them: a contestant
//                                        or a task folder added later changes no cell's number
#pragma once

#include "grading.h"

#include <cstddef>
#include <string>

namespace contest {

// The folder of the scheduler's files of a grading.
std::string slurmFolder(const std::string& results);

// Writes the contest's plan into RESULTS/.slurm/plan, at submission.
void freezePlan(const Contest& contest, const std::string& results);

// Narrows the contest read now to the contestants and tasks of the frozen plan, in its order, so
// that planOf gives the plan again. False, with the problem in one line, when the plan is missing
// or names a contestant or task that the contest no longer has.
bool holdToFrozenPlan(Contest& contest, const std::string& results, std::string& problem);

// Grades cell number index of the contest's plan into a scratch folder and puts it in place.
// Returns 0; a number past the plan is refused (exit 64).
int gradeCellInPlace(const Grading& grading, size_t index);

// Puts a contest directory and its record (both under RESULTS/.slurm) in the cell's place, as
// one step under the cell's lock; what stood there is removed.
void putInPlace(const Grading& grading, const Cell& cell, size_t index, const std::string& folder,
                const std::string& record);

// A new scratch folder under RESULTS/.slurm/work, named after what it is for.
std::string scratchFolder(const std::string& results, const std::string& purpose);

}  // namespace contest
