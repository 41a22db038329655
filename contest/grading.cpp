#include "grading.h"

#include "cellfile.h"
#include "escape.h"
#include "files.h"
#include "runlimits.h"
#include "standings.h"
#include "numbers.h"
#include "progress.h"
#include "stop.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <cerrno>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace contest {

namespace {

// The time limit: 37 ticks of the 1193182/65536 Hz clock, in milliseconds; and one tick.
constexpr long LimitMs = kit::TimeLimitMs;
constexpr long TickMs = 65536L * 1000 / 1193182;

std::string cellFolder(const Grading& grading, const Cell& cell) { return cellPlace(grading, cell); }

std::string contestantsFolder(const std::string& results) { return results + "/contestants"; }

CellJob jobOf(const Grading& grading, const Cell& cell, int cpu) {
    const Contestant& contestant = grading.contest.contestants[cell.contestant];
    const TaskFolder& task = grading.contest.tasks[cell.task];
    CellJob job;
    job.task = task.kind;
    job.sheetName = sheetNameOf(contestant.name);
    job.program = contestant.programs[cell.task];
    job.tests = task.tests;
    job.directory = cellFolder(grading, cell);
    job.recordPath = job.directory + ".record";
    job.cpu = cpu;
    return job;
}

long runsOf(const Grading& grading, const std::vector<Cell>& cells) {
    long runs = 0;
    for (const auto& cell : cells) runs += static_cast<long>(grading.contest.tasks[cell.task].tests.size());
    return runs;
}

// One line on standard error; a contestant's name in it is escaped (escape.h), so that it can
// neither break the line nor drive the terminal.
void sayError(const std::string& line) {
    std::string text = "grade-contest: " + line + "\n";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

std::vector<GradedTest> gradeWithProgress(const Grading& grading, const Cell& cell, int cpu, Progress* progress) {
    CellJob job = jobOf(grading, cell, cpu);
    makeContestantFolder(grading, cell);
    removeAll(job.directory + ".cell");
    CellHooks hooks;
    if (progress != nullptr) hooks.after = [&](const GradedTest&) { progress->done(); };
    std::vector<GradedTest> tests = gradeCell(grading.kit, job, hooks);
    writeCellRecord(job.directory + ".cell", tests);
    return tests;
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

GradingFacts factsOf(const Grading& grading) {
    return {grading.contest.folder, now(), kit::TimeLimitMs, kit::TimeLimitTicks, memoryLimitMib()};
}

}  // namespace

std::string cellPlace(const Grading& grading, const Cell& cell) {
    return contestantsFolder(grading.results) + "/" + grading.contest.contestants[cell.contestant].name + "/" +
           grading.contest.tasks[cell.task].kind->name;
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
        for (size_t i = next++; i < cells.size(); i = next++) gradeWithProgress(grading, cells[i], cpu, &progress);
    };
    std::vector<std::thread> workers;
    for (int cpu : cpus) workers.emplace_back(worker, cpu);
    for (auto& w : workers) w.join();
}

bool loadMayHaveChanged(const RunResult& run) {
    if (run.verdict == Verdict::NotSubmitted || run.verdict == Verdict::NotStarted) return false;
    if (run.verdict == Verdict::TimeOut || run.endedBy == "time-out") return true;
    if (run.wallMs * 10 >= LimitMs * 9 || run.ticks * 10 >= 37 * 9) return true;
    return run.wallMs * 10 > run.cpuMs * 12 && run.wallMs - run.cpuMs >= TickMs;
}

bool finishGrading(const Grading& grading, const std::vector<Cell>& cells) {
    bool whole = true;
    std::vector<std::vector<GradedTest>> records(cells.size());
    std::vector<std::pair<size_t, size_t>> suspects;
    for (size_t c = 0; c < cells.size(); ++c) {
        std::string path = cellFolder(grading, cells[c]) + ".cell";
        if (!readCellRecord(path, records[c])) {
            sayError("celula nu a fost notata (lipseste " + escaped(path) + ")");
            whole = false;
            continue;
        }
        for (size_t t = 0; t < records[c].size(); ++t) {
            const GradedTest& test = records[c][t];
            if (!test.result.confirmedAlone && (test.kitFailed || loadMayHaveChanged(test.result)))
                suspects.emplace_back(c, t);
        }
    }
    {
        // Alone, but on one CPU as in the parallel pass: a program that would use more CPUs when
        // left free gets no other time than it got there.
        const int cpu = suspects.empty() ? -1 : usableCpus().front();
        Progress progress("confirmare singur", static_cast<long>(suspects.size()));
        for (auto [c, t] : suspects) {
            regradeAlone(grading.kit, jobOf(grading, cells[c], cpu), records[c], t);
            writeCellRecord(cellFolder(grading, cells[c]) + ".cell", records[c]);
            progress.done();
        }
    }
    Results results;
    for (size_t c = 0; c < cells.size(); ++c) {
        const std::string& contestant = grading.contest.contestants[cells[c].contestant].name;
        const std::string& task = grading.contest.tasks[cells[c].task].kind->name;
        for (auto& test : records[c]) {
            test.result.contestant = contestant;
            test.result.task = task;
            if (test.kitFailed) {
                sayError("eroare a trusei: " + escaped(contestant) + ", " + task + ", testul " +
                         kit::formatInteger(test.result.test) + ": " + escaped(test.kitProblem));
                whole = false;
            }
            results.push_back(test.result);
        }
    }
    writeStandings(grading.results, results, factsOf(grading));
    return whole;
}

}  // namespace contest
