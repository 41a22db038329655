// Reading numbers from a large file through the kit's text reader: a file of a million integers
// (the game task's cell values and larger ones, with signs and "$" hexadecimal among them) and
// one of half a million reals (positions with fractions and exponents), read to the end.
#include <benchmark/benchmark.h>

#include <string>

#include "support.h"
#include "textin.h"

namespace {

using LargeFile = testsupport::TemporaryFile;

std::string integersText(int count) {
    std::string text;
    const char* samples[] = {"0", "4", "2", "-17", "+42", "$1F", "2147483647", "110"};
    for (int i = 0; i < count; ++i) {
        text += samples[i % 8];
        text += (i % 30 == 29) ? "\r\n" : " ";
    }
    return text;
}

std::string realsText(int count) {
    std::string text;
    const char* samples[] = {"0", "10.5", "-3.25", "1E3", "12.5E-1", "0.1", "123456.789", ".5"};
    for (int i = 0; i < count; ++i) {
        text += samples[i % 8];
        text += (i % 2 == 1) ? "\r\n" : " ";
    }
    return text;
}

void ReadIntegers(benchmark::State& state) {
    const int count = 1000000;
    LargeFile file(integersText(count), "kit-numbers-bench");
    for (auto _ : state) {
        kit::TextIn in;
        in.open(file.path());
        long long sum = 0;
        for (int i = 0; i < count; ++i) sum += in.readInteger().value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes()));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ReadIntegers)->Unit(benchmark::kMillisecond);

void ReadReals(benchmark::State& state) {
    const int count = 500000;
    LargeFile file(realsText(count), "kit-numbers-bench");
    for (auto _ : state) {
        kit::TextIn in;
        in.open(file.path());
        long double sum = 0;
        for (int i = 0; i < count; ++i) sum += in.readReal().value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes()));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ReadReals)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
