// The kit's own tasks under --check: the references, and the kit's solver on every test.
#include "check.h"

#include "files.h"
#include "jury.h"
#include "numbers.h"
#include "standings_parts.h"

#include <algorithm>

namespace contest {

namespace {

std::string testOf(const TestFiles& test) { return "testul " + kit::formatInteger(test.digit); }

CheckItem references(const CheckRun& run, const TaskFolder& task) {
    std::vector<std::string> faults;
    for (const auto& path : refusedReferencesOf(run.kit, task))
        faults.push_back(path + ": verificatorul nu primeste referinta ca raspuns");
    return checkItem("referintele juriului",
                     kit::formatInteger(static_cast<long long>(task.tests.size())) + " referinte date verificatorului",
                     faults);
}

// The kit's solver of the task graded as a contestant; every test must earn its points.
CheckItem solver(const CheckRun& run, const TaskFolder& task) {
    std::string program = run.kit.folder + "/" + task.kind->name;
    if (!exists(program)) {
        return {"solutia trusei", CheckOutcome::NotChecked, "lipseste " + program + " (construiti trusa intai)", {}};
    }
    CellJob job;
    job.task = task.kind;
    job.name = task.name;
    job.sheetName = "juriu";
    job.program = program;
    job.compileLimits = run.compileLimits;
    job.tests = task.tests;
    job.directory = run.scratch + "/solver-" + task.name;
    job.recordPath = job.directory + ".record";
    std::vector<std::string> faults;
    std::vector<GradedTest> graded = gradeCell(run.kit, job);
    for (size_t i = 0; i < graded.size(); ++i) {
        const RunResult& result = graded[i].result;
        if (graded[i].kitFailed) {
            faults.push_back(testOf(task.tests[i]) + ": trusa a esuat: " + graded[i].kitProblem);
        } else if (result.verdict != Verdict::Correct) {
            std::string why = result.firstDifference.empty() ? result.reason : result.firstDifference;
            std::replace(why.begin(), why.end(), '\n', ' ');
            faults.push_back(testOf(task.tests[i]) + " (" + task.tests[i].reference + "): solutia trusei primeste " +
                             std::string(verdictWord(result.verdict)) + (why.empty() ? "" : ": " + why) +
                             "; referinta poate fi gresita");
        }
    }
    removeAll(job.directory);
    removeAll(job.recordPath);
    return checkItem("solutia trusei", program + " pe " + kit::formatInteger(static_cast<long long>(graded.size())) +
                                           " teste, judecata de verificator",
                     faults);
}

}  // namespace

std::vector<CheckItem> checkKitTask(const CheckRun& run, const TaskFolder& task) {
    return {references(run, task), solver(run, task)};
}

}  // namespace contest
