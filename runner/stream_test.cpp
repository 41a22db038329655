// The runner's stream run: a program with its standard input and output as files, its time the
// CPU time of its box, its output bound, the jury's files, a read-only working directory and the
// feedback folder. The programs are modes of the helper stream_program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string Runner = std::string(KIT_BIN_DIR) + "/runner";
const std::string Program = std::string(KIT_HELPERS_DIR) + "/stream_program";
constexpr uid_t Nobody = 65534;

using testsupport::readWhole;

std::string ownPidNamespace() {
    char link[128];
    ssize_t got = readlink("/proc/self/ns/pid", link, sizeof link - 1);
    return got > 0 ? std::string(link, static_cast<size_t>(got)) : "";
}

// The runner boxes a program when it is root or when user namespaces are allowed.
bool boxesHere(bool asNobody) {
    return (geteuid() == 0 && !asNobody) || testsupport::userNamespacesAllowed();
}

struct Ran {
    int status = -1;
    std::string out;  // what the runner printed
    std::map<std::string, std::string> record;
    std::string answer;  // KIT_RUN_OUTPUT's bytes
};

class StreamTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kit-stream-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::copy_file(Program, root_ / "program");
        fs::copy_file(Runner, root_ / "runner");
        fs::create_directory(root_ / "out");
        if (chown((root_ / "out").c_str(), Nobody, Nobody) != 0 && geteuid() == 0) ADD_FAILURE() << "chown";
        input("input\n");
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    void input(const std::string& bytes) { testsupport::writeFile(root_ / "input", bytes); }
    // A folder of the test's that the runner's user may write.
    fs::path giveFolder(const std::string& name, bool asNobody) {
        fs::path folder = root_ / name;
        fs::create_directory(folder);
        if (asNobody && chown(folder.c_str(), Nobody, Nobody) != 0) ADD_FAILURE() << "chown " << folder;
        return folder;
    }
    fs::path at(const std::string& name) const { return root_ / name; }

    // The runner on the program with these arguments, the stream settings given and any others.
    Ran run(const std::vector<std::string>& args, const std::vector<std::string>& settings, bool asNobody = false,
            int signalAfterMs = 0) {
        std::vector<std::string> environment = {
            "KIT_RUN_INPUT=" + at("input").string(), "KIT_RUN_OUTPUT=" + (root_ / "out" / "answer").string(),
            "KIT_RUN_RECORD=" + (root_ / "out" / "record").string(), "KIT_CPU_MS=2000",
            "STREAM_CALLER_PIDNS=" + ownPidNamespace(), "STREAM_TOKEN=" + token(),
            "KIT_PASS_ENV=STREAM_CALLER_PIDNS,STREAM_TOKEN"};
        for (const std::string& setting : settings) {
            std::string name = setting.substr(0, setting.find('='));
            std::erase_if(environment, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
            if (setting.find('=') != std::string::npos) environment.push_back(setting);
        }
        // Nothing of a run before: its answer could stand for this one's, and another user's
        // file is not this runner's to empty.
        fs::remove(root_ / "out" / "record");
        fs::remove(root_ / "out" / "answer");
        std::string outPath = (root_.string() + ".out");
        pid_t pid = fork();
        if (pid == 0) {
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(root_.c_str()) != 0) _exit(120);
            if (asNobody && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(121);
            for (const char* name : {"KIT_RUN_INPUT", "KIT_RUN_OUTPUT", "KIT_CPU_MS", "KIT_WALL_MS", "KIT_OUTPUT_MIB",
                                     "KIT_RUN_FILES", "KIT_WORK_READ_ONLY", "KIT_RUN_FEEDBACK", "KIT_COMPILE_SOURCE"}) {
                unsetenv(name);
            }
            for (std::string& entry : environment) putenv(entry.data());
            std::string runner = at("runner").string();
            std::vector<char*> argv{runner.data()};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(runner.c_str(), argv.data());
            _exit(122);
        }
        if (signalAfterMs > 0) {
            usleep(static_cast<useconds_t>(signalAfterMs) * 1000);
            kill(pid, SIGTERM);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        Ran ran;
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ran.out = readWhole(outPath);
        fs::remove(outPath);
        std::istringstream record(readWhole(root_ / "out" / "record"));
        for (std::string line; std::getline(record, line);) {
            size_t colon = line.find(": ");
            if (colon != std::string::npos) ran.record[line.substr(0, colon)] = line.substr(colon + 2);
        }
        ran.answer = readWhole(root_ / "out" / "answer");
        return ran;
    }

    // The program's arguments: its copy in the test's folder, then its mode.
    std::vector<std::string> program(std::vector<std::string> mode) const {
        mode.insert(mode.begin(), at("program").string());
        return mode;
    }

    std::string token() const { return root_.filename().string(); }

    // The processes of this test's programs still there.
    int programsLeft() const {
        int left = 0;
        std::string mark = "STREAM_TOKEN=" + token() + '\0';
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            if (readWhole(entry.path() / "environ").find(mark) != std::string::npos) ++left;
        }
        return left;
    }

    fs::path root_;
};

