// The box's first process (box.h): a copy of the runner, made with the box's namespaces, that
// builds the box's root (the whole of it per run, or in a copy of the template a resident runner
// holds), sends the runner the private directory and the Landlock rules, and then, holding
// nothing of the runner's, reaps the orphans of the program until the runner ends it.
#pragma once

#include "box.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace runner {

inline constexpr const char* ProgramInBox = "/program";

// What the box's first process needs, made ready before it is started.
struct FirstProcessPlan {
    BoxKind kind;
    bool asRoot;
    uid_t uid;
    gid_t gid;
    uint64_t privateBytes;
    int privateFiles;
    long landlock;
    int programFd;
    const char* programPath;
    ProgramView view;
    int channel;
    const std::vector<std::string>* hidden;     // files of /etc the box shows empty
    bool fromTemplate = false;                  // made in a copy of the held template (means.h)
};

// What the first process tells the runner of its building: 0, or the errno and the step.
struct BuildReport {
    int err = 0;
    int step = 0;
};

// A step of the building, as a kit's failure names it; null for a step it does not know.
const char* buildStepName(int step);

// A short text written to a file that exists (a /proc file of the kernel's): 0 or the errno.
int writeSmallFile(const char* path, const char* text);

// The first process's whole life, from the runner's go on the plan's channel.
[[noreturn]] void runFirstProcess(const FirstProcessPlan& plan);

}  // namespace runner
