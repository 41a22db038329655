// Small packages written by the tests: files given as path and contents under a scratch folder.
#pragma once

#include "problem.h"
#include "support.h"
#include "testdata.h"

#include <map>
#include <string>

namespace kitpackage::fixture {

using Files = std::map<std::string, std::string>;

inline const std::string PassFailYaml = "problem_format_version: 2025-09\nname: t\nlimits: {time_limit: 1}\n";
inline const std::string ScoringYaml =
    "problem_format_version: 2025-09\ntype: scoring\nname: t\nlimits: {time_limit: 1}\n";

inline void write(const std::filesystem::path& root, const Files& files) {
    for (const auto& [path, contents] : files) {
        if (path.ends_with("/")) std::filesystem::create_directories(root / path);
        else testsupport::writeFile(root / path, contents);
    }
}

inline TestData readWritten(const std::filesystem::path& root, const std::string& yaml, const Files& files) {
    write(root, files);
    testsupport::writeFile(root / "problem.yaml", yaml);
    ProblemConfig config = readPackageConfig(root, "pkg", KitLimits{});
    return readTestData(root, "pkg", config);
}

}  // namespace kitpackage::fixture
