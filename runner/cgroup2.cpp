#include "cgroup2.h"

#include "cgroupfiles.h"
#include "numbers.h"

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
    const char* named = std::getenv("KIT_CGROUP");
    std::string group = named != nullptr && *named != '\0' ? named : ownGroup();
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
        std::string process = "/proc/";
        process.append(name.substr(RunPrefix.size()));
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

std::unique_ptr<Cgroup2> Cgroup2::make(const Limits& limits) {
    std::string place = placeOfGroups();
    if (place.empty() || !writable(place) || !controllersReady(place)) return nullptr;
    removeStaleGroups(place);
    std::string path = place + "/";
    path.append(RunPrefix);
    path += kit::formatInteger(::getpid());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
    std::unique_ptr<Cgroup2> group(new Cgroup2(path));
    bool ready = writeText(path + "/memory.max", kit::formatInteger(static_cast<long long>(limits.memoryBytes))) &&
                 writeText(path + "/pids.max", kit::formatInteger(limits.processes));
    // Without swap accounting the file is absent and nothing can be swapped out for the group.
    if (ready && exists(path + "/memory.swap.max")) ready = writeText(path + "/memory.swap.max", "0");
    if (ready) group->procs_ = ::open((path + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
    if (group->procs_ >= 0) group->directory_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (group->directory_ < 0) {
        if (group->procs_ >= 0) ::close(group->procs_);
        group->remove();
        return nullptr;
    }
    return group;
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
    facts.cpuMs = numberIn(readText(path_ + "/cpu.stat"), "usage_usec ") / 1000;
    facts.peakKib = numberIn(readText(path_ + "/memory.peak")) / 1024;
    facts.memoryReached = numberIn(readText(path_ + "/memory.events"), "oom_kill ") > 0;
    facts.processesReached = numberIn(readText(path_ + "/pids.events"), "max ") > 0;
    return facts;
}

void Cgroup2::remove() {
    if (directory_ >= 0) ::close(directory_);
    directory_ = -1;
    if (path_.empty()) return;
    writeText(path_ + "/cgroup.kill", "1");
    // The killed processes leave the group a moment after the signal.
    for (int attempt = 0; attempt < 100 && ::rmdir(path_.c_str()) != 0 && errno == EBUSY; ++attempt) {
        ::usleep(1000);
    }
    path_.clear();
}

}  // namespace runner
