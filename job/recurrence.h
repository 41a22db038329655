// The job cost recurrence: the sweep-cost matrix, the best-cost matrix and the answer.
//
// A walk starts at job m and grows the run of reached jobs in whole blocks: from the end where it
// stands it goes back across the run to the other end, then on past it to a new end. Every unit
// of distance walked costs the total weight of the jobs not yet reached.
//
//   sweep[r][c], r != c: what the jobs from r towards c (c excluded) cost on a sweep that leaves
//                        c and runs to r, counted from the moment the sweep leaves c.
//   best[r][c]:          the least cost of a walk that has reached exactly the jobs between r and
//                        c and stands at r (r <= m <= c or c <= m <= r), or Unreachable.
//
// Every operation is one working-precision (80-bit) operation in a fixed grouping, and every
// stored entry is rounded to an 8-byte real: the summation orders are part of the answer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "real6.h"

namespace job {

inline constexpr int MaxJobs = 101;

// The test as read. Positions and prefix weights are Real6 values; the weight of job k is
// wsum[k] - wsum[k - 1]. Indices from 1 (wsum from 0), as in the task.
struct Jobs {
    int32_t n = 0;
    int32_t m = 0;
    kit::Real6InLongDouble pos[MaxJobs + 1] = {};
    kit::Real6InLongDouble wsum[MaxJobs + 1] = {};
};

// Every operation of the recurrence is one operation in working precision.
using Working = long double;

// The weight of job k, from the prefix weights.
inline Working weight(const Jobs& jobs, int k) { return jobs.wsum[k] - jobs.wsum[k - 1]; }

// The total weight of the jobs outside a..b: the first sum, then the difference.
inline Working outside(const Jobs& jobs, int a, int b) {
    return (jobs.wsum[a - 1] + jobs.wsum[jobs.n]) - jobs.wsum[b];
}

// A state that no walk of the recurrence reaches. It is kept apart from every cost: no Real6
// value is infinite, so any cost beats it, and no candidate is ever formed from it.
inline constexpr double Unreachable = std::numeric_limits<double>::infinity();

// A matrix of 8-byte reals: a table of row references, and for each row from 1 to n a separately
// allocated block of 101 entries (columns 1..101). Blocks are not cleared; the recurrence writes
// every entry it reads.
class Matrix {
public:
    static constexpr int Columns = 101;

    Matrix() = default;
    ~Matrix();
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    double& at(int row, int column) { return rows_[row][column - 1]; }
    double at(int row, int column) const { return rows_[row][column - 1]; }
    // The block of a row: entry c is row(r)[c - 1].
    double* row(int r) { return rows_[r]; }
    const double* row(int r) const { return rows_[r]; }

    // Takes over a block of Columns entries as row r; it goes back to free when the matrix ends.
    void adopt(int r, double* block) { rows_[r] = block; }

private:
    double* rows_[MaxJobs + 1] = {};
};

// Obtains the row blocks in the order row 1 of best, row 1 of sweep, row 2 of best, and so on up
// to row n (1 <= n <= MaxJobs). A block that cannot be had stops the program with run-time
// error 203. The blocks come from obtain (malloc unless a test says otherwise) and go back to
// free when the matrix ends.
void allocateRows(Matrix& best, Matrix& sweep, int n, void* (*obtain)(size_t) = std::malloc);

// Step 1: every sweep entry as the sum of its terms, each partial sum stored (so rounded to an
// 8-byte real) in the order of the terms: for r < c from k = c-1 down to r, for r > c from
// k = c+1 up to r. Time in the square of n (see recurrence.cpp).
void computeSweep(const Jobs& jobs, Matrix& sweep);

// Step 2: best[m][m] is 0; every other entry the least of its candidates, each rounded to Real6
// before it is compared, the earlier one kept on a tie (a candidate that overflows stops the
// program with run-time error 205); Unreachable where there is none. Since the rounding is
// monotone, only the least candidate of an entry is rounded, to the same bits (candidates.h).
// Time in the cube of n.
void computeBest(const Jobs& jobs, const Matrix& sweep, Matrix& best);

// Step 3: the cheaper of best[1][n] and best[n][1], best[n][1] on a tie.
double answer(const Jobs& jobs, const Matrix& best);

}  // namespace job
