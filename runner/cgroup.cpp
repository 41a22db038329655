#include "cgroup.h"

#include "cgroup2.h"
#include "cgroupfiles.h"
#include "means.h"
#include "numbers.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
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
// A run's pids group is made before its others and removed after them, so that a runner killed
// at any moment leaves none of its groups without that one: the pids listing alone finds them all.
constexpr int MakingOrder[GroupControllers] = {Pids, Memory, CpuAcct, Cpu, Cpuset};
constexpr int RemovalOrder[GroupControllers] = {Cpuset, Cpu, CpuAcct, Memory, Pids};
// One CPU's weight: the box weighs as one process of nice 0, however many it starts.
constexpr const char* OneCpuWeight = "1024";

constexpr std::string_view GroupPrefix = "kit-runner-";

// What the kernel may still charge to a held group after a run ended as it should: a few hundred
// KiB of its own objects, freed later.
constexpr int64_t LeftoverBytes = 1 << 20;

// Whether the box already weighs as one process of nice 0 on its CPU without a group of the cpu
// controller: where the kernel groups processes by session, the box is one group (its session:
// the program's own, and the filter refuses any other; or, in a group of that controller other
// than its root, the runner's group, which weighs as its cpu.shares). There a group would add
// only its cost.
bool weighsAsOneAlready() {
    return readText("/proc/sys/kernel/sched_autogroup_enabled").rfind("1", 0) == 0;
}

// The groups of runners that were killed outright (SIGKILL) are left behind, empty: each run
// removes those whose runner is gone (a group's name is the prefix and the runner's pid, and for
// the groups a resident runner made anew, "-" and their number). Every group of a run has a pids
// group of the same name while it exists (MakingOrder): the pids listing finds them, and each is
// removed in every controller, those this runner does not make among them.
void removeStaleGroups() {
    DIR* listing = ::opendir(Controllers[Pids]);
    if (listing == nullptr) return;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, GroupPrefix.size()) != GroupPrefix) continue;
        std::string process = "/proc/";
        std::string_view owner = name.substr(GroupPrefix.size());
        process.append(owner.substr(0, owner.find('-')));
        struct stat st {};
        if (::stat(process.c_str(), &st) == 0) continue;
        for (int i : RemovalOrder) {
            std::string path = Controllers[i];
            path += '/';
            path.append(name);
            ::rmdir(path.c_str());
        }
    }
    ::closedir(listing);
}

bool controllerHere(int controller) {
    struct stat st {};
    return ::stat(Controllers[controller], &st) == 0;
}

// The controllers whose group is the run's own (cpuset's is the CPU's).
bool ownGroupIn(int controller) {
    if (controller == Cpuset) return false;
    if (controller < NeededControllers) return true;
    return controllerHere(controller) && !(controller == Cpu && weighsAsOneAlready());
}

// The processes left in a held group (none after a run that ended as it should): killed, and
// waited for until the group counts none, for at most a second.
bool emptied(const std::string& pidsGroup) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string count = readText(pidsGroup + "/pids.current");
        if (count.empty()) return false;
        if (count[0] == '0') return true;
        std::string listed = readText(pidsGroup + "/cgroup.procs");
        for (size_t at = 0; at < listed.size();) {
            size_t end = listed.find('\n', at);
            if (end == std::string::npos) end = listed.size();
            if (auto pid = kit::parseInteger(listed.substr(at, end - at)); pid && *pid > 1) ::kill(static_cast<pid_t>(*pid), SIGKILL);
            at = end + 1;
        }
        ::usleep(1000);
    }
    return false;
}

}  // namespace

// Under the unified hierarchy the held group is a version 2 group (cgroup2.h says where one is held).
std::string holdGroups(int generation) {
    // A user's delegated subtree of the unified hierarchy serves as any group serves root.
    if (Cgroup2::unifiedHierarchy()) return Cgroup2::hold(generation);
    if (::geteuid() != 0) return {};
    for (int i = 0; i < NeededControllers; ++i) {
        if (!controllerHere(i)) return {};
    }
    removeStaleGroups();
    std::string name(GroupPrefix);
    name += kit::formatInteger(::getpid());
    if (generation > 0) {
        name += '-';
        name += kit::formatInteger(generation);
    }
    for (int i : MakingOrder) {
        if (!ownGroupIn(i)) continue;
        std::string path = std::string(Controllers[i]) + "/" + name;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST && i < NeededControllers) {
            releaseGroups(name);
            return {};
        }
    }
    return name;
}

bool chargedBeyondLeftover(const std::string& name) {
    if (Cgroup2::unifiedHierarchy()) return Cgroup2::chargedBeyond(name, LeftoverBytes);
    std::string memory = std::string(Controllers[Memory]) + "/" + name;
    if (numberIn(readText(memory + "/memory.usage_in_bytes")) <= LeftoverBytes) return false;
    writeText(memory + "/memory.force_empty", "0");
    return numberIn(readText(memory + "/memory.usage_in_bytes")) > LeftoverBytes;
}

