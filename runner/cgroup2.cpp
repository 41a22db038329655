#include "cgroup2.h"

#include "cgroupfiles.h"
#include "numbers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace runner {

namespace {

const std::string Root = "/sys/fs/cgroup";
constexpr std::string_view RunPrefix = "kit-runner-";
const std::string Leaf = "kit-leaf";

// The runner's own group, from the line "0::PATH" of /proc/self/cgroup.
std::string ownGroup() {
    std::string text = readText("/proc/self/cgroup");
    size_t at = text.find("0::");
    if (at == std::string::npos) return {};
    size_t end = text.find('\n', at);
    return text.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
}

std::string placeOfGroups() {
    std::string group = cgroupPlaceSetting();
    if (group.empty()) group = ownGroup();
    // A runner started after the first one was moved into the leaf: the place is the leaf's parent.
    std::string leafSuffix = "/" + Leaf;
    if (group.size() > leafSuffix.size() && group.compare(group.size() - leafSuffix.size(), leafSuffix.size(), leafSuffix) == 0) {
        group.erase(group.size() - leafSuffix.size());
    }
    if (group.empty() || group.front() != '/' || group.find("/..") != std::string::npos) return {};
    if (group == "/") return Root;
    return Root + group;
}

bool writable(const std::string& place) {
    return ::access(place.c_str(), W_OK) == 0 && ::access((place + "/cgroup.procs").c_str(), W_OK) == 0 &&
           ::access((place + "/cgroup.subtree_control").c_str(), W_OK) == 0;
}

bool hasWord(const std::string& text, const std::string& word) {
    size_t at = 0;
    while ((at = text.find(word, at)) != std::string::npos) {
        bool starts = at == 0 || text[at - 1] == ' ';
        size_t end = at + word.size();
        if (starts && (end == text.size() || text[end] == ' ' || text[end] == '\n')) return true;
        at = end;
    }
    return false;
}

// Every process of the place into its leaf; a process forked meanwhile is moved on a later pass.
void emptyIntoLeaf(const std::string& place) {
    std::string leaf = place + "/" + Leaf;
    if (::mkdir(leaf.c_str(), 0755) != 0 && errno != EEXIST) return;
    for (int pass = 0; pass < 20; ++pass) {
        std::string pids = readText(place + "/cgroup.procs");
        if (pids.empty()) return;
        size_t at = 0;
        while (at < pids.size()) {
            size_t end = pids.find('\n', at);
            if (end == std::string::npos) end = pids.size();
            writeText(leaf + "/cgroup.procs", pids.substr(at, end - at));  // ESRCH: it has ended
            at = end + 1;
        }
    }
}

// Memory and pids handed to the place's children (cpu and cpuset as well where offered).
bool controllersReady(const std::string& place) {
    std::string offered = readText(place + "/cgroup.controllers");
    if (!hasWord(offered, "memory") || !hasWord(offered, "pids")) return false;
    auto enabled = [&] {
        std::string on = readText(place + "/cgroup.subtree_control");
        return hasWord(on, "memory") && hasWord(on, "pids");
    };
    for (int attempt = 0; attempt < 5 && !enabled(); ++attempt) {
        // The root of the hierarchy may hold processes and still hand controllers down.
        if (place != Root) emptyIntoLeaf(place);
        writeText(place + "/cgroup.subtree_control", "+memory +pids");
    }
    if (!enabled()) return false;
    for (const char* optional : {"+cpu", "+cpuset"}) {
        if (hasWord(offered, optional + 1)) writeText(place + "/cgroup.subtree_control", optional);
    }
    return true;
}

// The groups of runners that were killed outright (SIGKILL) are left behind: each run ends what
// is in them and removes those whose runner is gone.
void removeStaleGroups(const std::string& place) {
    DIR* listing = ::opendir(place.c_str());
    if (listing == nullptr) return;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, RunPrefix.size()) != RunPrefix) continue;
        // A resident runner's held group is named after it and its generation: "PID-N".
        std::string_view owner = name.substr(RunPrefix.size());
        std::string process = "/proc/";
        process.append(owner.substr(0, owner.find('-')));
        struct stat st {};
        if (::stat(process.c_str(), &st) == 0) continue;
        std::string group = place + "/";
        group.append(name);
        writeText(group + "/cgroup.kill", "1");
        ::rmdir(group.c_str());
    }
    ::closedir(listing);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool Cgroup2::unifiedHierarchy() {
    struct statfs fs {};
    return ::statfs(Root.c_str(), &fs) == 0 && fs.f_type == CGROUP2_SUPER_MAGIC;
}

// memory.swap.max is absent without swap accounting: nothing can then be swapped out for the group.
bool Cgroup2::limit(const Limits& limits) {
    bool ready = writeText(path_ + "/memory.max", kit::formatInteger(static_cast<long long>(limits.memoryBytes))) &&
                 writeText(path_ + "/pids.max", kit::formatInteger(limits.processes));
    if (ready && exists(path_ + "/memory.swap.max")) ready = writeText(path_ + "/memory.swap.max", "0");
    return ready;
}

