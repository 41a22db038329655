// The wrong and the slow contestant of the example contest, built from this one source.
//
// Both solve the job task the way a contestant would: the reached jobs are always a run l..r
// around the start, and the walk stands at one of its ends; each step walks to the next job on
// the left or on the right, and every unit of distance walked costs the weight of the jobs not yet
// reached. Positions in the example tests are in order and hold quarters, so the long double
// sums are exact.
//
//   START_AT_FIRST  the wrong contestant: it ignores the start job and starts at job 1.
//   SLOW_ON_LARGE   the slow contestant: right, but on more than 50 jobs it first waits 5 s.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

int main() {
    std::FILE* in = std::fopen("job.in", "r");
    if (in == nullptr) return 1;
    int n = 0, m = 0;
    if (std::fscanf(in, "%d %d", &n, &m) != 2 || n < 1 || m < 1 || m > n) return 1;
    std::vector<long double> pos(n + 2), weight(n + 2);
    for (int i = 1; i <= n; ++i) {
        double p = 0;
        long w = 0;
        if (std::fscanf(in, "%lf %ld", &p, &w) != 2) return 1;
        pos[i] = p;
        weight[i] = w;
    }
    std::fclose(in);
#ifdef START_AT_FIRST
    m = 1;
#endif
#ifdef SLOW_ON_LARGE
    if (n > 50) std::this_thread::sleep_for(std::chrono::seconds(5));
#endif
    std::vector<long double> prefix(n + 1, 0);
    for (int i = 1; i <= n; ++i) prefix[i] = prefix[i - 1] + weight[i];
    auto outside = [&](int l, int r) { return prefix[n] - (prefix[r] - prefix[l - 1]); };

    const long double none = INFINITY;
    // cost[l][r][0]: least cost with l..r reached, standing at l; [1]: standing at r.
    std::vector<std::vector<std::array<long double, 2>>> cost(
        n + 2, std::vector<std::array<long double, 2>>(n + 2, {none, none}));
    cost[m][m] = {0, 0};
    for (int length = 1; length < n; ++length) {
        for (int l = 1; l + length - 1 <= n; ++l) {
            int r = l + length - 1;
            for (int side = 0; side < 2; ++side) {
                long double here = cost[l][r][side];
                if (here == none) continue;
                long double at = side == 0 ? pos[l] : pos[r];
                long double waiting = outside(l, r);
                if (l > 1) {
                    long double c = here + std::fabs(at - pos[l - 1]) * waiting;
                    if (c < cost[l - 1][r][0]) cost[l - 1][r][0] = c;
                }
                if (r < n) {
                    long double c = here + std::fabs(pos[r + 1] - at) * waiting;
                    if (c < cost[l][r + 1][1]) cost[l][r + 1][1] = c;
                }
            }
        }
    }
    long double best = std::fmin(cost[1][n][0], cost[1][n][1]);
    std::FILE* out = std::fopen("job.out", "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "%lld\r\n", static_cast<long long>(std::llroundl(best)));
    return std::fclose(out) == 0 ? 0 : 1;
}
