// What grade-contest --check found: per task, each check with its result and, for a check that
// fails, one line per fault (the test, the program, the message made safe); written as text and
// as a page without script, every word of the package escaped as the standings escape it.
//
// The last lines of the text, one per task: "<task>: bine", or "<task>: N probleme", N the faults
// of its checks that failed. A check that was not made (a form the kit cannot run) or that has
// nothing to look at (no input validators) says so and is no fault.
#pragma once

#include <string>
#include <vector>

namespace contest {

enum class CheckOutcome { Passed, Failed, NotChecked, Absent };

struct CheckItem {
    std::string what;                 // "validatorii de intrare", "referintele juriului", ...
    CheckOutcome outcome = CheckOutcome::Passed;
    std::string summary;              // one line: what was looked at, or why it was not
    std::vector<std::string> faults;  // one line each; not empty exactly when the check failed
};

struct TaskCheck {
    std::string task;
    std::vector<CheckItem> items;
    size_t faults() const;
};

// A check's item: failed when it has faults, else passed.
CheckItem checkItem(const std::string& what, const std::string& summary, std::vector<std::string> faults);

std::string checkText(const std::vector<TaskCheck>& tasks);
std::string checkPage(const std::vector<TaskCheck>& tasks);

// Whether every task passed.
bool allPassed(const std::vector<TaskCheck>& tasks);

}  // namespace contest
