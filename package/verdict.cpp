#include "verdict.h"

#include <array>
#include <utility>

namespace kitpackage {

namespace {
constexpr std::array<std::pair<Verdict, std::string_view>, 7> Words{{
    {Verdict::Accepted, "accepted"},
    {Verdict::WrongAnswer, "wrong-answer"},
    {Verdict::TimeLimit, "time-limit"},
    {Verdict::RunTimeError, "run-time-error"},
    {Verdict::MemoryLimit, "memory-limit"},
    {Verdict::OutputLimit, "output-limit"},
    {Verdict::JudgeError, "judge-error"},
}};
}  // namespace

std::string_view verdictWord(Verdict verdict) {
    for (const auto& [known, word] : Words)
        if (known == verdict) return word;
    return "judge-error";
}

std::optional<Verdict> verdictOfWord(std::string_view word) {
    for (const auto& [known, knownWord] : Words)
        if (knownWord == word) return known;
    return std::nullopt;
}

std::optional<std::string_view> formatVerdict(Verdict verdict) {
    switch (verdict) {
        case Verdict::Accepted: return "AC";
        case Verdict::WrongAnswer: return "WA";
        case Verdict::TimeLimit: return "TLE";
        case Verdict::RunTimeError:
        case Verdict::MemoryLimit:
        case Verdict::OutputLimit: return "RTE";
        case Verdict::JudgeError: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kitpackage
