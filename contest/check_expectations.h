// What the jury's submissions must get, under --check: the format's default folders' rules and
// those of submissions/submissions.yaml. A rule holds for one submission over a set of its test
// cases (all, or those a test glob names): every verdict among the permitted, at least one among
// the required, the message in some case's judge message, the score (the task's, or a group's)
// equal to one number or within two.
//
// Globs, of submissions (paths below submissions/, "accepted/x.py") and of test cases (names
// below data/, "secret/group1/03"): "*" matches within a name, never "/"; braces {a,b} give
// alternatives. A path is matched when it or one of its parent folders is. A top-level key that
// is a default folder's name replaces that folder's rule key by key; any other adds its rules.
#pragma once

#include "languages.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace contest {

struct SubmissionRule {
    std::string origin;      // "accepted/" for a folder's, "submissions.yaml: accepted/*" for the file's
    std::string testGlob;    // "" for every test case
    std::optional<std::set<std::string>> permitted;  // none: any verdict
    std::optional<std::set<std::string>> required;   // none: no verdict needed
    std::optional<std::string> message;
    std::optional<std::pair<double, double>> score;  // an inclusive range; one number is both ends
    std::optional<std::string> useForTimeLimit;      // "true", "false", "lower" or "upper", as written
    std::optional<std::string> language;             // the file's language key: the format's code
};

// How a rule bounds the time limit (the format's "Timelimit inference"): from below when no
// verdict but AC, WA and RTE is permitted (or "lower"), from above when exactly TLE is required
// (or "upper"); neither when use_for_time_limit is false. "lower" adds permitted [AC, WA, RTE] and
// "upper" required [TLE] where the rule gives none.
enum class LimitBound { None, Lower, Upper };
LimitBound limitBoundOf(const SubmissionRule& rule);

// A program of submissions/<folder>/ in a default folder, as --check and a grading take it: its
// language the one the last glob of submissions.yaml matching it names with language (the
// format's code: cpp, python3, c, or the kit's name), else the one of its ending.
struct JurySubmission {
    std::string shown;        // its path below submissions/: "accepted/sol.cpp"
    std::string path;         // its path
    const Language* language = nullptr;  // the language of a source; nullptr when not run
    std::string notRun;       // why the kit does not run it ("" when it does)
    std::vector<SubmissionRule> rules;
};

struct Expectations {
    std::vector<std::pair<std::string, std::vector<SubmissionRule>>> byGlob;  // the file's, in its order
    std::string problem;  // not empty: the file cannot be read, why (its rules are then none)
    bool present = false;
};

// The default folders, in the format's table's order.
const std::vector<std::string>& submissionFolderNames();

Expectations readExpectations(const std::string& packageRoot, const std::string& shownRoot);

// The rules a submission (its path below submissions/) must satisfy.
std::vector<SubmissionRule> rulesFor(const std::string& submission, const Expectations& expectations);

// The programs of the package's default folders, each with its rules, in the folders' order.
std::vector<JurySubmission> jurySubmissions(const std::string& packageRoot, const Languages& languages,
                                            const Expectations& expectations);

// Whether the glob matches the path or one of its parents.
bool globMatches(const std::string& glob, const std::string& path);

}  // namespace contest
