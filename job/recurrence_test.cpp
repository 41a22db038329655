#include "recurrence.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "candidates.h"
#include "plain_recurrence.h"

namespace job {
namespace {

// A test as the solver reads it: positions and running weight sums rounded to Real6.
Jobs makeJobs(int m, const std::vector<long double>& positions,
              const std::vector<int32_t>& weights) {
    Jobs jobs;
    jobs.n = static_cast<int32_t>(positions.size());
    jobs.m = m;
    jobs.wsum[0] = 0;
    for (int i = 1; i <= jobs.n; ++i) {
        jobs.pos[i] = kit::toReal6(positions[static_cast<size_t>(i - 1)]);
        jobs.wsum[i] = kit::toReal6(jobs.wsum[i - 1] + weights[static_cast<size_t>(i - 1)]);
    }
    return jobs;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Solved {
    Jobs jobs;
    Matrix best;
    Matrix sweep;
    double cost = 0;
};

std::unique_ptr<Solved> solve(const Jobs& jobs) {
    auto solved = std::make_unique<Solved>();
    solved->jobs = jobs;
    allocateRows(solved->best, solved->sweep, jobs.n);
    computeSweep(solved->jobs, solved->sweep);
    computeBest(solved->jobs, solved->sweep, solved->best);
    solved->cost = answer(solved->jobs, solved->best);
    return solved;
}

// The recurrence with 1e30 as the unreachable mark, a value that candidates are formed from and
// compared with like any cost. It gives the answers of the kit for every test whose costs stay
// well below 1e30, and shows what goes wrong above.
struct Marked {
    std::vector<std::vector<double>> sweep;
    std::vector<std::vector<double>> best;
    double cost = 0;
};

Marked markedRecurrence(const Jobs& jobs) {
    const int n = jobs.n;
    const int m = jobs.m;
    const long double* P = jobs.pos;
    const long double* S = jobs.wsum;
    const long double mark = 1e30L;
    std::vector<std::vector<double>> sweep(n + 1, std::vector<double>(n + 1, 0));
    std::vector<std::vector<double>> best(n + 1, std::vector<double>(n + 1, 0));
    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            for (int k = j - 1; k >= i; --k) {
                sweep[i][j] = (double)(((P[j] - P[k]) * (S[k] - S[k - 1])) + sweep[i][j]);
            }
            for (int k = i + 1; k <= j; ++k) {
                sweep[j][i] = (double)(((P[k] - P[i]) * (S[k] - S[k - 1])) + sweep[j][i]);
            }
        }
    }
    auto W = [&](int a, int b) { return (S[a - 1] + S[n]) - S[b]; };
    best[m][m] = 0;
    for (int i = m; i >= 1; --i) {
        for (int j = m; j <= n; ++j) {
            if (i == m && j == m) continue;
            best[i][j] = (double)mark;
            for (int k = i + 1; k <= m; ++k) {
                long double c = kit::toReal6(
                    (((long double)best[j][k] + sweep[i][k]) + (P[j] - P[k]) * W(k, j)) +
                    (P[k] - P[i]) * W(i, j));
                if (c < best[i][j]) best[i][j] = (double)c;
            }
            best[j][i] = (double)mark;
            for (int k = j - 1; k >= m; --k) {
                long double c = kit::toReal6(
                    (((long double)best[i][k] + sweep[j][k]) + (P[k] - P[i]) * W(i, k)) +
                    (P[j] - P[k]) * W(i, j));
                if (c < best[j][i]) best[j][i] = (double)c;
            }
        }
    }
    return {sweep, best, best[1][n] < best[n][1] ? best[1][n] : best[n][1]};
}

TEST(Recurrence, WorkedExampleStartingAtTheMiddleJob) {
    auto s = solve(makeJobs(2, {0, 10, 30}, {1, 5, 3}));
    EXPECT_EQ(s->sweep.at(1, 2), 10);
    EXPECT_EQ(s->sweep.at(2, 1), 50);
    EXPECT_EQ(s->sweep.at(2, 3), 100);
    EXPECT_EQ(s->sweep.at(3, 2), 60);
    EXPECT_EQ(s->sweep.at(1, 3), 130);
    EXPECT_EQ(s->sweep.at(3, 1), 140);
    EXPECT_EQ(s->best.at(2, 2), 0);
    EXPECT_EQ(s->best.at(1, 2), 40);
    EXPECT_EQ(s->best.at(3, 2), 80);
    EXPECT_EQ(s->best.at(1, 3), 110);
    EXPECT_EQ(s->best.at(3, 1), 130);
    EXPECT_EQ(s->best.at(2, 1), Unreachable);
    EXPECT_EQ(s->best.at(2, 3), Unreachable);
    EXPECT_EQ(s->cost, 110);
}

TEST(Recurrence, WorkedExampleStartingAtTheFirstJob) {
    auto s = solve(makeJobs(1, {0, 10, 30}, {1, 5, 3}));
    EXPECT_EQ(s->best.at(1, 2), Unreachable);
    EXPECT_EQ(s->best.at(1, 3), Unreachable);
    EXPECT_EQ(s->best.at(3, 1), 140);
    EXPECT_EQ(s->cost, 140);
}

TEST(Recurrence, OneJobCostsNothing) {
    auto s = solve(makeJobs(1, {7.5L}, {9}));
    EXPECT_EQ(s->best.at(1, 1), 0);
    EXPECT_EQ(s->cost, 0);
}

// With the start at an end of the line there is one sweep, the sum of distance times weight.
TEST(Recurrence, StartAtAnEndIsOneSweep) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 50; ++trial) {
        int n = 2 + static_cast<int>(random() % 100);
        std::vector<long double> positions;
        std::vector<int32_t> weights;
        for (int k = 0; k < n; ++k) {
            positions.push_back(static_cast<long double>(random() % 2001) - 1000);
            weights.push_back(static_cast<int32_t>(random() % 21) - 10);
        }
        long long right = 0, left = 0;
        for (int k = 0; k < n; ++k) {
            right += static_cast<long long>(positions[k] - positions[0]) * weights[k];
            left += static_cast<long long>(positions[n - 1] - positions[k]) * weights[k];
        }
        auto first = solve(makeJobs(1, positions, weights));
        EXPECT_EQ(first->cost, right);
        for (int j = 2; j <= n; ++j) EXPECT_EQ(first->best.at(1, j), Unreachable);
        auto last = solve(makeJobs(n, positions, weights));
        EXPECT_EQ(last->cost, left);
        for (int i = 1; i < n; ++i) EXPECT_EQ(last->best.at(n, i), Unreachable);
    }
}

