// The resident runner: its protocol, its verdicts against `runner` run per test, nothing passing
// from one run to the next through the means it reuses, and the end of a run when it dies.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string Runner = std::string(KIT_BIN_DIR) + "/runner";
std::string helper(const std::string& name) { return std::string(KIT_HELPERS_DIR) + "/" + name; }

// A contest folder of the job task: its input, the reference answer of test 1, the kit's checker.
void makeContest(const fs::path& folder) {
    fs::create_directories(folder);
    testsupport::writeFile(folder / "job.in", "3 2\r\n1 5\r\n2 3\r\n4 1\r\n");
    testsupport::writeFile(folder / "1.OUT", "9\r\n");
    fs::copy_file(std::string(KIT_BIN_DIR) + "/eval", folder / "eval");
}

struct TestRun {
    std::string program;  // argument 1
    std::string out;      // what the runner and the checker printed
    std::string record;   // the run record
};

std::string requestFor(const fs::path& folder, const std::string& program, const fs::path& out, const fs::path& record) {
    return "dir=" + folder.string() + "\targ=" + program + "\targ=1\targ=Ana\targ=1\tout=" + out.string() +
           "\trecord=" + record.string() + "\n";
}

// Runs the programs as tests of the folder, one after another, through one resident runner: its
// answers, and each test's output and record.
std::vector<std::string> throughResident(const fs::path& folder, std::vector<TestRun>& tests) {
    std::string requests;
    for (size_t i = 0; i < tests.size(); ++i) {
        requests += requestFor(folder, tests[i].program, folder.parent_path() / ("out" + std::to_string(i)),
                               folder.parent_path() / ("record" + std::to_string(i)));
    }
    fs::path input = folder.parent_path() / "requests";
    testsupport::writeFile(input, requests);
    testsupport::RunOptions options;
    options.input = input;
    options.environment = {"KIT_RUNNER_MODE=resident"};
    testsupport::ProgramRun run = testsupport::runProgram(Runner, {}, folder, options);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> answers;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    for (size_t i = 0; i < tests.size(); ++i) {
        tests[i].out = testsupport::readWhole(folder.parent_path() / ("out" + std::to_string(i)));
        tests[i].record = testsupport::readWhole(folder.parent_path() / ("record" + std::to_string(i)));
    }
    return answers;
}

std::string recordValue(const std::string& record, const std::string& key) {
    std::smatch match;
    if (!std::regex_search(record, match, std::regex("(^|\n)" + key + ": ([^\n]*)"))) return "";
    return match[2];
}

// The time line varies from run to run; the rest is the verdict.
std::string withoutTime(const std::string& out) {
    return std::regex_replace(out, std::regex("[0-9]+\\.[0-9]{3} secunde!"), "T secunde!");
}

bool boxedAsRoot() { return geteuid() == 0; }

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The group a resident runner holds, or empty where it holds none: root's version 1 pids group,
// or its version 2 group beside the runs' where memory.peak can be reset (Linux 6.12; before, each
// run makes its group anew), root's or a user's in the subtree delegated to it.
fs::path heldGroupOf(pid_t resident) {
    if (!testsupport::cgroupsHere()) return {};
    std::string name = "kit-runner-" + std::to_string(resident);
    std::string place = testsupport::unifiedPlace();
    if (place.empty()) return "/sys/fs/cgroup/pids/" + name;
    return testsupport::kernelAtLeast(6, 12) ? fs::path(place) / name : fs::path();
}

#define SKIP_UNLESS_ROOT_BOXES() \
    if (!boxedAsRoot()) GTEST_SKIP() << "the resident runner holds its means as root only"

// A user's resident runner holds its version 2 group alone, in the subtree delegated to it; its
// runs boxed in user namespaces of their own.
bool holdsAGroupAsUser() {
    return !boxedAsRoot() && !testsupport::unifiedPlace().empty() && testsupport::cgroupsHere() &&
           testsupport::userNamespacesAllowed();
}

#define SKIP_UNLESS_IT_HOLDS_A_GROUP()                                                                       \
    if (!boxedAsRoot() && !holdsAGroupAsUser())                                                              \
    GTEST_SKIP() << "the resident runner holds a group as root, or as a user with a delegated subtree of the " \
                    "unified hierarchy"

TEST(ResidentRunner, RefusesARequestItCannotRead) {
    testsupport::ScratchDirectory scratch;
    fs::path input = scratch.path() / "requests";
    testsupport::writeFile(input, "arg=job\nbogus=1\tdir=/tmp\nno equals sign\ndir=/tmp\tset=HOME=/\n"
                                  "dir=/tmp\tset=KIT_RUNNER_MODE=x\ndir=/tmp\\x\n");
    testsupport::RunOptions options;
    options.input = input;
    options.environment = {"KIT_RUNNER_MODE=resident"};
    testsupport::ProgramRun run = testsupport::runProgram(Runner, {}, scratch.path(), options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "refused\tdir\nrefused\tbogus=1\nrefused\tno equals sign\nrefused\tset=HOME=/\n"
                       "refused\tset=KIT_RUNNER_MODE=x\nrefused\tdir=/tmp\\x\n");
}

