// grade-contest: grades every contestant of a contest on every task, side by side on the CPUs
// this process may use, confirms alone every run that the load may have changed, and writes
// the results and standings.
//
//   grade-contest CONTEST [-o RESULTS] [-j WORKERS] [--max-wait PERCENT] [--tasks TASK,...]
//                 [--only NAMES]
//   grade-contest --resume RESULTS [-j WORKERS]   finishes a grading that was stopped: grades the
//                                      cells without a record, as the first start recorded them
//   grade-contest --regrade RESULTS [-j WORKERS] [--tasks ..] [--only ..]   grades those cells
//                                      again, the cells replaced kept in RESULTS/.previous/
//   grade-contest --check CONTEST [-o FOLDER] [--tasks ..]   every task checked before grading
//                                      (check.h): exit 0 all good, 1 some check failed
//   grade-contest --compare OLD NEW    every (contestant, task, test) whose verdict or points
//                                      changed between two gradings, one line each
//
// Internal modes, the same three steps one at a time (for a batch scheduler):
//   --plan CONTEST [--tasks ..] [--only ..]   one line per cell: "<contestant>\t<task>", the
//                                             name escaped (escape.h)
//   --cell CONTEST RESULTS CONTESTANT TASK    grades that cell afresh, not pinned
//   --finish CONTEST RESULTS [--tasks ..] [--only ..]  confirms alone, writes the standings
//
// SIGINT, SIGTERM or SIGHUP end the runs in progress, keep what is graded, write the standings
// (the cells missing said so) and one line saying how to finish (--resume).
//
// Exit status: 0 every run graded and confirmed (--compare: nothing changed); 1 the kit failed on
// some run (said on standard error, one line each) or a cell has no record (a stop included);
// 3 some run could not be confirmed cleanly alone (one line each); 64 a command line or contest
// folder that names nothing usable; 65 a test's reference that its own checker does not accept
// as an answer, a package's test input that its input validators reject, a package time limit
// that cannot be inferred or that RESULTS does not hold (the jury's fault: nothing is graded),
// or --resume on a contest that changed;
// 71 the box cannot be built (a trivial program run first shows it; nothing is graded);
// the run-time error number when grade-contest's own file operations fail. --compare: 1 when
// something changed, 2 when a results.csv is missing or malformed.
#include "startup.h"
#include "commandline.h"
#include "archives.h"
#include "begun.h"
#include "check.h"
#include "validators.h"
#include "escape.h"
#include "files.h"
#include "grading.h"
#include "jury.h"
#include "launch.h"
#include "layout.h"
#include "names.h"
#include "numbers.h"
#include "slurm.h"
#include "slurm_cell.h"
#include "slurm_commandline.h"
#include "slurm_finish.h"
#include "standings.h"
#include "stop.h"
#include "stopping.h"
#include "timelimit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace contest;

namespace {

[[noreturn]] void refuse(const std::string& why) {
    std::fputs(("grade-contest: " + why + "\n").c_str(), stderr);
    kit::stopProgram(kit::ExitUsage);
}

KitPrograms kitFor(const Contest& contest) {
    KitPrograms kit{programFolder(), ""};
    std::vector<std::string> needed = {kit.runner(), kit.probe()};
    for (const auto& task : contest.tasks) {
        if (task.kind != nullptr) needed.push_back(kit.checker(*task.kind));
    }
    for (const auto& program : needed) {
        if (::access(program.c_str(), X_OK) != 0) refuse("lipseste " + program + " (construiti trusa intai)");
    }
    return kit;
}

// Whether the contest folder holds a package archive ("<task>.zip", "<task>.kpp").
bool holdsArchives(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!archiveTask(entry.path().filename().string()).empty()) return true;
    }
    return false;
}

