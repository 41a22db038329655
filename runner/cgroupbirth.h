// A process born in a version 2 control group: clone3 with CLONE_INTO_CGROUP (Linux 5.7), so that
// no moment of its life is counted outside the group. The child runs FUNCTION(ARGUMENT) on the
// stack that ends at STACK_TOP (with CLONE_VM it shares the caller's memory) and ends with its
// return value.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace runner {

// The child's pid, or -1 with errno: ENOSYS or E2BIG where the kernel or the processor offers no
// such birth (the caller then starts the child as before and moves it in).
pid_t cloneIntoGroup(int (*function)(void*), void* argument, char* stackTop, uint64_t stackSize, uint64_t flags,
                     int groupDirectory);

// Whether the error says only that the kernel cannot place a child in a group at its birth.
bool birthInGroupUnsupported(int err);

}  // namespace runner
