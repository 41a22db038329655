// Removing whatever a program left: each row builds a tree as the user that removes it (uid 65534
// when the test runs as root, so that closed modes hold), then removes it with only a few dozen
// descriptors allowed, in a process of its own.
#include "tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "support.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t Nobody = 65534;
constexpr rlim_t OpenFilesAllowed = 48;

// Each maker builds below the directory "tree" of the current directory; false when it could not.
using Maker = bool (*)();

bool makeFile(int at, const char* name, mode_t mode) {
    int fd = openat(at, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return fd >= 0 && close(fd) == 0;
}

// A chain of directories one name deep each, deeper than any path ("d/" 2100 times), every
// level holding a file, a closed empty directory and a closed directory with a file; every tenth
// level closed.
bool deepChainWithBranches() {
    int at = open("tree", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 2100 && at >= 0; ++level) {
        if (!makeFile(at, "f", 0) || mkdirat(at, "e", 0) != 0 || mkdirat(at, "b", 0700) != 0) return false;
        int branch = openat(at, "b", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (branch < 0 || !makeFile(branch, "x", 0600) || fchmod(branch, 0) != 0 || close(branch) != 0) return false;
        if (mkdirat(at, "d", 0700) != 0) return false;
        int next = openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (level % 10 == 9 && fchmod(at, 0) != 0) return false;
        close(at);
        at = next;
    }
    return at >= 0 && close(at) == 0;
}

// A few levels, each directory holding many files and many directories, some closed.
bool wideTree() {
    for (int i = 0; i < 60; ++i) {
        std::string dir = "tree/w" + std::to_string(i);
        if (mkdir(dir.c_str(), 0700) != 0) return false;
        for (int j = 0; j < 20; ++j) {
            std::string sub = dir + "/s" + std::to_string(j);
            if (mkdir(sub.c_str(), 0700) != 0 || !makeFile(AT_FDCWD, (sub + "/file").c_str(), 0644)) return false;
            if (j % 3 == 0 && chmod(sub.c_str(), 0) != 0) return false;
        }
        if (!makeFile(AT_FDCWD, (dir + "/file").c_str(), 0) || (i % 7 == 0 && chmod(dir.c_str(), 0500) != 0)) {
            return false;
        }
    }
    return chmod("tree", 0) == 0;
}

// Links: to a directory outside with a file in it, to "/", to itself, and a hard link to a file
// outside; the link goes, what it names stays.
bool links() {
    return mkdir("outside", 0700) == 0 && makeFile(AT_FDCWD, "outside/kept", 0644) &&
           symlink("../outside", "tree/to-outside") == 0 && symlink("/", "tree/to-root") == 0 &&
           symlink("loop", "tree/loop") == 0 && link("outside/kept", "tree/hard") == 0 && mkdir("tree/d", 0700) == 0 &&
           symlink("../../outside", "tree/d/up") == 0 && chmod("tree/d", 0) == 0;
}

struct Row {
    const char* name;
    Maker make;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class RemoveTreeTest : public testing::TestWithParam<Row> {};

TEST_P(RemoveTreeTest, LeavesNothingOfTheTreeAndAllElse) {
    testsupport::ScratchDirectory scratch("kit-tree");
    bool asRoot = geteuid() == 0;
    if (asRoot) {
        fs::permissions(scratch.path(), fs::perms::all);
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (asRoot && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(100);
        if (chdir(scratch.path().c_str()) != 0 || mkdir("tree", 0700) != 0) _exit(101);
        if (!GetParam().make()) _exit(102);
        rlimit files{OpenFilesAllowed, OpenFilesAllowed};
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(103);
        int err = runner::removeTree("tree");
        _exit(err == 0 ? 0 : 110 + (err > 100 ? 100 : err));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "exit 110 + errno, or a step of the making (100 to 103)";
    EXPECT_FALSE(fs::exists(scratch.path() / "tree"));
    if (fs::exists(scratch.path() / "outside")) {
        EXPECT_EQ(testsupport::readWhole(scratch.path() / "outside" / "kept"), "");
        EXPECT_EQ(fs::hard_link_count(scratch.path() / "outside" / "kept"), 1u);
    }
    // What is left of a failed row goes with the system's own tools, which walk any depth.
    if (fs::exists(scratch.path() / "tree")) {
        std::string tree = "'" + (scratch.path() / "tree").string() + "'";
        EXPECT_EQ(std::system(("chmod -R u+rwx " + tree + " && rm -rf " + tree).c_str()), 0);
    }
}

TEST(RemoveTree, AMissingTreeIsNoFailure) {
    EXPECT_EQ(runner::removeTree("/nonexistent/kit-tree"), 0);
}

std::string rowName(const testing::TestParamInfo<Row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Runner, RemoveTreeTest,
                         testing::Values(Row{"DeepChainWithClosedBranches", deepChainWithBranches},
                                         Row{"WideTreeWithClosedDirectories", wideTree}, Row{"Links", links}),
                         rowName);

}  // namespace
