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
// controller: where the kernel groups processes by session, the box is one group (its session:
// the program's own, and the filter refuses any other; or, in a group of that controller other
// than its root, the runner's group, which weighs as its cpu.shares). There a group would add
// only its cost.
bool weighsAsOneAlready() {
    return readText("/proc/sys/kernel/sched_autogroup_enabled").rfind("1", 0) == 0;
}

// The groups of runners that were killed outright (SIGKILL) are left behind, empty: each run
// removes those whose runner is gone. The pids listing finds the groups every runner makes
// together; those of cpu and cpuset are looked for on their own too, since a runner that does not
// make them removes only the others.
void removeStaleGroups(int listed, bool ofEveryController) {
    DIR* listing = ::opendir(Controllers[listed]);
    if (listing == nullptr) return;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, GroupPrefix.size()) != GroupPrefix) continue;
        std::string process = "/proc/";
        process.append(name.substr(GroupPrefix.size()));
        struct stat st {};
        if (::stat(process.c_str(), &st) == 0) continue;
        for (int i = 0; i < GroupControllers; ++i) {
            if (i != listed && !ofEveryController) continue;
            std::string path = Controllers[i];
            path += '/';
            path.append(name);
            ::rmdir(path.c_str());
        }
    }
    ::closedir(listing);
}

void removeStaleGroups() {
    removeStaleGroups(Pids, true);
    removeStaleGroups(Cpu, false);
    removeStaleGroups(Cpuset, false);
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
        if (i == Cpuset) {
            cpusetHere_ = true;  // the group of the CPU, once it is known (holdTo)
            continue;
        }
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
        if (paths_[i].empty()) continue;
        procs_[i] = ::open((paths_[i] + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
        if (procs_[i] < 0) ready = false;
    }
    if (!ready) remove();
}

// The box's cpuset is the group of its CPU, "kit-cpu-N", kept from run to run: it holds no
// process between runs, and a run only opens it. The first run on that CPU makes it under the
// run's own name, gives it the CPU and the system's memory nodes, and only then renames it, so
// that no run ever finds one not yet ready; a run that loses that race to another lets go of its
// own. A group of one CPU has nothing to balance: taken out of the balancing before it gets its
// CPU, it never makes the kernel build its scheduling domains again. A system that refuses any
// of it leaves the box to its affinity alone.
void Cgroup::holdTo(int cpu) {
    if (!present_ || !cpusetHere_) return;
    std::string group = std::string(Controllers[Cpuset]) + "/kit-cpu-" + kit::formatInteger(cpu);
    procs_[Cpuset] = ::open((group + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
    if (procs_[Cpuset] >= 0 || errno != ENOENT) return;
    std::string own = std::string(Controllers[Cpuset]) + "/" + std::string(GroupPrefix) + kit::formatInteger(::getpid());
    std::string nodes = readText(std::string(Controllers[Cpuset]) + "/cpuset.mems");
    while (!nodes.empty() && (nodes.back() == '\n' || nodes.back() == ' ')) nodes.pop_back();
    bool made = !nodes.empty() && ::mkdir(own.c_str(), 0755) == 0;
    bool ready = made && writeText(own + "/cpuset.sched_load_balance", "0") && writeText(own + "/cpuset.mems", nodes) &&
                 writeText(own + "/cpuset.cpus", kit::formatInteger(cpu));
    if (!ready || ::rename(own.c_str(), group.c_str()) != 0) {
        if (made) ::rmdir(own.c_str());
        if (!ready) return;
    }
    procs_[Cpuset] = ::open((group + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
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
