// A task of the contest that is a problem package: a task folder holding problem.yaml, whatever
// the folder's name, which is then the task's name (contestants' programs and sources are named
// after it as after a kit task). Its configuration and test data are read whole before anything
// runs; a package the kit will not grade refuses the contest, in one line naming the file, the
// key and why.
//
// Beside the kit's compile limits, a package gets these of grade-contest's environment:
//   KIT_PACKAGE_MEMORY_MIB   2048   the memory of a package that sets none (limits.memory)
#pragma once

#include "compile.h"
#include "problem.h"
#include "testdata.h"

#include <memory>
#include <string>
#include <vector>

namespace contest {

struct PackageTask {
    std::string root;  // the package's folder
    kitpackage::ProblemConfig config;
    kitpackage::TestData data;
    bool customValidator = false;  // output_validator/ is there: the package's own validator judges
    std::string limitFound;        // how the time limit was inferred, as the pages show it; "" when given
};

// The CPU time a run of a package gets while its time limit is not known (timelimit.h).
inline constexpr long UnknownLimitCapMs = 60'000;

// A package's own output validator as the runner starts it (validate.h).
struct ValidatorProgram {
    std::string program;  // an absolute path
    std::string files;    // "" or a folder whose entries its runs need beside testcase.in and testcase.ans
};

// The file a folder holds when it is a package.
inline constexpr const char* PackageConfigFile = "problem.yaml";

bool isPackageFolder(const std::string& folder);

// The limits the kit gives a package, from the compile limits in force and the environment.
kitpackage::KitLimits packageKitLimits(const CompileLimits& compile);

// The folders of the contest folder that are packages, by name. A "<task>.zip" or "<task>.kpp"
// beside them is unpacked elsewhere first and joins them (readContest's unpacked).
std::vector<std::string> packageFolders(const std::string& contestFolder);

// The package in the folder; a kitpackage::PackageRefusal when the kit will not grade it, a
// limit above what a run of the box can be given (runlimits.h) included.
std::shared_ptr<const PackageTask> readPackageTask(const std::string& folder, const kitpackage::KitLimits& limits);

// The CPU time limit of a test, in milliseconds: time_limit exactly, rounded up; UnknownLimitCapMs
// while the limit is not given and not yet inferred.
long cpuLimitMs(const PackageTask& package);

// time_limit as a page shows it, in seconds, to six decimals at most: "1.5 s", and how it was
// inferred when it was: "1 s (inferred from ...)".
std::string timeLimitText(const PackageTask& package);

}  // namespace contest
