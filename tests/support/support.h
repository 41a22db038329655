// What the kit's tests share: scratch directories, whole files, and running a built program in a
// directory of its own with its standard streams captured.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& path);
// Writes the bytes exactly, making the folders on the way.
void writeFile(const fs::path& path, std::string_view bytes);

// A fresh directory below /tmp, removed with everything in it at the end of its scope.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& prefix = "kit-test");
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A fresh file below /tmp holding the given bytes, removed at the end of its scope.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string_view bytes, const std::string& prefix = "kit-test");
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }
    size_t bytes() const { return bytes_; }

private:
    std::string path_;
    size_t bytes_;
};

// Moves the test into a scratch directory for its lifetime, for code that works in the current
// directory.
class InScratchDirectory {
public:
    explicit InScratchDirectory(const std::string& prefix = "kit-test");
    ~InScratchDirectory();
    const fs::path& path() const { return scratch_.path(); }

private:
    ScratchDirectory scratch_;
    fs::path previous_;
};

struct ProgramRun {
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out;
    std::string err;
    bool timedOut = false;
};

struct RunOptions {
    fs::path input = "/dev/null";  // the file given as standard input
    int limitSeconds = 60;          // then the program is killed and timedOut set
    // Settings "NAME=VALUE" added to the environment the program inherits, each replacing a
    // setting of the same name.
    std::vector<std::string> environment;
};

// Runs the program with the arguments in the directory; its standard output and error are
// captured outside the directory, so they add nothing to it. Several threads may run programs at
// once: the child does nothing but set up its streams and directory before it starts.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const fs::path& directory, const RunOptions& options = {});

// In the environment of a grading beside a stand-in runner (a script that speaks none of the
// resident runner's requests): its tests go through the stand-in started per test.
inline const char PerTestRunner[] = "KIT_GRADE_RUNNER=per-test";

// In a child about to start a runner: makes the kernel answer it as one without Landlock (a
// seccomp filter, kept across exec, fails landlock_create_ruleset with ENOSYS). Only system calls;
// false when the filter could not be set.
bool refuseLandlockFromHereOn();

// Whether the kernel has Landlock (the version of its interface, above 0).
bool landlockHere();

// The runner's standard error without its line on a Landlock below the version of its full rules
// (a kernel such as Debian 12's has it on every run), for the tests of the runner's other lines.
std::string withoutLandlockLine(const std::string& err);

// Whether this system gives a process of this user a user namespace of its own (none in a
// directory made the root, for instance).
bool userNamespacesAllowed();

// In a child of the test's, as root: a mount namespace of its own in which nothing propagates to
// or from the system's; also where "/" is a directory made the root, not a mount of its own.
// Only system calls; false when it could not be made.
bool enterPrivateMountNamespace();

// Whether a runner started by this process, as its user, holds the box in a control group here:
// as root where the version 1 memory, pids and cpuacct controllers are mounted; on the unified
// hierarchy where this process's group (or KIT_CGROUP; the parent of a "kit-leaf" group that a
// runner moved it into) may be written by its user and offers memory and pids.
bool cgroupsHere();
// On the unified hierarchy, the folder of /sys/fs/cgroup in which such a runner makes its groups
// (that group, or the parent of its "kit-leaf"); empty elsewhere.
std::string unifiedPlace();
// Whether the kernel's release is MAJOR.MINOR or later.
bool kernelAtLeast(int major, int minor);

}  // namespace testsupport