// The contest folder's package archives unpacked, each process for itself, into a scratch folder
// of its own that goes when it ends (the archives are read again by every step that reads the
// contest, so that a step on another machine needs nothing of this one's).
UnpackedPackages unpackedArchives(const std::string& folder) {
    UnpackedPackages unpacked;
    if (!holdsArchives(folder)) return unpacked;
    std::string scratch = newTemporaryFolder("grade-contest-packages");
    markScratch(scratch);
    std::string problem = unpackPackageArchives(folder, scratch, unpacked, archiveBoundsFromEnvironment());
    if (!problem.empty()) refuse("arhiva unui pachet nu poate fi luata: " + escaped(problem));
    return unpacked;
}

// Each package's own output validator built once, before anything is graded, into a scratch
// folder of this process's; one that cannot be built refuses the contest.
void buildValidators(Contest& contest) {
    std::string runner = kitFor(contest).runner();
    for (TaskFolder& task : contest.tasks) {
        if (!task.package || !task.package->customValidator) continue;
        std::string scratch = newTemporaryFolder("grade-contest-validator");
        markScratch(scratch);
        OutputValidator built = prepareOutputValidator(task.package->root, task.name, runner, scratch + "/" + task.name,
                                                       contest.languages, compileLimitsFromEnvironment(), -1);
        if (!built.refusal.empty()) refuse("pachetul probei " + task.name + " nu poate fi notat: " + escaped(built.refusal));
        task.validator = ValidatorProgram{built.program, built.files};
    }
}

Contest contestOf(const CommandLine& line) {
    std::string problem;
    std::string folder = absolute(line.contest);
    Contest contest = readContest(folder, {line.tasks, line.only, line.mode == Mode::Check}, problem,
                                  packageKitLimits(compileLimitsFromEnvironment()), unpackedArchives(folder));
    if (!problem.empty()) refuse(problem);
    buildValidators(contest);
    for (const auto& task : contest.tasks) {
        if (task.kind != nullptr && task.tests.empty())
            std::fputs(("grade-contest: proba " + task.name + " nu are teste (perechi k.in si k.OUT)\n").c_str(), stderr);
    }
    return contest;
}

// Every entry of the contest folder that grading leaves aside, each on a line with why.
void tellUnused(const Contest& contest) {
    for (const auto& line : contest.unused)
        std::fputs(("grade-contest: nu se foloseste " + escaped(line) + "\n").c_str(), stderr);
}

// Whether the path lies in the folder or is the folder, both as the file system resolves them.
bool liesWithin(const std::string& path, const std::string& folder) {
    std::string inner = resolved(path) + "/";
    std::string outer = resolved(folder) + "/";
    return inner.compare(0, outer.size(), outer) == 0;
}

// A new folder, or an empty one, apart from the contest folder; a new temporary folder when none
// is named.
std::string freshResults(const std::string& named, const std::string& contest) {
    if (named.empty()) return newTemporaryFolder("grade-contest");
    if (exists(named) && !isDirectory(named)) refuse("-o " + escaped(named) + ": este un fisier, nu un folder");
    if (exists(named) && !isEmptyDirectory(named)) refuse("folderul rezultatelor nu este gol: " + escaped(named));
    if (liesWithin(named, contest))
        refuse("folderul rezultatelor " + escaped(named) + " nu poate sta in folderul concursului " + escaped(contest));
    if (liesWithin(contest, named))
        refuse("folderul concursului " + escaped(contest) + " nu poate sta in folderul rezultatelor " + escaped(named));
    makeDirectory(named);
    return absolute(named);
}

std::vector<int> workersOf(int wanted) {
    std::vector<int> cpus = usableCpus();
    if (wanted == 0) return cpus;
    if (static_cast<size_t>(wanted) > cpus.size())
        refuse("-j " + kit::formatInteger(wanted) + ": procesul poate folosi numai " + kit::formatInteger(cpus.size()) + " procesoare");
    cpus.resize(static_cast<size_t>(wanted));
    return cpus;
}

