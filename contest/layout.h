// The contest folder: one folder per task with its tests, and contestants/<name>/ holding each
// contestant's programs, named after the tasks.
//
//   CONTEST/job/1.in, CONTEST/job/1.OUT, ...        a test is a digit k with both k.in and k.OUT
//   CONTEST/contestants/Ana/job (or JOB.EXE, ...)   Ana's program for the job task
//   CONTEST/contestants/Ana/job.cpp (or JOB.C, ...)  or her source, in a language of languages.h
//   CONTEST/languages.yaml                          the languages changed or added (languages.h)
//   CONTEST/<any name>/problem.yaml                 a task that is a problem package (packagetask.h),
//                                                   named after its folder; the kit's tasks come
//                                                   first, in their order, then the packages by name
//
// A source is graded in place of a program of the same task, which is then told as not taken;
// two sources for one task (two languages, or two spellings) refuse that cell alone, as does a
// source that is a link leading out of the contestant's folder (its text would come back in the
// compiler's messages).
//
// Names are matched without regard to case, and a program may end in ".exe". Entries of
// contestants/ whose names begin with "." are not contestants; neither are files and links that
// lead nowhere; each entry not taken is told (Contest::unused). A contestant may not bear a name
// that is the same as another's once case and invisible (default-ignorable) characters are set
// aside.
#pragma once

#include "languages.h"
#include "packagetask.h"
#include "tasks.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace contest {

struct TestFiles {
    int digit = 0;
    std::string input;      // the path of k.in, in whatever spelling it has
    std::string reference;  // the path of k.OUT
};

struct TaskFolder {
    const TaskKind* kind = nullptr;  // the kit's task; nullptr for a package
    std::string folder;
    std::vector<TestFiles> tests;  // by digit; none for a package
    std::string name;              // the kit task's name, or the package folder's
    std::shared_ptr<const PackageTask> package;  // the package, when the task is one
    std::optional<ValidatorProgram> validator;   // the package's own output validator, once built

    // The runs of one cell: the kit task's tests, or the package's test cases.
    size_t runCount() const { return package ? package->data.cases.size() : tests.size(); }
};

struct Contestant {
    std::string name;
    std::vector<std::string> programs;  // one per task of the contest, "" when not submitted
    std::vector<std::string> refusals;  // one per task: why its cell is refused ("" for none)
};

struct Contest {
    std::string folder;
    std::vector<TaskFolder> tasks;
    Languages languages;
    std::vector<Contestant> contestants;  // in byte order of their names
    std::vector<std::string> unused;      // every entry not taken: "<path>: <why>", one a line
};

// One (contestant, task) of the contest: graded whole, its tests in order.
struct Cell {
    size_t contestant = 0;
    size_t task = 0;
};

// The tests of a folder: the digits k for which it holds both k.in and k.OUT. Every other entry
// of the folder is added to unused (when given) with why it is no test.
std::vector<TestFiles> findTests(const std::string& folder, std::vector<std::string>* unused = nullptr);

// The entry of the folder that the name means, a directory, without regard to case; "" if none.
std::string findDirectory(const std::string& parent, const std::string& name);

// What to grade: the tasks named (all whose folders exist when none are named) and the
// contestants named (all when none are). A folder that cannot be used, or a package the kit will
// not grade, is described in problem and the contest returned is empty.
struct Selection {
    std::vector<std::string> tasks;
    std::vector<std::string> contestants;
    bool tasksAlone = false;  // the tasks only, contestants/ not read (a check before the contest)
};
// unpacked: packages that are no folder of the contest (an archive "<task>.zip" or "<task>.kpp"
// unpacked elsewhere), each its task's name and its package root, taken beside the package folders.
using UnpackedPackages = std::vector<std::pair<std::string, std::string>>;
Contest readContest(const std::string& folder, const Selection& selection, std::string& problem,
                    const kitpackage::KitLimits& packageLimits = {}, const UnpackedPackages& unpacked = {});

// Every cell, contestant by contestant, tasks in the contest's order.
std::vector<Cell> planOf(const Contest& contest);

}  // namespace contest