TEST(Recurrence, AllWeightsZeroCostNothing) {
    std::mt19937 random(5);
    std::vector<long double> positions;
    for (int k = 0; k < 101; ++k)
        positions.push_back(std::ldexp(static_cast<long double>(random()), -7));
    auto s = solve(makeJobs(40, positions, std::vector<int32_t>(101, 0)));
    EXPECT_EQ(s->cost, 0);
}

// The least cost over every order in which the reached run can grow (a left or a right step
// each time), walking from job to job: the task itself, for positions in order and weights of 0
// or more, where every operation of the recurrence is exact.
long long bruteForce(int m, const std::vector<long long>& P, const std::vector<long long>& w) {
    const int n = static_cast<int>(P.size());
    long long least = -1;
    for (unsigned steps = 0; steps < (1u << (n - 1)); ++steps) {
        if (__builtin_popcount(steps) != m - 1) continue;  // bit set: a step to the left
        int low = m, high = m, at = m;
        long long walked = 0, cost = 0;
        for (int s = 0; s < n - 1; ++s) {
            int next = (steps >> s & 1) ? --low : ++high;
            walked += std::llabs(P[next - 1] - P[at - 1]);
            cost += w[next - 1] * walked;
            at = next;
        }
        if (least < 0 || cost < least) least = cost;
    }
    return least;
}

TEST(Recurrence, IsTheLeastCostOverAllWalks) {
    std::mt19937 random(2024);
    for (int trial = 0; trial < 3000; ++trial) {
        int n = 1 + static_cast<int>(random() % 9);
        int m = 1 + static_cast<int>(random() % n);
        std::vector<long long> P(n), w(n);
        long long at = static_cast<long long>(random() % 20) - 10;
        for (int k = 0; k < n; ++k) {
            at += random() % 4 == 0 ? 0 : random() % 30;
            P[k] = at;
            w[k] = random() % 5 == 0 ? 0 : random() % 50;
        }
        std::vector<long double> positions(P.begin(), P.end());
        std::vector<int32_t> weights(w.begin(), w.end());
        auto s = solve(makeJobs(m, positions, weights));
        ASSERT_EQ(s->cost, bruteForce(m, P, w)) << "n " << n << " m " << m << " trial " << trial;
    }
}

