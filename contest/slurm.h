// Handing a contest's grading to the batch scheduler of a cluster.
//
// One array task per (contestant, task) cell runs this same program's cell step on one CPU that
// the scheduler binds, each into its own folder of RESULTS; one further task, started when all of
// them have ended, confirms the suspect runs alone on a node of its own and writes the standings.
// The contest, RESULTS and the kit's programs must lie on a file system that every node sees.
// The scheduler's files of a grading (its two scripts, its logs, the job ids) are kept in
// RESULTS/.slurm.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace contest {

struct SlurmRequest {
    std::string self;                    // this program, by an absolute path
    std::string contest;                 // absolute paths
    std::string results;
    std::vector<std::string> selection;  // "--tasks ..." and "--only ...", passed on to every step
    std::string partition;               // empty: the scheduler's default
    std::string account;
    size_t cellCount = 0;
};

// Stops with a one-line refusal (exit status 64) when the scheduler's clients are not installed.
void requireSlurm();

// Submits the cells as one array and the closing task after them; prints the two job ids and
// returns at once.
void submitToSlurm(const SlurmRequest& request);

// Follows a grading submitted into results until its closing task has ended: the progress on
// standard error (when it is a terminal) and 0 when the standings are written, 1 when the
// closing task ended without them.
int waitForSlurm(const std::string& results);

}  // namespace contest
