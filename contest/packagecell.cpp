#include "packagecell.h"

#include "files.h"
#include "launch.h"
#include "numbers.h"
#include "record.h"
#include "runwords.h"
#include "validate.h"

// The package library's aggregation (contest/scores.h is the kit checkers' score lines).
#include "../package/scores.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace contest {

std::string formatCode(const std::string& kitName) {
    if (kitName == "c++") return "cpp";
    if (kitName == "python") return "python3";
    return kitName;
}

const Language* languageByCode(const Languages& languages, const std::string& code) {
    for (const auto& language : languages) {
        if (formatCode(language.name) == code || language.name == code) return &language;
    }
    return nullptr;
}

namespace {

// The package's files included with a source in this language: include/<language>/ where it is
// there and not empty, else include/default/; "" for none (and for a program handed in built).
std::string includedFolder(const PackageTask& package, const CellJob& job) {
    if (job.language == nullptr || job.program.empty()) return {};
    for (const std::string& name : {formatCode(job.language->name), std::string("default")}) {
        std::string folder = package.root + "/include/" + name;
        if (isDirectory(folder) && !isEmptyDirectory(folder)) return folder;
    }
    return {};
}

long filesSize(const std::string& folder) {
    long bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) bytes += static_cast<long>(entry.file_size());
    }
    return bytes;
}

