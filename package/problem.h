// problem.yaml of a package: what the kit takes from it, and the refusal of what it does not.
//
// Taken: problem_format_version 2025-09 and 2023-07-draft (that version's test data
// configuration is testdata.yaml, testdata.h); type pass-fail or scoring (a string or a list);
// name (a string, or a map of languages: ro, else en, else the first); the limits below; languages;
// allow_file_writing; and, checked for their type only, uuid, version, credits, source, license,
// rights_owner, embargo_until, keywords. Refused, each in one line naming the file, the key and
// why: any other version (legacy packages have no problem_format_version), the types interactive,
// multi-pass and submit-answer, constants, an unknown key, a key given twice, a value of the wrong
// type, limits above what the kit can give. A package without limits.time_limit is read with
// timeLimitGiven false: its limit is inferred from its own submissions (contest/timelimit.h).
#pragma once

#include <gmpxx.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kitpackage {

enum class FormatVersion { V2025_09, V2023_07_Draft };
enum class ProblemType { PassFail, Scoring };

// What the kit gives a package that sets no limit of its own, and the most it gives.
struct KitLimits {
    long memoryMiB = 2048;
    long outputMiB = 8;
    long codeKiB = 128;
    long compilationSeconds = 60;  // also the most a package may ask for
    long compilationMiB = 2048;    // also the most a package may ask for
    long validationSeconds = 60;
    long validationMiB = 2048;
    long validationOutputMiB = 8;
};

struct Limits {
    mpq_class timeLimitSeconds;  // exact, as written; 0 until inferred when not given
    bool timeLimitGiven = false;
    mpq_class timeResolutionSeconds{1};
    bool timeResolutionGiven = false;
    mpq_class acToTimeLimit{2};
    mpq_class timeLimitToTle{3, 2};
    long memoryMiB = 0;
    long outputMiB = 0;
    long codeKiB = 0;
    long compilationSeconds = 0;
    long compilationMiB = 0;
    long validationSeconds = 0;
    long validationMiB = 0;
    long validationOutputMiB = 0;
};

struct ProblemConfig {
    FormatVersion version = FormatVersion::V2025_09;
    ProblemType type = ProblemType::PassFail;
    std::string name;
    Limits limits;
    std::vector<std::string> languages;  // empty: every language
    bool allowFileWriting = false;
};

// The configuration of problem.yaml's text; shownPath names the file in a refusal.
ProblemConfig readProblemConfig(const std::string& text, const std::string& shownPath, const KitLimits& kit);

// The whole package folder's configuration: problem.yaml read, and the folders the kit does not
// take (static_validator/) refused. shownRoot names the folder in a refusal.
ProblemConfig readPackageConfig(const std::filesystem::path& root, const std::string& shownRoot,
                                const KitLimits& kit);

// The name of a package's test data configuration files (one per group) for the version.
const char* groupConfigName(FormatVersion version);

}  // namespace kitpackage