#define SKIP_UNLESS_BOXED(asNobody) \
    if (!boxesHere(asNobody)) GTEST_SKIP() << "the stream run needs a box: root, or user namespaces"

std::string randomBytes(size_t size) {
    std::mt19937 random(20270102);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// ---- How a run ends --------------------------------------------------------------------------

struct EndRow {
    const char* name;
    std::vector<std::string> mode;
    std::vector<std::string> settings;
    const char* endedBy;
    const char* exit;        // "exit-status: N" or "exit-signal: N"
    long answerBytes;        // -1: not looked at
};

void PrintTo(const EndRow& row, std::ostream* out) { *out << row.name; }

class StreamEndTest : public StreamTest, public testing::WithParamInterface<EndRow> {};

TEST_P(StreamEndTest, RecordSaysHowItEnded) {
    SKIP_UNLESS_BOXED(false);
    const EndRow& row = GetParam();
    Ran ran = run(program(row.mode), row.settings);
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_EQ(ran.record["ended-by"], row.endedBy) << ran.out;
    std::string exit = std::string(row.exit);
    std::string key = exit.substr(0, exit.find(':'));
    EXPECT_EQ(key + ": " + ran.record[key], exit);
    EXPECT_EQ(ran.record["answer"], "brought-back");
    if (row.answerBytes >= 0) {
        EXPECT_EQ(static_cast<long>(ran.answer.size()), row.answerBytes);
        EXPECT_EQ(ran.answer.find_first_not_of('x'), std::string::npos);
    }
}

constexpr long MiB = 1 << 20;

INSTANTIATE_TEST_SUITE_P(Runner, StreamEndTest, testing::Values(
    EndRow{"ExitStatus", {"exit", "7"}, {}, "itself", "exit-status: 7", 0},
    EndRow{"Signal", {"signal", "11"}, {}, "itself", "exit-signal: 11", 0},
    EndRow{"OutputAtTheBound", {"out", "1048576"}, {"KIT_OUTPUT_MIB=1"}, "itself", "exit-status: 0", MiB},
    EndRow{"OutputPastTheBound", {"out", "3000000"}, {"KIT_OUTPUT_MIB=1"}, "output", "exit-signal: 25", MiB},
    EndRow{"ErrorPastTheBound", {"err", "3000000"}, {"KIT_OUTPUT_MIB=1"}, "output", "exit-signal: 9", 0},
    EndRow{"ErrorWithinTheBound", {"err", "900000"}, {"KIT_OUTPUT_MIB=1"}, "itself", "exit-status: 0", 0},
    // Each alone within the bound, together past it.
    EndRow{"OutputAndFileTogether", {"out-and-tmp", "600000"}, {"KIT_OUTPUT_MIB=1"}, "output", "exit-status: 0", 600000},
    EndRow{"OutputAndFileWithin", {"out-and-tmp", "400000"}, {"KIT_OUTPUT_MIB=1"}, "itself", "exit-status: 0", 400000}),
    [](const testing::TestParamInfo<EndRow>& info) { return std::string(info.param.name); });

// ---- Standard input and output ---------------------------------------------------------------

TEST_F(StreamTest, CatBringsBackItsInputExactly) {
    SKIP_UNLESS_BOXED(false);
    std::string binary = randomBytes(4 * MiB + 17);
    for (const std::string& bytes : {std::string(), std::string("a\r\nb\0c", 6), binary}) {
        SCOPED_TRACE(bytes.size());
        input(bytes);
        Ran ran = run(program({"cat"}), {});
        EXPECT_EQ(ran.status, 0) << ran.out;
        EXPECT_EQ(ran.record["ended-by"], "itself");
        EXPECT_TRUE(ran.answer == bytes) << ran.answer.size() << " bytes back of " << bytes.size();
        EXPECT_EQ(ran.out, "");  // nothing but what the program wrote on standard error
    }
}

TEST_F(StreamTest, InputCannotBeChangedNorReachTheJurysFile) {
    SKIP_UNLESS_BOXED(false);
    input("input of the jury\n");
    Ran ran = run(program({"write-input"}), {});
    EXPECT_EQ(ran.answer, "input kept\n") << ran.out;
    EXPECT_EQ(readWhole(at("input")), "input of the jury\n");
    // Its standard input names a copy, not the jury's file.
    Ran named = run(program({"input-name"}), {});
    EXPECT_NE(named.answer, "no name\n");
    EXPECT_EQ(named.answer.find(root_.string()), std::string::npos) << named.answer;
}

TEST_F(StreamTest, ArgumentsAreTheProgramsOwn) {
    SKIP_UNLESS_BOXED(false);
    Ran ran = run(program({"args", "testcase.in", "two words", "feedback/"}), {});
    EXPECT_EQ(ran.answer, at("program").string() + "\nargs\ntestcase.in\ntwo words\nfeedback/\n");
}

TEST_F(StreamTest, StandardErrorIsShownSafely) {
    SKIP_UNLESS_BOXED(false);
    fs::create_directory(at("files"));
    testsupport::writeFile(at("files") / "note", "red \x1b[31m text\n");
    Ran ran = run(program({"read-files", "note"}), {"KIT_RUN_FILES=" + at("files").string()});
    EXPECT_EQ(ran.answer, "red \x1b[31m text\n");  // the answer as it was written
    // Standard error is relayed, made safe; the runner says nothing else.
    Ran err = run({"/bin/sh", "-c", "printf 'bad \\033[2J end\\n' >&2"}, {});
    EXPECT_EQ(err.record["exit-status"], "0") << err.out;
    EXPECT_EQ(err.out, "bad ?[2J end\n") << err.out;
}

TEST_F(StreamTest, TerminatedRunnerEndsTheBoxThenItself) {
    SKIP_UNLESS_BOXED(false);
    Ran ran = run(program({"spin-children", "2"}), {}, false, 300);
    EXPECT_EQ(ran.status, 128 + SIGTERM) << ran.out;
    EXPECT_TRUE(ran.record.empty());
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(programsLeft(), 0);
}

// ---- Time ------------------------------------------------------------------------------------

struct TimeRow {
    const char* name;
    bool asNobody;  // no control group: the CPU time of the box's processes counted by the runner
};

class StreamTimeTest : public StreamTest, public testing::WithParamInterface<TimeRow> {};

TEST_P(StreamTimeTest, SpinEndsAtTheCpuLimit) {
    SKIP_UNLESS_BOXED(GetParam().asNobody);
    if (GetParam().asNobody && geteuid() != 0) GTEST_SKIP() << "needs root to become uid 65534";
    Ran ran = run(program({"spin"}), {"KIT_CPU_MS=1000"}, GetParam().asNobody);
    EXPECT_EQ(ran.record["ended-by"], "cpu-time") << ran.out;
    long cpu = std::stol(ran.record["cpu-ms"]);
    EXPECT_GE(cpu, 1000);
    EXPECT_LE(cpu, GetParam().asNobody ? 1080 : 1050);
    EXPECT_EQ(ran.record["exit-signal"], "9");
}

// The box's CPU time is that of all its processes together, on its one CPU.
TEST_P(StreamTimeTest, ProcessesEndTogetherAtTheCpuLimit) {
    SKIP_UNLESS_BOXED(GetParam().asNobody);
    if (GetParam().asNobody && geteuid() != 0) GTEST_SKIP() << "needs root to become uid 65534";
    Ran ran = run(program({"spin-children", "3"}), {"KIT_CPU_MS=1000"}, GetParam().asNobody);
    EXPECT_EQ(ran.record["ended-by"], "cpu-time") << ran.out;
    long cpu = std::stol(ran.record["cpu-ms"]);
    EXPECT_GE(cpu, 1000);
    EXPECT_LE(cpu, GetParam().asNobody ? 1080 : 1050);
    // One CPU: their time together is no more than the wall time, give or take 10 ms: both are
    // rounded down, /proc counts in clock ticks of 10 ms, and a group also counts the program's start
    // through the helper, before its wall clock starts (2 ms with the sanitizers). Three processes on
    // three CPUs would show some 2000 ms more.
    EXPECT_LE(cpu, std::stol(ran.record["wall-ms"]) + 10);
}

TEST_P(StreamTimeTest, SleeperEndsAtTheWallLimit) {
    SKIP_UNLESS_BOXED(GetParam().asNobody);
    if (GetParam().asNobody && geteuid() != 0) GTEST_SKIP() << "needs root to become uid 65534";
    // The default wall limit: twice the CPU time and one second; then one set of its own.
    for (auto [settings, wall] : {std::pair<std::vector<std::string>, long>{{"KIT_CPU_MS=200"}, 1400},
                                  {{"KIT_CPU_MS=200", "KIT_WALL_MS=300"}, 300}}) {
        Ran ran = run(program({"sleep"}), settings, GetParam().asNobody);
        EXPECT_EQ(ran.record["ended-by"], "time-out") << ran.out;
        long wallMs = std::stol(ran.record["wall-ms"]);
        EXPECT_GE(wallMs, wall);
        EXPECT_LE(wallMs, wall + 150);
        EXPECT_LE(std::stol(ran.record["cpu-ms"]), 20);
        // The tick count of the wall time: 1193182/65536 ticks a second.
        EXPECT_NEAR(std::stol(ran.record["ticks"]), wallMs * 1193182.0 / 65536 / 1000, 1.01);
    }
}

INSTANTIATE_TEST_SUITE_P(Runner, StreamTimeTest,
                         testing::Values(TimeRow{"WithTheRunnersMeans", false}, TimeRow{"AsUnprivileged", true}),
                         [](const testing::TestParamInfo<TimeRow>& info) { return std::string(info.param.name); });

// ---- The jury's files, the working directory, feedback ----------------------------------------

TEST_F(StreamTest, JurysFilesAreCopiedIn) {
    SKIP_UNLESS_BOXED(false);
    fs::create_directories(at("files") / "deep" / "er");
    testsupport::writeFile(at("files") / "testcase.ans", "answer\n");
    testsupport::writeFile(at("files") / "deep" / "er" / "data", "deep data\n");
    Ran ran = run(program({"read-files", "testcase.ans", "deep/er/data", "missing"}),
                  {"KIT_RUN_FILES=" + at("files").string()});
    EXPECT_EQ(ran.answer, "answer\ndeep data\nmissing missing\n") << ran.out;
    EXPECT_EQ(readWhole(at("files") / "testcase.ans"), "answer\n");
}

// The runner's own user, and uid 65534 too where the test may become it: a box of a user
// namespace the runner is not root in, with no control group.
std::vector<bool> runnersUsers() { return geteuid() == 0 ? std::vector<bool>{false, true} : std::vector<bool>{false}; }

TEST_F(StreamTest, WorkingDirectoryReadOnlyLeavesTmpAndFeedbackWritable) {
    for (bool asNobody : runnersUsers()) {
        SCOPED_TRACE(asNobody ? "as uid 65534" : "as the test's user");
        if (!boxesHere(asNobody)) continue;
        fs::path feedback = giveFolder("feedback", asNobody);
        Ran writable = run(program({"write-places"}), {"KIT_RUN_FEEDBACK=" + feedback.string()}, asNobody);
        EXPECT_EQ(writable.answer, "work writable, tmp writable, feedback writable\n") << writable.out;
        Ran locked = run(program({"write-places"}), {"KIT_WORK_READ_ONLY=1", "KIT_RUN_FEEDBACK=" + feedback.string()},
                         asNobody);
        EXPECT_EQ(locked.answer, "work read-only, tmp writable, feedback writable\n") << locked.out;
        Ran withoutFeedback = run(program({"write-places"}), {"KIT_WORK_READ_ONLY=1"}, asNobody);
        EXPECT_EQ(withoutFeedback.answer, "work read-only, tmp writable, feedback read-only\n") << withoutFeedback.out;
    }
}

TEST_F(StreamTest, FeedbackBringsBackItsRegularFilesOnly) {
    for (bool asNobody : runnersUsers()) {
        SCOPED_TRACE(asNobody ? "as uid 65534" : "as the test's user");
        if (!boxesHere(asNobody)) continue;
        fs::path feedback = giveFolder(asNobody ? "feedback-nobody" : "feedback", asNobody);
        Ran ran = run(program({"feedback"}), {"KIT_RUN_FEEDBACK=" + feedback.string(), "KIT_WORK_READ_ONLY=1"}, asNobody);
        EXPECT_EQ(ran.record["exit-status"], "0") << ran.out;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(feedback)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"judgemessage.txt", "score.txt"}));
        EXPECT_EQ(readWhole(feedback / "judgemessage.txt"), "for the jury\n");
        EXPECT_EQ(readWhole(feedback / "score.txt"), "0.5\n");
        EXPECT_FALSE(fs::is_symlink(feedback / "teammessage.txt"));
    }
}

