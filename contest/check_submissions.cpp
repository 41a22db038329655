// The jury's submissions under --check: each program of submissions/<folder>/ in the format's
// default folders, graded as a contestant's entry is (gradeCell, then the package's aggregation),
// one after another, and held to its folder's sets over the format's four verdicts (AC, WA,
// TLE, RTE): every test case's verdict among the permitted, at least one among the required.
// A judge error or a source that gives no program is a fault wherever it stands (a source that
// does not compile is permitted in rejected/ alone); a case not run (its group's require_pass
// not met) has no verdict. A submission in a language the kit does not have, or of several files
// (a folder), is listed as not checked. submissions.yaml is not read yet: when there is one, the
// report says so.
#include "check.h"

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

struct SubmissionFolder {
    const char* name;
    std::set<std::string_view> permitted;
    std::set<std::string_view> required;
};

// The format's default folders, in its table's order.
const std::vector<SubmissionFolder>& submissionFolders() {
    static const std::vector<SubmissionFolder> folders = {
        {"accepted", {"AC"}, {"AC"}},
        {"wrong_answer", {"AC", "WA"}, {"WA"}},
        {"time_limit_exceeded", {"AC", "TLE"}, {"TLE"}},
        {"run_time_error", {"AC", "RTE"}, {"RTE"}},
        {"brute_force", {"AC", "TLE", "RTE"}, {"TLE", "RTE"}},
        {"rejected", {"AC", "WA", "TLE", "RTE"}, {"WA", "TLE", "RTE"}},
    };
    return folders;
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (kitpackage::isPackageName(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string joinedWords(const std::set<std::string_view>& words) {
    std::string text;
    for (auto word : words) {
        if (!text.empty()) text += ',';
        text += word;
    }
    return text;
}

// The graded cases of one submission, as a contestant's would be.
std::vector<GradedTest> graded(const CheckRun& run, const TaskFolder& task, const std::string& program,
                               const Language* language, const std::string& directory) {
    CellJob job;
    job.package = task.package.get();
    job.name = task.name;
    job.validator = task.validator;
    job.sheetName = "juriu";
    job.program = program;
    job.language = language;
    job.compileLimits = run.compileLimits;
    job.directory = directory;
    job.recordPath = directory + ".record";
    std::vector<GradedTest> tests = gradeCell(run.kit, job);
    scorePackageCell(*task.package, tests, "juriu", task.name);
    removeAll(directory);
    removeAll(job.recordPath);
    return tests;
}

CheckItem heldToFolder(const SubmissionFolder& folder, const std::string& shown, const TaskFolder& task,
                       const std::vector<GradedTest>& tests) {
    std::vector<std::string> faults;
    std::string verdicts;
    bool requiredSeen = false;
    for (size_t i = 0; i < tests.size(); ++i) {
        const RunResult& result = tests[i].result;
        const std::string& name = task.package->data.cases[i].name;
        if (!verdicts.empty()) verdicts += ", ";
        verdicts += name;
        verdicts += ' ';
        verdicts += verdictWord(result.verdict);
        if (tests[i].kitFailed) {
            faults.push_back(name + ": trusa a esuat: " + tests[i].kitProblem);
        } else if (result.verdict == Verdict::CompileError) {
            if (std::string_view(folder.name) == "rejected") requiredSeen = true;
            else if (i == 0) faults.push_back("nu se compileaza: " + result.reason);
        } else if (result.verdict == Verdict::JudgeError) {
            faults.push_back(name + ": eroare a validatorului: " + result.reason);
        } else if (tests[i].package.run) {
            std::string_view word = result.verdict == Verdict::NotStarted
                                        ? "RTE"
                                        : kitpackage::formatVerdict(tests[i].package.verdict).value_or("RTE");
            if (folder.required.count(word)) requiredSeen = true;
            if (!folder.permitted.count(word))
                faults.push_back(name + ": " + std::string(verdictWord(result.verdict)) + " (" + std::string(word) +
                                 "), in " + folder.name + "/ sunt permise doar " + joinedWords(folder.permitted));
        }
    }
    if (!requiredSeen && faults.empty())
        faults.push_back(std::string("niciun test nu are verdictul cerut in ") + folder.name + "/ (" +
                         joinedWords(folder.required) + ")");
    return checkItem("solutia juriului " + shown, verdicts, faults);
}

}  // namespace

std::vector<CheckItem> checkSubmissions(const CheckRun& run, const TaskFolder& task) {
    std::vector<CheckItem> items;
    fs::path root = fs::path(task.package->root) / "submissions";
    std::error_code error;
    if (!fs::is_directory(root, error)) return {{"solutiile juriului", CheckOutcome::Absent, "pachetul nu are submissions/", {}}};
    if (fs::exists(root / "submissions.yaml", error))
        items.push_back({"submissions.yaml", CheckOutcome::NotChecked, "asteptarile din submissions.yaml nu sunt citite inca", {}});
    size_t count = 0;
    for (const SubmissionFolder& folder : submissionFolders()) {
        for (const std::string& name : entriesOf(root / folder.name)) {
            std::string shown = std::string(folder.name) + "/" + name;
            fs::path path = root / folder.name / name;
            if (fs::is_directory(path, error)) {
                items.push_back({"solutia juriului " + shown, CheckOutcome::NotChecked,
                                 "are mai multe fisiere (un dosar): trusa noteaza doar o sursa sau un program", {}});
                continue;
            }
            const Language* language = languageOfSource(run.contest->languages, path.string());
            if (language == nullptr) {
                items.push_back({"solutia juriului " + shown, CheckOutcome::NotChecked,
                                 "intr-un limbaj pe care trusa nu il are", {}});
                continue;
            }
            std::string directory = run.scratch + "/submission-" + kit::formatInteger(static_cast<long long>(++count));
            items.push_back(heldToFolder(folder, shown, task, graded(run, task, path.string(), language, directory)));
        }
    }
    if (count == 0 && items.empty())
        items.push_back({"solutiile juriului", CheckOutcome::Absent, "submissions/ nu tine nicio solutie in dosarele stiute", {}});
    return items;
}

}  // namespace contest