void releaseGroups(const std::string& name) {
    if (Cgroup2::unifiedHierarchy()) {
        Cgroup2::release(name);
        return;
    }
    for (int i : RemovalOrder) {
        if (i != Cpuset) ::rmdir((std::string(Controllers[i]) + "/" + name).c_str());
    }
}

// A held group from the run before: emptied of any process, its peak and its processor time
// reset; the counters that cannot be reset are noted. What the kernel still charges to the group
// after a run is given back only when it exceeds LeftoverBytes (giving pages back costs more than
// the rest of the run's group work): the peak is read less what was charged at the start.
bool Cgroup::makeReadyAgain() {
    if (!emptied(paths_[Pids])) return false;
    std::string usage = paths_[Memory] + "/memory.usage_in_bytes";
    if (numberIn(readText(usage)) > LeftoverBytes && !writeText(paths_[Memory] + "/memory.force_empty", "0")) {
        return false;
    }
    if (!writeText(paths_[Memory] + "/memory.max_usage_in_bytes", "0")) return false;
    if (!writeText(paths_[CpuAcct] + "/cpuacct.usage", "0")) return false;
    chargedBefore_ = numberIn(readText(usage));
    memoryKillsBefore_ = numberIn(readText(paths_[Memory] + "/memory.oom_control"), "oom_kill ");
    processRefusalsBefore_ = numberIn(readText(paths_[Pids] + "/pids.events"), "max ");
    return true;
}

Cgroup::Cgroup(const Limits& limits, bool wanted) {
    if (!wanted) return;
    // The unified hierarchy, where it is mounted, for root and for a user with a delegated group.
    if (Cgroup2::unifiedHierarchy()) {
        const std::string& held = heldMeans().group;
        if (!held.empty()) v2_ = Cgroup2::reuse(held, limits);
        if (v2_ == nullptr) v2_ = Cgroup2::make(limits);
        if (v2_ != nullptr) {
            procs_[0] = v2_->procs();
            present_ = true;
        }
        return;
    }
    if (::geteuid() != 0) return;
    const std::string& held = heldMeans().group;
    held_ = !held.empty();
    if (!held_) removeStaleGroups();
    std::string name = "/";
    if (held_) {
        name += held;
    } else {
        name.append(GroupPrefix);
        name += kit::formatInteger(::getpid());
    }
    for (int i = 0; i < NeededControllers; ++i) {
        struct stat st {};
        if (::stat(Controllers[i], &st) != 0) return;
    }
    name_ = name;
    for (int i : MakingOrder) {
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
    bool ready = (!held_ || makeReadyAgain()) && writeText(paths_[Memory] + "/memory.limit_in_bytes", memory) &&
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
    if (v2_ != nullptr) {
        v2_->holdTo(cpu);
        return;
    }
    if (!present_ || !cpusetHere_) return;
    std::string group = std::string(Controllers[Cpuset]) + "/kit-cpu-" + kit::formatInteger(cpu);
    procs_[Cpuset] = ::open((group + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
    if (procs_[Cpuset] >= 0 || errno != ENOENT) return;
    std::string own = std::string(Controllers[Cpuset]) + name_;  // the run's name: its pids group marks it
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

int Cgroup::birthDirectory() const { return v2_ != nullptr ? v2_->directory() : -1; }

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
    if (v2_ != nullptr) return v2_->facts();
    facts.cpuMs = numberIn(readText(paths_[CpuAcct] + "/cpuacct.usage")) / 1'000'000;
    int64_t peak = numberIn(readText(paths_[Memory] + "/memory.max_usage_in_bytes")) - chargedBefore_;
    facts.peakKib = std::max<int64_t>(peak, 0) / 1024;
    facts.memoryReached =
        numberIn(readText(paths_[Memory] + "/memory.oom_control"), "oom_kill ") > memoryKillsBefore_;
    facts.processesReached = numberIn(readText(paths_[Pids] + "/pids.events"), "max ") > processRefusalsBefore_;
    return facts;
}

int64_t Cgroup::cpuNs() const {
    if (!present_) return 0;
    if (v2_ != nullptr) return v2_->facts().cpuMs * 1'000'000;
    return numberIn(readText(paths_[CpuAcct] + "/cpuacct.usage"));
}

bool Cgroup::holdsNoProcess() const {
    if (!present_) return false;
    if (v2_ != nullptr) return v2_->holdsNoProcess();
    std::string count = readText(paths_[Pids] + "/pids.current");
    return !count.empty() && count[0] == '0';
}

// Every process of the run has been reaped by now, so the groups are empty.
void Cgroup::remove() {
    if (v2_ != nullptr) v2_->remove();
    v2_.reset();
    for (int i : RemovalOrder) {
        if (procs_[i] >= 0) ::close(procs_[i]);
        procs_[i] = -1;
        // A held group stays for the next run.
        if (!paths_[i].empty() && !held_) ::rmdir(paths_[i].c_str());
        paths_[i].clear();
    }
    present_ = false;
}

}  // namespace runner
