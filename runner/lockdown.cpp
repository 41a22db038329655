#include "lockdown.h"

#include "landlock.h"
#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>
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
#include <sys/socket.h>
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

sock_filter filterCode[128];
sock_fprog filterProgram{};

// A small assembler for a filter. What add() gives goes in at once (the checks of the
// architecture, before any rule); the rules by call number are kept, and finish() puts them in
// as a tree of comparisons of the number, so that a call passes a few comparisons and the rules
// of at most two numbers. When a filter is installed the kernel runs it over every call number
// (it keeps which ones it may allow without running it), and that costs in proportion to the
// instructions each number passes: about 5 us an instruction of every number's path here, when
// the rules stood in one row.
class FilterBuilder {
public:
    FilterBuilder() : FilterBuilder(filterCode) {}
    template <size_t Size>
    explicit FilterBuilder(sock_filter (&code)[Size]) : code_(code), capacity_(Size) {}
    void add(sock_filter op) {
        if (size_ == capacity_) kit::kitFault("filtrul apelurilor de sistem: prea multe instructiuni");
        code_[size_++] = op;
    }
    void loadNumber() { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))); }

    // When the call number is nr, return result.
    void onCall(uint32_t nr, uint32_t result) { keep({nr, Test::None, 0, 0, 0, result}); }
    // When the call number is from low to high, return result.
    void onCallsFrom(uint32_t low, uint32_t high, uint32_t result) {
        for (uint32_t nr = low; nr <= high; ++nr) onCall(nr, result);
    }
    // When the call number is nr and its argument arg (low 32 bits) has any of the bits, return
    // result.
    void onCallWithBits(uint32_t nr, int arg, uint32_t bits, uint32_t result) {
        keep({nr, Test::AnyBits, arg, bits, 0, result});
    }
    // ... has none of the bits.
    void onCallWithoutBits(uint32_t nr, int arg, uint32_t bits, uint32_t result) {
        keep({nr, Test::NoBits, arg, bits, 0, result});
    }
    // ... is value.
    void onCallWithValue(uint32_t nr, int arg, uint32_t value, uint32_t result) {
        keep({nr, Test::Equal, arg, value, 0, result});
    }
    // ... is one of the two values.
    void onCallWithEitherValue(uint32_t nr, int arg, uint32_t one, uint32_t other, uint32_t result) {
        keep({nr, Test::EitherEqual, arg, one, other, result});
    }
    // ... is not value.
    void onCallWithValueOtherThan(uint32_t nr, int arg, uint32_t value, uint32_t result) {
        keep({nr, Test::NotEqual, arg, value, 0, result});
    }

    // The rules kept, then otherwise for every call that none of them took. The call number is
    // loaded when finish() is reached; rules of one number keep the order they were given in.
    void finish(uint32_t otherwise) {
        std::stable_sort(rules_, rules_ + count_, [](const Rule& a, const Rule& b) { return a.nr < b.nr; });
        groups_ = 0;
        for (int i = 0; i < count_; ++i) {
            if (i == 0 || rules_[i].nr != rules_[i - 1].nr) groupStart_[groups_++] = i;
        }
        groupStart_[groups_] = count_;
        emitTree(0, groups_, otherwise);
    }
    unsigned short size() const { return size_; }

private:
    enum class Test { None, AnyBits, NoBits, Equal, NotEqual, EitherEqual };
    struct Rule {
        uint32_t nr;
        Test test;
        int arg;
        uint32_t operand;
        uint32_t other;
        uint32_t result;
    };
    static constexpr int LeafGroups = 2;  // numbers compared one by one at the end of a path

    void keep(const Rule& rule) {
        if (count_ == static_cast<int>(std::size(rules_))) kit::kitFault("filtrul apelurilor de sistem: prea multe reguli");
        rules_[count_++] = rule;
    }
    static int bodySize(const Rule& r) {
        if (r.test == Test::None) return 1;
        return r.test == Test::EitherEqual ? 5 : 4;
    }
    int groupSize(int g) const {
        int size = 1;
        for (int i = groupStart_[g]; i < groupStart_[g + 1]; ++i) size += bodySize(rules_[i]);
        return size;
    }
    int treeSize(int first, int end) const {
        if (end - first <= LeafGroups) {
            int size = 1;
            for (int g = first; g < end; ++g) size += groupSize(g);
            return size;
        }
        int middle = first + (end - first) / 2;
        return 1 + treeSize(first, middle) + treeSize(middle, end);
    }
    // The groups of numbers first to end: split at the middle one's number while there are more
    // than a leaf's; in a leaf each number in turn, then otherwise.
    void emitTree(int first, int end, uint32_t otherwise) {
        if (end - first <= LeafGroups) {
            for (int g = first; g < end; ++g) {
                const Rule& head = rules_[groupStart_[g]];
                add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, head.nr, 0, jump(groupSize(g) - 1)));
                for (int i = groupStart_[g]; i < groupStart_[g + 1]; ++i) emitBody(rules_[i]);
            }
            add(BPF_STMT(BPF_RET | BPF_K, otherwise));
            return;
        }
        int middle = first + (end - first) / 2;
        add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, rules_[groupStart_[middle]].nr, jump(treeSize(first, middle)), 0));
        emitTree(first, middle, otherwise);
        emitTree(middle, end, otherwise);
    }
    static uint8_t jump(int offset) {
        if (offset < 0 || offset > 255) kit::kitFault("filtrul apelurilor de sistem: salt prea lung");
        return static_cast<uint8_t>(offset);
    }
    // The rule's test and its result on a match; the call number loaded again for what follows.
    void emitBody(const Rule& r) {
        if (r.test == Test::None) {
            add(BPF_STMT(BPF_RET | BPF_K, r.result));
            return;
        }
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * r.arg)));
        switch (r.test) {
        case Test::AnyBits: add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, r.operand, 0, 1)); break;
        case Test::NoBits: add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, r.operand, 1, 0)); break;
        case Test::Equal: add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, r.operand, 0, 1)); break;
        case Test::NotEqual: add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, r.operand, 1, 0)); break;
        case Test::EitherEqual:
            add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, r.operand, 1, 0));
            add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, r.other, 0, 1));
            break;
        case Test::None: break;
        }
        add(BPF_STMT(BPF_RET | BPF_K, r.result));
        loadNumber();
    }

    sock_filter* code_;
    unsigned short capacity_;
    unsigned short size_ = 0;
    Rule rules_[48] = {};
    int count_ = 0;
    int groupStart_[49] = {};
    int groups_ = 0;
};

