// Grading one cell of a package's task: the contestant's program on every test case of the
// package, in running order, each through the runner's stream run (the case's .in on standard
// input, standard output the answer), then judged by its end and its validator (validate.h), and
// the cell's scores aggregated as the format says (kitpackage::aggregate).
//
// A source is compiled first, as for a kit task (compile.h); a source larger than the package's
// code limit, or in a language the package's languages leave out, gets compile-error. A case
// whose group's require_pass is not met is not run, and shown so.
//
// The cell's directory holds the program as "<task>.exe", each case's output as
// "output/<index>.out" (the index in running order, from 1) and the last validator's run in
// "validator/".
//
// Verdicts by the run record's ended-by: cpu-time and time-out are time-limit, memory is
// memory-limit, output is output-limit, any other limit and an exit that is not 0 or a signal
// are run-time-error; a program that could not be started is not-started (a run-time error to
// the aggregation). A program that ended by itself with 0 is judged by the validator.
#pragma once

#include "cell.h"
#include "packagetask.h"

#include <vector>

namespace contest {

std::vector<GradedTest> gradePackageCell(const KitPrograms& kit, const CellJob& job, const CellHooks& hooks = {});

// Test case i of the cell again, in a fresh directory beside it ("<directory>.alone"), with the
// cell's own program; the cell stays as it was.
GradedTest gradePackageCaseAlone(const KitPrograms& kit, const CellJob& job, size_t i);

// Test case i alone in the job's directory, made afresh, with the job's program as it is (not
// compiled): how grade-contest tries the box on a package before any contestant's run.
GradedTest gradePackageCase(const KitPrograms& kit, const CellJob& job, size_t i);

// The cell's scores from its cases' runs, written into each run's result (verdict, score, the
// reason of a judge error) and returned as the cell's score; contestant and task named.
PackageScore scorePackageCell(const PackageTask& package, std::vector<GradedTest>& tests, const std::string& contestant,
                              const std::string& task);

// The package verdict of the kit's word, and back; a kit verdict with no package meaning gives
// a run-time error (a program that could not be started).
Verdict resultVerdictOf(kitpackage::Verdict verdict);

// The format's code of a kit language ("cpp" for c++, "python3" for python, else its name), and
// the contest's language a code (or a kit name) names; nullptr for none.
std::string formatCode(const std::string& kitName);
const Language* languageByCode(const Languages& languages, const std::string& code);

// Whether a source in that language may be handed in for the package.
bool languageAllowed(const PackageTask& package, const Language& language);

}  // namespace contest
