#include "recurrence.h"

#include "candidates.h"
#include "stop.h"

namespace job {

Matrix::~Matrix() {
    for (double* block : rows_) std::free(block);
}

void allocateRows(Matrix& best, Matrix& sweep, int n, void* (*obtain)(size_t)) {
    for (int r = 1; r <= n; ++r) {
        for (Matrix* matrix : {&best, &sweep}) {
            void* block = obtain(Matrix::Columns * sizeof(double));
            if (block == nullptr) kit::runtimeError(kit::ErrorOutOfMemory, kit::Place::Memory);
            matrix->adopt(r, static_cast<double*>(block));
        }
    }
}

// Summed term by term, sweep[i][j] (i < j) takes the terms for k = j-1 down to i and stores each
// partial sum: after k = i+1 it holds exactly sweep[i+1][j]. So each entry is its last term added
// to the finished neighbouring entry, rounded the same way; and likewise sweep[j][i], whose terms
// run k = i+1 up to j, is its term for k = j added to sweep[j-1][i]. Rows are filled from the
// bottom up so the neighbour is always done.
void computeSweep(const Jobs& jobs, Matrix& sweep) {
    const Working* P = jobs.pos;
    for (int i = jobs.n - 1; i >= 1; --i) {
        const Working weightI = weight(jobs, i);
        double* rowI = sweep.row(i);
        const double* rowBelow = i + 1 < jobs.n ? sweep.row(i + 1) : nullptr;
        for (int j = i + 1; j <= jobs.n; ++j) {
            double towardsI = j == i + 1 ? 0.0 : rowBelow[j - 1];
            double towardsJ = j == i + 1 ? 0.0 : sweep.row(j - 1)[i - 1];
            rowI[j - 1] = static_cast<double>(((P[j] - P[i]) * weightI) + towardsI);
            sweep.row(j)[i - 1] = static_cast<double>(((P[j] - P[i]) * weight(jobs, j)) + towardsJ);
        }
    }
}

namespace {

// Products of the candidates that do not depend on every loop: each is the same working-precision
// operation on the same operands as in the candidate itself, so it rounds the same way, and is
// formed once instead of once per candidate. The table holds only the entries in use, packed, so
// a run touches few pages of it.
struct CandidateTerms {
    // (P(j) - P(k)) * W(k, j) for k <= m <= j, the walk back from j to k: row j - m holds
    // k = 1..m. At most (n - m + 1) * m entries, 51 * 51 for 101 jobs.
    static constexpr int WalkBackSize = ((MaxJobs + 1) / 2) * ((MaxJobs + 2) / 2);
    Working walkBack[WalkBackSize];
    // For the current i: (P(k) - P(i)) * W(i, k) for k >= m.
    Working walkOver[MaxJobs + 1];
};

CandidateTerms terms;

}  // namespace

void computeBest(const Jobs& jobs, const Matrix& sweep, Matrix& best) {
    const Working* P = jobs.pos;
    const int n = jobs.n;
    const int m = jobs.m;
    // Row j of the table: column k at walkBack[k - 1].
    auto walkBackRow = [&](int j) { return terms.walkBack + (j - m) * m; };
    for (int j = m; j <= n; ++j) {
        Working* walkBack = walkBackRow(j);
        for (int k = 1; k <= m; ++k) walkBack[k - 1] = (P[j] - P[k]) * outside(jobs, k, j);
    }
    // The positions as 8-byte reals, which hold every Real6 value exactly: a distance of the loops
    // below is one load of 8 bytes and one subtraction, the same subtraction as P(k) - P(i).
    double place[MaxJobs + 1];
    for (int k = 1; k <= n; ++k) place[k] = static_cast<double>(P[k]);
    best.at(m, m) = 0;
    for (int i = m; i >= 1; --i) {
        const Working placeI = P[i];
        for (int k = m; k <= n; ++k) terms.walkOver[k] = (P[k] - P[i]) * outside(jobs, i, k);
        const double* sweepI = sweep.row(i);
        double* bestI = best.row(i);
        for (int j = m; j <= n; ++j) {
            if (i == m && j == m) continue;
            const Working placeJ = P[j];
            const Working outsideIJ = outside(jobs, i, j);
            const double* sweepJ = sweep.row(j);
            double* bestJ = best.row(j);
            const Working* walkBack = walkBackRow(j);
            // Left end: from the walk that has reached k..j and stands at j, back to k, then
            // sweep down to i. The candidates do not depend on each other: only the least is
            // rounded (candidates.h), and the least is sought in two halves, odd and even k, so
            // that two comparisons are under way at once.
            auto leftCandidate = [&](int k) {
                return ((Working(bestJ[k - 1]) + sweepI[k - 1]) + walkBack[k - 1]) +
                       (Working(place[k]) - placeI) * outsideIJ;
            };
            LeastCandidate left, leftOther;
            // With j = m the states k..m with k < m are never reached: only k = m remains.
            int k = j == m ? m : i + 1;
            for (; k < m; k += 2) {
                left.offer(leftCandidate(k));
                leftOther.offer(leftCandidate(k + 1));
            }
            if (k == m) left.offer(leftCandidate(m));
            left.merge(leftOther);
            bestI[j - 1] = left.any() ? static_cast<double>(left.rounded()) : Unreachable;
            // Right end, the mirror image: from i..k standing at i, over to k, then up to j.
            auto rightCandidate = [&](int k) {
                return ((Working(bestI[k - 1]) + sweepJ[k - 1]) + terms.walkOver[k]) +
                       (placeJ - Working(place[k])) * outsideIJ;
            };
            LeastCandidate right, rightOther;
            // With i = m the states m..k with k > m are never reached: only k = m remains.
            k = i == m ? m : j - 1;
            for (; k > m; k -= 2) {
                right.offer(rightCandidate(k));
                rightOther.offer(rightCandidate(k - 1));
            }
            if (k == m) right.offer(rightCandidate(m));
            right.merge(rightOther);
            bestJ[i - 1] = right.any() ? static_cast<double>(right.rounded()) : Unreachable;
        }
    }
}

double answer(const Jobs& jobs, const Matrix& best) {
    double left = best.at(1, jobs.n);
    double right = best.at(jobs.n, 1);
    return left < right ? left : right;
}

}  // namespace job
