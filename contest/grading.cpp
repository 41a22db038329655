#include "grading.h"

#include "cellfile.h"
#include "cpuidle.h"
#include "escape.h"
#include "files.h"
#include "runlimits.h"
#include "standings.h"
#include "numbers.h"
#include "packagecell.h"
#include "validate.h"
#include "progress.h"
#include "stop.h"
#include "stopping.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace contest {

namespace {

// The time limit: 37 ticks of the 1193182/65536 Hz clock, in milliseconds; and one tick.
constexpr long LimitMs = kit::TimeLimitMs;
// Integer division rounds both down: the limit is 2032 ms and the tick 54 ms.
constexpr long TickMs = 65536L * 1000 / 1193182;

std::string cellFolder(const Grading& grading, const Cell& cell) { return cellPlace(grading, cell); }

std::string contestantsFolder(const std::string& results) { return results + "/contestants"; }

CellJob jobOf(const Grading& grading, const Cell& cell, int cpu) {
    const Contestant& contestant = grading.contest.contestants[cell.contestant];
    const TaskFolder& task = grading.contest.tasks[cell.task];
    CellJob job;
    job.task = task.kind;
    job.package = task.package.get();
    job.name = task.name;
    job.validator = task.validator;
    job.sheetName = sheetNameOf(contestant.name);
    job.program = contestant.programs[cell.task];
    job.refusal = contestant.refusals[cell.task];
    job.language = languageOfSource(grading.contest.languages, job.program);
    job.compileLimits = grading.compileLimits;
    job.tests = task.tests;
    job.directory = cellFolder(grading, cell);
    job.recordPath = job.directory + ".record";
    job.cpu = cpu;
    return job;
}

long runsOf(const Grading& grading, const std::vector<Cell>& cells) {
    long runs = 0;
    for (const auto& cell : cells) runs += static_cast<long>(grading.contest.tasks[cell.task].runCount());
    return runs;
}

// One line on standard error; a contestant's name in it is escaped (escape.h), so that it can
// neither break the line nor drive the terminal.
void sayError(const std::string& line) {
    std::string text = "grade-contest: " + line + "\n";
    // The whole line goes out in one write, without stdio's buffer. A failed write is ignored, as
    // there is nowhere left to report it.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

void gradeWithProgress(const Grading& grading, const Cell& cell, int cpu, Progress* progress) {
    CellJob job = jobOf(grading, cell, cpu);
    makeContestantFolder(grading, cell);
    removeAll(job.directory + ".cell");
    CellHooks hooks;
    if (progress != nullptr) hooks.after = [&](const GradedTest&) { progress->done(); };
    std::vector<GradedTest> tests = gradeCell(grading.kit, job, hooks);
    if (stopRequested()) {
        // Its runs were ended half way: nothing of the cell is kept.
        removeAll(job.directory);
        removeAll(job.recordPath);
        return;
    }
    writeCellRecord(job.directory + ".cell", tests);
}

// The time limit a run was held to: its package's, else the kit's 37 ticks.
long limitOf(const GradedTest& test) { return test.package.cpuLimitMs > 0 ? test.package.cpuLimitMs : LimitMs; }

// A package's run whose outcome the load may have changed: a time limit, a CPU time within 10 %
// of the limit, or its CPU taken from outside for more than maxWaitPercent of the limit.
bool packageRunMayHaveChanged(const GradedTest& test, int maxWaitPercent) {
    const RunResult& run = test.result;
    if (!test.package.run) return false;
    if (run.verdict == Verdict::TimeLimit) return true;
    long limit = test.package.cpuLimitMs;
    return run.cpuMs * 10 >= limit * 9 || keptFromItsCpu(run, maxWaitPercent, limit);
}

std::string runName(const RunResult& run) {
    return escaped(run.contestant) + ", " + run.task + ", testul " + kit::formatInteger(run.test);
}

enum class Alone { Clean, Disturbed, Stopped };

// The run alone, again on the idlest CPU not yet tried while it was kept from its CPU, at most
// MostConfirmations times; the last run takes the test's place unless a stop came first.
Alone confirmAlone(const Grading& grading, const Cell& cell, std::vector<GradedTest>& tests, size_t t) {
    const std::vector<int> cpus = usableCpus();
    std::vector<int> tried;
    for (int attempt = 1;; ++attempt) {
        std::vector<int> untried;
        for (int cpu : cpus) {
            if (std::find(tried.begin(), tried.end(), cpu) == tried.end()) untried.push_back(cpu);
        }
        int cpu = kit::idlestCpu(untried.empty() ? cpus : untried, IdleSpanMs);
        tried.push_back(cpu);
        CellJob job = jobOf(grading, cell, cpu);
        GradedTest again = gradeAlone(grading.kit, job, t);
        if (stopRequested()) {
            dropAlone(job);
            return Alone::Stopped;
        }
        bool disturbed = !again.kitFailed && keptFromItsCpu(again.result, grading.maxWaitPercent, limitOf(again));
        if (!disturbed || attempt == MostConfirmations) {
            again.result.confirmedAlone = !disturbed;
            again.result.unconfirmed = disturbed;
            takeAlone(job, tests, t, again);
            return disturbed ? Alone::Disturbed : Alone::Clean;
        }
        dropAlone(job);
    }
}

// A not-graded run for every test of a cell that has no record.
void addNotGraded(const Grading& grading, const Cell& cell, Results& results) {
    const TaskFolder& task = grading.contest.tasks[cell.task];
    if (task.package) {
        for (size_t i = 0; i < task.package->data.cases.size(); ++i) {
            RunResult run;
            run.contestant = grading.contest.contestants[cell.contestant].name;
            run.task = task.name;
            run.test = static_cast<int>(i + 1);
            run.testName = task.package->data.cases[i].name;
            run.group = task.package->data.groups[task.package->data.cases[i].group].name;
            run.verdict = Verdict::NotGraded;
            results.push_back(run);
        }
        return;
    }
    for (const auto& test : task.tests) {
        RunResult run;
        run.contestant = grading.contest.contestants[cell.contestant].name;
        run.task = grading.contest.tasks[cell.task].name;
        run.test = test.digit;
        run.verdict = Verdict::NotGraded;
        results.push_back(run);
    }
}

// The memory limit the runners get: the setting in this process's environment, as the runner
// reads it, else the default.
long memoryLimitMib() {
    const char* text = std::getenv(kit::MemoryMibSetting);
    auto mib = text == nullptr ? std::nullopt : kit::parseInteger(text);
    return mib && *mib > 0 ? static_cast<long>(*mib) : static_cast<long>(kit::DefaultMemoryMib);
}

// Now, as the page shows it: local time and its zone.
std::string now() {
    std::time_t seconds = std::time(nullptr);
    std::tm local {};
    char text[64];
    if (::localtime_r(&seconds, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local) == 0)
        return {};
    return text;
}

// The kit's one limit as the page shows it: "2.032 s (37 ticks)".
std::string kitLimitText() {
    return kit::formatInteger(kit::TimeLimitMs / 1000) + "." + kit::formatInteger(kit::TimeLimitMs % 1000 + 1000).substr(1) +
           " s (" + kit::formatInteger(kit::TimeLimitTicks) + " ticks)";
}

// withoutGroup: the tasks some run of which had a box without a control group.
GradingFacts factsOf(const Grading& grading, const std::vector<std::string>& withoutGroup) {
    GradingFacts facts{grading.contest.folder, now(), kit::TimeLimitMs, kit::TimeLimitTicks, memoryLimitMib(),
                       readWhole(grading.results + "/compilers.txt"), {}};
    bool packages = std::any_of(grading.contest.tasks.begin(), grading.contest.tasks.end(),
                                [](const TaskFolder& task) { return task.package != nullptr; });
    if (!packages) return facts;
    // Tasks of their own limits: each task's, a line each.
    for (const auto& task : grading.contest.tasks) {
        if (!task.package) {
            facts.taskLimits.push_back({task.name, kitLimitText(), memoryLimitMib(), ""});
            continue;
        }
        bool noGroup = std::find(withoutGroup.begin(), withoutGroup.end(), task.name) != withoutGroup.end();
        facts.taskLimits.push_back({task.name, timeLimitText(*task.package), task.package->config.limits.memoryMiB,
                                    noGroup ? "memory is each process's address space: the box had no control group" : ""});
    }
    return facts;
}

}  // namespace

bool keptFromItsCpu(const RunResult& run, int maxWaitPercent, long limitMs) {
    return run.waitMs >= 0 && run.waitMs * 100 > limitMs * maxWaitPercent;
}

std::string cellPlace(const Grading& grading, const Cell& cell) {
    return contestantsFolder(grading.results) + "/" + grading.contest.contestants[cell.contestant].name + "/" +
           grading.contest.tasks[cell.task].name;
}

void makeContestantFolder(const Grading& grading, const Cell& cell) {
    makeDirectory(contestantsFolder(grading.results));
    makeDirectory(contestantsFolder(grading.results) + "/" + grading.contest.contestants[cell.contestant].name);
}

KitPrograms withCheckersIn(const KitPrograms& kit, const Contest& contest, const std::string& results) {
    KitPrograms own = kit;
    own.checkers = results + "/checkers";
    makeDirectory(own.checkers);
    for (const auto& task : contest.tasks) {
        if (task.kind == nullptr) continue;
        std::string copy = own.checker(*task.kind);
        if (exists(copy)) continue;
        // Put in place whole, since cells graded at once elsewhere (a batch scheduler's) may take it.
        removeAll(copy + ".new");
        linkOrCopy(kit.checker(*task.kind), copy + ".new");
        renameOver(copy + ".new", copy);
    }
    return own;
}

std::vector<int> usableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) kit::systemError(errno, kit::Operation::ControlProcess);
    std::vector<int> cpus;
    // The numbers may have gaps: a process allowed on CPUs 2 and 5 gets {2, 5}, so they can't be
    // replaced by a count.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

