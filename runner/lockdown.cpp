#include "lockdown.h"

#include "landlock.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/securebits.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace runner {

namespace {

#if defined(__x86_64__)
constexpr uint32_t OwnArchitecture = AUDIT_ARCH_X86_64;
constexpr uint32_t X32Bit = 0x40000000;  // __X32_SYSCALL_BIT
#elif defined(__aarch64__)
constexpr uint32_t OwnArchitecture = AUDIT_ARCH_AARCH64;
constexpr uint32_t X32Bit = 0;
#else
#error "the system-call filter knows x86-64 and AArch64"
#endif

constexpr uint32_t Allow = SECCOMP_RET_ALLOW;
constexpr uint32_t Refuse(int err) { return SECCOMP_RET_ERRNO | static_cast<uint32_t>(err); }

sock_filter filterCode[64];
sock_fprog filterProgram{};

// A small assembler for a filter: each rule loads what it looks at and returns on a match.
class FilterBuilder {
public:
    explicit FilterBuilder(sock_filter* code = filterCode) : code_(code) {}
    void add(sock_filter op) { code_[size_++] = op; }
    void loadNumber() { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))); }
    // When the call number is nr, return result.
    void onCall(uint32_t nr, uint32_t result) {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1));
        add(BPF_STMT(BPF_RET | BPF_K, result));
    }
    // When the call number is nr and its argument arg (low 32 bits) has any of the bits, return
    // result; the number is loaded again afterwards.
    void onCallWithBits(uint32_t nr, int arg, uint32_t bits, uint32_t result) {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 3));
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * arg)));
        add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1));
        add(BPF_STMT(BPF_RET | BPF_K, result));
        loadNumber();
    }
    void onCallWithValue(uint32_t nr, int arg, uint32_t value, uint32_t result) {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 3));
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * arg)));
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
        add(BPF_STMT(BPF_RET | BPF_K, result));
        loadNumber();
    }
    // When the call number is nr and its argument arg (low 32 bits) has none of the bits, return
    // result; the number is loaded again afterwards.
    void onCallWithoutBits(uint32_t nr, int arg, uint32_t bits, uint32_t result) {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 3));
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * arg)));
        add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 1, 0));
        add(BPF_STMT(BPF_RET | BPF_K, result));
        loadNumber();
    }
    unsigned short size() const { return size_; }

private:
    sock_filter* code_;
    unsigned short size_ = 0;
};

// ---- Without a box: threads, but no new process ----------------------------------------------
//
// Beside the runner nothing holds what the program starts: no PID namespace ends it with the
// box, and RLIMIT_NPROC would count every process of the organiser's user. So a second filter,
// stacked on the first, refuses every new process there (fork, vfork, clone without
// CLONE_THREAD) with EPERM, while threads are made as ever; clone3, whose flags lie in memory
// out of the filter's sight, is refused with ENOSYS, so the C library falls back to clone.

sock_filter processFilterCode[24];
sock_fprog processFilterProgram{};

void prepareProcessFilter() {
    FilterBuilder f(processFilterCode);
    f.add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    // Calls of another architecture are the first filter's to end.
    f.add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OwnArchitecture, 1, 0));
    f.add(BPF_STMT(BPF_RET | BPF_K, Allow));
    f.loadNumber();
#if defined(__NR_fork)
    f.onCall(__NR_fork, Refuse(EPERM));
#endif
#if defined(__NR_vfork)
    f.onCall(__NR_vfork, Refuse(EPERM));
#endif
    f.onCall(__NR_clone3, Refuse(ENOSYS));
    f.onCallWithoutBits(__NR_clone, 0, CLONE_THREAD, Refuse(EPERM));
    f.add(BPF_STMT(BPF_RET | BPF_K, Allow));
    processFilterProgram.len = f.size();
    processFilterProgram.filter = processFilterCode;
}

int refuseNewProcesses() {
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &processFilterProgram, 0, 0) == 0 ? 0 : errno;
}

int setLimit(int resource, uint64_t value) {
    rlimit current{};
    if (::getrlimit(resource, &current) != 0) return errno;
    rlim_t wanted = static_cast<rlim_t>(value);
    // A lower hard limit of the organiser's stays: raising it would need a privilege.
    if (current.rlim_max != RLIM_INFINITY && current.rlim_max < wanted) wanted = current.rlim_max;
    rlimit limit{wanted, wanted};
    return ::setrlimit(resource, &limit) == 0 ? 0 : errno;
}

// A build with AddressSanitizer builds every program with it, the tests' contestants too, and
// such a program needs terabytes of address space: that build sets no address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool LimitAddressSpace = false;
#else
constexpr bool LimitAddressSpace = true;
#endif

