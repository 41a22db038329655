// grade-contest --check: every selected task of a contest checked before it is graded, one
// report printed (check_report.h) and, when a folder is given, written there as check.txt and
// check.html. Nothing in the contest folder is changed: every program is built and run in
// scratch folders of this process, in the box.
//
// A kit task: each test's reference handed to the task's checker (jury.h), and the kit's own
// solver (the program of the task's name beside grade-contest) graded as a contestant on every
// test, each answer judged correct by the checker.
// A package: each program of input_validators/ (a file or a folder, built as an output validator
// is, validators.h) run on every input of sample, secret, valid_output and invalid_output, which
// it must accept (exit 42), and on every input of invalid_input, which at least one validator
// must reject; then its time limit, inferred where problem.yaml gives none, or the given one held
// to the same bounds (timelimit.h); then every invalid_output case rejected and every valid_output case accepted by
// the package's output validator (its own, or the default); then each jury submission graded as
// a contestant's entry and held to its folder's verdicts (check_submissions.cpp).
#pragma once

#include "cell.h"
#include "check_report.h"
#include "layout.h"
#include "timelimit.h"

#include <string>
#include <vector>

namespace contest {

struct CheckRun {
    KitPrograms kit;
    const Contest* contest = nullptr;
    std::string scratch;  // made afresh for each check, removed at the end
    CompileLimits compileLimits;
};

// Where the check grades the jury's submissions.
JuryPlace juryPlace(const CheckRun& run);

// The exit status: 0 every task passed, 1 some check failed; the box that cannot be built
// stops the program with 71 before anything is checked.
int checkContest(const KitPrograms& kit, const Contest& contest, const std::string& reportFolder);

std::vector<CheckItem> checkKitTask(const CheckRun& run, const TaskFolder& task);
std::vector<CheckItem> checkInputs(const CheckRun& run, const TaskFolder& task);
// What a grading asks of a package before anything is graded: the first input of its test cases
// that one of its input validators rejects (or crashes on), in one line naming the test, the
// validator and its message, or the first validator that cannot be built; "" when there is none.
std::string firstInputFault(const CheckRun& run, const TaskFolder& task);
std::vector<CheckItem> checkOutputCases(const CheckRun& run, const TaskFolder& task);
// The jury's submissions at the task's limit; each graded one's runs added to graded when given.
// The runs in timed (held to a cap while the limit was inferred) are taken for a submission's
// where they went as they would have at the limit (sameAtLimit), instead of grading it again.
std::vector<CheckItem> checkSubmissions(const CheckRun& run, const TaskFolder& task, std::vector<JuryRuns>* graded = nullptr,
                                        std::vector<JuryRuns> timed = {});

// The validation cases of a part of the package's data ("invalid_input", ...), as the package
// reader gives them.
std::vector<kitpackage::TestCase> validationCases(const TaskFolder& task, const std::string& part);

}  // namespace contest
