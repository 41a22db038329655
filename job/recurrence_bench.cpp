// The two matrix steps at n = 25, 50 and 101, the term-by-term transcription against the
// solver's own: job_bench [--benchmark_filter=...]. The start job is the middle one, where the
// second step has the most candidates. Two kinds of test: random positions and weights of both
// signs (the /0 runs), and positions in order with weights of 0 or more (the /1 runs), where most
// candidates improve on the ones before them.
#include <benchmark/benchmark.h>

#include <random>

#include "plain_recurrence.h"
#include "recurrence.h"

namespace {

job::Jobs benchJobs(int n, bool ordered) {
    std::mt19937_64 random(static_cast<uint64_t>(n));
    job::Jobs jobs;
    jobs.n = n;
    jobs.m = (n + 1) / 2;
    jobs.wsum[0] = 0;
    long double at = 0;
    for (int i = 1; i <= n; ++i) {
        if (ordered) {
            at += static_cast<long double>(random() % 1000) / 8.0L;
            jobs.pos[i] = kit::toReal6(at);
        } else {
            jobs.pos[i] = kit::toReal6(static_cast<long double>(random() % 2000000) / 100.0L);
        }
        long double weight = static_cast<long double>(random() % 2000001) - (ordered ? 0 : 1000000);
        jobs.wsum[i] = kit::toReal6(jobs.wsum[i - 1] + weight);
    }
    return jobs;
}

struct Steps {
    job::Jobs jobs;
    job::Matrix best;
    job::Matrix sweep;
    explicit Steps(const benchmark::State& state)
        : jobs(benchJobs(static_cast<int>(state.range(0)), state.range(1) != 0)) {
        job::allocateRows(best, sweep, jobs.n);
    }
};

void PlainSweep(benchmark::State& state) {
    Steps s(state);
    for (auto _ : state) {
        job::plain::computeSweep(s.jobs, s.sweep);
        benchmark::DoNotOptimize(s.sweep.row(1));
        benchmark::ClobberMemory();
    }
}

void FastSweep(benchmark::State& state) {
    Steps s(state);
    for (auto _ : state) {
        job::computeSweep(s.jobs, s.sweep);
        benchmark::DoNotOptimize(s.sweep.row(1));
        benchmark::ClobberMemory();
    }
}

void PlainBest(benchmark::State& state) {
    Steps s(state);
    job::plain::computeSweep(s.jobs, s.sweep);
    for (auto _ : state) {
        job::plain::computeBest(s.jobs, s.sweep, s.best);
        benchmark::DoNotOptimize(s.best.row(1));
        benchmark::ClobberMemory();
    }
}

void FastBest(benchmark::State& state) {
    Steps s(state);
    job::computeSweep(s.jobs, s.sweep);
    for (auto _ : state) {
        job::computeBest(s.jobs, s.sweep, s.best);
        benchmark::DoNotOptimize(s.best.row(1));
        benchmark::ClobberMemory();
    }
}

// Both steps and the answer, as the program runs them.
void PlainBoth(benchmark::State& state) {
    Steps s(state);
    for (auto _ : state) {
        job::plain::computeSweep(s.jobs, s.sweep);
        job::plain::computeBest(s.jobs, s.sweep, s.best);
        benchmark::DoNotOptimize(job::answer(s.jobs, s.best));
    }
}

void FastBoth(benchmark::State& state) {
    Steps s(state);
    for (auto _ : state) {
        job::computeSweep(s.jobs, s.sweep);
        job::computeBest(s.jobs, s.sweep, s.best);
        benchmark::DoNotOptimize(job::answer(s.jobs, s.best));
    }
}

BENCHMARK(PlainSweep)->ArgsProduct({{25, 50, 101}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(FastSweep)->ArgsProduct({{25, 50, 101}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainBest)->ArgsProduct({{25, 50, 101}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(FastBest)->ArgsProduct({{25, 50, 101}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainBoth)->ArgsProduct({{25, 50, 101}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(FastBoth)->ArgsProduct({{25, 50, 101}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
