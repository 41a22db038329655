// The jury's submissions under --check: each program of submissions/<folder>/ in the format's
// default folders, graded as a contestant's entry is (gradeCell, then the package's aggregation),
// one after another, and held to its folder's sets over the format's four verdicts (AC, WA,
// TLE, RTE): every test case's verdict among the permitted, at least one among the required.
// A judge error or a source that gives no program is a fault wherever it stands (a source that
// does not compile is permitted in rejected/ alone); a case not run (its group's require_pass
// not met) has no verdict. A submission in a language the kit does not have, or of several files
// (a folder), is listed as not checked. The rules, the folders' and submissions.yaml's, are
// check_expectations.h's.
#include "check.h"

#include "check_expectations.h"
#include "timelimit.h"

#include "files.h"
#include "numbers.h"
#include "packagecell.h"
#include "standings_parts.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace contest {

namespace {

namespace fs = std::filesystem;

std::string joinedWords(const std::set<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) text += ',';
        text += word;
    }
    return text;
}

// The graded cases of one submission, as a contestant's would be.
struct Graded {
    std::vector<GradedTest> tests;
    PackageScore score;
};

// Graded at the task's limit, on the CPU idlest when it starts (its times may bound a given limit).
// Runs made while the limit was inferred are taken where they went as at the limit.
Graded gradedOnIdlestCpu(const CheckRun& run, const TaskFolder& task, const JurySubmission& submission,
                         const std::string& directory, std::vector<JuryRuns>& timed) {
    Graded graded;
    auto made = std::find_if(timed.begin(), timed.end(), [&](const JuryRuns& runs) { return runs.submission.shown == submission.shown; });
    if (made != timed.end() && sameAtLimit(made->tests, cpuLimitMs(*task.package))) graded.tests = made->tests;
    else graded.tests = gradeJury(juryPlace(run), task, *task.package, submission, directory);
    graded.score = scorePackageCell(*task.package, graded.tests, "juriu", task.name);
    return graded;
}

// The format's word for a case that ran and was judged; none for one not run, not compiled or
// misjudged.
std::optional<std::string> formatWordOf(const GradedTest& test) {
    Verdict verdict = test.result.verdict;
    if (test.kitFailed || !test.package.run || verdict == Verdict::CompileError || verdict == Verdict::JudgeError) return {};
    if (verdict == Verdict::NotStarted) return "RTE";
    return std::string(kitpackage::formatVerdict(test.package.verdict).value_or("RTE"));
}

std::string scoreOf(const SubmissionRule& rule, const PackageScore& score) {
    if (rule.testGlob.empty()) return score.total;
    for (const auto& [group, points] : score.groups) {
        if (group == rule.testGlob) return points;
    }
    return {};
}

// The faults of one rule over the cases it names.
void checkRule(const SubmissionRule& rule, const TaskFolder& task, const Graded& graded, std::vector<std::string>& faults) {
    std::string where = rule.origin + (rule.testGlob.empty() ? "" : " la " + rule.testGlob);
    bool requiredSeen = false;
    bool messageSeen = false;
    for (size_t i = 0; i < graded.tests.size(); ++i) {
        const std::string& name = task.package->data.cases[i].name;
        if (!rule.testGlob.empty() && !globMatches(rule.testGlob, name)) continue;
        const RunResult& result = graded.tests[i].result;
        if (rule.message && result.judgeMessage.find(*rule.message) != std::string::npos) messageSeen = true;
        std::optional<std::string> word = formatWordOf(graded.tests[i]);
        if (!word) continue;
        if (rule.required && rule.required->count(*word)) requiredSeen = true;
        if (rule.permitted && !rule.permitted->count(*word))
            faults.push_back(name + ": " + std::string(verdictWord(result.verdict)) + " (" + *word + "), in " + where +
                             " sunt permise doar " + joinedWords(*rule.permitted));
    }
    if (rule.required && !requiredSeen)
        faults.push_back("niciun test nu are verdictul cerut in " + where + " (" + joinedWords(*rule.required) + ")");
    if (rule.message && !messageSeen)
        faults.push_back("niciun mesaj al validatorului nu contine \"" + *rule.message + "\" (" + where + ")");
    if (rule.score) {
        std::string text = scoreOf(rule, graded.score);
        if (text.empty()) {
            faults.push_back("score in " + where + ": nu este o grupa a pachetului");
        } else {
            double score = std::stod(text);
            constexpr double Slack = 1e-6;  // the six decimals a score is written with
            if (score < rule.score->first - Slack || score > rule.score->second + Slack)
                faults.push_back("punctajul " + text + " nu este cel cerut in " + where);
        }
    }
}

CheckItem heldToRules(const std::vector<SubmissionRule>& rules, const std::string& shown, const TaskFolder& task,
                      const Graded& graded) {
    std::vector<std::string> faults;
    std::string verdicts;
    bool compiled = true;
    for (size_t i = 0; i < graded.tests.size(); ++i) {
        const GradedTest& test = graded.tests[i];
        const std::string& name = task.package->data.cases[i].name;
        if (!verdicts.empty()) verdicts += ", ";
        verdicts += name;
        verdicts += ' ';
        verdicts += verdictWord(test.result.verdict);
        if (test.kitFailed) faults.push_back(name + ": trusa a esuat: " + test.kitProblem);
        if (test.result.verdict == Verdict::JudgeError) faults.push_back(name + ": eroare a validatorului: " + test.result.reason);
        if (test.result.verdict == Verdict::CompileError) compiled = false;
    }
    bool rejectedFolder = shown.rfind("rejected/", 0) == 0;
    if (!compiled && !rejectedFolder && !graded.tests.empty())
        faults.push_back("nu se compileaza: " + graded.tests.front().result.reason);
    if (compiled) {
        for (const auto& rule : rules) checkRule(rule, task, graded, faults);
    }
    return checkItem("solutia juriului " + shown, verdicts, faults);
}

}  // namespace

std::vector<CheckItem> checkSubmissions(const CheckRun& run, const TaskFolder& task, std::vector<JuryRuns>* graded,
                                        std::vector<JuryRuns> timed) {
    std::vector<CheckItem> items;
    std::error_code error;
    if (!fs::is_directory(fs::path(task.package->root) / "submissions", error))
        return {{"solutiile juriului", CheckOutcome::Absent, "pachetul nu are submissions/", {}}};
    Expectations expectations = readExpectations(task.package->root, task.name);
    if (!expectations.problem.empty())
        items.push_back(checkItem("submissions.yaml", "nu poate fi citit", {expectations.problem}));
    size_t count = 0;
    for (const JurySubmission& submission : jurySubmissions(task.package->root, run.contest->languages, expectations)) {
        if (!submission.notRun.empty()) {
            items.push_back({"solutia juriului " + submission.shown, CheckOutcome::NotChecked, submission.notRun, {}});
            continue;
        }
        std::string directory = run.scratch + "/submission-" + kit::formatInteger(static_cast<long long>(++count));
        Graded cell = gradedOnIdlestCpu(run, task, submission, directory, timed);
        items.push_back(heldToRules(submission.rules, submission.shown, task, cell));
        if (graded != nullptr) graded->push_back({submission, cell.tests});
    }
    if (count == 0 && items.empty())
        items.push_back({"solutiile juriului", CheckOutcome::Absent, "submissions/ nu tine nicio solutie in dosarele stiute", {}});
    return items;
}

}  // namespace contest
