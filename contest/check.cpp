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

TaskCheck checkTask(const CheckRun& run, const TaskFolder& task) {
    TaskCheck check{task.name, {}};
    if (task.kind != nullptr) {
        check.items = checkKitTask(run, task);
        return check;
    }
    check.items = checkInputs(run, task);
    std::vector<CheckItem> outputs = checkOutputCases(run, task);
    check.items.insert(check.items.end(), outputs.begin(), outputs.end());
    std::vector<CheckItem> submissions = checkSubmissions(run, task);
    check.items.insert(check.items.end(), submissions.begin(), submissions.end());
    return check;
}

void writeReport(const std::string& folder, const std::vector<TaskCheck>& tasks) {
    writeWhole(folder + "/check.txt", checkText(tasks));
    writeWhole(folder + "/check.html", checkPage(tasks));
}

}  // namespace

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