// Holes read back as bytes: only the bound's worth of them all comes out of the box.
TEST_F(StreamTest, FeedbackFilesTogetherStayWithinTheOutputBound) {
    if (!boxesHere(false)) GTEST_SKIP() << "the runner builds no box here";
    fs::path feedback = giveFolder("feedback-sparse", false);
    Ran ran = run(program({"sparse-feedback"}), {"KIT_RUN_FEEDBACK=" + feedback.string(), "KIT_OUTPUT_MIB=1"}, false);
    EXPECT_EQ(ran.record["exit-status"], "0") << ran.status << " " << ran.out;
    uintmax_t total = 0;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(feedback)) {
        total += fs::file_size(entry.path());
        ++files;
    }
    EXPECT_EQ(files, 64u);
    EXPECT_EQ(total, uintmax_t{1} << 20);
}

// ---- Refusals --------------------------------------------------------------------------------

struct RefusalRow {
    const char* name;
    std::vector<std::string> settings;  // "NAME" alone takes the setting away
    const char* said;                   // a part of the one line
};

void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

class StreamRefusalTest : public StreamTest, public testing::WithParamInterface<RefusalRow> {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        fs::create_directories(at("links"));
        fs::create_symlink("/etc/hostname", at("links") / "link");
        fs::create_directories(at("special") / "inside");
        ASSERT_EQ(mkfifo((at("special") / "inside" / "fifo").c_str(), 0644), 0);
        fs::create_directories(at("clash") / "feedback");
        fs::create_directories(at("out-feedback"));
    }
};

