// The output validator's own cases under --check: each data/invalid_output case's .out rejected
// and each data/valid_output case's .out accepted, with the case's .in, .ans and
// output_validator_args, by the validator that grades the package (its own, or the default).
#include "check.h"

#include "numbers.h"
#include "validate.h"

namespace contest {

namespace {

Validation validated(const CheckRun& run, const TaskFolder& task, const kitpackage::TestCase& test) {
    std::string output = test.output->string();
    if (!task.validator) return validateByDefault(test, output);
    ValidatorRun how{run.kit.runner(), *task.validator, task.package.get(), run.scratch + "/output-validator", -1};
    return validateByProgram(how, test, output);
}

CheckItem outputCases(const CheckRun& run, const TaskFolder& task, const std::string& part, bool mustAccept) {
    std::vector<kitpackage::TestCase> cases = validationCases(task, part);
    std::string what = mustAccept ? "iesirile valide" : "iesirile invalide";
    if (cases.empty()) return {what, CheckOutcome::Absent, "pachetul nu are data/" + part, {}};
    kitpackage::Verdict wanted = mustAccept ? kitpackage::Verdict::Accepted : kitpackage::Verdict::WrongAnswer;
    std::vector<std::string> faults;
    for (const auto& test : cases) {
        Validation validation = validated(run, task, test);
        if (validation.kitFailed) {
            faults.push_back(test.name + ": trusa a esuat: " + validation.kitProblem);
        } else if (validation.verdict == kitpackage::Verdict::JudgeError) {
            faults.push_back(test.name + ": eroare a validatorului: " + validation.judgeError);
        } else if (validation.verdict != wanted) {
            std::string said = validation.judgeMessage.substr(0, validation.judgeMessage.find('\n'));
            faults.push_back(test.name + ".out: " + (mustAccept ? "respinsa" : "primita") + " de validatorul de iesire" +
                             (said.empty() ? "" : ": " + said));
        }
    }
    std::string judge = task.validator ? "validatorul pachetului" : "validatorul implicit";
    return checkItem(what, kit::formatInteger(static_cast<long long>(cases.size())) + " cazuri din data/" + part + ", fiecare " +
                               (mustAccept ? "primit" : "respins") + " de " + judge,
                     faults);
}

}  // namespace

std::vector<CheckItem> checkOutputCases(const CheckRun& run, const TaskFolder& task) {
    return {outputCases(run, task, "invalid_output", false), outputCases(run, task, "valid_output", true)};
}

}  // namespace contest