// Each candidate is cut to Real6 before it counts: 40 bits, the first dropped bit added, so an
// exact half goes away from zero (nearest-even would give ...856 for the half below).
TEST(Recurrence, CandidatesAreRoundedToReal6) {
    struct Case {
        int32_t weight;
        double cost;
    } cases[] = {
        {(1 << 21) + 1, 2199026401280.0},  // exact 2199026401281: first dropped bit 0, down
        {(1 << 21) + 2, 2199027449860.0},  // exact 2199027449858: a half, away from zero
        {-((1 << 21) + 2), -2199027449860.0},
        {(1 << 21) + 3, 2199028498436.0},  // exact 2199028498435: first dropped bit 1, up
    };
    for (const Case& c : cases) {
        auto s = solve(makeJobs(1, {0, (1 << 20) + 1}, {0, c.weight}));
        EXPECT_EQ(s->sweep.at(2, 1), ((1LL << 20) + 1) * static_cast<long long>(c.weight));
        EXPECT_EQ(s->cost, c.cost) << c.weight;
    }
}

// Every partial sum of a sweep entry is stored, so rounded to an 8-byte real, and the terms come
// in their own order: 2^53, then 1 and 1 (each a half unit at 2^53, lost to ties-to-even); one
// sum in working precision, or the other order, would keep 2^53 + 2.
TEST(Recurrence, SweepPartialSumsAreStoredInTheirOrder) {
    const long double big = 0x1p40L;
    auto leftward = solve(makeJobs(1, {big - 1, big - 1, 0, big}, {1, 1, 1 << 13, 0}));
    EXPECT_EQ(leftward->sweep.at(1, 4), 0x1p53);
    auto rightward = solve(makeJobs(1, {0, big, 1, 1}, {0, 1 << 13, 1, 1}));
    EXPECT_EQ(rightward->sweep.at(4, 1), 0x1p53);
}

// Below 1e30 the unreachable mark never wins, so the answers are those of the recurrence that
// holds the mark as a cost: bit for bit, on every reachable entry too.
TEST(Recurrence, BelowTheMarkAgreesWithTheMarkedRecurrence) {
    std::mt19937_64 random(77);
    for (int trial = 0; trial < 400; ++trial) {
        int n = 1 + static_cast<int>(random() % 30);
        int m = 1 + static_cast<int>(random() % n);
        int scale = static_cast<int>(random() % 60) - 20;
        std::vector<long double> positions;
        std::vector<int32_t> weights;
        for (int k = 0; k < n; ++k) {
            long double unit = static_cast<long double>(random() % 2000001) / 1000000.0L - 1.0L;
            positions.push_back(std::ldexp(unit, scale));
            weights.push_back(static_cast<int32_t>(random() % 2000001) - 1000000);
        }
        Jobs jobs = makeJobs(m, positions, weights);
        Marked marked = markedRecurrence(jobs);
        auto s = solve(jobs);
        ASSERT_LT(std::fabs(marked.cost), 1e29);
        ASSERT_TRUE(sameBits(s->cost, marked.cost))
            << s->cost << " " << marked.cost << " trial " << trial;
        for (int r = 1; r <= n; ++r) {
            for (int c = 1; c <= n; ++c) {
                if (r != c) {
                    ASSERT_TRUE(sameBits(s->sweep.at(r, c), marked.sweep[r][c])) << r << " " << c;
                }
                if (!((r <= m && m <= c) || (c <= m && m <= r))) continue;
                if (r == m && c != m) {
                    ASSERT_EQ(s->best.at(r, c), Unreachable);
                } else {
                    ASSERT_TRUE(sameBits(s->best.at(r, c), marked.best[r][c])) << r << " " << c;
                }
            }
        }
    }
}

// From 1e30 up the mark is no cost: a least cost of about 1e31 is that cost, not the mark.
TEST(Recurrence, CostsBeyondTheMarkAreAnswered) {
    Jobs two = makeJobs(1, {0, 1e25L}, {0, 1000000});
    auto s = solve(two);
    EXPECT_EQ(s->cost, static_cast<double>(kit::toReal6(s->sweep.at(2, 1))));
    EXPECT_GT(s->cost, 9.9e30);
    EXPECT_LT(s->cost, 1.1e31);
    EXPECT_EQ(markedRecurrence(two).cost, static_cast<double>(1e30L));  // the mark as the answer
}