// A setting of the request is the run's, as the same setting in the environment of `runner`: a
// bad value refused (64), a good one in force for that run alone.
TEST(ResidentRunner, TakesTheSettingsOfEachRequest) {
    testsupport::ScratchDirectory scratch;
    fs::path folder = scratch.path() / "contest";
    makeContest(folder);
    fs::copy_file(std::string(KIT_BIN_DIR) + "/job", folder / "job");
    fs::path record = scratch.path() / "record";
    std::string request = "dir=" + folder.string() + "\targ=job\targ=1\targ=Ana\targ=1\trecord=" + record.string();
    fs::path input = scratch.path() / "requests";
    testsupport::writeFile(input, request + "\tset=KIT_MEMORY_MIB=lots\n" + request + "\tset=KIT_TASK=nosuchtask\n" +
                                      request + "\n");
    testsupport::RunOptions options;
    options.input = input;
    options.environment = {"KIT_RUNNER_MODE=resident"};
    testsupport::ProgramRun run = testsupport::runProgram(Runner, {}, folder, options);
    testsupport::ProgramRun badValue =
        testsupport::runProgram(Runner, {"job", "1", "Ana", "1"}, folder, {"/dev/null", 60, {"KIT_MEMORY_MIB=lots"}});
    EXPECT_EQ(badValue.status, 64);
    EXPECT_EQ(run.out, "ended\t64\nended\t64\nended\t1\n");
}

// Each program as a test through `runner` and through one resident runner: the same status,
// lines and score lines.
TEST(ResidentRunner, JudgesAsTheRunnerRunPerTest) {
    testsupport::ScratchDirectory scratch;
    std::vector<std::pair<std::string, std::string>> programs = {
        {"job", std::string(KIT_BIN_DIR) + "/job"},        // the right answer
        {"quick", helper("runner_quick")},                 // a wrong one
        {"raise", helper("runner_raise")},                 // ended by its own signal
        {"absent", ""},                                    // no such program
    };
    fs::path perTest = scratch.path() / "per-test" / "contest";
    fs::path resident = scratch.path() / "resident" / "contest";
    for (const fs::path& folder : {perTest, resident}) {
        makeContest(folder);
        for (const auto& [name, source] : programs) {
            if (!source.empty()) fs::copy_file(source, folder / name);
        }
    }
    std::vector<TestRun> tests;
    for (const auto& program : programs) tests.push_back({program.first, "", ""});
    std::vector<std::string> answers = throughResident(resident, tests);
    ASSERT_EQ(answers.size(), tests.size());
    for (size_t i = 0; i < tests.size(); ++i) {
        testsupport::ProgramRun alone = testsupport::runProgram(Runner, {tests[i].program, "1", "Ana", "1"}, perTest);
        EXPECT_EQ(answers[i], "ended\t" + std::to_string(alone.status)) << tests[i].program;
        EXPECT_EQ(withoutTime(tests[i].out), withoutTime(alone.out)) << tests[i].program;
    }
    EXPECT_EQ(testsupport::readWhole(resident / "borderou.rez"), testsupport::readWhole(perTest / "borderou.rez"));
    EXPECT_NE(testsupport::readWhole(resident / "borderou.rez").find("CORECT"), std::string::npos);
}

// A trace left in a means the resident runner reuses, and a look for it in the next run of the
// same resident runner: the plant sees its trace, the look finds nothing.
struct TraceCase {
    const char* means;
    std::vector<const char*> planted;  // what the plant must report
};

class ResidentTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(ResidentTrace, NothingPassesToTheNextRun) {
    const TraceCase& trace = GetParam();
    if (std::string(trace.means) == "group") {
        SKIP_UNLESS_IT_HOLDS_A_GROUP();
    } else {
        SKIP_UNLESS_ROOT_BOXES();
    }
    testsupport::ScratchDirectory scratch;
    fs::path folder = scratch.path() / "contest";
    makeContest(folder);
    std::string plant = std::string("plant-") + trace.means;
    std::string look = std::string("look-") + trace.means;
    fs::copy_file(helper("resident_trace"), folder / plant);
    fs::copy_file(helper("resident_trace"), folder / look);
    std::vector<TestRun> tests = {{plant, "", ""}, {look, "", ""}};
    throughResident(folder, tests);
    ASSERT_NE(recordValue(tests[0].record, "confinement").find("pid-ns"), std::string::npos)
        << "not boxed: " << tests[0].record;
    for (const char* what : trace.planted) {
        EXPECT_NE(tests[0].out.find(std::string("planted: ") + what), std::string::npos) << what << "\n" << tests[0].out;
    }
    if (std::string(trace.means) == "file" || std::string(trace.means) == "devices") {
        // Only the box's own places took a file, and no device changed: the root's other places
        // are read-only, the devices the system's, and no node of the box's own is a device.
        EXPECT_EQ(countOf(tests[0].out, "planted: "), trace.planted.size()) << tests[0].out;
    }
    EXPECT_NE(tests[1].out.find("nothing found"), std::string::npos) << tests[1].out;
    EXPECT_EQ(tests[1].out.find("found: "), std::string::npos) << tests[1].out;
    if (std::string(trace.means) == "group" && testsupport::cgroupsHere()) {
        // The plant's own counters show what it did (and the refused process); the next run's
        // start from nothing.
        EXPECT_GE(std::stoll(recordValue(tests[0].record, "cpu-ms")), 250) << tests[0].record;
        EXPECT_GE(std::stoll(recordValue(tests[0].record, "memory-kib")), 60000) << tests[0].record;
        EXPECT_EQ(recordValue(tests[0].record, "ended-by"), "processes") << tests[0].record;
        EXPECT_LT(std::stoll(recordValue(tests[1].record, "cpu-ms")), 100) << tests[1].record;
        EXPECT_LT(std::stoll(recordValue(tests[1].record, "memory-kib")), 8192) << tests[1].record;
        EXPECT_EQ(recordValue(tests[1].record, "ended-by"), "itself") << tests[1].record;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Means, ResidentTrace,
    testing::Values(TraceCase{"listener", {"unix listener"}}, TraceCase{"abstract", {"abstract socket in flight"}},
                    TraceCase{"file", {"file /work/kit-trace", "file /tmp/kit-trace", "file /dev/shm/kit-trace"}},
                    TraceCase{"group", {"processor time", "memory", "processes refused"}},
                    // System V IPC is refused in the box: nothing can be planted, and the look
                    // stands guard should it ever be allowed.
                    TraceCase{"ipc", {}},
                    // The devices of a template's box are nodes of its own, not binds: none may be
                    // changed, and none made anew.
                    TraceCase{"devices", {}}),
    [](const testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.means); });

// Killed outright in the middle of a run, the resident runner leaves nothing: the run under way
// ends its box and itself.
TEST(ResidentRunner, ItsDeathEndsTheRunUnderWay) {
    SKIP_UNLESS_IT_HOLDS_A_GROUP();
    testsupport::ScratchDirectory scratch;
    fs::path folder = scratch.path() / "contest";
    makeContest(folder);
    std::string name = "fv" + std::to_string(getpid());
    fs::copy_file(helper("runner_forever"), folder / name);
    int requests[2];
    ASSERT_EQ(pipe(requests), 0);
    pid_t resident = fork();
    if (resident == 0) {
        dup2(requests[0], 0);
        close(requests[1]);
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("KIT_RUNNER_MODE", "resident", 1);
        execl(Runner.c_str(), Runner.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(requests[0]);
    std::string request = requestFor(folder, name, scratch.path() / "out", scratch.path() / "record");
    ASSERT_EQ(write(requests[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
    // Found by the name it is run by (its first argument): a user's box runs it from /program.
    auto running = [&name] {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream cmdline(entry.path() / "cmdline");
            std::string first;
            if (cmdline && std::getline(cmdline, first, '\0') && first == name) return true;
        }
        return false;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(running()) << "the program never started";
    fs::path held = heldGroupOf(resident);
    if (!held.empty()) {
        EXPECT_TRUE(fs::exists(held)) << "the resident runner holds no group";
    }
    kill(resident, SIGKILL);
    waitpid(resident, nullptr, 0);
    close(requests[1]);
    // Well before the time-out (37 ticks from the start) would end it.
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(running()) << "the program outlived the resident runner";
    EXPECT_EQ(testsupport::readWhole(folder / "borderou.rez").find("Testul"), std::string::npos);
    // Its groups, named after it, are removed by the next runner (if no other has done so).
    if (held.empty()) return;
    fs::copy_file(std::string(KIT_BIN_DIR) + "/job", folder / "job");
    testsupport::ProgramRun next = testsupport::runProgram(Runner, {"job", "1", "Ana", "1"}, folder);
    EXPECT_EQ(next.status, 1) << next.out << next.err;
    EXPECT_FALSE(fs::exists(held)) << held << " left after the next run";
}

}  // namespace