// Each package's test inputs held to its input validators, each run in a box of its own.
void checkPackageInputs(const KitPrograms& kit, const Contest& contest) {
    CheckRun run{kit, &contest, "", compileLimitsFromEnvironment()};
    for (const auto& task : contest.tasks) {
        if (!task.package) continue;
        run.scratch = newTemporaryFolder("grade-contest-inputs");
        markScratch(run.scratch);
        std::string fault = firstInputFault(run, task);
        removeAll(run.scratch);
        if (!fault.empty())
            refuseContest("proba " + task.name + ": " + fault + "; nimic nu a fost notat (grade-contest --check arata tot)");
    }
}

void checkJury(const KitPrograms& kit, const Contest& contest) {
    std::string problem = refusedReference(kit, contest);
    if (!problem.empty()) refuseContest(problem);
    checkPackageInputs(kit, contest);
}

// The standings table itself, for whoever graded at a terminal; a pipe or a file gets only where
// the standings are.
void showStandingsOnATerminal(const std::string& results) {
    if (::isatty(STDOUT_FILENO) == 1) kit::say(readWhole(results + "/standings.txt") + "\n");
}

// The languages that some contestant's entry is a source in, in the table's order.
std::vector<const Language*> languagesUsed(const Contest& contest) {
    std::vector<const Language*> used;
    for (const auto& language : contest.languages) {
        for (const auto& contestant : contest.contestants) {
            bool uses = false;
            for (const auto& program : contestant.programs) uses = uses || languageOfSource(contest.languages, program) == &language;
            if (uses && std::find(used.begin(), used.end(), &language) == used.end()) used.push_back(&language);
        }
    }
    return used;
}

// Every compiler the contest needs started in the box before any cell; their versions in
// RESULTS/compilers.txt (none when no source is handed in).
void probeCompilersFor(const KitPrograms& kit, const Contest& contest, const std::string& results) {
    std::vector<const Language*> used = languagesUsed(contest);
    if (used.empty()) return;
    writeWhole(results + "/compilers.txt", probeCompilers(kit.runner(), used, results));
}