// No candidate is formed from an unreachable state: held as a cost of 1e30, the state "reached
// 2..3, standing at 3" (which no walk from job 3 reaches) would undercut the one real walk, the
// sweep from 3 down to 1, by the 1e31 that job 2 costs on it.
TEST(Recurrence, NoCandidateComesFromAnUnreachableState) {
    Jobs three = makeJobs(3, {0, 0, 1e25L}, {-950000, 1000000, 0});
    auto s = solve(three);
    EXPECT_EQ(s->best.at(3, 2), Unreachable);
    EXPECT_EQ(s->cost, static_cast<double>(kit::toReal6(s->sweep.at(1, 3))));
    EXPECT_GT(s->cost, 4e29);
    EXPECT_LT(s->cost, 6e29);
    EXPECT_LT(markedRecurrence(three).cost, -8e30);
}

// The solver rounds only the least candidate of each entry, which gives the least rounded
// candidate because the rounding to Real6 is monotone (candidates.h): a <= b gives
// R6(a) <= R6(b), and a zero comes out as +0 from either sign. Values that stop the program
// instead (a magnitude of Real6OverflowFrom or more, infinities, NaN) are in candidates_test.

// Values where the rounding changes its way: both sides of 2^-128 and of the binade edges, the
// exact halves between two 40-bit values and their neighbours, the tops of binades that round up
// into the next, the extended real's own denormals and smallest normals, both zeros, and the
// largest magnitude that does not overflow. Each with both signs and with its neighbours in
// working precision.
std::vector<long double> roundingEdges() {
    const long double ulp = 0x1p-39L;  // the last kept bit of a value in [1, 2)
    const long double half = ulp / 2;
    std::vector<long double> seeds = {0.0L, 0x1p-16445L, 0x1p-16382L, 0x1p-200L, 0x1p-129L,
                                      std::nextafter(Real6OverflowFrom, 0.0L),
                                      0x1p127L - 0x1p87L};
    for (int e : {-129, -128, -127, -100, -40, -1, 0, 1, 39, 40, 63, 64, 100, 125, 126}) {
        for (long double unit : {1.0L, 1.0L + ulp, 1.0L + half, 1.0L + 2 * ulp + half,
                                 1.0L + 3 * ulp + half, 1.5L + half, 2.0L - ulp, 2.0L - half,
                                 2.0L - 0x1p-63L, 1.0L / 3, 1.0L / 10}) {
            long double value = std::ldexp(unit, e);
            if (value < Real6OverflowFrom) seeds.push_back(value);
        }
    }
    std::vector<long double> edges;
    for (long double seed : seeds) {
        for (long double value : {std::nextafter(seed, 0.0L), seed, std::nextafter(seed, 1.0L / 0.0L)}) {
            if (value >= Real6OverflowFrom) continue;
            edges.push_back(value);
            edges.push_back(-value);
        }
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

testing::AssertionResult roundsInOrder(long double a, long double b) {
    long double ra = kit::toReal6(a), rb = kit::toReal6(b);
    if (ra <= rb) return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hexfloat << a << " <= " << b << " but they round to "
                                       << ra << " > " << rb;
}

TEST(Real6Rounding, IsMonotoneOverItsEdges) {
    const std::vector<long double> edges = roundingEdges();
    ASSERT_GT(edges.size(), 1000u);
    for (size_t a = 0; a < edges.size(); ++a) {
        long double rounded = kit::toReal6(edges[a]);
        if (rounded == 0) {
            ASSERT_FALSE(std::signbit(rounded)) << std::hexfloat << edges[a] << " gives -0";
        }
        for (size_t b = a; b < edges.size(); ++b) ASSERT_TRUE(roundsInOrder(edges[a], edges[b]));
    }
    // Zeros of both signs, and magnitudes below 2^-128, are one value.
    for (long double tiny : {0.0L, -0.0L, 0x1p-129L, -0x1p-129L, -0x1p-16445L}) {
        long double rounded = kit::toReal6(tiny);
        EXPECT_EQ(rounded, 0.0L);
        EXPECT_FALSE(std::signbit(rounded)) << std::hexfloat << tiny;
    }
}

// Random pairs at every scale of the range, near each other (a few units of working precision
// or of the 40th bit apart, across halves and binade edges) and far apart; and every value
// against its neighbour above, which with the order of the values gives every pair.
TEST(Real6Rounding, IsMonotoneOnRandomPairs) {
    std::mt19937_64 random(6);
    auto randomValue = [&] {
        uint64_t significand = random() | (uint64_t{1} << 63);
        // Often the dropped bits at or beside an exact half, or the kept ones all set, which
        // round up into the next binade.
        const uint64_t dropped = (uint64_t{1} << 24) - 1;
        switch (random() % 8) {
        case 0: significand = (significand & ~dropped) | (uint64_t{1} << 23); break;
        case 1: significand = (significand & ~dropped) | ((uint64_t{1} << 23) - 1); break;
        case 2: significand = (significand & ~dropped) | ((uint64_t{1} << 23) + 1); break;
        case 3: significand |= ~dropped; break;
        default: break;
        }
        // Exponents from below 2^-128 up to the top of the range.
        uint16_t signExponent = static_cast<uint16_t>(16383 - 135 + random() % 263);
        if (random() & 1) signExponent |= 0x8000;
        long double value = 0;
        std::memcpy(&value, &significand, 8);
        std::memcpy(reinterpret_cast<char*>(&value) + 8, &signExponent, 2);
        return value;
    };
    for (int trial = 0; trial < 1000000; ++trial) {
        long double a = randomValue();
        if (std::fabs(a) >= Real6OverflowFrom) continue;
        long double b = 0;
        switch (trial % 4) {
        case 0: b = randomValue(); break;
        case 1: b = a + std::ldexp(static_cast<long double>(static_cast<int>(random() % 9) - 4), std::ilogb(a) - 63); break;
        case 2: b = a + std::ldexp(static_cast<long double>(static_cast<int>(random() % 9) - 4), std::ilogb(a) - 40); break;
        default: b = std::nextafter(a, 1.0L / 0.0L); break;
        }
        if (std::fabs(b) >= Real6OverflowFrom) continue;
        if (b < a) std::swap(a, b);
        ASSERT_TRUE(roundsInOrder(a, b)) << "trial " << trial;
    }
}

// The run-time error line goes to standard output; a death test reads standard error.
void stdoutToStderr() { dup2(STDERR_FILENO, STDOUT_FILENO); }

// Random tests of every kind where rounding matters: positions with fractions no binary format
// holds, with 40 significant bits, out of order, repeated, tiny and huge; weights over the whole
// 32-bit range, negative and zero; small integers, where ties between candidates abound; and
// near and far jobs with large weights of both signs, whose costs cancel inside a candidate so
// that a rounding in working precision shows through the rounding to Real6.
Jobs randomJobs(std::mt19937_64& random, int n) {
    auto below = [&](uint64_t bound) { return static_cast<int64_t>(random() % bound); };
    int kind = static_cast<int>(below(6));
    int scale = static_cast<int>(below(100)) - 30;  // positions up to about 2^70
    std::vector<long double> positions;
    std::vector<int32_t> weights;
    long double at = 0;
    for (int k = 0; k < n; ++k) {
        long double position = 0;
        switch (kind) {
        case 0:  // decimal fractions, in order
            at += static_cast<long double>(below(100000)) / 1000.0L;
            position = at;
            break;
        case 1:  // 40 significant bits at any scale, in any order
            position = std::ldexp(static_cast<long double>(below(int64_t{1} << 40)), scale - 40);
            if (below(2)) position = -position;
            break;
        case 2:  // small integers, ties everywhere
            position = static_cast<long double>(below(7)) - 3;
            break;
        case 3:  // near and far
            position = static_cast<long double>(below(16)) - 8;
            if (below(2))
                position += std::ldexp(below(2) ? 1.0L : -1.0L, 30 + static_cast<int>(below(20)));
            break;
        default:  // anything from 2^-40 up to the scale, repeats included
            position = k > 0 && below(5) == 0
                           ? positions.back()
                           : std::ldexp(static_cast<long double>(random()) / 0x1p64L - 0.5L,
                                        static_cast<int>(below(scale + 40)) - 40);
            break;
        }
        positions.push_back(position);
        int32_t weight = 0;
        switch (kind == 3 ? 0 : below(4)) {
        case 0: weight = static_cast<int32_t>(static_cast<uint32_t>(random())); break;
        case 1: weight = static_cast<int32_t>(below(2001)) - 1000; break;
        case 2: weight = static_cast<int32_t>(below(3)) - 1; break;
        default: weight = static_cast<int32_t>(below(1000000)); break;
        }
        weights.push_back(weight);
    }
    return makeJobs(1 + static_cast<int>(below(n)), positions, weights);
}

// The solver's steps against the term-by-term transcription: every entry, bit for bit.
void expectSameAsPlain(const Jobs& jobs, const std::string& label) {
    auto fast = solve(jobs);
    Matrix best, sweep;
    allocateRows(best, sweep, jobs.n);
    plain::computeSweep(jobs, sweep);
    plain::computeBest(jobs, sweep, best);
    const int n = jobs.n, m = jobs.m;
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) {
            if (r != c) {
                ASSERT_TRUE(sameBits(fast->sweep.at(r, c), sweep.at(r, c)))
                    << label << " sweep " << r << " " << c;
            }
            if ((r <= m && m <= c) || (c <= m && m <= r)) {
                ASSERT_TRUE(sameBits(fast->best.at(r, c), best.at(r, c)))
                    << label << " best " << r << " " << c;
            }
        }
    }
    ASSERT_TRUE(sameBits(fast->cost, answer(jobs, best))) << label;
}

