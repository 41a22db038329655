// The cost of expresie's work on the largest input that stays within its limits: all 130 symbols
// as 255-letter names that differ only at their end (the slowest interning), all 200 list cells,
// and query lines that each compare a ring of 8 one-element lists with a ring of 25, which meets
// exactly 200 pairs, the most a query may hold.
#include <benchmark/benchmark.h>


#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "equal.h"
#include "support.h"
#include "lexer.h"
#include "terms.h"
#include "textin.h"

namespace {

constexpr int QueryLines = 2000;

std::string name(int k) {
    return std::string(expresie::TextLimit - 2, 'A') + char('A' + k / 26) + char('A' + k % 26);
}

std::string largestInput() {
    std::string text;
    auto define = [&](int k, const std::string& list) { text += name(k) + " = (" + list + ")\r\n"; };
    for (int k = 0; k < 8; ++k) define(k, name((k + 1) % 8));
    for (int k = 0; k < 25; ++k) define(8 + k, name(8 + (k + 1) % 25));
    for (int k = 33; k < 129; ++k) define(k, name(k + 1));
    std::string elements;
    for (int i = 0; i < 71; ++i) elements += name(33) + " ";
    define(129, elements);
    text += "EOD\r\n";
    for (int i = 0; i < QueryLines; ++i) text += name(0) + " ? " + name(8) + "\r\n";
    return text + "EOE\r\n";
}

const testsupport::TemporaryFile& input() {
    static testsupport::TemporaryFile file(largestInput(), "expresie-bench");
    return file;
}

// The definitions read and the first token of the queries current.
std::unique_ptr<kit::TextIn> startDefinitions() {
    auto in = std::make_unique<kit::TextIn>();
    in->open(input().path());
    expresie::startLexer(*in);
    expresie::startCells();
    expresie::nextToken();
    expresie::parseDefinitions();
    return in;
}

// The whole file: every definition and query line read, every query answered.
void WholeInput(benchmark::State& state) {
    int ones = 0;
    for (auto _ : state) {
        auto in = startDefinitions();
        do {
            expresie::emptyAssumptions();
            int16_t left = expresie::parseTerm();
            expresie::expect(expresie::Token::Question);
            expresie::nextToken();
            int16_t right = expresie::parseTerm();
            expresie::expect(expresie::Token::EndOfLine);
            expresie::nextToken();
            ones += expresie::equal(left, right);
        } while (expresie::tokenKind() != expresie::Token::EndOfQueries);
    }
    if (ones != QueryLines * state.iterations() || expresie::cellsTaken() != expresie::CellLimit) {
        state.SkipWithError("the input is not the one described");
    }
    state.SetBytesProcessed(static_cast<int64_t>(input().bytes()) * state.iterations());
    state.SetItemsProcessed(QueryLines * state.iterations());
}
BENCHMARK(WholeInput)->Unit(benchmark::kMillisecond);

// One query of 200 pairs.
void OneQuery(benchmark::State& state) {
    auto in = startDefinitions();
    int16_t left = expresie::parseTerm();
    expresie::nextToken();
    int16_t right = expresie::parseTerm();
    for (auto _ : state) {
        expresie::emptyAssumptions();
        benchmark::DoNotOptimize(expresie::equal(left, right));
    }
    if (expresie::assumptionCount() != expresie::PairLimit) state.SkipWithError("not 200 pairs");
}
BENCHMARK(OneQuery)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