// The words of a command line, as one line.
std::string joinedWords(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// The languages a contestant may hand in sources in: their endings, commands and the compilers'
// versions as the box starts them, for the contestants' information before the contest.
int showLanguages(const CommandLine& line) {
    std::string problem;
    Languages languages = line.contest.empty() ? builtInLanguages() : languagesOf(absolute(line.contest), problem);
    if (!problem.empty()) refuse(problem);
    std::string scratch = newTemporaryFolder("grade-contest-languages");
    markScratch(scratch);
    std::string runner = programFolder() + "/runner";
    for (const auto& language : languages) {
        std::string version = compilerVersion(runner, language, scratch);
        std::string text = language.name + ": " + joinedWords(language.extensions) + "\n" +
                           "  compilare: " + joinedWords(language.compileWords("job")) + "\n" +
                           "  rulare: " + (language.interpreted() ? joinedWords(language.run) + " job" + language.boxEnding
                                                                   : std::string("programul compilat")) + "\n" +
                           "  versiune: " + (version.empty() ? std::string("(nu porneste in cutie)") : escaped(version)) + "\n";
        kit::say(text);
    }
    removeAll(scratch);
    return 0;
}

int plan(const CommandLine& line) {
    Contest contest = contestOf(line);
    tellUnused(contest);
    checkJury(kitFor(contest), contest);
    for (const auto& cell : planOf(contest)) {
        std::string text = escaped(contest.contestants[cell.contestant].name) + "\t" + contest.tasks[cell.task].name + "\n";
        kit::say(text);
    }
    return 0;
}

int gradeOneCell(const CommandLine& line) {
    std::string name;
    if (!unescaped(line.contestant, name)) refuse("nume de concurent scris gresit: " + escaped(line.contestant));
    Contest contest = contestOf({Mode::Plan, line.contest, "", 0, {line.task}, {}, "", ""});
    Grading grading{contest, kitFor(contest), ""};
    makeDirectory(line.results);
    grading.results = absolute(line.results);
    recordedTimeLimits(grading.contest, grading.results);
    grading.kit = withCheckersIn(grading.kit, contest, grading.results);
    for (size_t c = 0; c < contest.contestants.size(); ++c) {
        if (contest.contestants[c].name == name) {
            gradeAndRecord(grading, {c, 0}, -1);
            return 0;
        }
    }
    refuse("niciun concurent nu se numeste " + escaped(name));
}

// The contest as the plan frozen at submission (RESULTS/.slurm/plan) has it; a RESULTS that no
// submission made is refused.
void holdToPlanOf(Contest& contest, const std::string& results) {
    if (!isDirectory(slurmFolder(results)))
        refuse(escaped(results) + " nu tine o notare trimisa la Slurm (lipseste " + escaped(slurmFolder(results)) + ")");
    std::string problem;
    if (!holdToFrozenPlan(contest, results, problem)) {
        std::fputs(("grade-contest: " + problem + "\n").c_str(), stderr);
        kit::stopProgram(1);
    }
}

int maxWaitOf(const CommandLine& line) {
    return line.maxWaitPercent >= 0 ? line.maxWaitPercent : DefaultMaxWaitPercent;
}

int finish(const CommandLine& line) {
    Contest contest = contestOf(line);
    std::string results = absolute(line.results);
    if (isDirectory(slurmFolder(results))) holdToPlanOf(contest, results);
    recordedTimeLimits(contest, results);
    Grading grading{contest, withCheckersIn(kitFor(contest), contest, results), results, maxWaitOf(line)};
    startFinishFromGraded(grading, planOf(contest));
    return finishGrading(grading, planOf(contest));
}

void stopIfNoBox(const Grading& grading) {
    std::string problem = boxProblem(grading);
    if (problem.empty()) return;
    std::fputs(("grade-contest: cutia nu poate fi construita, nimic nu a fost notat: " + escaped(problem) + "\n").c_str(), stderr);
    kit::stopProgram(ExitNoBox);
}

// The time limit of each package that leaves it out, inferred once from its jury submissions (the
// box tried first) and written into RESULTS, for every later step of the grading to read back.
void inferTimeLimitsInto(Contest& contest, const KitPrograms& kit, const std::string& results, int maxWaitPercent) {
    bool toInfer = std::any_of(contest.tasks.begin(), contest.tasks.end(), [](const TaskFolder& task) {
        return task.package && !task.package->config.limits.timeLimitGiven;
    });
    if (!toInfer) return;
    stopIfNoBox({contest, kit, results});
    std::string scratch = newTemporaryFolder("grade-contest-timing");
    markScratch(scratch);
    inferTimeLimits({kit, &contest.languages, scratch, compileLimitsFromEnvironment(), maxWaitPercent}, contest, results);
    removeAll(scratch);
}

void sayStopped(const Grading& grading, const std::vector<Cell>& plan) {
    size_t graded = plan.size() - cellsWithoutRecord(grading, plan).size();
    std::fputs(("grade-contest: oprit de semnalul " + kit::formatInteger(stopSignal()) + ": " +
                kit::formatInteger(static_cast<long long>(graded)) + " din " +
                kit::formatInteger(static_cast<long long>(plan.size())) +
                " celule notate; terminati cu: grade-contest --resume " + escaped(grading.results) + "\n")
                   .c_str(),
               stderr);
}

// Grades the cells side by side, then confirms and writes the standings of the whole plan.
int gradeAndFinish(const Grading& grading, const std::vector<Cell>& plan, const std::vector<Cell>& cells,
                   const std::vector<int>& cpus) {
    stopIfNoBox(grading);
    gradeSideBySide(grading, cells, cpus);
    int status = finishGrading(grading, plan);
    if (stopRequested()) {
        sayStopped(grading, plan);
        return status;
    }
    showStandingsOnATerminal(grading.results);
    kit::say("Clasamentul: " + grading.results + "/standings.txt\n");
    kit::say("Pagina HTML: " + grading.results + "/standings.html\n");
    kit::say("Pagina juriului: " + grading.results + "/jury.html\n");
    return status;
}

std::vector<std::string> wordsOf(int argc, char** argv) { return {argv + 1, argv + argc}; }

int gradeHere(const CommandLine& line, const std::vector<std::string>& command) {
    watchStopSignals();
    Contest contest = contestOf(line);
    tellUnused(contest);
    KitPrograms kit = kitFor(contest);
    std::vector<int> cpus = workersOf(line.workers);
    checkJury(kit, contest);
    std::string results = freshResults(line.results, contest.folder);
    probeCompilersFor(kit, contest, results);
    inferTimeLimitsInto(contest, kit, results, maxWaitOf(line));
    Grading grading{contest, withCheckersIn(kit, contest, results), results, maxWaitOf(line)};
    writeBegun(grading.results, {command, contest.folder, line.tasks, line.only, grading.maxWaitPercent, digestOf(contest)});
    std::vector<Cell> cells = planOf(contest);
    return gradeAndFinish(grading, cells, cells, cpus);
}

// The grading recorded in RESULTS, its contest read again as it was selected then.
Grading begunGrading(const std::string& results, Begun& begun) {
    std::string folder = absolute(results);
    if (!readBegun(folder, begun)) refuse("nu este o notare inceputa de grade-contest (lipseste " + escaped(folder) + "/.grading)");
    CommandLine recorded;
    recorded.contest = begun.contest;
    recorded.tasks = begun.tasks;
    recorded.only = begun.only;
    Contest contest = contestOf(recorded);
    recordedTimeLimits(contest, folder);
    return {contest, withCheckersIn(kitFor(contest), contest, folder), folder, begun.maxWaitPercent};
}

int resume(const CommandLine& line) {
    watchStopSignals();
    Begun begun;
    Grading grading = begunGrading(line.results, begun);
    if (digestOf(grading.contest) != begun.digest)
        refuseContest("concursul " + escaped(begun.contest) + " s-a schimbat de cand a inceput notarea (teste, concurenti sau programe); notati-l din nou intr-un folder nou");
    std::vector<int> cpus = workersOf(line.workers);
    std::vector<Cell> plan = planOf(grading.contest);
    return gradeAndFinish(grading, plan, cellsWithoutRecord(grading, plan), cpus);
}

bool named(const std::vector<std::string>& names, const std::string& name) {
    if (names.empty()) return true;
    for (const auto& n : names) {
        if (kit::sameNameIgnoringCase(n, name)) return true;
    }
    return false;
}

// The cells to grade again, each moved with its record into RESULTS/.previous/, beside the
// results.csv they were part of, for --compare.
std::vector<Cell> keepPrevious(const Grading& grading, const std::vector<Cell>& plan, const CommandLine& line) {
    std::string previous = grading.results + "/.previous";
    removeAll(previous);
    makeDirectory(previous);
    if (exists(grading.results + "/results.csv")) copyFile(grading.results + "/results.csv", previous + "/results.csv");
    std::vector<Cell> cells;
    for (const auto& cell : plan) {
        const std::string& name = grading.contest.contestants[cell.contestant].name;
        const std::string& task = grading.contest.tasks[cell.task].name;
        if (!named(line.only, name) || !named(line.tasks, task)) continue;
        std::string place = cellPlace(grading, cell);
        makeDirectory(previous + "/" + name);
        for (const std::string& end : {std::string(), std::string(".cell")}) {
            if (exists(place + end)) renameOver(place + end, previous + "/" + name + "/" + task + end);
        }
        cells.push_back(cell);
    }
    return cells;
}

int regrade(const CommandLine& line, const std::vector<std::string>& command) {
    watchStopSignals();
    Begun begun;
    Grading grading = begunGrading(line.results, begun);
    std::vector<int> cpus = workersOf(line.workers);
    checkJury(grading.kit, grading.contest);
    std::vector<Cell> plan = planOf(grading.contest);
    std::vector<Cell> cells = keepPrevious(grading, plan, line);
    if (cells.empty()) refuse("nicio celula a notarii nu se potriveste cu --only si --tasks");
    begun.command = command;
    begun.digest = digestOf(grading.contest);
    writeBegun(grading.results, begun);
    return gradeAndFinish(grading, plan, cells, cpus);
}

std::vector<std::string> selectionOf(const CommandLine& line) {
    auto joined = [](const std::vector<std::string>& items) {
        std::string text;
        for (const auto& item : items) text += (text.empty() ? "" : ",") + item;
        return text;
    };
    std::vector<std::string> words;
    if (!line.tasks.empty()) words.insert(words.end(), {"--tasks", joined(line.tasks)});
    if (!line.only.empty()) words.insert(words.end(), {"--only", joined(line.only)});
    return words;
}

int submitGrading(const SlurmLine& slurm) {
    requireSlurm();
    Contest contest = contestOf(slurm.line);
    tellUnused(contest);
    KitPrograms kit = kitFor(contest);
    checkJury(kit, contest);
    std::string results = freshResults(slurm.line.results, contest.folder);
    probeCompilersFor(kit, contest, results);
    inferTimeLimitsInto(contest, kit, results, DefaultMaxWaitPercent);
    withCheckersIn(kit, contest, results);
    SlurmRequest request{contest.folder, results, selectionOf(slurm.line),
                         slurm.partition, slurm.account, planOf(contest).size(), slurm.cellsPerTask, 0};
    for (const auto& cell : planOf(contest)) request.runCount += static_cast<long>(contest.tasks[cell.task].runCount());
    if (request.cellCount == 0) refuse("nu este nimic de notat");
    freezePlan(contest, results);
    return submitToSlurm(request);
}

// The contest checked, as grading reads it; nothing is graded.
int check(const CommandLine& line) {
    Contest contest = contestOf(line);
    KitPrograms kit = kitFor(contest);
    std::string folder = line.results.empty() ? std::string() : freshResults(line.results, contest.folder);
    return checkContest(kit, contest, folder);
}

int gradeCellAt(const SlurmLine& slurm) {
    Contest contest = contestOf(slurm.line);
    std::string results = absolute(slurm.line.results);
    holdToPlanOf(contest, results);
    recordedTimeLimits(contest, results);
    return gradeCellInPlace({contest, kitFor(contest), results}, slurm.index);
}

}  // namespace

int gradeContest(int argc, char** argv) {
    kit::setProgramName("grade-contest");
    kit::setBeforeStop(&letRunsEnd);
    SlurmLine slurm = readSlurmLine(argc, argv);
    switch (slurm.mode) {
    case SlurmMode::Submit: return submitGrading(slurm);
    case SlurmMode::CellIndex: return gradeCellAt(slurm);
    case SlurmMode::Wait: return waitForSlurm(slurm.line.results);
    case SlurmMode::None: break;
    }
    CommandLine line = readCommandLine(argc, argv);
    switch (line.mode) {
    case Mode::Plan: return plan(line);
    case Mode::Languages: return showLanguages(line);
    case Mode::Cell: return gradeOneCell(line);
    case Mode::Finish: return finish(line);
    case Mode::Compare: return compareResults(line.contest, line.results);
    case Mode::Resume: return resume(line);
    case Mode::Regrade: return regrade(line, wordsOf(argc, argv));
    case Mode::Check: return check(line);
    case Mode::Local: break;
    }
    return gradeHere(line, wordsOf(argc, argv));
}

int main(int argc, char** argv) {
    kit::prepareStandardStreams();
    int status = gradeContest(argc, argv);
    removeScratchFolders();  // the unpacked archives
    return status;
}