TEST(Recurrence, MatchesThePlainTranscriptionBitForBit) {
    std::mt19937_64 random(8);
    for (int trial = 0; trial < 600; ++trial) {
        int n = trial % 3 == 0 ? 101 : 1 + static_cast<int>(random() % 101);
        ASSERT_NO_FATAL_FAILURE(expectSameAsPlain(randomJobs(random, n), "trial " + std::to_string(trial)));
    }
    // Every start job of the largest test, the ends and the middle above all, which fill the
    // solver's tables of terms to their edges.
    for (int m = 1; m <= 101; ++m) {
        Jobs jobs = randomJobs(random, 101);
        jobs.m = m;
        ASSERT_NO_FATAL_FAILURE(expectSameAsPlain(jobs, "start " + std::to_string(m)));
    }
    ASSERT_NO_FATAL_FAILURE(expectSameAsPlain(makeJobs(2, {0, 10, 30}, {1, 5, 3}), "worked example"));
    ASSERT_NO_FATAL_FAILURE(expectSameAsPlain(makeJobs(1, {0, 1e25L}, {0, 1000000}), "beyond the mark"));
}

// Positions in order with fractions, weights of 0 or more: the kind of test where most
// candidates improve on those before them, so the choice among them is made at nearly every
// step.
Jobs orderedJobs(std::mt19937_64& random, int n) {
    std::vector<long double> positions;
    std::vector<int32_t> weights;
    long double at = 0;
    for (int k = 0; k < n; ++k) {
        at += static_cast<long double>(random() % 1000) / 8.0L + static_cast<long double>(random() % 1000) / 1000.0L;
        positions.push_back(at);
        weights.push_back(static_cast<int32_t>(random() % 1000001));
    }
    return makeJobs(1, positions, weights);
}