bool Cgroup2::open() {
    procs_ = ::open((path_ + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
    if (procs_ < 0) return false;
    directory_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_ >= 0) return true;
    ::close(procs_);
    procs_ = -1;
    return false;
}

std::unique_ptr<Cgroup2> Cgroup2::make(const Limits& limits) {
    std::string place = placeOfGroups();
    if (place.empty() || !writable(place) || !controllersReady(place)) return nullptr;
    removeStaleGroups(place);
    std::string path = place + "/";
    path.append(RunPrefix);
    path += kit::formatInteger(::getpid());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
    std::unique_ptr<Cgroup2> group(new Cgroup2(path));
    if (!group->limit(limits) || !group->open()) {
        group->remove();
        return nullptr;
    }
    return group;
}

namespace {

bool peakResettable(const std::string& path) {
    int fd = ::open((path + "/memory.peak").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool reset = ::write(fd, "0", 1) == 1;
    ::close(fd);
    return reset;
}

// The processes a held group still has (none after a run that ended as it should): killed, and
// waited for until the group counts none, for at most a second.
bool emptied(const std::string& path) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string count = readText(path + "/pids.current");
        if (count.empty()) return false;
        if (count[0] == '0') return true;
        if (attempt == 0) writeText(path + "/cgroup.kill", "1");
        ::usleep(1000);
    }
    return false;
}

std::string heldPath(const std::string& name) {
    std::string place = placeOfGroups();
    return place.empty() || name.empty() ? std::string() : place + "/" + name;
}

}  // namespace

std::string Cgroup2::hold(int generation) {
    std::string place = placeOfGroups();
    if (place.empty() || !writable(place) || !controllersReady(place)) return {};
    removeStaleGroups(place);
    std::string name(RunPrefix);
    name += kit::formatInteger(::getpid());
    if (generation > 0) {
        name += '-';
        name += kit::formatInteger(generation);
    }
    std::string path = place + "/" + name;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!peakResettable(path)) {
        ::rmdir(path.c_str());
        return {};
    }
    return name;
}

bool Cgroup2::noteCounters() {
    peak_ = ::open((path_ + "/memory.peak").c_str(), O_RDWR | O_CLOEXEC);
    if (peak_ < 0 || ::write(peak_, "0", 1) != 1) return false;
    chargedBefore_ = numberIn(readText(path_ + "/memory.current"));
    cpuUsecBefore_ = numberIn(readText(path_ + "/cpu.stat"), "usage_usec ");
    memoryKillsBefore_ = numberIn(readText(path_ + "/memory.events"), "oom_kill ");
    processRefusalsBefore_ = numberIn(readText(path_ + "/pids.events"), "max ");
    return true;
}

std::unique_ptr<Cgroup2> Cgroup2::reuse(const std::string& name, const Limits& limits) {
    std::string path = heldPath(name);
    if (path.empty() || !exists(path) || !emptied(path)) return nullptr;
    std::unique_ptr<Cgroup2> group(new Cgroup2(path));
    group->held_ = true;
    if (!group->limit(limits) || !group->noteCounters() || !group->open()) {
        group->remove();
        return nullptr;
    }
    return group;
}

// What the kernel still charges to the group is reclaimed first (memory.reclaim, Linux 5.19).
bool Cgroup2::chargedBeyond(const std::string& name, int64_t bytes) {
    std::string path = heldPath(name);
    if (path.empty()) return false;
    int64_t charged = numberIn(readText(path + "/memory.current"));
    if (charged <= bytes) return false;
    writeText(path + "/memory.reclaim", kit::formatInteger(static_cast<long long>(charged)));  // EAGAIN: not all of it
    return numberIn(readText(path + "/memory.current")) > bytes;
}

void Cgroup2::release(const std::string& name) {
    std::string path = heldPath(name);
    if (path.empty()) return;
    writeText(path + "/cgroup.kill", "1");
    for (int attempt = 0; attempt < 100 && ::rmdir(path.c_str()) != 0 && errno == EBUSY; ++attempt) {
        ::usleep(1000);
    }
}

// A system that refuses the CPU (a delegated subtree without cpuset) leaves the box to its
// affinity alone.
void Cgroup2::holdTo(int cpu) {
    if (exists(path_ + "/cpuset.cpus")) writeText(path_ + "/cpuset.cpus", kit::formatInteger(cpu));
}

bool Cgroup2::holdsNoProcess() const {
    std::string count = readText(path_ + "/pids.current");
    return !count.empty() && count[0] == '0';
}

GroupFacts Cgroup2::facts() const {
    GroupFacts facts;
    facts.cpuMs = (numberIn(readText(path_ + "/cpu.stat"), "usage_usec ") - cpuUsecBefore_) / 1000;
    int64_t peak = held_ ? numberIn(readFrom(peak_)) - chargedBefore_ : numberIn(readText(path_ + "/memory.peak"));
    facts.peakKib = std::max<int64_t>(peak, 0) / 1024;
    facts.memoryReached = numberIn(readText(path_ + "/memory.events"), "oom_kill ") > memoryKillsBefore_;
    facts.processesReached = numberIn(readText(path_ + "/pids.events"), "max ") > processRefusalsBefore_;
    return facts;
}

void Cgroup2::remove() {
    if (directory_ >= 0) ::close(directory_);
    directory_ = -1;
    if (peak_ >= 0) ::close(peak_);
    peak_ = -1;
    if (path_.empty()) return;
    writeText(path_ + "/cgroup.kill", "1");
    if (held_) {
        path_.clear();  // kept for the next run
        return;
    }
    // The killed processes leave the group a moment after the signal.
    for (int attempt = 0; attempt < 100 && ::rmdir(path_.c_str()) != 0 && errno == EBUSY; ++attempt) {
        ::usleep(1000);
    }
    path_.clear();
}

}  // namespace runner
