#include "check.h"

#include "files.h"
#include "grading.h"
#include "escape.h"
#include "refusal.h"
#include "stop.h"

#include <cstdio>

namespace contest {

namespace {

void stopIfNoBox(const CheckRun& run) {
    std::string problem = boxProblem(Grading{*run.contest, run.kit, run.scratch});
    if (problem.empty()) return;
    std::fputs(("grade-contest: cutia nu poate fi construita, nimic nu a fost verificat: " + escaped(problem) + "\n").c_str(),
               stderr);
    kit::stopProgram(ExitNoBox);
}

CheckItem limitItem(const TimeLimitFinding& finding) {
    return checkItem("limita de timp", finding.seconds == 0 ? std::string("nu a putut fi dedusa") : foundText(finding), finding.faults);
}

// The jury's submissions at the task's limit and the limit's item before them: inferred first
// where it is not given, else held to the bounds from their runs.
std::vector<CheckItem> limitAndSubmissions(const CheckRun& run, const TaskFolder& task) {
    if (task.package->config.limits.timeLimitGiven) {
        std::vector<JuryRuns> graded;
        std::vector<CheckItem> items = checkSubmissions(run, task, &graded);
        items.insert(items.begin(), limitItem(checkGivenTimeLimit(juryPlace(run), task, graded)));
        return items;
    }
    std::vector<JuryRuns> timed;
    TimeLimitFinding finding = inferTimeLimit(juryPlace(run), task, &timed);
    if (finding.seconds == 0)
        return {limitItem(finding), {"solutiile juriului", CheckOutcome::NotChecked, "limita de timp nu a putut fi dedusa", {}}};
    TaskFolder timedTask = task;
    setTimeLimit(timedTask, finding.seconds, foundPageText(finding));
    std::vector<CheckItem> items = checkSubmissions(run, timedTask, nullptr, timed);
    items.insert(items.begin(), limitItem(finding));
    return items;
}

TaskCheck checkTask(const CheckRun& run, const TaskFolder& task) {
    TaskCheck check{task.name, {}};
    if (task.kind != nullptr) {
        check.items = checkKitTask(run, task);
        return check;
    }
    check.items = checkInputs(run, task);
    std::vector<CheckItem> outputs = checkOutputCases(run, task);
    check.items.insert(check.items.end(), outputs.begin(), outputs.end());
    std::vector<CheckItem> submissions = limitAndSubmissions(run, task);
    check.items.insert(check.items.end(), submissions.begin(), submissions.end());
    return check;
}

void writeReport(const std::string& folder, const std::vector<TaskCheck>& tasks) {
    writeWhole(folder + "/check.txt", checkText(tasks));
    writeWhole(folder + "/check.html", checkPage(tasks));
}

}  // namespace

JuryPlace juryPlace(const CheckRun& run) {
    return {run.kit, &run.contest->languages, run.scratch, run.compileLimits, DefaultMaxWaitPercent};
}

std::vector<kitpackage::TestCase> validationCases(const TaskFolder& task, const std::string& part) {
    try {
        return kitpackage::readValidationCases(task.package->root, task.name, task.package->config, part);
    } catch (const kitpackage::PackageRefusal& refusal) {
        std::fputs(("grade-contest: pachetul probei " + task.name + " nu poate fi verificat: " + escaped(refusal.what()) + "\n").c_str(),
                   stderr);
        kit::stopProgram(kit::ExitUsage);
    }
}

int checkContest(const KitPrograms& kit, const Contest& contest, const std::string& reportFolder) {
    CheckRun run{kit, &contest, newTemporaryFolder("grade-contest-check"), compileLimitsFromEnvironment()};
    markScratch(run.scratch);
    stopIfNoBox(run);
    std::vector<TaskCheck> tasks;
    for (const auto& task : contest.tasks) tasks.push_back(checkTask(run, task));
    std::string text = checkText(tasks);
    kit::say(text);
    if (!reportFolder.empty()) writeReport(reportFolder, tasks);
    removeAll(run.scratch);
    return allPassed(tasks) ? 0 : 1;
}

}  // namespace contest