// What a case's run gets in its working directory: an interpreted source's included files, with
// the case's own files over them; "" for nothing. Made afresh in the cell's directory when both are
// there.
std::string runFilesOf(const CellJob& job, const kitpackage::TestCase& test) {
    std::string included = job.language != nullptr && job.language->interpreted() ? includedFolder(*job.package, job)
                                                                                   : std::string();
    if (included.empty()) return test.files ? test.files->string() : std::string();
    if (!test.files) return included;
    std::string both = job.directory + "/run-files";
    removeAll(both);
    namespace fs = std::filesystem;
    fs::copy(included, both, fs::copy_options::recursive);
    fs::copy(*test.files, both, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return both;
}

using PVerdict = kitpackage::Verdict;

// The runner's status when the system refused it something before the program ran, and when a
// setting it was given is refused.
constexpr int KitFailureStatus = 71;

std::string number(long value) { return kit::formatInteger(value); }

std::string programName(const CellJob& job) { return job.name + ".exe"; }

std::string outputOf(const std::string& directory, size_t i) {
    return directory + "/output/" + number(static_cast<long>(i + 1)) + ".out";
}

void startPackageDirectory(const CellJob& job) {
    removeAll(job.directory);
    makeDirectory(job.directory);
    makeDirectory(job.directory + "/output");
    if (!job.program.empty() && job.language == nullptr)
        makeSymbolicLink(absolute(job.program), job.directory + "/" + programName(job));
}

GradedTest caseResult(const CellJob& job, size_t i) {
    const kitpackage::TestCase& test = job.package->data.cases[i];
    GradedTest graded;
    graded.result.test = static_cast<int>(i + 1);
    graded.result.testName = test.name;
    graded.result.group = job.package->data.groups[test.group].name;
    graded.package.cpuLimitMs = cpuLimitMs(*job.package);
    return graded;
}

// The compile of the cell's source, with the package's own rules on sources first.
Compiled compilePackageSource(const KitPrograms& kit, const CellJob& job) {
    if (std::optional<Compiled> none = withoutCompiling(job)) return *none;
    Compiled compiled;
    const PackageTask& package = *job.package;
    if (!languageAllowed(package, *job.language)) {
        compiled.reason = "language not allowed";
        return compiled;
    }
    long size = sizeOf(job.program);
    if (size > package.config.limits.codeKiB * 1024) {
        compiled.reason = "source too large: " + number(size) + " bytes, the package allows " +
                          number(package.config.limits.codeKiB) + " KiB";
        return compiled;
    }
    RunInProgress inProgress;
    CompileJob compile = compileJobOf(kit, job, job.name);
    compile.besideSource = job.language->interpreted() ? std::string() : includedFolder(package, job);
    if (!compile.besideSource.empty()) compile.besideBytes = filesSize(compile.besideSource);
    compile.limits.seconds = static_cast<int>(std::min<long>(compile.limits.seconds, package.config.limits.compilationSeconds));
    compile.limits.memoryMib = static_cast<int>(std::min<long>(compile.limits.memoryMib, package.config.limits.compilationMiB));
    return compileSource(compile);
}

GradedTest notCompiledCase(const Compiled& compiled, const CellJob& job, size_t i) {
    GradedTest graded = caseResult(job, i);
    if (job.program.empty()) {
        graded.result.verdict = Verdict::NotSubmitted;
    } else if (compiled.kitFailed) {
        graded.kitFailed = true;
        graded.kitProblem = compiled.kitProblem;
        graded.result.verdict = Verdict::KitFailure;
        graded.result.endedBy = kit::EndedByKitFailure;
        graded.result.reason = compiled.kitProblem;
    } else {
        graded.result.verdict = Verdict::CompileError;
        graded.result.reason = compiled.reason;
        graded.result.firstDifference = compilerFirstLines(compiled);
    }
    return graded;
}

GradedTest notRunCase(const CellJob& job, size_t i) {
    GradedTest graded = caseResult(job, i);
    graded.result.verdict = Verdict::NotGraded;
    graded.result.reason = "not run: the groups that its group requires were not all accepted";
    return graded;
}

std::vector<std::string> runSettings(const CellJob& job, const kitpackage::TestCase& test, const std::string& output) {
    const kitpackage::ProblemConfig& config = job.package->config;
    std::vector<std::string> settings = {
        "KIT_RUN_INPUT=" + absolute(test.input.string()),
        "KIT_RUN_OUTPUT=" + absolute(output),
        "KIT_CPU_MS=" + number(cpuLimitMs(*job.package)),
        "KIT_MEMORY_MIB=" + number(config.limits.memoryMiB),
        "KIT_OUTPUT_MIB=" + number(config.limits.outputMiB),
        "KIT_RUN_RECORD=" + job.recordPath,
        "KIT_COMPILE_SOURCE=",
    };
    std::string files = runFilesOf(job, test);
    if (!files.empty()) settings.push_back("KIT_RUN_FILES=" + absolute(files));
    if (!config.allowFileWriting) settings.push_back("KIT_WORK_READ_ONLY=1");
    if (job.cpu >= 0) settings.push_back("KIT_CPU=" + number(job.cpu));
    return settings;
}

void kitFailed(GradedTest& graded, const std::string& problem) {
    graded.kitFailed = true;
    graded.kitProblem = problem;
    graded.result.verdict = Verdict::KitFailure;
    graded.result.endedBy = kit::EndedByKitFailure;
    graded.result.reason = problem;
    graded.package.run = false;
}

void endedAs(GradedTest& graded, Verdict shown, PVerdict verdict, const std::string& reason = {}) {
    graded.result.verdict = shown;
    graded.result.reason = reason;
    graded.package.run = true;
    graded.package.verdict = verdict;
}

bool hasWord(const std::string& words, const std::string& word) {
    std::istringstream list(words);
    for (std::string each; list >> each;) {
        if (each == word) return true;
    }
    return false;
}

// The verdict by the run's end; true when the program ended by itself with 0 and its output is
// for the validator.
bool judgeEnd(GradedTest& graded, const Ended& ended, const RunRecord& record) {
    RunResult& run = graded.result;
    takeFacts(record, run);
    graded.package.withoutGroup = record.present && !hasWord(record.confinement, "cgroup");
    if (ended.startError != 0) {
        kitFailed(graded, "runner nu a putut fi pornit (errno " + number(ended.startError) + ")");
        return false;
    }
    if (ended.signal != 0) {
        kitFailed(graded, "runner a fost oprit de semnalul " + number(ended.signal));
        return false;
    }
    if (ended.exitStatus == KitFailureStatus || record.endedBy == kit::EndedByKitFailure) {
        graded.boxFailed = true;
        kitFailed(graded, "runner s-a oprit cu starea " + number(ended.exitStatus));
        return false;
    }
    if (record.present && record.endedBy == kit::EndedByNotStarted) {
        endedAs(graded, Verdict::NotStarted, PVerdict::RunTimeError,
                "the runner could not start the program (run-time error " + number(ended.exitStatus) + ")");
        return false;
    }
    if (ended.exitStatus != 0 || !record.present) {
        kitFailed(graded, "runner s-a oprit cu starea " + number(ended.exitStatus) +
                              (record.present ? "" : ", fara inregistrarea rularii"));
        return false;
    }
    const std::string& end = record.endedBy;
    if (end == kit::EndedByCpuTime || end == kit::EndedByTimeOut) {
        endedAs(graded, Verdict::TimeLimit, PVerdict::TimeLimit);
    } else if (end == kit::EndedByMemory) {
        endedAs(graded, Verdict::MemoryLimit, PVerdict::MemoryLimit);
    } else if (end == kit::EndedByOutput) {
        endedAs(graded, Verdict::OutputLimit, PVerdict::OutputLimit);
    } else if (end == kit::EndedByProcesses || end == kit::EndedByFileSize || end == kit::EndedByPrivateDirectory) {
        endedAs(graded, Verdict::RunTimeError, PVerdict::RunTimeError, "limit reached: " + end);
    } else if (end == kit::EndedByItself && record.exitSignal != 0) {
        endedAs(graded, Verdict::RunTimeError, PVerdict::RunTimeError, "ended by signal " + number(record.exitSignal));
    } else if (end == kit::EndedByItself && record.exitStatus != 0) {
        endedAs(graded, Verdict::RunTimeError, PVerdict::RunTimeError, "exit status " + number(record.exitStatus));
    } else if (end == kit::EndedByItself) {
        return true;
    } else {
        kitFailed(graded, "runner s-a oprit cu un sfarsit necunoscut (" + end + ")");
    }
    return false;
}

void judgeOutput(const KitPrograms& kit, const CellJob& job, const kitpackage::TestCase& test, const std::string& output,
                 GradedTest& graded) {
    Validation validation;
    if (!job.package->customValidator) {
        validation = validateByDefault(test, output);
    } else if (job.validator) {
        validation = validateByProgram({kit.runner(), *job.validator, job.package, job.directory + "/validator", job.cpu}, test, output);
    } else {
        validation.judgeError = "validatorul pachetului nu are o forma pe care trusa o ruleaza (output_validator/run)";
    }
    if (validation.kitFailed) return kitFailed(graded, validation.kitProblem);
    endedAs(graded, resultVerdictOf(validation.verdict), validation.verdict);
    graded.package.scoreText = validation.scoreText;
    graded.package.multiplierText = validation.multiplierText;
    graded.result.teamMessage = validation.teamMessage;
    graded.result.judgeMessage = validation.judgeMessage;
    if (validation.verdict == PVerdict::JudgeError) {
        graded.package.judgeError = validation.judgeError;
        graded.result.reason = validation.judgeError;
    }
}

GradedTest runCase(const KitPrograms& kit, const CellJob& job, size_t i) {
    RunInProgress inProgress;
    const kitpackage::TestCase& test = job.package->data.cases[i];
    GradedTest graded = caseResult(job, i);
    std::string output = outputOf(job.directory, i);
    Launch launchRunner;
    launchRunner.program = kit.runner();
    launchRunner.arguments = {"runner", programName(job)};
    for (const auto& word : test.args) launchRunner.arguments.push_back(word);
    launchRunner.directory = job.directory;
    launchRunner.settings = runSettings(job, test, output);
    launchRunner.cpu = job.cpu;
    launchRunner.showOutput = job.showOutput;
    launchRunner.resident = true;
    removeAll(job.recordPath);
    Ended ended = launch(launchRunner);
    if (judgeEnd(graded, ended, takeRunRecord(job.recordPath))) judgeOutput(kit, job, test, output, graded);
    return graded;
}

std::optional<kitpackage::CaseOutcome> outcomeOf(const GradedTest& graded) {
    if (!graded.package.run) return std::nullopt;
    return kitpackage::CaseOutcome{graded.package.verdict, graded.package.scoreText, graded.package.multiplierText,
                                   graded.package.judgeError};
}

}  // namespace