void gradeAndRecord(const Grading& grading, const Cell& cell, int cpu) {
    gradeWithProgress(grading, cell, cpu, nullptr);
}

void gradeSideBySide(const Grading& grading, const std::vector<Cell>& cells, const std::vector<int>& cpus) {
    Progress progress("notare", runsOf(grading, cells));
    std::atomic<size_t> next{0};
    auto worker = [&](int cpu) {
        for (size_t i = next++; i < cells.size() && !stopRequested(); i = next++)
            gradeWithProgress(grading, cells[i], cpu, &progress);
    };
    // Each runner is started by the worker thread that waits for it, and dies with that thread
    // (stopping.h): the workers live until their last runner has ended.
    std::vector<std::thread> workers;
    for (int cpu : cpus) workers.emplace_back(worker, cpu);
    for (auto& w : workers) w.join();
}

std::vector<Cell> cellsWithoutRecord(const Grading& grading, const std::vector<Cell>& cells) {
    std::vector<Cell> missing;
    std::vector<GradedTest> tests;
    for (const auto& cell : cells) {
        if (!readCellRecord(cellFolder(grading, cell) + ".cell", tests)) missing.push_back(cell);
    }
    return missing;
}

std::string boxProblem(const Grading& grading) {
    for (const auto& task : grading.contest.tasks) {
        if (task.package && !task.package->data.cases.empty()) {
            CellJob job;
            job.package = task.package.get();
            job.name = "proba";
            job.program = grading.kit.probe();
            job.directory = grading.results + "/.probe";
            job.recordPath = job.directory + ".record";
            GradedTest probe = gradePackageCase(grading.kit, job, 0);
            removeAll(job.directory);
            removeAll(job.recordPath);
            return probe.boxFailed ? probe.kitProblem : std::string();
        }
        if (task.tests.empty()) continue;
        CellJob job;
        job.task = task.kind;
        job.sheetName = "proba";
        job.program = grading.kit.probe();
        job.tests = {task.tests.front()};
        job.directory = grading.results + "/.probe";
        job.recordPath = job.directory + ".record";
        GradedTest probe = gradeCell(grading.kit, job).front();
        removeAll(job.directory);
        removeAll(job.recordPath);
        return probe.boxFailed ? probe.kitProblem : std::string();
    }
    return {};
}

