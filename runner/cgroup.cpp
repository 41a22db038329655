#include "cgroup.h"

#include "numbers.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace runner {

namespace {

const char* const Controllers[GroupControllers] = {"/sys/fs/cgroup/memory", "/sys/fs/cgroup/pids",
    "/sys/fs/cgroup/cpuacct", "/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpuset"};
enum { Memory, Pids, CpuAcct, Cpu, Cpuset };
constexpr int NeededControllers = 3;
// One CPU's weight: the box weighs as one process of nice 0, however many it starts.
constexpr const char* OneCpuWeight = "1024";

bool writeText(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool done = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && done;
}

std::string readText(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[512];
    ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    return got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
}

// The first number of the text, or of the line that starts with the key.
int64_t numberIn(const std::string& text, std::string_view key = {}) {
    size_t at = 0;
    if (!key.empty()) {
        at = text.find(key);
        if (at == std::string::npos) return 0;
        at += key.size();
    }
    while (at < text.size() && text[at] == ' ') ++at;
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // The counters exceed 32 bits: taken in two halves of at most nine digits.
    int64_t value = 0;
    for (size_t i = at; i < end; i += 9) {
        size_t len = std::min<size_t>(9, end - i);
        auto part = kit::parseInteger(text.substr(i, len));
        int64_t scale = 1;
        for (size_t k = 0; k < len; ++k) scale *= 10;
        value = value * scale + (part ? *part : 0);
    }
    return value;
}

constexpr std::string_view GroupPrefix = "kit-runner-";

// Whether the box already weighs as one process of nice 0 on its CPU without a group of the cpu
// controller: the kernel groups the processes of a session (the program's own, and the filter
// refuses any other) as one where its automatic grouping is on, for processes of the root of that
// controller's hierarchy. There a group would add only its cost.
bool weighsAsOneAlready() {
    if (readText("/proc/sys/kernel/sched_autogroup_enabled").rfind("1", 0) != 0) return false;
    std::string groups = readText("/proc/self/cgroup");
    std::string_view rest = groups;
    while (!rest.empty()) {
        std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) continue;
        std::string_view controllers = line.substr(first + 1, second - first - 1);
        for (std::string_view names = controllers; !names.empty();) {
            std::string_view name = names.substr(0, names.find(','));
            names.remove_prefix(std::min(names.size(), name.size() + 1));
            if (name == "cpu") return line.substr(second + 1) == "/";
        }
    }
    return false;
}

// The groups of runners that were killed outright (SIGKILL) are left behind, empty: each run
// removes those whose runner is gone, in every controller on its own (a group busy for a moment
// in one may be gone from the others already).
void removeStaleGroups(const char* controller) {
    DIR* listing = ::opendir(controller);
    if (listing == nullptr) return;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, GroupPrefix.size()) != GroupPrefix) continue;
        std::string process = "/proc/";
        process.append(name.substr(GroupPrefix.size()));
        struct stat st {};
        if (::stat(process.c_str(), &st) == 0) continue;
        std::string path = controller;
        path += '/';
        path.append(name);
        ::rmdir(path.c_str());
    }
    ::closedir(listing);
}

void removeStaleGroups() {
    for (const char* controller : Controllers) removeStaleGroups(controller);
}

}  // namespace

Cgroup::Cgroup(const Limits& limits, bool wanted) {
    if (!wanted || ::geteuid() != 0) return;
    removeStaleGroups();
    std::string name = "/";
    name.append(GroupPrefix);
    name += kit::formatInteger(::getpid());
    for (int i = 0; i < NeededControllers; ++i) {
        struct stat st {};
        if (::stat(Controllers[i], &st) != 0) return;
    }
    for (int i = 0; i < GroupControllers; ++i) {
        struct stat st {};
        if (i >= NeededControllers && ::stat(Controllers[i], &st) != 0) continue;
        if (i == Cpu && weighsAsOneAlready()) continue;
        paths_[i] = Controllers[i] + name;
        if (::mkdir(paths_[i].c_str(), 0700) != 0 && errno != EEXIST) {
            if (i >= NeededControllers) {
                paths_[i].clear();
                continue;
            }
            remove();
            return;
        }
        present_ = true;
    }
    std::string memory = kit::formatInteger(static_cast<long long>(limits.memoryBytes));
    bool ready = writeText(paths_[Memory] + "/memory.limit_in_bytes", memory) &&
                 writeText(paths_[Pids] + "/pids.max", kit::formatInteger(limits.processes));
    if (!paths_[Cpu].empty() && !writeText(paths_[Cpu] + "/cpu.shares", OneCpuWeight)) leave(Cpu);
    for (int i = 0; i < GroupControllers && ready; ++i) {
        if (paths_[i].empty() || i == Cpuset) continue;  // the cpuset is opened once it holds a CPU
        procs_[i] = ::open((paths_[i] + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
        if (procs_[i] < 0) ready = false;
    }
    if (!ready) remove();
}

// A cpuset takes no process before it has CPUs and memory nodes; a system that refuses them
// leaves the box to its affinity alone. A group of one CPU has nothing to balance: taken out of
// the balancing before it gets its CPU, neither that nor its removal makes the kernel build its
// scheduling domains again.
void Cgroup::holdTo(int cpu) {
    if (!present_ || paths_[Cpuset].empty()) return;
    std::string nodes = readText(std::string(Controllers[Cpuset]) + "/cpuset.mems");
    while (!nodes.empty() && (nodes.back() == '\n' || nodes.back() == ' ')) nodes.pop_back();
    bool held = !nodes.empty() && writeText(paths_[Cpuset] + "/cpuset.sched_load_balance", "0") &&
                writeText(paths_[Cpuset] + "/cpuset.mems", nodes) &&
                writeText(paths_[Cpuset] + "/cpuset.cpus", kit::formatInteger(cpu));
    if (held) procs_[Cpuset] = ::open((paths_[Cpuset] + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
    if (procs_[Cpuset] < 0) leave(Cpuset);
}

void Cgroup::leave(int controller) {
    if (procs_[controller] >= 0) ::close(procs_[controller]);
    procs_[controller] = -1;
    ::rmdir(paths_[controller].c_str());
    paths_[controller].clear();
}

Cgroup::~Cgroup() { remove(); }

GroupFacts Cgroup::facts() const {
    GroupFacts facts;
    if (!present_) return facts;
    facts.cpuMs = numberIn(readText(paths_[CpuAcct] + "/cpuacct.usage")) / 1'000'000;
    facts.peakKib = numberIn(readText(paths_[Memory] + "/memory.max_usage_in_bytes")) / 1024;
    facts.memoryReached = numberIn(readText(paths_[Memory] + "/memory.oom_control"), "oom_kill ") > 0;
    facts.processesReached = numberIn(readText(paths_[Pids] + "/pids.events"), "max ") > 0;
    return facts;
}

// Every process of the run has been reaped by now, so the groups are empty.
void Cgroup::remove() {
    for (int i = 0; i < GroupControllers; ++i) {
        if (procs_[i] >= 0) ::close(procs_[i]);
        procs_[i] = -1;
        if (!paths_[i].empty()) ::rmdir(paths_[i].c_str());
        paths_[i].clear();
    }
    present_ = false;
}

}  // namespace runner
