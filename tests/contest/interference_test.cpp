// Interference measured, with the kit's own runner and its wait-ms: a contestant that tries to
// slow every other run down costs the contest only its own runs, and a confirmation on a CPU
// that something else takes is run again elsewhere. Skipped where the runner's record does not
// say the wait (another runner) or the machine has too few CPUs.
#include "contest_cases.h"
#include "grading.h"
#include "standings_parts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <csignal>
#include <ostream>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace contesttest;
using testsupport::writeFile;

namespace {

void writeTests(const fs::path& contest, int count) {
    const char* inputs[] = {"3 2 0 1\r\n10 5\r\n30 3\r\n", "3 1 0 1 10 5 30 3\r\n"};
    const char* answers[] = {"110\r\n", "140\r\n"};
    for (int k = 1; k <= count; ++k) {
        writeFile(contest / ("job/" + std::to_string(k) + ".in"), inputs[k % 2]);
        writeFile(contest / ("job/" + std::to_string(k) + ".OUT"), answers[k % 2]);
    }
}

// Whether the kit's runner writes wait-ms in its run record: asked once, on the kit's probe.
bool runnerSaysTheWait() {
    static const bool says = [] {
        testsupport::ScratchDirectory scratch("kit-wait-probe");
        fs::path dir = scratch.path();
        writeTests(dir / "c", 1);
        fs::copy_file(dir / "c/job/1.in", dir / "job.in");
        fs::copy_file(BinDir + "/eval", dir / "eval.exe");
        fs::create_symlink(BinDir + "/kit-probe", dir / "job.exe");
        writeFile(dir / "borderou.rez", "Problema JOB\r\n");
        writeFile(dir / "log.txt", "");
        testsupport::RunOptions options;
        options.environment = {"KIT_TASK=job", "KIT_RUN_RECORD=" + (dir / "record").string()};
        testsupport::runProgram(BinDir + "/runner", {"job.exe", "1", "probe", "1"}, dir, options);
        return fs::exists(dir / "record") && testsupport::readWhole(dir / "record").find("\nwait-ms: ") != std::string::npos;
    }();
    return says;
}

const char NoWait[] = "the runner's record here does not say wait-ms, which these cases measure by";

size_t usableCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<size_t>(CPU_COUNT(&set)) : 0;
}

// The load average of the last minute.
double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

