// The two matrix steps of the job recurrence transcribed term by term: every sweep entry summed
// afresh from its own terms, every candidate rounded and compared in turn. Slow (both steps take
// time in the cube of n) and plainly right: the reference that the solver's own steps must match
// bit for bit, in the tests and the benchmarks. Not part of the program.
#pragma once

#include "recurrence.h"

namespace job::plain {

void computeSweep(const Jobs& jobs, Matrix& sweep);
void computeBest(const Jobs& jobs, const Matrix& sweep, Matrix& best);

}  // namespace job::plain
