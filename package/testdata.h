// The test data of a package: its test cases in the order they run, the groups they belong to,
// and the settings each inherits, with the structural rules of the format checked.
//
// Cases are the files named NAME.in (exactly: "a.IN" is no case) under data/sample and
// data/secret, each with its NAME.ans, and optionally NAME.yaml (its configuration) and NAME.files
// (a folder copied into the working directory). A case's name is its path under data/ without
// ".in" ("secret/group1/01"). Entries whose names the format ignores (starting with a dot or a
// dash, or holding any byte but letters, digits, "_", "." and "-", or longer than 255) are left
// out as if absent. data/secret holds cases or groups (its folders), never both; a group holds
// cases, in folders of any depth, and no further group configuration. Cases run sample first,
// then secret, each part in the byte order of the names; groups in the order of their names.
//
// Configuration: test_group.yaml (testdata.yaml in 2023-07-draft) in sample, secret and each
// group; args, input_validator_args, output_validator_args and full_feedback of a case come from
// its own .yaml, else its group's file, else secret's (sample's for a sample). full_feedback is
// true in sample and false elsewhere unless set. max_score, score_aggregation and require_pass
// are only for secret and its groups of a scoring problem. Refused: a case without its .ans, an
// .ans, .yaml or .files without its case, a case named test_group, a folder named as a case
// beside it, a folder in sample, a group without cases, a link leading outside the package, a
// static validation key, and every rule of "scoring" below broken.
//
// Scoring: secret's max_score is 100 and its aggregation sum unless set; a group's max_score is
// unbounded and its aggregation pass-fail unless set. A group is unbounded only when secret is;
// a pass-fail aggregation is bounded; under a pass-fail secret every group is pass-fail;
// require_pass names sample or groups that exist, have pass-fail aggregation and come earlier by
// name, and secret's names only sample.
#pragma once

#include "problem.h"

#include <gmpxx.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kitpackage {

enum class Aggregation { PassFail, Sum, Min };

struct InputValidatorArgs {
    std::vector<std::string> forEach;                                // the sequence form
    std::map<std::string, std::vector<std::string>> byValidator;    // the map form
};

struct TestCase {
    std::string name;  // "sample/1", "secret/group1/deep/02"
    std::filesystem::path input;
    std::filesystem::path answer;
    std::optional<std::filesystem::path> files;  // NAME.files, when there is one
    std::vector<std::string> args;
    std::vector<std::string> outputValidatorArgs;
    InputValidatorArgs inputValidatorArgs;
    bool fullFeedback = false;
    std::string hint;
    std::string description;
    size_t group = 0;  // index into TestData::groups
    std::optional<std::filesystem::path> output;  // NAME.out: a case of valid_output or invalid_output
};

struct TestGroup {
    std::string name;                     // "sample", "secret", "secret/group1"
    std::optional<mpq_class> maxScore;    // none: unbounded
    Aggregation aggregation = Aggregation::PassFail;
    std::vector<std::string> requirePass;
    std::vector<size_t> cases;            // indices into TestData::cases, in running order
    std::vector<size_t> subgroups;        // for secret: its groups, indices into TestData::groups
};

struct TestData {
    std::vector<TestCase> cases;   // in running order
    std::vector<TestGroup> groups; // sample (index 0, possibly without cases), secret (1), then secret's groups by name
    static constexpr size_t Sample = 0;
    static constexpr size_t Secret = 1;
    const TestGroup* group(const std::string& name) const;
};

// root is the package folder; shownRoot names it in a refusal (a PackageRefusal).
TestData readTestData(const std::filesystem::path& root, const std::string& shownRoot, const ProblemConfig& config);

// The cases of data/invalid_input, data/invalid_output or data/valid_output (part), in the order
// of their names, their folders' test_group.yaml and their own NAME.yaml applied; an invalid
// input has no answer (answer empty), the others have NAME.ans and NAME.out. None when the folder
// is not there; a case without the files its part needs refuses the package.
std::vector<TestCase> readValidationCases(const std::filesystem::path& root, const std::string& shownRoot,
                                          const ProblemConfig& config, const std::string& part);

// Whether the format takes the name of a file or folder in a package (the others are ignored).
bool isPackageName(const std::string& name);

// The names of a folder's entries that the format takes, in byte order; none for a folder that
// cannot be read.
std::vector<std::string> packageEntries(const std::filesystem::path& folder);

}  // namespace kitpackage