TEST_P(StreamRefusalTest, OneLineAndStatus64) {
    const RefusalRow& row = GetParam();
    std::vector<std::string> settings;
    for (const std::string& setting : row.settings) {
        std::string value = setting;
        size_t place = value.find("@");
        if (place != std::string::npos) value.replace(place, 1, root_.string() + "/");
        settings.push_back(value);
    }
    Ran ran = run(program({"cat"}), settings);
    EXPECT_EQ(ran.status, 64) << ran.out;
    EXPECT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 1) << ran.out;
    EXPECT_NE(ran.out.find(row.said), std::string::npos) << ran.out;
    EXPECT_TRUE(ran.record.empty());
}

INSTANTIATE_TEST_SUITE_P(Runner, StreamRefusalTest, testing::Values(
    RefusalRow{"InputEmpty", {"KIT_RUN_INPUT="}, "KIT_RUN_INPUT"},
    RefusalRow{"InputMissing", {"KIT_RUN_INPUT=@none"}, "KIT_RUN_INPUT"},
    RefusalRow{"InputAFolder", {"KIT_RUN_INPUT=@links"}, "KIT_RUN_INPUT"},
    RefusalRow{"OutputNotSet", {"KIT_RUN_OUTPUT"}, "KIT_RUN_OUTPUT"},
    RefusalRow{"OutputUnwritable", {"KIT_RUN_OUTPUT=@none/answer"}, "KIT_RUN_OUTPUT"},
    RefusalRow{"CpuNotSet", {"KIT_CPU_MS"}, "KIT_CPU_MS"},
    RefusalRow{"CpuZero", {"KIT_CPU_MS=0"}, "KIT_CPU_MS"},
    RefusalRow{"CpuNotANumber", {"KIT_CPU_MS=1s"}, "KIT_CPU_MS"},
    RefusalRow{"WallNegative", {"KIT_WALL_MS=-5"}, "KIT_WALL_MS"},
    RefusalRow{"OutputBoundZero", {"KIT_OUTPUT_MIB=0"}, "KIT_OUTPUT_MIB"},
    RefusalRow{"FilesNotAFolder", {"KIT_RUN_FILES=@input"}, "KIT_RUN_FILES"},
    RefusalRow{"FilesHoldALink", {"KIT_RUN_FILES=@links"}, "\"link\""},
    RefusalRow{"FilesHoldAFifoDeepDown", {"KIT_RUN_FILES=@special"}, "\"inside/fifo\""},
    RefusalRow{"FilesHoldTheFeedbackFolder", {"KIT_RUN_FILES=@clash", "KIT_RUN_FEEDBACK=@out-feedback"}, "\"feedback\""},
    RefusalRow{"ReadOnlyTwo", {"KIT_WORK_READ_ONLY=2"}, "KIT_WORK_READ_ONLY"},
    RefusalRow{"FeedbackMissing", {"KIT_RUN_FEEDBACK=@none"}, "KIT_RUN_FEEDBACK"},
    RefusalRow{"WithACompile", {"KIT_COMPILE_SOURCE=@input", "KIT_COMPILE_AS=a.c"}, "KIT_RUN_INPUT"}),
    [](const testing::TestParamInfo<RefusalRow>& info) { return std::string(info.param.name); });

