// The command lines of grading through a batch scheduler, read before the local ones:
//
//   grade-contest CONTEST -o RESULTS --slurm [--partition P] [--account A] [--cells-per-task K]
//                 [--tasks ..] [--only ..]
//   grade-contest --cell-index CONTEST RESULTS N [--tasks ..] [--only ..]
//   grade-contest --wait RESULTS
//
// A line that names nothing usable is refused (exit 64), as the local ones are.
#pragma once

#include "commandline.h"

#include <cstddef>
#include <string>

namespace contest {

enum class SlurmMode { None, Submit, CellIndex, Wait };

struct SlurmLine {
    SlurmMode mode = SlurmMode::None;  // None: not one of these; the local command line applies
    CommandLine line;                  // contest, results, tasks, only
    std::string partition;             // Submit; "" for the scheduler's default
    std::string account;               // Submit
    size_t cellsPerTask = 1;           // Submit: K
    size_t index = 0;                  // CellIndex: the cell of the plan, counted from 0
};

SlurmLine readSlurmLine(int argc, char** argv);

}  // namespace contest
