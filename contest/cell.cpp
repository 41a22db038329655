#include "cell.h"

#include "files.h"
#include "launch.h"
#include "names.h"
#include "numbers.h"
#include "packagecell.h"
#include "record.h"
#include "runwords.h"
#include "scores.h"

#include <sys/stat.h>

namespace contest {

namespace {

const std::string Sheet = "borderou.rez";
const std::string Points = "PUNCTAJ.TXT";
const std::string Log = "log.txt";

std::string zeroPadded(int status) {
    std::string digits = kit::formatInteger(status);
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

struct Sizes {
    long sheet = 0, points = 0, log = 0;
};

Sizes sizesIn(const std::string& directory) {
    return {sizeOf(scoreFile(directory, Sheet)), sizeOf(scoreFile(directory, Points)),
            sizeOf(scoreFile(directory, Log))};
}

std::string bytesOf(const std::string& path, Span span) {
    std::string whole = readWhole(path);
    if (span.end > static_cast<long>(whole.size()) || span.start > span.end) return {};
    return whole.substr(span.start, span.end - span.start);
}

// The checker's "Tu:" line and the "OK:" line after it, the last such pair of the output; the
// checker writes them after everything the contestant's program wrote.
std::string firstDifferenceIn(const std::string& output) {
    auto you = output.rfind("Tu:");
    if (you == std::string::npos) return {};
    auto lineStart = output.rfind('\n', you);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    auto youEnd = output.find('\n', you);
    if (youEnd == std::string::npos) youEnd = output.size();
    auto okEnd = output.find('\n', youEnd + 1);
    if (okEnd == std::string::npos) okEnd = output.size();
    std::string text = output.substr(lineStart, okEnd - lineStart);
    std::string clean;
    for (char c : text) {
        if (c != '\r') clean.push_back(c);
    }
    return clean;
}

// What the run record says, or what a runner that writes none shows by its status and line.
RunRecord recordOrStatus(const std::string& path, const Ended& ended) {
    RunRecord record = takeRunRecord(path);
    if (record.present) return record;
    record.wallMs = ended.wallMs;
    record.cpuMs = ended.cpuMs;
    record.waitMs = -1;
    record.memoryKib = ended.memoryKib;
    record.ticks = static_cast<int>(ended.wallMs * 1193182 / 65536 / 1000);
    if (ended.exitStatus == 0) record.endedBy = "time-out";
    else if (ended.exitStatus == 1) record.endedBy = "itself";
    // The runner's line when the program it was given could not be started: place 7, the whole
    // output, so before any line of the program's or its own.
    else if (ended.exitStatus > 1 && ended.output == "Runtime error " + zeroPadded(ended.exitStatus) + " at 0007:0000.\r\n")
        record.endedBy = kit::EndedByNotStarted;
    return record;
}

// The runner's status when the system refused it something before the program ran.
constexpr int KitFailureStatus = 71;

// The last line of the output that holds anything, without its line end.
std::string lastLineOf(const std::string& output) {
    size_t end = output.find_last_not_of("\r\n");
    if (end == std::string::npos) return {};
    size_t start = output.find_last_of('\n', end);
    return output.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// How a run may end by the contestant's own doing: by itself, or at a limit it reached (time,
// memory, processes, file size, open files, a full private directory). Anything else (an
// interrupt, or no word at all) is the kit's.
bool contestantsOwnEnd(const std::string& endedBy) {
    for (const char* end : {"itself", "time-out", "memory", "processes", "file-size", "open-files", "private-directory"}) {
        if (endedBy == end) return true;
    }
    return false;
}

// Why the runner could not start the program, from the run-time error number it stopped with: a
// missing file (or, where the file is there, the interpreter its "#!" line names), a file that may
// not be run, or one that is no program (no "#!" line, empty, or built for another machine).
std::string notStartedReason(int number, const std::string& program) {
    struct stat st {};
    switch (number) {
    case 2:
        return ::stat(program.c_str(), &st) == 0 ? "no interpreter: the program's #! line names none that exists"
                                                 : "missing: the program's file is not there";
    case 3: return "missing: a folder on the program's path is not there";
    case 5: return "not executable: the program may not be run";
    case 11: return "not a program: neither a program for this machine nor a script with a #! line";
    default: return "the runner could not start the program (run-time error " + kit::formatInteger(number) + ")";
    }
}

void judge(GradedTest& graded, const Ended& ended, const RunRecord& record, const std::string& directory,
           const std::string& program) {
    RunResult& run = graded.result;
    takeFacts(record, run);
    auto kitFailure = [&](const std::string& problem) {
        graded.kitFailed = true;
        graded.kitProblem = problem;
        run.verdict = Verdict::KitFailure;
        run.endedBy = kit::EndedByKitFailure;
        run.reason = problem;
    };
    if (ended.startError != 0) return kitFailure("runner nu a putut fi pornit (errno " + kit::formatInteger(ended.startError) + ")");
    if (ended.signal != 0) return kitFailure("runner a fost oprit de semnalul " + kit::formatInteger(ended.signal));
    if (ended.exitStatus == KitFailureStatus || record.endedBy == kit::EndedByKitFailure) {
        graded.boxFailed = true;
        std::string line = lastLineOf(ended.output);
        return kitFailure("runner s-a oprit cu starea " + kit::formatInteger(ended.exitStatus) +
                          (line.empty() ? std::string() : ": " + line));
    }
    if (record.endedBy == kit::EndedByNotStarted) {
        run.verdict = Verdict::NotStarted;
        run.reason = notStartedReason(ended.exitStatus, program);
        return;
    }
    bool runnerDone = ended.exitStatus == 0 || ended.exitStatus == 1;
    if (!runnerDone || !contestantsOwnEnd(record.endedBy)) {
        return kitFailure("runner s-a oprit cu starea " + kit::formatInteger(ended.exitStatus) +
                          (record.endedBy.empty() ? std::string() : " (" + record.endedBy + ")"));
    }
    std::string pointLines = bytesOf(scoreFile(directory, Points), graded.points);
    int points = 0;
    if (pointsIn(pointLines, points)) {
        run.points = points;
        // The run record knows whether an answer came back; a runner that writes none leaves it to
        // the checker's own sheet line.
        bool absent = record.answer.empty()
                          ? bytesOf(scoreFile(directory, Sheet), graded.sheet).find("ABSENT") != std::string::npos
                          : record.answer == "absent";
        run.verdict = points > 0 ? Verdict::Correct : absent ? Verdict::Absent : Verdict::Wrong;
        if (run.verdict == Verdict::Wrong) run.firstDifference = firstDifferenceIn(ended.output);
        return;
    }
    // No score line: the limit struck, or the checker refused the answer as malformed.
    run.verdict = record.endedBy == "time-out" ? Verdict::TimeOut : Verdict::Wrong;
}

void startDirectory(const KitPrograms& kit, const CellJob& job) {
    removeAll(job.directory);
    makeDirectory(job.directory);
    linkOrCopy(kit.checker(*job.task), job.directory + "/eval.exe");
    writeWhole(job.directory + "/" + Sheet, job.task->header + "\r\n");
    writeWhole(job.directory + "/" + Log, "");
    if (!job.program.empty() && job.language == nullptr) makeSymbolicLink(absolute(job.program), job.directory + "/" + job.task->name + ".exe");
}

void stageTest(const CellJob& job, const TestFiles& test) {
    const std::string& task = job.task->name;
    removeSpellings(job.directory + "/" + task + ".in");
    removeSpellings(job.directory + "/" + task + ".out");
    for (char k = '0'; k <= '9'; ++k) removeSpellings(job.directory + "/" + std::string(1, k) + ".out");
    copyFile(test.input, job.directory + "/" + task + ".in");
    copyFile(test.reference, job.directory + "/" + std::string(1, static_cast<char>('0' + test.digit)) + ".OUT");
}

GradedTest gradeTest(const KitPrograms& kit, const CellJob& job, const TestFiles& test) {
    RunInProgress inProgress;
    GradedTest graded;
    graded.result.test = test.digit;
    if (job.program.empty()) {
        graded.result.verdict = Verdict::NotSubmitted;
        return graded;
    }
    stageTest(job, test);
    Sizes before = sizesIn(job.directory);
    std::string digit(1, static_cast<char>('0' + test.digit));
    Launch launchRunner;
    launchRunner.program = kit.runner();
    launchRunner.arguments = {"runner", job.task->name + ".exe", digit, job.sheetName, digit};
    launchRunner.directory = job.directory;
    // A run, never a compile, whatever the caller's environment holds.
    launchRunner.settings = {"KIT_TASK=" + job.task->name, "KIT_RUN_RECORD=" + job.recordPath,
                             "KIT_COMPILE_SOURCE="};
    // The runner pinned to the CPU is told it too, so that its box takes that CPU and no other.
    if (job.cpu >= 0) launchRunner.settings.push_back("KIT_CPU=" + kit::formatInteger(job.cpu));
    launchRunner.cpu = job.cpu;
    launchRunner.showOutput = job.showOutput;
    launchRunner.resident = true;
    removeAll(job.recordPath);
    Ended ended = launch(launchRunner);
    Sizes after = sizesIn(job.directory);
    graded.sheet = {before.sheet, after.sheet};
    graded.points = {before.points, after.points};
    graded.log = {before.log, after.log};
    judge(graded, ended, recordOrStatus(job.recordPath, ended), job.directory, job.program);
    return graded;
}

// The file with the bytes of span replaced by the new bytes; the change in length.
long splice(const std::string& path, Span span, const std::string& bytes) {
    std::string whole = readWhole(path);
    if (span.end > static_cast<long>(whole.size())) span.end = static_cast<long>(whole.size());
    whole.replace(span.start, span.end - span.start, bytes);
    writeWhole(path, whole);
    return static_cast<long>(bytes.size()) - (span.end - span.start);
}

void shift(Span& span, long by) {
    span.start += by;
    span.end += by;
}

// The compile of the cell's source: the program in place, or what every test of the cell gets.
Compiled compileOf(const KitPrograms& kit, const CellJob& job) {
    if (std::optional<Compiled> none = withoutCompiling(job)) return *none;
    RunInProgress inProgress;
    return compileSource(compileJobOf(kit, job, job.task->name));
}

GradedTest notCompiled(const Compiled& compiled, const TestFiles& test) {
    GradedTest graded;
    graded.result.test = test.digit;
    if (compiled.kitFailed) {
        graded.kitFailed = true;
        graded.kitProblem = compiled.kitProblem;
        graded.result.verdict = Verdict::KitFailure;
        graded.result.endedBy = kit::EndedByKitFailure;
        graded.result.reason = compiled.kitProblem;
        return graded;
    }
    graded.result.verdict = Verdict::CompileError;
    graded.result.reason = compiled.reason;
    graded.result.firstDifference = compilerFirstLines(compiled);
    return graded;
}

}  // namespace

std::vector<GradedTest> gradeCell(const KitPrograms& kit, const CellJob& job, const CellHooks& hooks) {
    if (job.package != nullptr) return gradePackageCell(kit, job, hooks);
    startDirectory(kit, job);
    Compiled compiled = compileOf(kit, job);
    std::vector<GradedTest> tests;
    for (const auto& test : job.tests) {
        if (!compiled.program) {
            if (hooks.before) hooks.before(test);
            tests.push_back(notCompiled(compiled, test));
            if (hooks.after) hooks.after(tests.back());
            continue;
        }
        if (hooks.before) hooks.before(test);
        tests.push_back(gradeTest(kit, job, test));
        if (hooks.after) hooks.after(tests.back());
    }
    return tests;
}

std::string aloneDirectory(const CellJob& job) { return job.directory + ".alone"; }

GradedTest gradeAlone(const KitPrograms& kit, const CellJob& job, size_t i) {
    if (job.package != nullptr) return gradePackageCaseAlone(kit, job, i);
    CellJob alone = job;
    alone.directory = aloneDirectory(job);
    // The program compiled for the cell, not compiled again (a compile the kit failed on is).
    if (job.language != nullptr && exists(job.directory + "/" + job.task->name + ".exe")) {
        alone.program = job.directory + "/" + job.task->name + ".exe";
        alone.language = nullptr;
    }
    markScratch(alone.directory);
    alone.tests = {job.tests[i]};
    alone.showOutput = false;
    return gradeCell(kit, alone).front();
}

void takeAlone(const CellJob& job, std::vector<GradedTest>& tests, size_t i, GradedTest again) {
    struct File {
        const std::string& name;
        Span GradedTest::*span;
    };
    for (File file : {File{Sheet, &GradedTest::sheet}, File{Points, &GradedTest::points}, File{Log, &GradedTest::log}}) {
        std::string bytes = bytesOf(scoreFile(aloneDirectory(job), file.name), again.*file.span);
        Span old = tests[i].*file.span;
        std::string path = scoreFile(job.directory, file.name);
        // A score file that neither run made stays missing, as the checker left it.
        if (bytes.empty() && old.start == old.end && !exists(path)) continue;
        long by = splice(path, old, bytes);
        again.*file.span = {old.start, old.start + static_cast<long>(bytes.size())};
        for (size_t later = i + 1; later < tests.size(); ++later) shift(tests[later].*file.span, by);
    }
    dropAlone(job);
    again.result.contestant = tests[i].result.contestant;
    again.result.task = tests[i].result.task;
    tests[i] = again;
}

void dropAlone(const CellJob& job) { removeAll(aloneDirectory(job)); }

std::optional<Compiled> withoutCompiling(const CellJob& job) {
    Compiled compiled;
    if (!job.refusal.empty()) {
        compiled.reason = job.refusal;
        return compiled;
    }
    if (job.language == nullptr || job.program.empty()) {
        compiled.program = true;
        return compiled;
    }
    return std::nullopt;
}

CompileJob compileJobOf(const KitPrograms& kit, const CellJob& job, const std::string& task) {
    CompileJob compile;
    compile.runner = kit.runner();
    compile.language = job.language;
    compile.source = job.program;
    compile.task = task;
    compile.directory = job.directory;
    compile.cpu = job.cpu;
    compile.limits = job.compileLimits;
    return compile;
}

std::string sheetNameOf(const std::string& name) {
    std::string sheet = name;
    for (char& c : sheet) {
        if (static_cast<unsigned char>(c) <= 32) c = '_';
    }
    return sheet;
}

}  // namespace contest
