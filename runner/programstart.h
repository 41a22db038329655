// The start of the program (box.h): from the runner, a short-lived helper outside the box that
// joins the box's namespaces and makes the program's own process as the runner's child; that
// process's lockdown and exec. Without a box, the program's process is the runner's own child.
#pragma once

#include "box.h"

#include <cstdint>
#include <sys/types.h>

namespace runner {

// Like fork, but the kernel stores a pidfd of the child before either side runs on.
pid_t forkWithPidfd(uint64_t flags, int& pidfd);

// Starts the program in the box whose first process is given, joining the namespaces given (the
// box's), run by the path given in the box or, when it is null, by the runner's descriptor.
Started startInBox(int firstProcessFd, int namespaces, const kit::ProgramFile& program, const char* copyPath,
                   const kit::ArgumentVector& arguments, const Lockdown& lockdown);

}  // namespace runner
