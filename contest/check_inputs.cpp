// Input validators under --check: each program of input_validators/ built once, then run in a
// box of its own on every input through the runner's stream run (the input on its standard
// input, the case's files in its working directory, input_validator_args and the case's args
// as arguments, the package's validation limits). Exit 42 accepts; any other exit rejects; a
// signal or a limit is a crash, reported apart and never taken for a rejection.
#include "check.h"

#include "files.h"
#include "launch.h"
#include "numbers.h"
#include "record.h"
#include "runwords.h"
#include "validate.h"
#include "validators.h"

#include <algorithm>
#include <filesystem>

namespace contest {

namespace {

namespace fs = std::filesystem;

constexpr int InputAccepted = 42;
constexpr size_t MessageLines = 3;
constexpr const char* ValidatorsFolder = "input_validators";

struct InputValidator {
    std::string name;      // its entry in input_validators/
    OutputValidator built;  // the program, as the output validators' builder made it
};

enum class Judged { Accepted, Rejected, Crashed };

struct InputJudgement {
    Judged judged = Judged::Crashed;
    std::string message;  // the validator's first lines, or why it crashed
};

std::string number(long value) { return kit::formatInteger(value); }

// The forms the format gives that the kit cannot run.
bool notRunnable(const std::string& name) {
    auto ends = [&](const std::string& ending) {
        return name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
    };
    return ends(".viva") || ends(".ctd");
}

// The arguments of a validator on a case: the sequence, or the map's entry by the validator's
// name (with or without its ending), then the case's args.
std::vector<std::string> argumentsFor(const std::string& validator, const kitpackage::TestCase& test) {
    const kitpackage::InputValidatorArgs& given = test.inputValidatorArgs;
    std::vector<std::string> words = given.forEach;
    std::string stem = fs::path(validator).stem().string();
    for (const std::string& key : {validator, stem}) {
        auto found = given.byValidator.find(key);
        if (found != given.byValidator.end()) {
            words = found->second;
            break;
        }
    }
    words.insert(words.end(), test.args.begin(), test.args.end());
    return words;
}

// The first lines of what the validator said, made safe, on one line.
std::string saidBy(const std::string& text) {
    std::string lines;
    size_t start = 0;
    for (size_t n = 0; n < MessageLines && start < text.size(); ++n) {
        size_t end = std::min(text.find('\n', start), text.size());
        lines += (lines.empty() ? "" : " / ") + text.substr(start, end - start);
        start = end + 1;
    }
    return safeMessage(lines);
}

InputJudgement judgeInput(const CheckRun& run, const PackageTask& package, const InputValidator& validator,
                          const kitpackage::TestCase& test, const std::string& folder) {
    removeAll(folder);
    makeDirectory(folder);
    makeDirectory(folder + "/files");
    // Links as links, never followed: what one names outside the package stays out of the box.
    if (test.files) fs::copy(*test.files, folder + "/files", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    addValidatorFiles(validator.built, folder + "/files");
    makeSymbolicLink(validator.built.program, folder + "/validator.exe");
    const kitpackage::Limits& limits = package.config.limits;
    Launch launched;
    launched.program = run.kit.runner();
    launched.arguments = {"runner", "validator.exe"};
    for (const auto& word : argumentsFor(validator.name, test)) launched.arguments.push_back(word);
    launched.directory = folder;
    launched.settings = {"KIT_RUN_INPUT=" + absolute(test.input.string()),
                         "KIT_RUN_OUTPUT=" + folder + "/stdout",
                         "KIT_RUN_FILES=" + folder + "/files",
                         "KIT_CPU_MS=" + number(limits.validationSeconds * 1000),
                         "KIT_MEMORY_MIB=" + number(limits.validationMiB),
                         "KIT_OUTPUT_MIB=" + number(limits.validationOutputMiB),
                         "KIT_RUN_RECORD=" + folder + "/record",
                         "KIT_COMPILE_SOURCE="};
    Ended ended = launch(launched);
    RunRecord record = takeRunRecord(folder + "/record");
    InputJudgement judgement;
    if (ended.startError != 0 || ended.signal != 0 || !record.present || record.endedBy == kit::EndedByKitFailure ||
        (ended.exitStatus != 0 && record.endedBy != kit::EndedByNotStarted)) {
        judgement.message = "runner nu a putut rula validatorul (starea " + number(ended.exitStatus) + ")";
        return judgement;
    }
    std::string said = saidBy(readWhole(folder + "/stdout") + ended.output);
    bool ownExit = record.endedBy == kit::EndedByItself && record.exitSignal == 0;
    if (!ownExit) {
        judgement.message = record.exitSignal != 0 ? "oprit de semnalul " + number(record.exitSignal)
                                                   : "oprit la limita (" + record.endedBy + ")";
        if (!said.empty()) judgement.message += ": " + said;
        return judgement;
    }
    judgement.judged = record.exitStatus == InputAccepted ? Judged::Accepted : Judged::Rejected;
    judgement.message = "starea " + number(record.exitStatus) + (said.empty() ? "" : ": " + said);
    return judgement;
}

struct Validators {
    std::vector<InputValidator> runnable;
    std::vector<std::string> notChecked;  // "<name>: why"
    std::vector<std::string> unbuilt;     // the refusal of each that did not build
};

Validators buildValidators(const CheckRun& run, const TaskFolder& task) {
    Validators validators;
    fs::path folder = fs::path(task.package->root) / ValidatorsFolder;
    std::string builds = run.scratch + "/input-validators-" + task.name;
    makeDirectory(builds);
    for (const std::string& name : kitpackage::packageEntries(folder)) {
        std::string shown = task.name + "/" + ValidatorsFolder + "/" + name;
        if (notRunnable(name)) {
            validators.notChecked.push_back(name + ": trusa nu ruleaza validatoare in aceasta forma (doar programe)");
            continue;
        }
        std::string build = builds + "/" + number(static_cast<long>(validators.runnable.size() + validators.unbuilt.size()));
        OutputValidator built = preparePackageProgram(task.package->root, folder / name, shown, run.kit.runner(), build,
                                                      run.contest->languages, run.compileLimits, -1);
        if (!built.refusal.empty()) validators.unbuilt.push_back(built.refusal);
        else validators.runnable.push_back({name, built});
    }
    return validators;
}

// Every input that must be valid, accepted by every validator.
std::vector<std::string> validInputFaults(const CheckRun& run, const TaskFolder& task, const Validators& validators,
                                          const std::vector<kitpackage::TestCase>& inputs) {
    std::vector<std::string> faults;
    std::string folder = run.scratch + "/input-run";
    for (const auto& test : inputs) {
        for (const auto& validator : validators.runnable) {
            InputJudgement judgement = judgeInput(run, *task.package, validator, test, folder);
            if (judgement.judged == Judged::Accepted) continue;
            faults.push_back(test.name + ": " + validator.name +
                             (judgement.judged == Judged::Crashed ? " a cazut: " : " o respinge: ") + judgement.message);
        }
    }
    return faults;
}

// Every invalid input, rejected by at least one validator; a validator that crashes on one is a
// fault of its own, whatever the others say.
std::vector<std::string> invalidInputFaults(const CheckRun& run, const TaskFolder& task, const Validators& validators,
                                            const std::vector<kitpackage::TestCase>& inputs) {
    std::vector<std::string> faults;
    std::string folder = run.scratch + "/input-run";
    for (const auto& test : inputs) {
        bool rejected = false;
        for (const auto& validator : validators.runnable) {
            InputJudgement judgement = judgeInput(run, *task.package, validator, test, folder);
            if (judgement.judged == Judged::Rejected) rejected = true;
            if (judgement.judged == Judged::Crashed) faults.push_back(test.name + ": " + validator.name + " a cazut: " + judgement.message);
        }
        if (!rejected) faults.push_back(test.name + ": niciun validator nu o respinge");
    }
    return faults;
}

std::vector<kitpackage::TestCase> inputsThatMustBeValid(const TaskFolder& task) {
    std::vector<kitpackage::TestCase> inputs = task.package->data.cases;
    for (const char* part : {"invalid_output", "valid_output"}) {
        std::vector<kitpackage::TestCase> more = validationCases(task, part);
        inputs.insert(inputs.end(), more.begin(), more.end());
    }
    return inputs;
}

std::string count(size_t n, const char* one, const char* many) {
    return number(static_cast<long>(n)) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string firstInputFault(const CheckRun& run, const TaskFolder& task) {
    Validators validators = buildValidators(run, task);
    if (!validators.unbuilt.empty()) return validators.unbuilt.front();
    std::string folder = run.scratch + "/input-run";
    for (const auto& test : task.package->data.cases) {
        for (const auto& validator : validators.runnable) {
            InputJudgement judgement = judgeInput(run, *task.package, validator, test, folder);
            if (judgement.judged == Judged::Accepted) continue;
            return "testul " + test.name + ": validatorul de intrare " + validator.name +
                   (judgement.judged == Judged::Crashed ? " a cazut: " : " il respinge: ") + judgement.message;
        }
    }
    return {};
}

std::vector<CheckItem> checkInputs(const CheckRun& run, const TaskFolder& task) {
    std::vector<CheckItem> items;
    std::vector<kitpackage::TestCase> invalid = validationCases(task, "invalid_input");
    Validators validators = buildValidators(run, task);
    for (const auto& why : validators.notChecked) items.push_back({"validator de intrare", CheckOutcome::NotChecked, why, {}});
    if (!validators.unbuilt.empty()) items.push_back(checkItem("validatorii de intrare", "nu se pot construi", validators.unbuilt));
    if (validators.runnable.empty()) {
        items.push_back({"validatorii de intrare", CheckOutcome::Absent,
                         "pachetul nu are validatoare de intrare pe care trusa le ruleaza: intrarile nu sunt verificate", {}});
        return items;
    }
    std::vector<kitpackage::TestCase> valid = inputsThatMustBeValid(task);
    std::string names;
    for (const auto& validator : validators.runnable) names += (names.empty() ? "" : ", ") + validator.name;
    items.push_back(checkItem("intrarile testelor",
                              count(valid.size(), "intrare", "intrari") + " date validatoarelor " + names + ", toate trebuie primite",
                              validInputFaults(run, task, validators, valid)));
    if (invalid.empty()) {
        items.push_back({"intrarile invalide", CheckOutcome::Absent, "pachetul nu are data/invalid_input", {}});
    } else {
        items.push_back(checkItem("intrarile invalide",
                                  count(invalid.size(), "intrare", "intrari") + " din data/invalid_input, fiecare respinsa de cel putin un validator",
                                  invalidInputFaults(run, task, validators, invalid)));
    }
    return items;
}

}  // namespace contest
