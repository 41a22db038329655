// Handing a contest's grading to the batch scheduler of a cluster.
//
// One array task per (contestant, task) cell (or per K cells, one after another) runs this same
// program's cell step (--cell-index, slurm_cell.h) on one CPU that the scheduler binds, each
// into its own folder of RESULTS; one further task, started when all of them have ended, confirms the suspect runs
// alone on a node given to it whole and writes the standings (--finish). The contest, RESULTS and
// the kit's programs must lie on a file system that every node sees. The scheduler's files of a
// grading are kept in RESULTS/.slurm:
//
//   cell.sh, finish.sh    the two scripts submitted
//   jobs                  the job ids, the number of cells and of runs (for --wait)
//   cell-N.log            what the runs of cell N wrote, every run of it after a line of its own
//   finish.out, finish.log, finish.status   the closing task's output, messages, exit status
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace contest {

// Exit status when the scheduler's clients are not installed.
inline constexpr int ExitNoScheduler = 69;

struct SlurmRequest {
    std::string contest;                 // absolute paths
    std::string results;
    std::vector<std::string> selection;  // "--tasks ..." and "--only ...", passed on to every step
    std::string partition;               // empty: the scheduler's default
    std::string account;
    size_t cellCount = 0;
    size_t cellsPerTask = 1;             // cells graded one after another by each array task
    long runCount = 0;
};

// Stops with a one-line refusal (exit status 69) when the scheduler's clients are not installed.
void requireSlurm();

// Submits the cells as one array and the closing task after them; prints the two job ids and
// returns 0 at once. A submission the scheduler refuses stops with its reason and exit 1.
int submitToSlurm(const SlurmRequest& request);

// Follows a grading submitted into results until its closing task has ended: the progress line
// on standard error (when it is a terminal), then what the closing task printed, and its exit
// status (1 when it ended without saying one).
int waitForSlurm(const std::string& results);

}  // namespace contest
