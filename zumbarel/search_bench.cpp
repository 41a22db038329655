// The search from an empty memo: every state of every position of one size, the mover owning
// any share of the 2-cells.
#include <benchmark/benchmark.h>

#include "search.h"

namespace zumbarel {
namespace {

void solveEveryState(benchmark::State& state) {
    buildCountTable(static_cast<int>(state.range(0)));
    int64_t states = 0;
    for (auto _ : state) {
        buildMemoTable();
        states = 0;
        for (int32_t rank = 1; rank <= positionCount; ++rank) {
            Position position;
            unrankPosition(rank, position);
            int twos = 0;
            for (int cell = 1; cell <= cellCount; ++cell) twos += position[cell] == 2;
            for (int owned = 0; owned <= twos; ++owned) {
                if (memoEntry(rank, owned) == GameValue::Unsolved) solvePosition(rank, static_cast<uint8_t>(owned));
                ++states;
            }
        }
        benchmark::DoNotOptimize(memoEntry(positionCount, 0));
    }
    state.counters["states"] = static_cast<double>(states);
}

BENCHMARK(solveEveryState)->Arg(21)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zumbarel
