#include "scores.h"

#include "floats.h"

#include <algorithm>

namespace kitpackage {

namespace {

const mpq_class& nearness() {
    static const mpq_class Nearness(1, 1000000000);
    return Nearness;
}

// The score, or the maximum when it lies within 1e-9 of it.
mpq_class nearMaximum(const mpq_class& score, const std::optional<mpq_class>& maximum) {
    if (maximum && abs(score - *maximum) <= nearness()) return *maximum;
    return score;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<mpq_class> scoreFileValue(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return readExact(std::string_view(text).substr(begin, end - begin));
}

// The group a case scores in: its own, which is secret for a secret without groups.
const TestGroup& groupOf(const TestData& data, const TestCase& test) { return data.groups[test.group]; }

std::optional<mpq_class> caseMaximum(const TestGroup& group) {
    if (!group.maxScore) return std::nullopt;
    if (group.aggregation == Aggregation::Min) return group.maxScore;
    return *group.maxScore / mpq_class(static_cast<unsigned long>(group.cases.size()));
}

bool scores(const TestGroup& group) { return group.aggregation != Aggregation::PassFail; }

bool accepted(const std::optional<CaseOutcome>& outcome) {
    return outcome && outcome->verdict == Verdict::Accepted;
}

// The score of one case that ran; a judge error leaves it with its reason.
CaseScore scoreCase(const TestData& data, size_t index, const CaseOutcome& outcome) {
    const TestCase& test = data.cases[index];
    const TestGroup& group = groupOf(data, test);
    CaseScore score;
    score.run = true;
    score.verdict = outcome.verdict;
    auto judgeError = [&](const std::string& why) {
        score.verdict = Verdict::JudgeError;
        score.score = 0;
        score.judgeError = why;
        return score;
    };
    if (outcome.verdict == Verdict::JudgeError) return judgeError(outcome.judgeError);
    if (test.group == TestData::Sample) return score;
    bool hasScore = outcome.scoreText.has_value(), hasMultiplier = outcome.multiplierText.has_value();
    if (outcome.verdict != Verdict::Accepted) {
        if (hasScore || hasMultiplier) return judgeError("validatorul a scris un scor pentru un test respins");
        return score;
    }
    if (!scores(group)) {
        if (hasScore || hasMultiplier) return judgeError("validatorul a scris un scor intr-o grupa pass-fail");
        return score;
    }
    if (hasScore && hasMultiplier) return judgeError("validatorul a scris si score.txt, si score_multiplier.txt");
    score.maxScore = caseMaximum(group);
    if (!score.maxScore) {
        if (hasMultiplier) return judgeError("score_multiplier.txt intr-o grupa fara scor maxim");
        if (!hasScore) return judgeError("lipseste score.txt intr-o grupa fara scor maxim");
    }
    if (hasMultiplier) {
        std::optional<mpq_class> multiplier = scoreFileValue(*outcome.multiplierText);
        if (!multiplier) return judgeError("score_multiplier.txt nu contine un numar");
        if (*multiplier < 0 || *multiplier > 1) return judgeError("score_multiplier.txt nu este intre 0 si 1");
        score.score = *multiplier * *score.maxScore;
    } else if (hasScore) {
        std::optional<mpq_class> value = scoreFileValue(*outcome.scoreText);
        if (!value) return judgeError("score.txt nu contine un numar");
        if (*value < 0) return judgeError("score.txt este negativ");
        score.score = nearMaximum(*value, score.maxScore);
        if (score.maxScore && score.score > *score.maxScore)
            return judgeError("score.txt depaseste scorul maxim al testului");
    } else {
        score.score = *score.maxScore;
    }
    score.score = nearMaximum(score.score, score.maxScore);
    return score;
}

mpq_class combined(Aggregation aggregation, const std::vector<mpq_class>& parts, const std::optional<mpq_class>& maximum,
                   bool allAccepted) {
    if (aggregation == Aggregation::PassFail) return allAccepted && maximum ? *maximum : mpq_class(0);
    if (parts.empty()) return 0;
    if (aggregation == Aggregation::Min) return *std::min_element(parts.begin(), parts.end());
    mpq_class sum = 0;
    for (const mpq_class& part : parts) sum += part;
    return sum;
}

void checkMaximum(const TestGroup& group, GroupScore& score, Scores& scores) {
    score.score = nearMaximum(score.score, group.maxScore);
    if (group.maxScore && score.score > *group.maxScore) {
        scores.judgeErrors.push_back(group.name + ": scorul grupei depaseste max_score");
        score.score = 0;
    }
}

}  // namespace

bool requirementsMet(const TestData& data, size_t group, const std::vector<std::optional<CaseOutcome>>& outcomes) {
    for (const std::string& name : data.groups[group].requirePass) {
        const TestGroup* required = data.group(name);
        if (!required) return false;
        for (size_t index : required->cases)
            if (!accepted(outcomes[index])) return false;
    }
    return true;
}

Scores aggregate(const TestData& data, ProblemType type, const std::vector<std::optional<CaseOutcome>>& outcomes) {
    Scores result;
    result.cases.resize(data.cases.size());
    result.groups.resize(data.groups.size());
    // A group not run takes its cases with it; secret's requirement holds back every group.
    bool secretRuns = requirementsMet(data, TestData::Secret, outcomes);
    for (size_t g = 0; g < data.groups.size(); ++g) {
        bool runs = g == TestData::Sample || (secretRuns && requirementsMet(data, g, outcomes));
        result.groups[g].run = runs;
        for (size_t index : data.groups[g].cases) {
            if (runs && outcomes[index]) result.cases[index] = scoreCase(data, index, *outcomes[index]);
            else result.cases[index].verdict = outcomes[index] ? outcomes[index]->verdict : Verdict::JudgeError;
            if (!result.cases[index].judgeError.empty())
                result.judgeErrors.push_back(data.cases[index].name + ": " + result.cases[index].judgeError);
        }
    }
    auto caseAccepted = [&](size_t index) {
        return result.cases[index].run && result.cases[index].verdict == Verdict::Accepted;
    };
    for (size_t g = 0; g < data.groups.size(); ++g) {
        const TestGroup& group = data.groups[g];
        GroupScore& score = result.groups[g];
        score.allAccepted = score.run && std::all_of(group.cases.begin(), group.cases.end(), caseAccepted);
        if (g == TestData::Sample || group.cases.empty() || !score.run) continue;
        std::vector<mpq_class> parts;
        for (size_t index : group.cases) parts.push_back(result.cases[index].score);
        score.score = combined(group.aggregation, parts, group.maxScore, score.allAccepted);
        checkMaximum(group, score, result);
    }
    const TestGroup& secret = data.groups[TestData::Secret];
    GroupScore& secretScore = result.groups[TestData::Secret];
    if (!secret.subgroups.empty()) {
        secretScore.allAccepted = secretScore.run;
        std::vector<mpq_class> parts;
        for (size_t g : secret.subgroups) {
            secretScore.allAccepted = secretScore.allAccepted && result.groups[g].allAccepted;
            parts.push_back(result.groups[g].score);
        }
        secretScore.score = secretScore.run ? combined(secret.aggregation, parts, secret.maxScore, secretScore.allAccepted)
                                            : mpq_class(0);
        checkMaximum(secret, secretScore, result);
    }
    result.accepted = result.groups[TestData::Sample].allAccepted && secretScore.allAccepted;
    if (type == ProblemType::PassFail) result.total = result.accepted ? 100 : 0;
    else result.total = secretScore.score;
    return result;
}

std::string sixDecimals(const mpq_class& score) {
    bool negative = score < 0;
    mpq_class scaled = abs(score) * 1000000 + mpq_class(1, 2);
    mpz_class units = scaled.get_num() / scaled.get_den();
    mpz_class whole = units / 1000000, fraction = units % 1000000;
    std::string digits = fraction.get_str();
    std::string text = negative && units != 0 ? "-" : "";
    text += whole.get_str();
    text += '.';
    text.append(6 - digits.size(), '0');
    text += digits;
    return text;
}

}  // namespace kitpackage