// ---- Without a box: threads, but no new process ----------------------------------------------
//
// Beside the runner nothing holds what the program starts: no PID namespace ends it with the
// box, and RLIMIT_NPROC would count every process of the organiser's user. So a second filter,
// stacked on the first, refuses every new process there (fork, vfork, clone without
// CLONE_THREAD) with EPERM, while threads are made as ever; clone3, whose flags lie in memory
// out of the filter's sight, is refused with ENOSYS, so the C library falls back to clone.
// It refuses truncate(2) by a path as well (EPERM; ftruncate of what the program opened stays):
// Landlock before version 3 does not see it, and the program could empty any file of the
// organiser's user that it can name, the contest's own among them.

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
    f.onCall(__NR_truncate, Refuse(EPERM));
    f.finish(Allow);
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
    if (err == 0 && plan.cpuSeconds > 0) err = setLimit(RLIMIT_CPU, plan.cpuSeconds);
    if (err == 0 && plan.countProcesses) {
        err = setLimit(RLIMIT_NPROC, static_cast<uint64_t>(l.processes + plan.extraProcesses));
    }
    return err;
}

int joinCgroups(const Lockdown& plan) {
    for (int fd : plan.cgroupProcs) {
        if (!plan.bornInGroup && fd >= 0 && ::write(fd, "0", 1) != 1) return errno;
    }
    // Rooted at the run's group, so that /proc/self/cgroup shows nothing of the organiser's.
    if (plan.cgroupNamespace && ::unshare(CLONE_NEWCGROUP) != 0) return errno;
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
    int input = plan.input;
    if (input < 0) input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0) return errno;
    int answer = plan.answer >= 0 ? plan.answer : plan.output;
    if (::dup2(input, 0) < 0 || ::dup2(answer, 1) < 0 || ::dup2(plan.output, 2) < 0) return errno;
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

// ---- Memory and sockets past the limits -----------------------------------------------------
//
// Memory that no address-space limit counts: memfd files (the box's own file systems are bounded
// in size, these are not), System V IPC (the limits of the box's IPC namespace cost about 40 us a
// file to write there; an honest solution has no use for it) and io_uring (whose operations, a
// socket among them, this filter does not see). And every socket family but unix: in the box's
// network namespace the others reach nothing but its loopback, except those no namespace
// separates (vsock, first). Pipes are held by the system's pipe-user-pages-soft, memfd_secret by
// RLIMIT_MEMLOCK. Every instruction of the filter costs its installing (about 5 us here): the
// rules share what they can.

static_assert(__NR_io_uring_enter == __NR_io_uring_setup + 1 && __NR_io_uring_register == __NR_io_uring_setup + 2,
              "io_uring's calls follow one another");

void refuseMemoryOutsideLimits(FilterBuilder& f) {
    f.onCall(__NR_memfd_create, Refuse(ENOSYS));
    f.onCall(__NR_shmget, Refuse(ENOSYS));
    f.onCall(__NR_msgget, Refuse(ENOSYS));
    f.onCall(__NR_semget, Refuse(ENOSYS));
    f.onCallsFrom(__NR_io_uring_setup, __NR_io_uring_register, Refuse(ENOSYS));
    f.onCallWithValueOtherThan(__NR_socket, 0, AF_UNIX, Refuse(EAFNOSUPPORT));
    f.onCallWithValueOtherThan(__NR_socketpair, 0, AF_UNIX, Refuse(EAFNOSUPPORT));
}

// POSIX message queues count against the user's RLIMIT_MSGQUEUE: a quarter of the memory limit.
int limitMessageQueues(const Lockdown& plan) { return setLimit(RLIMIT_MSGQUEUE, plan.limits.memoryBytes / 4); }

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
    static_assert(__NR_request_key == __NR_add_key + 1 && __NR_keyctl == __NR_add_key + 2, "the key calls in a row");
    f.onCallsFrom(__NR_add_key, __NR_keyctl, Refuse(ENOSYS));
    // Its flags lie in memory, out of the filter's sight: the C library falls back to clone.
    f.onCall(__NR_clone3, Refuse(ENOSYS));
    f.onCallWithBits(__NR_clone, 0, CLONE_NEWUSER, Refuse(EPERM));
    f.onCallWithBits(__NR_unshare, 0, CLONE_NEWUSER, Refuse(EPERM));
    f.onCallWithEitherValue(__NR_ioctl, 1, TIOCSTI, TIOCLINUX, Refuse(EPERM));
    addSchedulingRules(f);
    refuseMemoryOutsideLimits(f);
    f.finish(Allow);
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
    if (err == 0) err = limitMessageQueues(plan);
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
