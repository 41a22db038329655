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

// The share of the time limit that something outside a run's box may take its CPU before the
// run is confirmed alone (--max-wait), in whole percent.
inline constexpr int DefaultMaxWaitPercent = 5;
// The runs alone that one suspect run gets at most, each on another CPU where there is one.
inline constexpr int MostConfirmations = 3;

// How long the CPUs are watched before a run alone, to find the idlest: ten of the kernel's
// clock ticks of idle time on a CPU that nothing uses.
inline constexpr int IdleSpanMs = 100;

// Whether something outside the box took the run's CPU for more than maxWaitPercent of limitMs.
bool keptFromItsCpu(const RunResult& run, int maxWaitPercent, long limitMs);

// Exit statuses of a grading (beside 64 and 65, and the run-time error numbers).
inline constexpr int ExitKitFailed = 1;    // the kit failed on some run, or a cell has no record
inline constexpr int ExitUnconfirmed = 3;  // some run could not be confirmed cleanly alone
inline constexpr int ExitNoBox = 71;       // the runner cannot build its box on this system

// The contest refused as its data's fault, before anything is graded: one line on standard error
// after "grade-contest: ", exit status 65.
[[noreturn]] void refuseContest(const std::string& why);

struct Grading {
    Contest contest;
    KitPrograms kit;
    std::string results;  // an absolute path
    int maxWaitPercent = DefaultMaxWaitPercent;
    CompileLimits compileLimits = compileLimitsFromEnvironment();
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

// Every cell, each worker pinned to its CPU and taking the next cell as it is free. Once a stop
// is asked (stopping.h) no cell is started, and a cell in progress leaves neither record nor
// folder.
void gradeSideBySide(const Grading& grading, const std::vector<Cell>& cells, const std::vector<int>& cpus);

// The cells of the plan that have no record yet.
std::vector<Cell> cellsWithoutRecord(const Grading& grading, const std::vector<Cell>& cells);

// The problem (one line) when a trivial program run through the runner shows that the box cannot
// be built; "" when it can, or when the contest has no test to try it on.
std::string boxProblem(const Grading& grading);

// A run whose outcome the load of other runs may have changed: a time-out, a time within 10 % of
// the limit, or its CPU taken by something outside its box for more than maxWaitPercent of the
// limit. A record that does not say the wait (another runner) falls back to the wall time: over
// 1.2 times its CPU time by a tick or more.
bool loadMayHaveChanged(const RunResult& run, int maxWaitPercent);
// Whether the finishing step grades the run again alone: a suspect run, or one the kit failed on,
// not yet settled alone.
bool toConfirmAlone(const GradedTest& test, int maxWaitPercent);

// Gathers the records of the cells, grades again alone every run to confirm (each time on the
// CPU that was idlest just before, measured; a run that was itself kept from its CPU again on
// another, at most MostConfirmations in all), writes the records back and the standings, a cell
// without a record as not graded. Even one worker shares the machine with whatever else runs on
// it, so its suspect runs are confirmed too. Returns 0, ExitKitFailed when the kit failed on some
// run or some cell has no record, else ExitUnconfirmed when some run could not be confirmed
// cleanly; each such is said in one line on standard error. A stop stops the confirmations; what
// was graded is written all the same.
int finishGrading(const Grading& grading, const std::vector<Cell>& cells);

}  // namespace contest