// Weights in pairs of one large weight and its opposite, on jobs a few units apart with far
// jobs among them: outside weights that are exactly 0 or one weight, and candidates whose large
// terms cancel to small costs, zeros and negative costs, with ties among them.
Jobs cancellingJobs(std::mt19937_64& random, int n) {
    std::vector<long double> positions;
    std::vector<int32_t> weights;
    long double at = 0;
    int32_t pending = 0;
    for (int k = 0; k < n; ++k) {
        at += static_cast<long double>(random() % 4);
        long double position = at;
        if (random() % 6 == 0) position += std::ldexp(1.0L, 30 + static_cast<int>(random() % 20));
        positions.push_back(random() % 8 == 0 ? -position : position);
        if (pending != 0) {
            weights.push_back(-pending);
            pending = 0;
        } else {
            pending = static_cast<int32_t>(random() % 0x7fffffff) + 1;
            if (random() % 2) pending = -pending;
            weights.push_back(pending);
        }
    }
    return makeJobs(1, positions, weights);
}

// Every start job of 101 jobs, on tests of each kind: those in order, random ones of every kind
// above, and cancelling weights.
TEST(Recurrence, MatchesThePlainTranscriptionAtEveryStartOf101Jobs) {
    struct Kind {
        const char* name;
        Jobs (*make)(std::mt19937_64&, int);
    } kinds[] = {{"ordered", orderedJobs}, {"random", randomJobs}, {"cancelling", cancellingJobs}};
    std::mt19937_64 random(101);
    for (const Kind& kind : kinds) {
        for (int m = 1; m <= 101; ++m) {
            Jobs jobs = kind.make(random, 101);
            jobs.m = m;
            ASSERT_NO_FATAL_FAILURE(
                expectSameAsPlain(jobs, std::string(kind.name) + " start " + std::to_string(m)));
        }
    }
}

