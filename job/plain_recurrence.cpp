#include "plain_recurrence.h"

namespace job::plain {

void computeSweep(const Jobs& jobs, Matrix& sweep) {
    const Working* P = jobs.pos;
    for (int i = 1; i <= jobs.n - 1; ++i) {
        for (int j = i + 1; j <= jobs.n; ++j) {
            sweep.at(i, j) = 0;
            sweep.at(j, i) = 0;
            for (int k = j - 1; k >= i; --k) {
                sweep.at(i, j) = ((P[j] - P[k]) * weight(jobs, k)) + sweep.at(i, j);
            }
            for (int k = i + 1; k <= j; ++k) {
                sweep.at(j, i) = ((P[k] - P[i]) * weight(jobs, k)) + sweep.at(j, i);
            }
        }
    }
}

void computeBest(const Jobs& jobs, const Matrix& sweep, Matrix& best) {
    const Working* P = jobs.pos;
    const int n = jobs.n;
    const int m = jobs.m;
    best.at(m, m) = 0;
    for (int i = m; i >= 1; --i) {
        for (int j = m; j <= n; ++j) {
            if (i == m && j == m) continue;
            // Left end: from the walk that has reached k..j and stands at j, back to k, then
            // sweep down to i.
            best.at(i, j) = Unreachable;
            for (int k = i + 1; k <= m; ++k) {
                if (best.at(j, k) == Unreachable) continue;
                Working c = kit::toReal6(((Working(best.at(j, k)) + sweep.at(i, k)) +
                                          (P[j] - P[k]) * outside(jobs, k, j)) +
                                         (P[k] - P[i]) * outside(jobs, i, j));
                if (c < best.at(i, j)) best.at(i, j) = static_cast<double>(c);
            }
            // Right end, the mirror image: from i..k standing at i, over to k, then up to j.
            best.at(j, i) = Unreachable;
            for (int k = j - 1; k >= m; --k) {
                if (best.at(i, k) == Unreachable) continue;
                Working c = kit::toReal6(((Working(best.at(i, k)) + sweep.at(j, k)) +
                                          (P[k] - P[i]) * outside(jobs, i, k)) +
                                         (P[j] - P[k]) * outside(jobs, i, j));
                if (c < best.at(j, i)) best.at(j, i) = static_cast<double>(c);
            }
        }
    }
}

}  // namespace job::plain
