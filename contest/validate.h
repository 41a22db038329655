// Judging a package's test case once the contestant's program ran to its end: the team's output
// against the case's answer, by the format's default output validator in this process, or by the
// package's own validator run in a box of its own through the runner's stream run.
//
// The package's validator gets the team's output on its standard input; in its working directory
// "testcase.in" and "testcase.ans" (copies of the jury's) and an empty folder "feedback"; its
// arguments "testcase.in testcase.ans feedback/" and the case's output_validator_args; the
// package's validation limits (time, memory, output). Its exit status 42 accepts, 43 rejects, any
// other end is a judge error. From its feedback folder: score.txt and score_multiplier.txt for
// the aggregation, judgemessage.txt for the jury, teammessage.txt for the contestant.
#pragma once

#include "cell.h"
#include "packagetask.h"

#include <optional>
#include <string>
#include <vector>

namespace contest {

struct Validation {
    kitpackage::Verdict verdict = kitpackage::Verdict::JudgeError;
    std::optional<std::string> scoreText;
    std::optional<std::string> multiplierText;
    std::string judgeMessage;  // the validator's judgemessage.txt (the default's: where the output differs)
    std::string judgeError;    // why it is a judge error, one line
    std::string teamMessage;   // made safe to show
    bool kitFailed = false;    // the runner failed on the validator's run: nothing is judged
    std::string kitProblem;
};

// The default validator, with the case's output_validator_args; arguments it cannot take are a
// judge error.
Validation validateByDefault(const kitpackage::TestCase& test, const std::string& output);

struct ValidatorRun {
    std::string runner;
    ValidatorProgram validator;  // cell.h
    const PackageTask* package = nullptr;
    std::string folder;  // made afresh: the validator's files, its feedback, its record
    int cpu = -1;
};

Validation validateByProgram(const ValidatorRun& how, const kitpackage::TestCase& test, const std::string& output);

// A message as a contestant or the jury is shown it: at most MessageBytes, made safe.
inline constexpr size_t MessageBytes = 4096;
std::string safeMessage(const std::string& text);

}  // namespace contest