TEST_F(StreamTest, NoProgramIsRefusedAndAMissingOneNotStarted) {
    Ran none = run({}, {});
    EXPECT_EQ(none.status, 64) << none.out;
    SKIP_UNLESS_BOXED(false);
    Ran missing = run({at("no-such-program").string()}, {});
    EXPECT_EQ(missing.status, 2) << missing.out;
    EXPECT_EQ(missing.record["ended-by"], "not-started");
    EXPECT_EQ(missing.record["answer"], "absent");
    EXPECT_EQ(missing.answer, "");
}

// A resident runner takes a stream run's settings as the fields of its request.
TEST_F(StreamTest, ResidentRunnerCarriesTheStreamSettings) {
    SKIP_UNLESS_BOXED(false);
    std::string bytes = randomBytes(100000);
    input(bytes);
    std::string request = "dir=" + root_.string() + "\targ=" + at("program").string() + "\targ=cat" +
                          "\tset=KIT_RUN_INPUT=" + at("input").string() + "\tset=KIT_RUN_OUTPUT=" +
                          (root_ / "out" / "answer").string() + "\tset=KIT_CPU_MS=1000\trecord=" +
                          (root_ / "out" / "record").string() + "\n" + "dir=" + root_.string() + "\targ=" +
                          at("program").string() + "\targ=spin\tset=KIT_RUN_INPUT=" + at("input").string() +
                          "\tset=KIT_RUN_OUTPUT=" + (root_ / "out" / "spun").string() + "\tset=KIT_CPU_MS=300\trecord=" +
                          (root_ / "out" / "spin-record").string() + "\n";
    testsupport::writeFile(at("requests"), request);
    testsupport::RunOptions options;
    options.input = at("requests");
    options.environment = {"KIT_RUNNER_MODE=resident", "STREAM_CALLER_PIDNS=" + ownPidNamespace(),
                           "KIT_PASS_ENV=STREAM_CALLER_PIDNS"};
    testsupport::ProgramRun ran = testsupport::runProgram(at("runner").string(), {}, root_, options);
    EXPECT_EQ(ran.out, "ended\t0\nended\t0\n") << ran.err;
    EXPECT_TRUE(readWhole(root_ / "out" / "answer") == bytes);
    EXPECT_NE(readWhole(root_ / "out" / "record").find("ended-by: itself\n"), std::string::npos);
    EXPECT_NE(readWhole(root_ / "out" / "spin-record").find("ended-by: cpu-time\n"), std::string::npos);
}

}  // namespace
