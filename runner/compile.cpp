#include "compile.h"

#include "display.h"
#include "failure.h"
#include "staging.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runner {

namespace {

constexpr const char* CopyingTheSource = "copierea sursei in directorul privat";
constexpr const char* PlacingTheProgram = "scrierea programului compilat";
constexpr const char* WritingTheMessages = "scrierea mesajelor compilatorului";

}  // namespace

std::string compilerPath(const std::string& word) {
    if (word.find('/') != std::string::npos) return word;
    for (const char* place : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
        std::string path = place + word;
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    return "/usr/bin/" + word;  // missing: its start fails as for any missing program
}

void copySourceIntoBox(const CompileSettings& compile, int directory, bool asBoxUser, uid_t uid, gid_t gid) {
    int from = ::open(compile.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) kitFailed(CopyingTheSource, errno);
    if (asBoxUser) {
        ::setfsgid(gid);
        ::setfsuid(uid);
    }
    int to = ::openat(directory, compile.nameInBox.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    uint64_t copied = 0;
    int err = to < 0 ? errno : copyAtMost(from, to, UINT64_MAX, copied);
    if (asBoxUser) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
    if (to >= 0 && ::close(to) != 0 && err == 0) err = errno;
    ::close(from);
    if (err != 0) kitFailed(CopyingTheSource, err);
}

std::string bringBackProgram(const CompileSettings& compile, int directory) {
    if (compile.output.empty()) return {};
    // The box has ended: nothing changes the file between the look and the open.
    struct stat st {};
    if (::fstatat(directory, compile.output.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        return "programul lipseste";
    }
    std::string tooLarge = "programul depaseste " + std::to_string(compile.programBytes >> 20) + " MiB";
    if (static_cast<uint64_t>(st.st_size) > compile.programBytes) return tooLarge;
    ::fchmodat(directory, compile.output.c_str(), 0600, 0);
    int from = ::openat(directory, compile.output.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) return "programul lipseste";
    ::unlink(compile.program.c_str());
    int to = ::open(compile.program.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (to < 0) {
        int err = errno;
        ::close(from);
        kitFailed(PlacingTheProgram, err);
    }
    uint64_t copied = 0;
    int err = copyAtMost(from, to, compile.programBytes + 1, copied);
    ::close(from);
    if (::close(to) != 0 && err == 0) err = errno;
    if (err != 0) kitFailed(PlacingTheProgram, err);
    if (copied > compile.programBytes) {
        ::unlink(compile.program.c_str());
        return tooLarge;
    }
    return {};
}

void keepMessages(const CompileSettings& compile, const std::string& kept) {
    if (compile.messages.empty()) return;
    std::string text = kit::relayedText(kept);
    int to = ::open(compile.messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (to < 0) kitFailed(WritingTheMessages, errno);
    for (size_t done = 0; done < text.size();) {
        ssize_t written = ::write(to, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            int err = errno;
            ::close(to);
            kitFailed(WritingTheMessages, err);
        }
        done += static_cast<size_t>(written);
    }
    if (::close(to) != 0) kitFailed(WritingTheMessages, errno);
}

int64_t compileTicks(const CompileSettings& compile) {
    return (static_cast<int64_t>(compile.seconds) * 1193182 + 65535) / 65536;
}

}  // namespace runner
