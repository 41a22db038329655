// The closing step of a grading handed to the batch scheduler, made safe to run again.
//
// Confirming runs alone changes the cells' score files in place, so a closing task that was
// stopped half-way (its node failed, it was preempted) and is started again would find cells
// half changed. Its first run therefore keeps, before changing anything, a copy of every cell
// that holds a run to confirm (RESULTS/.slurm/graded/N, made whole under another name and then
// put there); every later run puts those copies back in place first, and so starts from the
// cells as their tasks graded them.
#pragma once

#include "grading.h"

#include <vector>

namespace contest {

// Nothing at all for a grading that was not handed to the scheduler (no RESULTS/.slurm).
void startFinishFromGraded(const Grading& grading, const std::vector<Cell>& cells);

}  // namespace contest
