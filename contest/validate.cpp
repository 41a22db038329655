#include "validate.h"

#include "default_validator.h"
#include "display.h"
#include "files.h"
#include "launch.h"
#include "numbers.h"
#include "record.h"
#include "runwords.h"

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace contest {

namespace {

using PVerdict = kitpackage::Verdict;

constexpr int ValidatorAccepted = 42;
constexpr int ValidatorRejected = 43;

std::optional<std::string> feedbackFile(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name;
    if (!exists(path)) return std::nullopt;
    return readWhole(path);
}

std::string number(long value) { return kit::formatInteger(value); }

// The entries of the folder, copied into another (links as links, never followed).
void copyEntries(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    if (error) fileFailed(to, error.value(), kit::Operation::ChangeEntry);
}

std::vector<std::string> validatorSettings(const ValidatorRun& how, const std::string& output) {
    const kitpackage::Limits& limits = how.package->config.limits;
    std::vector<std::string> settings = {
        "KIT_RUN_INPUT=" + absolute(output),
        "KIT_RUN_OUTPUT=" + how.folder + "/stdout",
        "KIT_RUN_FILES=" + how.folder + "/files",
        "KIT_RUN_FEEDBACK=" + how.folder + "/feedback",
        "KIT_CPU_MS=" + number(limits.validationSeconds * 1000),
        "KIT_MEMORY_MIB=" + number(limits.validationMiB),
        "KIT_OUTPUT_MIB=" + number(limits.validationOutputMiB),
        "KIT_RUN_RECORD=" + how.folder + "/record",
        "KIT_COMPILE_SOURCE=",
    };
    if (how.cpu >= 0) settings.push_back("KIT_CPU=" + number(how.cpu));
    return settings;
}

// What the record says of the validator's end, when it is not an exit of its own.
std::string whyNoExit(const RunRecord& record) {
    if (record.exitSignal != 0) return "validatorul a fost oprit de semnalul " + number(record.exitSignal);
    return "validatorul s-a oprit la limita (" + record.endedBy + ")";
}

// The first line of a message, without its line end: for a reason, which is one line.
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::string safeMessage(const std::string& text) {
    return kit::relayedText(std::string_view(text).substr(0, MessageBytes));
}

Validation validateByDefault(const kitpackage::TestCase& test, const std::string& output) {
    Validation validation;
    kitpackage::ValidatorOptions options;
    try {
        options = kitpackage::readValidatorArguments(test.outputValidatorArgs);
    } catch (const std::invalid_argument& error) {
        validation.judgeError = std::string("argumentele validatorului implicit: ") + error.what();
        return validation;
    }
    kitpackage::Judgement judgement = kitpackage::judgeOutput(readWhole(test.answer), readWhole(output), options);
    validation.verdict = judgement.accepted ? PVerdict::Accepted : PVerdict::WrongAnswer;
    validation.judgeMessage = safeMessage(judgement.message);
    return validation;
}

Validation validateByProgram(const ValidatorRun& how, const kitpackage::TestCase& test, const std::string& output) {
    Validation validation;
    removeAll(how.folder);
    makeDirectory(how.folder);
    makeDirectory(how.folder + "/files");
    makeDirectory(how.folder + "/feedback");
    copyFile(test.input, how.folder + "/files/testcase.in");
    copyFile(test.answer, how.folder + "/files/testcase.ans");
    if (!how.validator.files.empty()) copyEntries(how.validator.files, how.folder + "/files");
    makeSymbolicLink(how.validator.program, how.folder + "/validator.exe");
    Launch validator;
    validator.program = how.runner;
    validator.arguments = {"runner", "validator.exe"};
    for (const char* word : {"testcase.in", "testcase.ans", "feedback/"}) validator.arguments.push_back(word);
    for (const auto& word : test.outputValidatorArgs) validator.arguments.push_back(word);
    validator.directory = how.folder;
    validator.settings = validatorSettings(how, output);
    validator.cpu = how.cpu;
    Ended ended = launch(validator);
    RunRecord record = takeRunRecord(how.folder + "/record");
    if (ended.startError != 0 || ended.signal != 0 || !record.present ||
        record.endedBy == kit::EndedByKitFailure || (ended.exitStatus != 0 && record.endedBy != kit::EndedByNotStarted)) {
        validation.kitFailed = true;
        validation.kitProblem = "runner nu a putut rula validatorul (starea " + number(ended.exitStatus) + ")";
        return validation;
    }
    std::string feedback = how.folder + "/feedback";
    validation.scoreText = feedbackFile(feedback, "score.txt");
    validation.multiplierText = feedbackFile(feedback, "score_multiplier.txt");
    validation.judgeMessage = safeMessage(feedbackFile(feedback, "judgemessage.txt").value_or(""));
    validation.teamMessage = safeMessage(feedbackFile(feedback, "teammessage.txt").value_or(""));
    bool ownExit = record.endedBy == kit::EndedByItself && record.exitSignal == 0;
    if (record.endedBy == kit::EndedByNotStarted) {
        validation.judgeError = "validatorul nu a putut fi pornit (eroarea " + number(ended.exitStatus) + ")";
    } else if (ownExit && record.exitStatus == ValidatorAccepted) {
        validation.verdict = PVerdict::Accepted;
    } else if (ownExit && record.exitStatus == ValidatorRejected) {
        validation.verdict = PVerdict::WrongAnswer;
    } else {
        std::string why = ownExit ? "validatorul s-a oprit cu starea " + number(record.exitStatus) + " (nici 42, nici 43)"
                                  : whyNoExit(record);
        std::string said = firstLine(validation.judgeMessage);
        validation.judgeError = why + (said.empty() ? "" : ": " + said);
    }
    return validation;
}

}  // namespace contest