bool loadMayHaveChanged(const RunResult& run, int maxWaitPercent) {
    if (run.verdict == Verdict::NotSubmitted || run.verdict == Verdict::NotStarted ||
        run.verdict == Verdict::CompileError)
        return false;
    if (run.verdict == Verdict::TimeOut || run.endedBy == "time-out") return true;
    if (run.wallMs * 10 >= LimitMs * 9 || run.ticks * 10 >= 37 * 9) return true;
    if (run.waitMs >= 0) return keptFromItsCpu(run, maxWaitPercent, LimitMs);
    return run.wallMs * 10 > run.cpuMs * 12 && run.wallMs - run.cpuMs >= TickMs;
}

bool toConfirmAlone(const GradedTest& test, int maxWaitPercent) {
    if (test.result.confirmedAlone || test.result.unconfirmed) return false;
    if (test.kitFailed) return true;
    if (test.package.cpuLimitMs > 0) return packageRunMayHaveChanged(test, maxWaitPercent);
    return loadMayHaveChanged(test.result, maxWaitPercent);
}

int finishGrading(const Grading& grading, const std::vector<Cell>& cells) {
    bool kitFailed = false;
    bool unconfirmed = false;
    std::vector<std::vector<GradedTest>> records(cells.size());
    std::vector<bool> recorded(cells.size(), false);
    std::vector<std::pair<size_t, size_t>> suspects;
    for (size_t c = 0; c < cells.size(); ++c) {
        std::string path = cellFolder(grading, cells[c]) + ".cell";
        recorded[c] = readCellRecord(path, records[c]);
        if (!recorded[c]) {
            sayError("celula nu a fost notata (lipseste " + escaped(path) + ")");
            kitFailed = true;
            continue;
        }
        for (size_t t = 0; t < records[c].size(); ++t) {
            if (toConfirmAlone(records[c][t], grading.maxWaitPercent)) suspects.emplace_back(c, t);
        }
    }
    {
        // Alone, but on one CPU as in the parallel pass: a program that would use more CPUs when
        // left free gets no other time than it got there.
        Progress progress("confirmare singur", static_cast<long>(suspects.size()));
        for (auto [c, t] : suspects) {
            if (stopRequested()) break;
            if (confirmAlone(grading, cells[c], records[c], t) == Alone::Stopped) break;
            // A package's record keeps its scores as they stand with the run confirmed.
            const TaskFolder& task = grading.contest.tasks[cells[c].task];
            if (task.package) scorePackageCell(*task.package, records[c], {}, task.name);
            writeCellRecord(cellFolder(grading, cells[c]) + ".cell", records[c]);
            progress.done();
        }
    }
    Results results;
    PackageScores packages;
    std::vector<std::string> withoutGroup;
    for (size_t c = 0; c < cells.size(); ++c) {
        if (!recorded[c]) {
            addNotGraded(grading, cells[c], results);
            continue;
        }
        const std::string& contestant = grading.contest.contestants[cells[c].contestant].name;
        const std::string& task = grading.contest.tasks[cells[c].task].name;
        // A package's scores aggregated again, from its runs as confirmed alone.
        if (const auto& package = grading.contest.tasks[cells[c].task].package) {
            packages.push_back(scorePackageCell(*package, records[c], contestant, task));
            bool noGroup = std::any_of(records[c].begin(), records[c].end(), [](const GradedTest& t) { return t.package.withoutGroup; });
            if (noGroup && std::find(withoutGroup.begin(), withoutGroup.end(), task) == withoutGroup.end()) withoutGroup.push_back(task);
        }
        for (auto& test : records[c]) {
            test.result.contestant = contestant;
            test.result.task = task;
            if (test.kitFailed) {
                sayError("eroare a trusei: " + runName(test.result) + ": " + escaped(test.kitProblem));
                kitFailed = true;
            }
            if (test.result.unconfirmed) {
                sayError("rulare neconfirmata: " + runName(test.result) + ": si singura a asteptat " +
                         kit::formatInteger(test.result.waitMs) + " ms dupa procesorul ei, de " +
                         kit::formatInteger(MostConfirmations) + " ori");
                unconfirmed = true;
            }
            results.push_back(test.result);
        }
    }
    writeStandings(grading.results, results, factsOf(grading, withoutGroup), packages);
    if (kitFailed || stopRequested()) return ExitKitFailed;
    return unconfirmed ? ExitUnconfirmed : 0;
}

void refuseContest(const std::string& why) {
    std::fputs(("grade-contest: " + why + "\n").c_str(), stderr);
    kit::stopProgram(kit::ExitDataError);
}

}  // namespace contest
