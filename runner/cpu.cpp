#include "cpu.h"

#include "failure.h"
#include "numbers.h"
#include "stop.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace runner {

namespace {

// A file of the kernel's counters, opened at its first reading and kept open: each reading reads
// it anew from its start (the kernel writes its text out again at offset 0), so that the reading at
// the program's end costs no look-up of its path.
struct CounterFile {
    const char* path;
    int fd = -1;
};

// Every task's processor time per CPU, in nanoseconds: the root of the cpuacct hierarchy
// counts every task of the system.
CounterFile groupRootUsage{"/sys/fs/cgroup/cpuacct/cpuacct.usage_percpu"};
CounterFile procStat{"/proc/stat"};

// The whole of one; false when it cannot be opened (ENOENT: not there) or read.
bool readKernelFile(CounterFile& file, std::string& text, int& err) {
    if (file.fd < 0) file.fd = ::open(file.path, O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        err = errno;
        return false;
    }
    text.clear();
    char buffer[8192];
    for (;;) {
        ssize_t got = ::pread(file.fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            err = errno;
            return false;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The unsigned decimal number at `at` (blanks before it skipped); `at` moves past it.
int64_t numberAt(const std::string& text, size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    int64_t value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) value = value * 10 + (text[at] - '0');
    return value;
}

// /proc/stat's lines "cpuN user nice system idle iowait irq softirq steal ...", in ticks of
// USER_HZ: the busy time (without the root's cpuacct count) and the steal time of one CPU.
void readStat(int cpu, CpuReading& reading, bool busyToo) {
    std::string text;
    int err = 0;
    if (!readKernelFile(procStat, text, err)) kitFailed("citirea timpilor procesoarelor (/proc/stat)", err);
    static const int64_t NsPerTick = 1'000'000'000 / ::sysconf(_SC_CLK_TCK);
    std::string line = "\ncpu" + kit::formatInteger(cpu) + " ";
    size_t at = text.find(line);
    if (at == std::string::npos) return;
    at += line.size();
    int64_t field[8] = {};
    for (int64_t& value : field) value = numberAt(text, at);
    enum { User, Nice, System, Idle, IoWait, Irq, SoftIrq, Steal };
    if (busyToo) reading.busyNs = (field[User] + field[Nice] + field[System] + field[Irq] + field[SoftIrq]) * NsPerTick;
    reading.stealNs = field[Steal] * NsPerTick;
}

// The root's per-CPU count where the cpuacct controller is mounted: the CPUs' numbers in turn.
bool readGroupRoot(int cpu, CpuReading& reading) {
    std::string text;
    int err = 0;
    if (!readKernelFile(groupRootUsage, text, err)) return false;
    size_t at = 0;
    for (int listed = 0; listed <= cpu; ++listed) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size() || !isDigit(text[at])) break;
        int64_t value = numberAt(text, at);
        if (listed == cpu) reading.busyNs = value;
    }
    return true;
}

int64_t runnerProcessorNs() {
    timespec now{};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) kitFailed("timpul de procesor al runner-ului", errno);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

cpu_set_t runnerAffinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) kitFailed("procesoarele pe care poate rula runner-ul", errno);
    return set;
}

std::string listOf(const cpu_set_t& set) {
    std::string list;
    for (int cpu = 0; cpu < MaxCpus; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        if (!list.empty()) list += ',';
        list += kit::formatInteger(cpu);
    }
    return list;
}

int onlyCpuOf(const cpu_set_t& set) {
    for (int cpu = 0; cpu < MaxCpus; ++cpu) {
        if (CPU_ISSET(cpu, &set)) return cpu;
    }
    return 0;
}

// Where the scheduler has put the runner: on starting a program it takes the idlest CPU of the
// program's affinity.
int whereTheRunnerRuns(const cpu_set_t& affinity) {
    int cpu = ::sched_getcpu();
    if (cpu < 0) kitFailed("procesorul pe care ruleaza runner-ul", errno);
    return cpu < MaxCpus && CPU_ISSET(cpu, &affinity) ? cpu : onlyCpuOf(affinity);
}

}  // namespace

CpuReading readCpu(int cpu, bool runnerToo) {
    CpuReading reading;
    bool fromGroup = readGroupRoot(cpu, reading);
    readStat(cpu, reading, !fromGroup);
    if (runnerToo) reading.runnerNs = runnerProcessorNs();
    return reading;
}

BoxCpu::BoxCpu(const Settings& settings) {
    cpu_set_t affinity = runnerAffinity();
    if (settings.cpu >= 0) {
        if (!CPU_ISSET(settings.cpu, &affinity)) {
            kit::refuseUsage("KIT_CPU numeste procesorul " + kit::formatInteger(settings.cpu) +
                             ", pe care runner-ul nu poate rula (poate rula pe " + listOf(affinity) + ")");
        }
        cpu_ = settings.cpu;
    } else if (CPU_COUNT(&affinity) == 1) {
        cpu_ = onlyCpuOf(affinity);
    } else {
        cpu_ = whereTheRunnerRuns(affinity);
    }
    runnerShares_ = CPU_COUNT(&affinity) == 1;
}

void BoxCpu::startWatch() { start_ = readCpu(cpu_, runnerShares_); }

void BoxCpu::endWatch() { end_ = readCpu(cpu_, runnerShares_); }

int64_t BoxCpu::waitMs(int64_t wallMs, int64_t boxCpuMs) const {
    int64_t taken = end_.busyNs - start_.busyNs + end_.stealNs - start_.stealNs;
    int64_t own = boxCpuMs * 1'000'000 + (runnerShares_ ? end_.runnerNs - start_.runnerNs : 0);
    int64_t waitMs = (taken - own) / 1'000'000;
    int64_t most = wallMs - boxCpuMs;
    if (waitMs > most) waitMs = most;
    return waitMs > 0 ? waitMs : 0;
}

}  // namespace runner
