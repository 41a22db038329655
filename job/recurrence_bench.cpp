// The two matrix steps at n = 25, 50 and 101, the term-by-term transcription against the
// solver's own: job_bench [--benchmark_filter=...]. The start job is the middle one, where the
// second step has the most candidates.
#include <benchmark/benchmark.h>

#include <random>

#include "plain_recurrence.h"
#include "recurrence.h"

namespace {

job::Jobs benchJobs(int n) {
    std::mt19937_64 random(static_cast<uint64_t>(n));
    job::Jobs jobs;
    jobs.n = n;
    jobs.m = (n + 1) / 2;
    jobs.wsum[0] = 0;
    for (int i = 1; i <= n; ++i) {
        jobs.pos[i] = kit::toReal6(static_cast<long double>(random() % 2000000) / 100.0L);
        long double weight = static_cast<long double>(random() % 2000001) - 1000000;
        jobs.wsum[i] = kit::toReal6(jobs.wsum[i - 1] + weight);
    }
    return jobs;
}

struct Steps {
    job::Jobs jobs;
    job::Matrix best;
    job::Matrix sweep;
    explicit Steps(int n) : jobs(benchJobs(n)) { job::allocateRows(best, sweep, n); }
};

void PlainSweep(benchmark::State& state) {
    Steps s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        job::plain::computeSweep(s.jobs, s.sweep);
        benchmark::DoNotOptimize(s.sweep.row(1));
        benchmark::ClobberMemory();
    }
}

void FastSweep(benchmark::State& state) {
    Steps s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        job::computeSweep(s.jobs, s.sweep);
        benchmark::DoNotOptimize(s.sweep.row(1));
        benchmark::ClobberMemory();
    }
}

void PlainBest(benchmark::State& state) {
    Steps s(static_cast<int>(state.range(0)));
    job::plain::computeSweep(s.jobs, s.sweep);
    for (auto _ : state) {
        job::plain::computeBest(s.jobs, s.sweep, s.best);
        benchmark::DoNotOptimize(s.best.row(1));
        benchmark::ClobberMemory();
    }
}

void FastBest(benchmark::State& state) {
    Steps s(static_cast<int>(state.range(0)));
    job::computeSweep(s.jobs, s.sweep);
    for (auto _ : state) {
        job::computeBest(s.jobs, s.sweep, s.best);
        benchmark::DoNotOptimize(s.best.row(1));
        benchmark::ClobberMemory();
    }
}

// Both steps and the answer, as the program runs them.
void PlainBoth(benchmark::State& state) {
    Steps s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        job::plain::computeSweep(s.jobs, s.sweep);
        job::plain::computeBest(s.jobs, s.sweep, s.best);
        benchmark::DoNotOptimize(job::answer(s.jobs, s.best));
    }
}

void FastBoth(benchmark::State& state) {
    Steps s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        job::computeSweep(s.jobs, s.sweep);
        job::computeBest(s.jobs, s.sweep, s.best);
        benchmark::DoNotOptimize(job::answer(s.jobs, s.best));
    }
}

BENCHMARK(PlainSweep)->Arg(25)->Arg(50)->Arg(101)->Unit(benchmark::kMicrosecond);
BENCHMARK(FastSweep)->Arg(25)->Arg(50)->Arg(101)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainBest)->Arg(25)->Arg(50)->Arg(101)->Unit(benchmark::kMicrosecond);
BENCHMARK(FastBest)->Arg(25)->Arg(50)->Arg(101)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainBoth)->Arg(25)->Arg(50)->Arg(101)->Unit(benchmark::kMicrosecond);
BENCHMARK(FastBoth)->Arg(25)->Arg(50)->Arg(101)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
