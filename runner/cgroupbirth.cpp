#include "cgroupbirth.h"

#include "clone3.h"

#include <cerrno>
#include <csignal>
#include <linux/sched.h>
#include <sys/syscall.h>

#ifndef CLONE_INTO_CGROUP
#define CLONE_INTO_CGROUP 0x200000000ULL
#endif

#if defined(__x86_64__)
// clone3 with a stack of the caller's: the child cannot return through the C library (its stack
// is a new one), so it starts FUNCTION(ARGUMENT) here and ends with exit(2) of its value. The
// registers the system call keeps (r8, r9) carry them across it.
//   long kit_clone3_call(arguments, size, function, argument): the kernel's return value.
extern "C" long kit_clone3_call(void* arguments, unsigned long size, int (*function)(void*), void* argument);
asm(R"(
    .text
    .globl kit_clone3_call
    .hidden kit_clone3_call
    .type kit_clone3_call, @function
kit_clone3_call:
    mov %rdx, %r8
    mov %rcx, %r9
    mov $435, %eax
    syscall
    test %rax, %rax
    jz 1f
    ret
1:
    xor %ebp, %ebp
    mov %r9, %rdi
    call *%r8
    mov %eax, %edi
    mov $60, %eax
    syscall
    hlt
    .size kit_clone3_call, .-kit_clone3_call
)");
#endif

namespace runner {

pid_t cloneIntoGroup(int (*function)(void*), void* argument, char* stackTop, uint64_t stackSize, uint64_t flags,
                     int groupDirectory) {
#if defined(__x86_64__)
    CloneArguments arguments;
    arguments.flags = flags | CLONE_INTO_CGROUP;
    // clone3 takes no exit signal with CLONE_PARENT: the child then signals as its parent does.
    arguments.exitSignal = (flags & CLONE_PARENT) != 0 ? 0 : SIGCHLD;
    arguments.stack = reinterpret_cast<uint64_t>(stackTop - stackSize);
    arguments.stackSize = stackSize;
    arguments.cgroup = static_cast<uint64_t>(groupDirectory);
    long result = kit_clone3_call(&arguments, sizeof arguments, function, argument);
    if (result < 0) {
        errno = static_cast<int>(-result);
        return -1;
    }
    return static_cast<pid_t>(result);
#else
    (void)function, (void)argument, (void)stackTop, (void)stackSize, (void)flags, (void)groupDirectory;
    errno = ENOSYS;
    return -1;
#endif
}

// Before 5.3 there is no clone3 (ENOSYS); before 5.7 it refuses arguments larger than it knows
// whose rest is not zero (E2BIG), the group's descriptor among them. Any other error is a failure
// to say, never a quiet step back to a child moved in after its birth.
bool birthInGroupUnsupported(int err) { return err == ENOSYS || err == E2BIG; }

}  // namespace runner
