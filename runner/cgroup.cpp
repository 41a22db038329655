/*
 * Puts one run under version 1 control groups, a directory of the same name below each of three
 * controllers, and reads their counters back. The constructor first clears groups left by ended
 * runners, then makes its own, writes the limits and opens the files through which a process
 * joins. If a step fails it takes everything back, so the object stands either complete or with
 * present_ false. The counters live in the directories, so facts() has to be called before
 * remove(); afterwards it gives zeros.
 */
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

const char* const Controllers[] = {"/sys/fs/cgroup/memory", "/sys/fs/cgroup/pids", "/sys/fs/cgroup/cpuacct"};
// These index Controllers, paths_ and procs_ alike, so their order must follow that of
// Controllers.
enum { Memory, Pids, Cpu };

bool writeText(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool done = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The close stands first so that the descriptor is closed even after a failed write.
    return ::close(fd) == 0 && done;
}

// A file that cannot be read gives an empty text, which numberIn turns into 0.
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
    // For "12345678912" the first part gives 123456789, the second is "12" with scale 100:
    // 123456789 * 100 + 12.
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

// The groups of runners that were killed outright (SIGKILL) are left behind, empty: each run
// removes those whose runner is gone.
void removeStaleGroups() {
    DIR* listing = ::opendir(Controllers[Pids]);
    if (listing == nullptr) return;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, GroupPrefix.size()) != GroupPrefix) continue;
        std::string process = "/proc/";
        process.append(name.substr(GroupPrefix.size()));
        struct stat st {};
        // The rest of the name is the runner's pid, so an entry in /proc means that the group may
        // still be in use.
        if (::stat(process.c_str(), &st) == 0) continue;
        for (const char* controller : Controllers) {
            std::string path = controller;
            path += '/';
            path.append(name);
            ::rmdir(path.c_str());
        }
    }
    ::closedir(listing);
}

}  // namespace

Cgroup::Cgroup(const Limits& limits, bool wanted) {
    if (!wanted || ::geteuid() != 0) return;
    removeStaleGroups();
    std::string name = "/";
    name.append(GroupPrefix);
    name += kit::formatInteger(::getpid());
    // All three controllers are checked before the first directory is made, so a missing one
    // leaves nothing to undo.
    for (int i = 0; i < 3; ++i) {
        struct stat st {};
        if (::stat(Controllers[i], &st) != 0) return;
    }
    for (int i = 0; i < 3; ++i) {
        paths_[i] = Controllers[i] + name;
        if (::mkdir(paths_[i].c_str(), 0700) != 0 && errno != EEXIST) {
            remove();
            return;
        }
        present_ = true;
    }
    std::string memory = kit::formatInteger(static_cast<long long>(limits.memoryBytes));
    bool ready = writeText(paths_[Memory] + "/memory.limit_in_bytes", memory) &&
                 writeText(paths_[Pids] + "/pids.max", kit::formatInteger(limits.processes));
    for (int i = 0; i < 3 && ready; ++i) {
        procs_[i] = ::open((paths_[i] + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
        if (procs_[i] < 0) ready = false;
    }
    if (!ready) remove();
}

Cgroup::~Cgroup() { remove(); }

GroupFacts Cgroup::facts() const {
    GroupFacts facts;
    if (!present_) return facts;
    // The kernel counts this in nanoseconds: 2'500'000'000 becomes 2500 ms.
    facts.cpuMs = numberIn(readText(paths_[Cpu] + "/cpuacct.usage")) / 1'000'000;
    facts.peakKib = numberIn(readText(paths_[Memory] + "/memory.max_usage_in_bytes")) / 1024;
    // The space in the key keeps it from matching the line "oom_kill_disable", which comes earlier
    // in the file.
    facts.memoryReached = numberIn(readText(paths_[Memory] + "/memory.oom_control"), "oom_kill ") > 0;
    facts.processesReached = numberIn(readText(paths_[Pids] + "/pids.events"), "max ") > 0;
    return facts;
}

// Every process of the run has been reaped by now, so the groups are empty.
void Cgroup::remove() {
    // Closed descriptors become -1 and removed paths empty, so a second call, as from the
    // destructor, does nothing.
    for (int i = 0; i < 3; ++i) {
        if (procs_[i] >= 0) ::close(procs_[i]);
        procs_[i] = -1;
        if (!paths_[i].empty()) ::rmdir(paths_[i].c_str());
        paths_[i].clear();
    }
    present_ = false;
}

}  // namespace runner