Verdict resultVerdictOf(kitpackage::Verdict verdict) {
    switch (verdict) {
    case PVerdict::Accepted: return Verdict::Accepted;
    case PVerdict::WrongAnswer: return Verdict::WrongAnswer;
    case PVerdict::TimeLimit: return Verdict::TimeLimit;
    case PVerdict::RunTimeError: return Verdict::RunTimeError;
    case PVerdict::MemoryLimit: return Verdict::MemoryLimit;
    case PVerdict::OutputLimit: return Verdict::OutputLimit;
    case PVerdict::JudgeError: return Verdict::JudgeError;
    }
    return Verdict::JudgeError;
}

bool languageAllowed(const PackageTask& package, const Language& language) {
    const auto& allowed = package.config.languages;
    if (allowed.empty()) return true;
    return std::find(allowed.begin(), allowed.end(), formatCode(language.name)) != allowed.end() ||
           std::find(allowed.begin(), allowed.end(), language.name) != allowed.end();
}

std::vector<GradedTest> gradePackageCell(const KitPrograms& kit, const CellJob& job, const CellHooks& hooks) {
    startPackageDirectory(job);
    Compiled compiled = compilePackageSource(kit, job);
    const kitpackage::TestData& data = job.package->data;
    std::vector<GradedTest> tests;
    std::vector<std::optional<kitpackage::CaseOutcome>> outcomes(data.cases.size());
    for (size_t i = 0; i < data.cases.size(); ++i) {
        if (hooks.beforeCase) hooks.beforeCase(i);
        if (!compiled.program || job.program.empty()) tests.push_back(notCompiledCase(compiled, job, i));
        else if (!kitpackage::requirementsMet(data, data.cases[i].group, outcomes)) tests.push_back(notRunCase(job, i));
        else tests.push_back(runCase(kit, job, i));
        outcomes[i] = outcomeOf(tests.back());
        if (hooks.after) hooks.after(tests.back());
    }
    scorePackageCell(*job.package, tests, {}, job.name);
    return tests;
}

