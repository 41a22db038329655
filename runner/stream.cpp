#include "stream.h"

#include "staging.h"

#include "failure.h"
#include "keeper.h"
#include "runwords.h"
#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/mount.h>
#include <sys/fsuid.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

namespace runner {

namespace {

constexpr const char* CopyingTheInput = "copia intrarii standard";
constexpr const char* CopyingTheFiles = "copierea fisierelor testului in cutie";
constexpr const char* PlacingTheAnswer = "fisierul iesirii standard in cutie";
constexpr const char* BringingBackTheAnswer = "aducerea iesirii standard";
constexpr const char* BringingBackFeedback = "aducerea fisierelor din feedback";
constexpr const char* LockingTheWorkingDirectory = "directorul de lucru doar pentru citire";
constexpr const char* AnswerName = ".kit-standard-output";
constexpr uint64_t Page = 4096;
constexpr uint64_t BoxOwnBytes = 1ULL << 20;  // the box's own small files, with room to spare

uint64_t pages(uint64_t bytes) { return (bytes + Page - 1) / Page * Page; }

// Copies from one open file into another from where each stands, at most limit bytes; 0 or the
// errno.
// The files the runner makes in the box are the program's own: a root runner makes them as the
// box's user.
class AsBoxUser {
public:
    AsBoxUser(bool asBoxUser, uid_t uid, gid_t gid) : active_(asBoxUser) {
        if (!active_) return;
        ::setfsgid(gid);
        ::setfsuid(uid);
    }
    ~AsBoxUser() {
        if (!active_) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    AsBoxUser(const AsBoxUser&) = delete;
    AsBoxUser& operator=(const AsBoxUser&) = delete;

private:
    bool active_;
};

[[noreturn]] void refuseRunFile(const RunFiles& files, const std::string& path) {
    kit::refuseUsage(std::string(files.setting) + " contine o legatura sau un fisier special: \"" + path + "\"");
}

void planFolder(const std::string& root, const std::string& relative, RunFiles& files) {
    std::string here = relative.empty() ? root : root + "/" + relative;
    DIR* folder = ::opendir(here.c_str());
    if (folder == nullptr) {
        kit::refuseUsage("Directorul \"" + here + "\" din " + files.setting + " nu poate fi citit");
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat st {};
        if (::lstat((root + "/" + path).c_str(), &st) != 0) refuseRunFile(files, path);
        if (S_ISDIR(st.st_mode)) {
            files.entries.push_back({path, true});
            planFolder(root, path, files);
        } else if (S_ISREG(st.st_mode)) {
            files.entries.push_back({path, false});
            files.bytes += pages(static_cast<uint64_t>(st.st_size));
        } else {
            refuseRunFile(files, path);
        }
    }
}

void copyRunFile(const RunFiles& files, const std::string& source, const std::string& path, int directory, bool overwrite, bool asBoxUser, uid_t uid,
                 gid_t gid) {
    int from = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) kitFailed(CopyingTheFiles, errno);
    struct stat st {};
    if (::fstat(from, &st) != 0) kitFailed(CopyingTheFiles, errno);
    // Changed since it was looked at: the jury's folder is not what it was.
    if (!S_ISREG(st.st_mode)) refuseRunFile(files, path);
    mode_t mode = (st.st_mode & S_IXUSR) != 0 ? 0755 : 0644;
    int to = -1;
    {
        AsBoxUser owner(asBoxUser, uid, gid);
        int replacing = overwrite ? O_TRUNC : O_EXCL;
        to = ::openat(directory, path.c_str(), O_WRONLY | O_CREAT | replacing | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    uint64_t copied = 0;
    int err = to < 0 ? errno : copyAtMost(from, to, UINT64_MAX, copied);
    if (to >= 0 && ::close(to) != 0 && err == 0) err = errno;
    ::close(from);
    if (err != 0) kitFailed(CopyingTheFiles, err);
}

// The fields of /proc/<pid>/stat after the name: utime, stime, cutime and cstime in clock ticks.
int64_t cpuTicksOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;  // gone meanwhile: its parent holds its time
    char text[1024];
    ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    const char* at = std::strrchr(text, ')');
    long long user = 0, system = 0, childrenUser = 0, childrenSystem = 0;
    if (at == nullptr ||
        std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld %lld %lld", &user, &system,
                    &childrenUser, &childrenSystem) != 4) {
        return 0;
    }
    return user + system + childrenUser + childrenSystem;
}

}  // namespace

StreamInput::StreamInput(const std::string& path) {
    int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (from < 0 || ::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        kit::refuseUsage("Fisierul KIT_RUN_INPUT nu poate fi citit: \"" + path + "\"");
    }
    int copy = ::memfd_create("kit-input", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (copy < 0) kitFailed(CopyingTheInput, errno);
    uint64_t copied = 0;
    int err = copyAtMost(from, copy, UINT64_MAX, copied);
    ::close(from);
    if (err != 0) kitFailed(CopyingTheInput, err);
    // Nothing may write it, change its size or take a seal away; the program's descriptor is a
    // read-only one of its own (the writable one is closed at once).
    if (::fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        kitFailed(CopyingTheInput, errno);
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", copy);
    fd_ = ::open(self, O_RDONLY | O_CLOEXEC);
    err = fd_ < 0 ? errno : 0;
    ::close(copy);
    if (err != 0) kitFailed(CopyingTheInput, err);
}

StreamInput::~StreamInput() { close(); }

void StreamInput::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

RunFiles planRunFiles(const std::string& folder, bool feedback, const char* setting) {
    RunFiles files;
    files.setting = setting;
    if (!folder.empty()) planFolder(folder, "", files);
    for (const RunEntry& entry : files.entries) {
        if (feedback && entry.path == "feedback") {
            kit::refuseUsage("KIT_RUN_FILES contine \"feedback\", locul folderului KIT_RUN_FEEDBACK");
        }
    }
    return files;
}

void copyRunFiles(const std::string& folder, const RunFiles& files, int directory, bool asBoxUser, uid_t uid,
                  gid_t gid, bool overwrite) {
    for (const RunEntry& entry : files.entries) {
        if (!entry.folder) {
            copyRunFile(files, folder + "/" + entry.path, entry.path, directory, overwrite, asBoxUser, uid, gid);
            continue;
        }
        AsBoxUser owner(asBoxUser, uid, gid);
        if (::mkdirat(directory, entry.path.c_str(), 0755) != 0 && !(overwrite && errno == EEXIST)) {
            kitFailed(CopyingTheFiles, errno);
        }
    }
}

uint64_t streamPrivateBytes(uint64_t outputBytes, const RunFiles& files, uint64_t programBytes) {
    return outputBytes + files.bytes + pages(programBytes) + BoxOwnBytes;
}

uint64_t usedBytes(int directory) {
    struct statfs fs {};
    if (::fstatfs(directory, &fs) != 0) kit::systemError(errno, kit::Operation::Read);
    return static_cast<uint64_t>(fs.f_blocks - fs.f_bfree) * static_cast<uint64_t>(fs.f_bsize);
}

StreamAnswer::StreamAnswer(const std::string& outside) {
    outside_ = ::open(outside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outside_ < 0) kit::refuseUsage("Fisierul KIT_RUN_OUTPUT nu poate fi scris: \"" + outside + "\"");
}

StreamAnswer::~StreamAnswer() {
    for (int fd : {outside_, read_, write_}) {
        if (fd >= 0) ::close(fd);
    }
}

// The file is made in the box's /tmp, a mount of the same space as /work beside it, so that a
// read-only /work has no writer open on it; the box has not started anything yet, so nothing
// stands between /work and /tmp but the box's own root.
void StreamAnswer::placeInBox(int directory, bool asBoxUser, uid_t uid, gid_t gid) {
    int temporary = ::openat(directory, "../tmp", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (temporary < 0) kitFailed(PlacingTheAnswer, errno);
    {
        AsBoxUser owner(asBoxUser, uid, gid);
        read_ = ::openat(temporary, AnswerName, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (read_ >= 0) write_ = ::openat(temporary, AnswerName, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    int err = read_ < 0 || write_ < 0 ? errno : 0;
    // Out of the program's sight: only the two descriptors hold it.
    if (err == 0 && ::unlinkat(temporary, AnswerName, 0) != 0) err = errno;
    ::close(temporary);
    if (err != 0) kitFailed(PlacingTheAnswer, err);
}

void StreamAnswer::closeProgramEnd() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
}

uint64_t StreamAnswer::size() const {
    struct stat st {};
    if (read_ < 0 || ::fstat(read_, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool StreamAnswer::bringBack(uint64_t bound) {
    if (read_ < 0 || outside_ < 0) return false;
    if (::lseek(read_, 0, SEEK_SET) != 0) kitFailed(BringingBackTheAnswer, errno);
    uint64_t copied = 0;
    int err = copyAtMost(read_, outside_, bound, copied);
    if (::close(outside_) != 0 && err == 0) err = errno;
    outside_ = -1;
    if (err != 0) kitFailed(BringingBackTheAnswer, err);
    return true;
}

void makeFeedbackFolder(int directory, bool asBoxUser, uid_t uid, gid_t gid) {
    AsBoxUser owner(asBoxUser, uid, gid);
    if (::mkdirat(directory, "feedback", 0755) != 0) kitFailed("folderul feedback in cutie", errno);
}

int openFeedbackFolder(int directory) {
    int folder = ::openat(directory, "feedback", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) kitFailed("folderul feedback in cutie", errno);
    return folder;
}

void bringBackFeedback(int folder, const std::string& outside, uint64_t bound) {
    // The bound is of all the files together: a file's holes read back as bytes, so that many
    // sparse files would otherwise bring back many times what the box ever held.
    uint64_t left = bound;
    // The box has ended: nothing changes the folder between the look and the copy.
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) kitFailed(BringingBackFeedback, errno);
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing)) {
        struct stat st {};
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            names.push_back(entry->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    if (names.size() > FeedbackFiles) names.resize(FeedbackFiles);
    for (const std::string& name : names) {
        // A program may have taken its own rights to it away; its owner gives them back.
        ::fchmodat(folder, name.c_str(), 0600, 0);
        int from = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (from < 0) continue;
        std::string path = outside + "/" + name;
        int to = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        uint64_t copied = 0;
        int err = to < 0 ? errno : copyAtMost(from, to, left, copied);
        left -= copied;
        if (to >= 0 && ::close(to) != 0 && err == 0) err = errno;
        ::close(from);
        if (err != 0) kitFailed(BringingBackFeedback, err);
    }
    ::closedir(listing);
}

void lockWorkingDirectory(int firstProcess, bool userNamespace, bool joinUserFirst, bool feedback) {
    pid_t pid = ::fork();
    if (pid < 0) kitFailed(LockingTheWorkingDirectory, errno);
    if (pid == 0) {
        int rest = CLONE_NEWNS | (userNamespace ? CLONE_NEWUSER : 0);
        if (userNamespace && joinUserFirst) {
            if (::setns(firstProcess, CLONE_NEWUSER) != 0) ::_exit(errno);
            rest = CLONE_NEWNS;
        }
        if (::setns(firstProcess, rest) != 0) ::_exit(errno);
        if (feedback) {
            // The feedback folder a mount of its own, which the read-only /work leaves writable.
            int tree = static_cast<int>(::syscall(SYS_open_tree, AT_FDCWD, "/work/feedback", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC));
            if (tree < 0) ::_exit(errno);
            if (::syscall(SYS_move_mount, tree, "", AT_FDCWD, "/work/feedback", MOVE_MOUNT_F_EMPTY_PATH) != 0) ::_exit(errno);
        }
        mount_attr attributes{};
        attributes.attr_set = MOUNT_ATTR_RDONLY;
        if (::syscall(SYS_mount_setattr, AT_FDCWD, "/work", 0, &attributes, sizeof attributes) != 0) ::_exit(errno);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) kitFailed(LockingTheWorkingDirectory, errno);
    }
    if (!WIFEXITED(status)) kitFailed(LockingTheWorkingDirectory, 0);
    if (WEXITSTATUS(status) != 0) kitFailed(LockingTheWorkingDirectory, WEXITSTATUS(status));
}

std::string streamEndedBy(const WatchOutcome& watched, const ExitOf& exit, const GroupFacts& group,
                          const StreamTotals& totals, const StreamSettings& stream) {
    if (watched.how == Watch::TimeOut) return std::string(kit::EndedByTimeOut);
    if (watched.how == Watch::CpuTime) return std::string(kit::EndedByCpuTime);
    if (watched.how == Watch::OutputBound) return std::string(kit::EndedByOutput);
    if (watched.how != Watch::EndedByItself) return std::string(kit::EndedByInterrupt);
    if (group.memoryReached) return std::string(kit::EndedByMemory);
    if (group.processesReached) return std::string(kit::EndedByProcesses);
    if (totals.cpuMs > stream.cpuMs) return std::string(kit::EndedByCpuTime);
    if ((exit.bySignal && exit.value == SIGXFSZ) || totals.writtenBytes > stream.outputBytes) {
        return std::string(kit::EndedByOutput);
    }
    if (totals.filesFull) return std::string(kit::EndedByPrivateDirectory);
    return std::string(kit::EndedByItself);
}

int64_t descendantsCpuNs() {
    static const int64_t NsPerTick = 1'000'000'000 / ::sysconf(_SC_CLK_TCK);
    int64_t ticks = 0;
    for (pid_t pid : descendants()) ticks += cpuTicksOf(pid);
    return ticks * NsPerTick;
}

}  // namespace runner
