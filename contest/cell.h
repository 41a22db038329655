// Grading one cell: one contestant's program on every test of one task, in order, in a contest
// directory of its own, through the kit's runner and the task's checker.
//
// A source is compiled first, once, in the box (compile.h), its program put in the directory as
// "<task>.exe"; one that gives no program, and a refused cell, get compile-error on every test
// and no run.
//
// The contest directory starts with the checker as "eval.exe", "borderou.rez" holding the task's
// header line, an empty "log.txt", and the program as "<task>.exe", a symbolic link: the runner
// then gets a plain name that its command-line rule cannot split, whatever the program's path.
// For each test it gets "<task>.in" and only that test's reference "k.OUT", and loses every
// spelling of an old answer; the runner runs there with KIT_TASK and KIT_RUN_RECORD set, and
// KIT_CPU when it is pinned to one CPU.
//
// A run's points are the lines the checker added to "PUNCTAJ.TXT"; whether it was a time-out or
// could not start is the run record's word (or, from a runner that writes none, its exit status
// and its own line). Nothing the contestant prints is looked at for either.
#pragma once

#include "compile.h"
#include "layout.h"
#include "results.h"
#include "verdict.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace contest {

// Where one test's lines lie in a score file, in bytes.
struct Span {
    long start = 0;
    long end = 0;
};

// A package's test case as its run and its validator left it, before the aggregation of the
// cell's scores (which may turn an accepted case into a judge error): what the aggregation is
// done again from, once runs are confirmed alone.
struct PackageRun {
    bool run = false;  // false: not run, its group's require_pass not met
    kitpackage::Verdict verdict = kitpackage::Verdict::JudgeError;
    std::optional<std::string> scoreText;       // the validator's score.txt
    std::optional<std::string> multiplierText;  // its score_multiplier.txt
    std::string judgeError;                     // why, when verdict is JudgeError
    long cpuLimitMs = 0;                        // the case's CPU time limit; 0 for a kit task's test
    bool withoutGroup = false;                  // its box had no control group: memory was each process's
};

struct GradedTest {
    RunResult result;  // contestant and task are the caller's to fill
    Span sheet;        // in "borderou.rez"
    Span points;       // in "PUNCTAJ.TXT"
    Span log;          // in "log.txt"
    bool kitFailed = false;
    bool boxFailed = false;  // the runner could not build the box (its status 71, or its record's word)
    std::string kitProblem;  // one line: what went wrong in the kit
    PackageRun package;      // a package's test case
};

// The folder of the kit's programs: runner, the checkers and the probe (grading.h); the checkers
// may be taken from another folder (a grading's own copies, linked into its cells).
struct KitPrograms {
    std::string folder;
    std::string checkers;  // "" for folder
    std::string runner() const { return folder + "/runner"; }
    std::string checker(const TaskKind& task) const { return (checkers.empty() ? folder : checkers) + "/" + task.checker; }
    std::string probe() const { return folder + "/kit-probe"; }
};

struct PackageTask;


struct CellJob {
    const TaskKind* task = nullptr;           // the kit's task; nullptr for a package
    const PackageTask* package = nullptr;     // the package, when the task is one
    std::string name;                         // the task's name
    std::optional<ValidatorProgram> validator;  // the package's own, when it has one
    std::string sheetName;    // the contestant's name as the checker gets it
    std::string program;      // the program's (or the source's) path; "" when not submitted
    const Language* language = nullptr;  // the program is a source in this language
    std::string refusal;      // the cell is refused (two sources): compile-error with this reason
    CompileLimits compileLimits;
    std::vector<TestFiles> tests;
    std::string directory;    // the contest directory, made afresh
    std::string recordPath;   // where the runner writes its run record
    int cpu = -1;             // the runner and all it starts pinned to this CPU (and KIT_CPU) when 0 or more
    bool showOutput = false;  // every run's output shown as it comes (grade-job)
};

struct CellHooks {
    std::function<void(const TestFiles&)> before;
    std::function<void(const GradedTest&)> after;
    std::function<void(size_t)> beforeCase;  // a package's: the index of the test case
};

// Makes the contest directory (removing whatever stood there) and grades every test in order.
// A contestant without a program gets a not-submitted run per test and no runner is started.
std::vector<GradedTest> gradeCell(const KitPrograms& kit, const CellJob& job, const CellHooks& hooks = {});

// Grades test i of the cell again in a fresh directory beside it ("<directory>.alone"), with
// nothing else of this process running; the cell stays as it was.
GradedTest gradeAlone(const KitPrograms& kit, const CellJob& job, size_t i);
// Puts that run's lines in the cell's score files in place of test i's, and the run in place of
// tests[i]; the directory beside goes.
void takeAlone(const CellJob& job, std::vector<GradedTest>& tests, size_t i, GradedTest again);
// The directory beside goes, the cell staying as it was.
void dropAlone(const CellJob& job);

// A cell whose source is not to be compiled: a refused cell (compile-error with its reason), or a
// program handed in built, or none (nothing to do). Empty: the source is to be compiled.
std::optional<Compiled> withoutCompiling(const CellJob& job);

// The compile of the cell's source into its directory, as the task of that name, with the cell's
// limits and CPU.
CompileJob compileJobOf(const KitPrograms& kit, const CellJob& job, const std::string& task);

// The sheet name for a contestant: every character that the command-line rule would split at
// (codes 0 to 32) becomes "_".
std::string sheetNameOf(const std::string& name);

}  // namespace contest