GradedTest gradePackageCase(const KitPrograms& kit, const CellJob& job, size_t i) {
    startPackageDirectory(job);
    return runCase(kit, job, i);
}

GradedTest gradePackageCaseAlone(const KitPrograms& kit, const CellJob& job, size_t i) {
    CellJob alone = job;
    alone.directory = job.directory + ".alone";
    alone.showOutput = false;
    markScratch(alone.directory);
    std::string cellProgram = job.directory + "/" + programName(job);
    GradedTest again;
    if (job.language != nullptr && !exists(cellProgram)) {
        // A compile the kit failed on is done again; its program stays beside the case alone.
        startPackageDirectory(alone);
        Compiled compiled = compilePackageSource(kit, alone);
        again = compiled.program ? runCase(kit, alone, i) : notCompiledCase(compiled, alone, i);
    } else {
        // The program the cell ran, compiled or linked: not compiled again.
        alone.language = nullptr;
        alone.program = cellProgram;
        startPackageDirectory(alone);
        again = runCase(kit, alone, i);
    }
    if (exists(outputOf(alone.directory, i))) renameOver(outputOf(alone.directory, i), outputOf(job.directory, i));
    removeAll(alone.directory);
    return again;
}

PackageScore scorePackageCell(const PackageTask& package, std::vector<GradedTest>& tests, const std::string& contestant,
                              const std::string& task) {
    const kitpackage::TestData& data = package.data;
    std::vector<std::optional<kitpackage::CaseOutcome>> outcomes(data.cases.size());
    for (size_t i = 0; i < tests.size() && i < outcomes.size(); ++i) outcomes[i] = outcomeOf(tests[i]);
    kitpackage::Scores scores = kitpackage::aggregate(data, package.config.type, outcomes);
    for (size_t i = 0; i < tests.size() && i < scores.cases.size(); ++i) {
        RunResult& run = tests[i].result;
        const kitpackage::CaseScore& score = scores.cases[i];
        run.score = kitpackage::sixDecimals(score.score);
        if (!tests[i].package.run) continue;
        // The aggregation's own judge errors (a score file that breaks the rules) over the run's verdict.
        if (score.verdict == PVerdict::JudgeError && tests[i].package.verdict != PVerdict::JudgeError) {
            run.verdict = Verdict::JudgeError;
            run.judgeMessage = score.judgeError + (run.judgeMessage.empty() ? "" : "; " + run.judgeMessage);
        }
        if (run.verdict == Verdict::JudgeError && run.reason.empty()) run.reason = score.judgeError;
    }
    PackageScore cell;
    cell.contestant = contestant;
    cell.task = task;
    cell.total = kitpackage::sixDecimals(scores.total);
    for (size_t subgroup : data.groups[kitpackage::TestData::Secret].subgroups)
        cell.groups.emplace_back(data.groups[subgroup].name, kitpackage::sixDecimals(scores.groups[subgroup].score));
    cell.judgeErrors = scores.judgeErrors;
    return cell;
}

}  // namespace contest