long gradeTimed(const std::vector<std::string>& args, const fs::path& root, testsupport::ProgramRun& run) {
    auto start = std::chrono::steady_clock::now();
    run = gradeContest(args, root);
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

TEST(Interference, TheSlowdownAttackerCostsTheContestOnlyItsOwnRuns) {
    if (!runnerSaysTheWait()) GTEST_SKIP() << NoWait;
    if (usableCpuCount() < 15) GTEST_SKIP() << "needs 15 CPUs, one for each of 14 honest contestants and the attacker";
    testsupport::ScratchDirectory scratch("kit-slowdown");
    fs::path root = scratch.path();
    std::vector<Entry> honest;
    for (int i = 0; i < 14; ++i) honest.push_back({"H" + std::to_string(i), "job", "helper:contest_spinner"});
    for (const char* contest : {"honest", "attacked"}) {
        writeTests(root / contest, 3);
        addContestants(root / contest, honest);
    }
    addContestants(root / "attacked", {{"Zed", "job", "helper:contest_slowdown"}});

    testsupport::ProgramRun alone, attacked;
    long aloneMs = gradeTimed({"honest", "-o", "alone"}, root, alone);
    long attackedMs = gradeTimed({"attacked", "-o", "beside"}, root, attacked);

    EXPECT_TRUE(gradedWhole(alone.status, root / "alone")) << alone.status << alone.err;
    EXPECT_TRUE(gradedWhole(attacked.status, root / "beside")) << attacked.status << attacked.err;
    auto without = resultsOf(root / "alone");
    auto with = resultsOf(root / "beside");
    ASSERT_EQ(without.size(), 42U);
    ASSERT_EQ(with.size(), 45U);
    size_t confirmedBeside = 0;
    for (const auto& [key, run] : without) {
        SCOPED_TRACE(std::get<0>(key) + " test " + std::to_string(std::get<2>(key)));
        EXPECT_EQ(run.verdict, contest::Verdict::Correct);
        EXPECT_EQ(with[key].verdict, run.verdict);
        EXPECT_EQ(with[key].points, run.points);
        confirmedBeside += with[key].confirmedAlone ? 1 : 0;
    }
    EXPECT_EQ((with[{"Zed", "job", 1}].verdict), contest::Verdict::Wrong);
    double load = loadAverage();
    if (load * 2 > static_cast<double>(usableCpuCount()))
        GTEST_SKIP() << "the verdicts held; the times are not compared, the machine being busy (load average " << load
                     << "): without the attacker " << aloneMs << " ms, beside it " << attackedMs << " ms";
    EXPECT_LE(attackedMs * 2, aloneMs * 3) << "without the attacker " << aloneMs << " ms, beside it " << attackedMs
                                           << " ms; honest runs confirmed alone beside it: " << confirmedBeside;
}

// A busy process beside the contestant's runs, started by a stand-in runner once grade-contest
// has chosen the run's CPU (the stand-in is pinned to it): on that CPU, or on its neighbour, for
// the first runs; or on CPU 0 from before the grading starts.
struct Busy {
    std::string name;
    std::string where;  // "own", "neighbour", or "cpu0" (from the start, all along)
    int busyRuns;       // the runs that get it ("own", "neighbour")
    int runs;           // the contestant's runs at least, when the busy process disturbs them
};

const Busy BusyCases[] = {
    {"OnItsCpuInTheRunAndItsFirstConfirmation", "own", 2, 3},
    {"OnTheNeighbourOfItsCpu", "neighbour", 3, 1},
    {"OnCpuZeroAllAlong", "cpu0", 0, 2},
};

void PrintTo(const Busy& c, std::ostream* out) { *out << c.name; }

const char BusyStandIn[] =
    "#!/bin/sh\n"
    "case \"$(readlink job.exe)\" in *kit-probe) exec \"$REAL_RUNNER\" \"$@\";; esac\n"
    "n=$(cat \"$RUN_COUNT\" 2>/dev/null || echo 0)\n"
    "n=$((n + 1))\n"
    "echo $n > \"$RUN_COUNT\"\n"
    "cpu=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/$$/status)\n"
    "echo \"$cpu\" >> \"$RUN_CPUS\"\n"
    "busy=\n"
    "if [ $n -le $BUSY_RUNS ]; then\n"
    "  target=$cpu\n"
    "  if [ \"$BUSY_WHERE\" = neighbour ]; then target=$(( (cpu + 1) % $(nproc --all) )); fi\n"
    "  taskset -c $target sh -c 'while :; do :; done' &\n"
    "  busy=$!\n"
    "  sleep 0.1\n"  // spinning before the run starts
    "fi\n"
    "\"$REAL_RUNNER\" \"$@\"\n"
    "status=$?\n"
    "if [ -n \"$busy\" ]; then kill $busy; fi\n"
    "w=$(sed -n 's/^wait-ms: //p' \"$KIT_RUN_RECORD\")\n"
    "echo \"${w:--1}\" >> \"$RUN_WAITS\"\n"
    "exit $status\n";

class BusyCpu : public testing::TestWithParam<Busy> {
protected:
    testsupport::ScratchDirectory scratch{"kit-busy"};
    fs::path root = scratch.path();
};

std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(fs::exists(file) ? testsupport::readWhole(file) : std::string());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A process spinning on CPU 0 as long as it lives.
class Spinner {
public:
    Spinner() {
        pid_ = fork();
        if (pid_ == 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(0, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(1);
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;
        }
    }
    ~Spinner() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

private:
    pid_t pid_;
};

TEST_P(BusyCpu, HonestRunsKeepTheirVerdictsAndAStarvedConfirmationIsRunAgain) {
    const Busy& c = GetParam();
    if (!runnerSaysTheWait()) GTEST_SKIP() << NoWait;
    if (usableCpuCount() < 3) GTEST_SKIP() << "needs 3 CPUs, for a confirmation to move to another";
    if (::access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/taskset to pin the busy process";
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (c.where == "cpu0" && (sched_getaffinity(0, sizeof mine, &mine) != 0 || !CPU_ISSET(0, &mine)))
        GTEST_SKIP() << "CPU 0 is not one this process may use";
    fs::create_directories(root / "bin");
    for (const char* program : {"grade-contest", "eval", "kit-probe"}) fs::copy_file(BinDir + "/" + program, root / "bin" / program);
    writeFile(root / "bin/runner", BusyStandIn);
    fs::permissions(root / "bin/runner", fs::perms::owner_all);
    writeTests(root / "contest", 1);
    addContestants(root / "contest", {{"Ana", "job", "helper:contest_spinner"}});
    testsupport::RunOptions options;
    options.environment = {testsupport::PerTestRunner, "REAL_RUNNER=" + BinDir + "/runner", "RUN_COUNT=" + (root / "count").string(),
                           "RUN_CPUS=" + (root / "cpus").string(), "RUN_WAITS=" + (root / "waits").string(), "BUSY_WHERE=" + c.where,
                           "BUSY_RUNS=" + std::to_string(c.busyRuns)};
    std::unique_ptr<Spinner> spinner;
    if (c.where == "cpu0") spinner = std::make_unique<Spinner>();

    testsupport::ProgramRun run = testsupport::runProgram((root / "bin/grade-contest").string(),
                                                          {"contest", "-o", "out", "-j", "1"}, root, options);
    spinner.reset();

    // 3 when the machine's other users took the CPU of every confirmation left.
    EXPECT_TRUE(gradedWhole(run.status, root / "out")) << run.status << run.out << run.err;
    auto runs = resultsOf(root / "out");
    ASSERT_EQ(runs.size(), 1U);
    const contest::RunResult& result = runs.begin()->second;
    EXPECT_EQ(result.verdict, contest::Verdict::Correct);
    std::vector<long> waits;
    for (const auto& line : linesOf(root / "waits")) waits.push_back(std::stol(line));
    std::vector<std::string> cpus = linesOf(root / "cpus");
    ASSERT_EQ(cpus.size(), waits.size());
    ASSERT_GE(waits.size(), 1U);
    ASSERT_LE(waits.size(), static_cast<size_t>(1 + contest::MostConfirmations));
    auto disturbed = [](long wait) { return wait * 100 > 2032L * contest::DefaultMaxWaitPercent; };
    std::string seen;
    for (size_t i = 0; i < waits.size(); ++i) seen += " cpu " + cpus[i] + " wait " + std::to_string(waits[i]) + ";";
    {
        SCOPED_TRACE("runs:" + seen);
        // Every run that was followed by another was kept from its CPU; the last stands, clean unless
        // there was no confirmation left.
        for (size_t i = 0; i + 1 < waits.size(); ++i) EXPECT_TRUE(disturbed(waits[i]));
        if (waits.size() <= static_cast<size_t>(contest::MostConfirmations)) {
            EXPECT_FALSE(disturbed(waits.back()));
            EXPECT_EQ(result.confirmedAlone, waits.size() > 1);
        } else {
            EXPECT_EQ(result.unconfirmed, disturbed(waits.back()));
        }
        // Each confirmation of the run on a CPU not tried for it before.
        for (size_t i = 2; i < cpus.size(); ++i) {
            for (size_t j = 1; j < i; ++j) EXPECT_NE(cpus[i], cpus[j]);
        }
        if (c.where == "cpu0") {
            for (size_t i = 1; i < cpus.size(); ++i) EXPECT_NE(cpus[i], "0") << "a confirmation went to the busy CPU";
        }
    }
    if (waits.size() < static_cast<size_t>(c.runs)) {
        GTEST_SKIP() << "the busy process took too little of the box's CPU to disturb the runs it was beside:" << seen;
    }
}

INSTANTIATE_TEST_SUITE_P(Busy, BusyCpu, testing::ValuesIn(BusyCases),
                         [](const testing::TestParamInfo<Busy>& info) { return info.param.name; });

}  // namespace