// Where candidates reach 2^127 the plain steps stop with 205; the solver's must stop exactly
// where they do, and finish exactly where they finish.
int exitStatusOf(void (*steps)(const Jobs&), const Jobs& jobs) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        steps(jobs);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void plainSteps(const Jobs& jobs) {
    Matrix best, sweep;
    allocateRows(best, sweep, jobs.n);
    plain::computeSweep(jobs, sweep);
    plain::computeBest(jobs, sweep, best);
}

void fastSteps(const Jobs& jobs) { solve(jobs); }

TEST(Recurrence, StopsOnOverflowWhereThePlainStepsStop) {
    // A candidate beyond the range that is not the least of its entry, where no least one
    // overflows: the stop comes from that candidate alone.
    Jobs notTheLeast = makeJobs(2, {-0x1p125L, 1, 0, -1}, {-1, 0, -1, 3});
    ASSERT_EQ(exitStatusOf(plainSteps, notTheLeast), 205);
    ASSERT_EQ(exitStatusOf(fastSteps, notTheLeast), 205);
    std::mt19937_64 random(127);
    int stopped = 0, finished = 0;
    for (int trial = 0; trial < 60; ++trial) {
        int n = 3 + static_cast<int>(random() % 20);
        std::vector<long double> positions;
        std::vector<int32_t> weights;
        for (int k = 0; k < n; ++k) {
            // Near the top of the range: some tests overflow late, some not at all.
            positions.push_back(std::ldexp(static_cast<long double>(random() % 1000) - 500,
                                           96 + static_cast<int>(random() % 16)));
            weights.push_back(static_cast<int32_t>(random() % 2001) - 1000);
        }
        Jobs jobs = makeJobs(1 + static_cast<int>(random() % n), positions, weights);
        int plainStatus = exitStatusOf(plainSteps, jobs);
        ASSERT_TRUE(plainStatus == 0 || plainStatus == 205) << plainStatus;
        ASSERT_EQ(exitStatusOf(fastSteps, jobs), plainStatus) << "trial " << trial;
        if (plainStatus == 0) {
            ++finished;
            expectSameAsPlain(jobs, "finished trial " + std::to_string(trial));
        } else {
            ++stopped;
        }
    }
    EXPECT_GT(stopped, 5);
    EXPECT_GT(finished, 5);
}

TEST(RecurrenceDeathTest, CandidateBeyondReal6StopsWith205) {
    Jobs jobs = makeJobs(1, {0, 1e38L}, {0, 2});
    EXPECT_EXIT((stdoutToStderr(), solve(jobs)), testing::ExitedWithCode(205),
                "Runtime error 205 at 0006:0000\\.");
}

// The row blocks come in the order row 1 of best, row 1 of sweep, row 2 of best, ...
std::vector<void*> obtained;
size_t failAt = 0;
void* recordingObtain(size_t size) {
    if (obtained.size() + 1 == failAt) return nullptr;
    EXPECT_EQ(size, 808u);
    obtained.push_back(std::malloc(size));
    return obtained.back();
}

TEST(Rows, AreObtainedRowByRowBestFirst) {
    obtained.clear();
    failAt = 0;
    Matrix best, sweep;
    allocateRows(best, sweep, 3, recordingObtain);
    ASSERT_EQ(obtained.size(), 6u);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(best.row(r), obtained[2 * (r - 1)]);
        EXPECT_EQ(sweep.row(r), obtained[2 * (r - 1) + 1]);
    }
    EXPECT_EQ(best.row(4), nullptr);
}

void allocateFailingAt(size_t call) {
    obtained.clear();
    failAt = call;
    Matrix best;
    Matrix sweep;
    allocateRows(best, sweep, 101, recordingObtain);
}

TEST(RowsDeathTest, ARowThatCannotBeHadStopsWith203) {
    EXPECT_EXIT((stdoutToStderr(), allocateFailingAt(4)), testing::ExitedWithCode(203),
                "Runtime error 203 at 0005:0000\\.");
}

}  // namespace
}  // namespace job
