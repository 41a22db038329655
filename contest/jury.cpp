/*
 * Tries each reference as if a contestant had produced it, in a temporary folder that is removed
 * at the end, and keeps the message for the first one that earns no points.
 */
#include "jury.h"

#include "files.h"
#include "launch.h"
#include "numbers.h"
#include "scores.h"
#include "stop.h"

#include <cerrno>
#include <cstdlib>

namespace contest {

namespace {

bool referencePasses(const KitPrograms& kit, const TaskKind& task, const TestFiles& test, const std::string& folder) {
    // The folder is emptied for each test, so that a score sheet left by the previous one cannot
    // count for this one.
    removeAll(folder);
    makeDirectory(folder);
    std::string digit(1, static_cast<char>('0' + test.digit));
    copyFile(test.reference, folder + "/" + digit + ".OUT");
    // The same file serves as reference and as answer, so the checker compares it with itself.
    copyFile(test.reference, folder + "/" + task.name + ".out");
    Launch checker;
    checker.program = kit.checker(task);
    checker.arguments = {"eval.exe", digit, "juriu", digit};
    checker.directory = folder;
    Ended ended = launch(checker);
    int points = 0;
    bool scored = pointsIn(readWhole(scoreFile(folder, "PUNCTAJ.TXT")), points);
    return ended.startError == 0 && ended.exitStatus == 0 && scored && points > 0;
}

}  // namespace

std::string refusedReference(const KitPrograms& kit, const Contest& contest) {
    std::string scratch = newTemporaryFolder("grade-contest-jury");
    std::string problem;
    for (const auto& task : contest.tasks) {
        for (const auto& test : task.tests) {
            // After the first problem the loops run on without starting the checker, and the
            // scratch folder is still removed below.
            if (problem.empty() && !referencePasses(kit, *task.kind, test, scratch + "/test")) {
                problem = "referinta juriului " + test.reference + " nu este primita de verificatorul probei " +
                          task.kind->name + " (" + kit.checker(*task.kind) + ")";
            }
        }
    }
    removeAll(scratch);
    return problem;
}

}  // namespace contest