int setLimits(const Lockdown& plan) {
    const Limits& l = plan.limits;
    int err = LimitAddressSpace ? setLimit(RLIMIT_AS, l.memoryBytes) : 0;
    if (err == 0) err = setLimit(RLIMIT_FSIZE, l.fileSizeBytes);
    if (err == 0) err = setLimit(RLIMIT_NOFILE, static_cast<uint64_t>(l.openFiles));
    if (err == 0) err = setLimit(RLIMIT_STACK, l.stackBytes);
    if (err == 0) err = setLimit(RLIMIT_CORE, 0);
    if (err == 0 && plan.countProcesses) {
        err = setLimit(RLIMIT_NPROC, static_cast<uint64_t>(l.processes + plan.extraProcesses));
    }
    return err;
}

int joinCgroups(const Lockdown& plan) {
    for (int fd : plan.cgroupProcs) {
        if (fd >= 0 && ::write(fd, "0", 1) != 1) return errno;
    }
    return 0;
}

// The program's one CPU, and no way to a higher priority than the organiser's processes there:
// real-time scheduling and a lower nice value need these limits (or a capability it has not).
int holdToOneCpu(const Lockdown& plan) {
    if (plan.cpu < 0) return 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(plan.cpu, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) return errno;
    int err = setLimit(RLIMIT_RTPRIO, 0);
    if (err == 0) err = setLimit(RLIMIT_NICE, 0);
    return err;
}

int useStandardFiles(const Lockdown& plan) {
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) return errno;
    if (::dup2(null, 0) < 0 || ::dup2(plan.output, 1) < 0 || ::dup2(plan.output, 2) < 0) return errno;
    return 0;
}

// Capabilities out of every set, the bounding set included, and the rules that would give some
// back (to a root user id, through setuid, kept across a change of user, or ambient) locked off.
int dropBoundingSet() {
    for (int cap = 0; cap <= 63; ++cap) {
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) {
            if (errno == EINVAL) break;  // past the last capability the kernel knows
            return errno;
        }
    }
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) return errno;
    unsigned long bits = SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP_LOCKED |
                         SECBIT_KEEP_CAPS_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE |
                         SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED;
    if (::prctl(PR_SET_SECUREBITS, bits, 0, 0, 0) != 0) return errno;
    return 0;
}

int becomeBoxUser(const Lockdown& plan) {
    if (::syscall(SYS_setgroups, 0, nullptr) != 0) return errno;
    if (::syscall(SYS_setresgid, plan.gid, plan.gid, plan.gid) != 0) return errno;
    if (::syscall(SYS_setresuid, plan.uid, plan.uid, plan.uid) != 0) return errno;
    return 0;
}

int clearCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return ::syscall(SYS_capset, &header, data) == 0 ? 0 : errno;
}

// The box stays on its one CPU and is one scheduling group there: no wider affinity, and no
// session of its own for any of its processes (the program's own is made before the filter).
void addSchedulingRules(FilterBuilder& f) {
    f.onCall(__NR_sched_setaffinity, Refuse(EPERM));
    f.onCall(__NR_setsid, Refuse(EPERM));
}

int filterSystemCalls() {
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filterProgram, 0, 0) == 0 ? 0 : errno;
}

}  // namespace

void prepareSystemCallFilter() {
    FilterBuilder f;
    f.add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    f.add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OwnArchitecture, 1, 0));
    f.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    f.loadNumber();
    if (X32Bit != 0) {
        f.add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, X32Bit, 0, 1));
        f.add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    }
    f.onCall(__NR_keyctl, Refuse(ENOSYS));
    f.onCall(__NR_add_key, Refuse(ENOSYS));
    f.onCall(__NR_request_key, Refuse(ENOSYS));
    // Its flags lie in memory, out of the filter's sight: the C library falls back to clone.
    f.onCall(__NR_clone3, Refuse(ENOSYS));
    f.onCallWithBits(__NR_clone, 0, CLONE_NEWUSER, Refuse(EPERM));
    f.onCallWithBits(__NR_unshare, 0, CLONE_NEWUSER, Refuse(EPERM));
    f.onCallWithValue(__NR_ioctl, 1, TIOCSTI, Refuse(EPERM));
    f.onCallWithValue(__NR_ioctl, 1, TIOCLINUX, Refuse(EPERM));
    addSchedulingRules(f);
    f.add(BPF_STMT(BPF_RET | BPF_K, Allow));
    filterProgram.len = f.size();
    filterProgram.filter = filterCode;
    prepareProcessFilter();
}

int lockDown(const Lockdown& plan) {
    if (::setsid() < 0) return errno;
    int err = holdToOneCpu(plan);
    if (err == 0) err = useStandardFiles(plan);
    if (err == 0 && ::chdir(plan.directory) != 0) err = errno;
    if (err == 0) err = joinCgroups(plan);
    if (err == 0) err = setLimits(plan);
    if (err == 0 && plan.inBox) err = dropBoundingSet();
    if (err == 0 && plan.changeUser) err = becomeBoxUser(plan);
    if (err == 0 && plan.inBox) err = clearCapabilities();
    if (err == 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) err = errno;
    if (err == 0 && plan.ruleset >= 0) err = restrictSelf(plan.ruleset);
    if (err == 0) err = filterSystemCalls();
    if (err == 0 && !plan.inBox) err = refuseNewProcesses();
    return err;
}

}  // namespace runner
