// The score of a package's task from the outcomes of its test cases, as the format aggregates
// them, in exact rational arithmetic (GMP's mpq_class): a sum of thirds stays a sum of thirds,
// however many, and only the printed score is rounded. Scores come from score.txt and
// score_multiplier.txt as the exact decimal fractions their text writes (floats.h).
//
// Pass-fail problem: 100 when every case of sample and secret is accepted, else 0.
// Scoring problem: the score of secret. A case scores only in a sum or min group (or a secret
// holding its cases itself): a failed case 0; an accepted one, in a bounded group, its maximum
// times score_multiplier.txt, or score.txt, or its maximum when there is neither; in an unbounded
// group score.txt. A case's maximum is its group's max_score in a min group and max_score / N in
// a sum group of N cases. A score within 1e-9 of its maximum (a case's, a group's or secret's) is
// that maximum. A pass-fail group scores its max_score when all its cases are accepted; sum and
// min groups the sum and the least of their cases' scores; secret with groups aggregates their
// scores the same way. A group whose require_pass groups are not all accepted is not run: its
// cases count as not accepted, its score 0.
//
// Judge errors (the case's verdict becomes judge-error, its score 0, the reason kept): a
// validator's own judge error; score.txt or score_multiplier.txt of a case not accepted, of a
// case in a pass-fail group, both of them, or with contents that are not one number of the
// grammar; no score.txt from an accepted case of an unbounded group; score_multiplier.txt there;
// a multiplier outside [0, 1]; a negative score; a score.txt above the case's maximum; a group's
// or secret's score above its max_score. Score files of samples are ignored.
#pragma once

#include "testdata.h"
#include "verdict.h"

#include <gmpxx.h>

#include <optional>
#include <string>
#include <vector>

namespace kitpackage {

struct CaseOutcome {
    Verdict verdict = Verdict::JudgeError;
    std::optional<std::string> scoreText;       // score.txt, when the validator wrote it
    std::optional<std::string> multiplierText;  // score_multiplier.txt, when it wrote it
    std::string judgeError;                     // why, when verdict is JudgeError
};

struct CaseScore {
    Verdict verdict = Verdict::JudgeError;
    bool run = false;                     // false: not run (require_pass not met, or no outcome)
    mpq_class score;                      // 0 for a case that does not score
    std::optional<mpq_class> maxScore;    // none: the case does not score, or is unbounded
    std::string judgeError;
};

struct GroupScore {
    mpq_class score;
    bool run = true;
    bool allAccepted = false;
};

struct Scores {
    std::vector<CaseScore> cases;    // as TestData::cases
    std::vector<GroupScore> groups;  // as TestData::groups
    mpq_class total;                 // the task's score
    bool accepted = false;           // every case of sample and secret accepted
    std::vector<std::string> judgeErrors;  // "<case or group>: <why>", in order
};

// Whether the groups that group's require_pass names are all accepted in the outcomes so far
// (a case without an outcome is not accepted): the runner asks before it runs a group's cases.
bool requirementsMet(const TestData& data, size_t group, const std::vector<std::optional<CaseOutcome>>& outcomes);

// outcomes[i] is the outcome of data.cases[i]; none for a case that was not run.
Scores aggregate(const TestData& data, ProblemType type, const std::vector<std::optional<CaseOutcome>>& outcomes);

// The score with six decimal places, the last rounded half up: "33.333333".
std::string sixDecimals(const mpq_class& score);

}  // namespace kitpackage
