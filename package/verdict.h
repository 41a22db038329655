// The verdict of one test case of a package, and its word in the run record and results.csv.
#pragma once

#include <optional>
#include <string_view>

namespace kitpackage {

enum class Verdict { Accepted, WrongAnswer, TimeLimit, RunTimeError, MemoryLimit, OutputLimit, JudgeError };

// accepted, wrong-answer, time-limit, run-time-error, memory-limit, output-limit, judge-error
std::string_view verdictWord(Verdict verdict);
std::optional<Verdict> verdictOfWord(std::string_view word);

// The format's own four (AC, WA, TLE, RTE) for checks against submissions.yaml: a memory or
// output limit counts as a run-time error; a judge error has none.
std::optional<std::string_view> formatVerdict(Verdict verdict);

}  // namespace kitpackage
