#include "problem.h"

#include "refusal.h"
#include "support.h"

#include <gtest/gtest.h>

namespace kitpackage {
namespace {

const std::string Head = "problem_format_version: 2025-09\nname: Suma\n";
const std::string Limits = "limits:\n  time_limit: 1\n";

struct RefusalRow {
    std::string yaml;
    std::string line;  // the refusal, exactly
};

const RefusalRow Refusals[] = {
    {"name: x\nlimits: {time_limit: 1}\n",
     "p/problem.yaml: problem_format_version: lipseste: pachetele in formatul legacy nu sunt acceptate (doar "
     "2025-09 si 2023-07-draft)"},
    {"problem_format_version: legacy\nname: x\n",
     "p/problem.yaml: problem_format_version (linia 1): versiunea \"legacy\" nu este acceptata (doar 2025-09 si "
     "2023-07-draft)"},
    {"problem_format_version: 2023-07\nname: x\n",
     "p/problem.yaml: problem_format_version (linia 1): versiunea \"2023-07\" nu este acceptata (doar 2025-09 si "
     "2023-07-draft)"},
    {Head + "type: interactive\n" + Limits,
     "p/problem.yaml: type (linia 3): tipul \"interactive\" nu este acceptat (doar pass-fail si scoring)"},
    {Head + "type: [scoring, multi-pass]\n" + Limits,
     "p/problem.yaml: type (linia 3): tipul \"multi-pass\" nu este acceptat (doar pass-fail si scoring)"},
    {Head + "type: submit-answer\n" + Limits,
     "p/problem.yaml: type (linia 3): tipul \"submit-answer\" nu este acceptat (doar pass-fail si scoring)"},
    {Head + "type: [pass-fail, scoring]\n" + Limits, "p/problem.yaml: type (linia 3): pass-fail si scoring nu se dau impreuna"},
    {Head + "type: [scoring, scoring]\n" + Limits, "p/problem.yaml: type (linia 3): tipul \"scoring\" apare de doua ori"},
    {Head + "type: []\n" + Limits, "p/problem.yaml: type (linia 3): lista nu poate fi goala"},
    {Head + "type: golf\n" + Limits, "p/problem.yaml: type (linia 3): tipul \"golf\" nu exista"},
    {"problem_format_version: 2025-09\n" + Limits, "p/problem.yaml: name: lipseste"},
    {"problem_format_version: 2025-09\nname: {}\n" + Limits,
     "p/problem.yaml: name (linia 2): trebuie sa fie un text sau un dictionar nevid limba: nume"},
    {Head + "limits:\n  time_limit: 0\n", "p/problem.yaml: limits.time_limit (linia 4): trebuie sa fie un numar mai mare ca 0"},
    {Head + "limits:\n  time_limit: fast\n", "p/problem.yaml: limits.time_limit (linia 4): trebuie sa fie un numar"},
    {Head + "limits:\n  time_limit: \"1\"\n", "p/problem.yaml: limits.time_limit (linia 4): trebuie sa fie un numar"},
    {Head + "limits:\n  time_limit: 1.5\n  time_resolution: 1\n",
     "p/problem.yaml: limits.time_limit (linia 4): nu este un multiplu al lui limits.time_resolution"},
    {Head + "limits:\n  time_limit: 1\n  memory: 0\n",
     "p/problem.yaml: limits.memory (linia 5): trebuie sa fie un numar intreg intre 1 si 1099511627776"},
    {Head + "limits:\n  time_limit: 1\n  output: 1.5\n",
     "p/problem.yaml: limits.output (linia 5): trebuie sa fie un numar intreg intre 1 si 1099511627776"},
    {Head + "limits:\n  time_limit: 1\n  wall_time: 3\n", "p/problem.yaml: limits.wall_time (linia 5): cheie necunoscuta"},
    {Head + "limits:\n  time_limit: 1\n  time_limit: 2\n", "p/problem.yaml: limits.time_limit (linia 5): cheie data de doua ori"},
    {Head + "limits:\n  time_limit: 1\n  validation_passes: 3\n",
     "p/problem.yaml: limits.validation_passes (linia 5): se da doar pentru problemele multi-pass, care nu sunt acceptate"},
    {Head + "limits:\n  time_limit: 1\n  time_multipliers:\n    ac_to_time_limit: 0.5\n",
     "p/problem.yaml: limits.time_multipliers.ac_to_time_limit (linia 6): trebuie sa fie cel putin 1"},
    {Head + "limits:\n  time_limit: 1\n  compilation_time: 61\n",
     "p/problem.yaml: limits.compilation_time: cere mai mult decat 60 s, cat da kitul la compilare"},
    {Head + "limits:\n  time_limit: 1\n  compilation_memory: 4096\n",
     "p/problem.yaml: limits.compilation_memory: cere mai mult decat 2048 MiB, cat da kitul la compilare"},
    {Head + Limits + "constants:\n  n: 5\n", "p/problem.yaml: constants (linia 6): constantele nu sunt acceptate inca"},
    {Head + Limits + "author: Ana\n", "p/problem.yaml: author (linia 5): cheie necunoscuta"},
    {Head + Limits + "allow_file_writing: yes\n", "p/problem.yaml: allow_file_writing (linia 5): trebuie sa fie true sau false"},
    {Head + Limits + "languages: []\n", "p/problem.yaml: languages (linia 5): lista nu poate fi goala"},
    {Head + Limits + "keywords: graphs\n", "p/problem.yaml: keywords (linia 5): trebuie sa fie o lista de texte"},
    {Head + Limits + "license: gpl\n", "p/problem.yaml: license (linia 5): licenta \"gpl\" nu exista"},
    {Head + Limits + "license: public domain\nrights_owner: Ana\n",
     "p/problem.yaml: rights_owner (linia 6): nu se da pentru licenta public domain"},
    {"- 1\n- 2\n", "p/problem.yaml: (fisierul) (linia 1): trebuie sa fie un dictionar de chei"},
    {Head + "limits: [\n", "p/problem.yaml: YAML gresit la linia 4: end of sequence flow not found"},
};

TEST(ProblemYaml, RefusesEachMalformedOrUntakenKeyInOneLine) {
    for (const RefusalRow& row : Refusals) {
        SCOPED_TRACE(row.yaml);
        try {
            readProblemConfig(row.yaml, "p/problem.yaml", KitLimits{});
            ADD_FAILURE() << "taken";
        } catch (const PackageRefusal& refused) {
            EXPECT_EQ(refused.what(), row.line);
            EXPECT_EQ(std::string(refused.what()).find('\n'), std::string::npos);
        }
    }
}

TEST(ProblemYaml, TakesAScoringPackageWithItsLimits) {
    ProblemConfig config = readProblemConfig(
        "problem_format_version: 2025-09\ntype: [scoring]\nname: {de: Summe, en: Sum, ro: Suma}\n"
        "uuid: 3f1c\nlimits:\n  time_limit: 0.75\n  time_resolution: 0.25\n  memory: 256\n  output: 16\n"
        "  time_multipliers: {ac_to_time_limit: 3}\nlanguages: [cpp, python3]\nallow_file_writing: true\n"
        "credits: Ana\nsource: {name: ONI 2026}\nkeywords: [sume]\nlicense: cc by\n",
        "p/problem.yaml", KitLimits{});
    EXPECT_EQ(config.version, FormatVersion::V2025_09);
    EXPECT_EQ(config.type, ProblemType::Scoring);
    EXPECT_EQ(config.name, "Suma");
    EXPECT_EQ(config.limits.timeLimitSeconds, mpq_class(3, 4));
    EXPECT_TRUE(config.limits.timeLimitGiven);
    EXPECT_EQ(config.limits.memoryMiB, 256);
    EXPECT_EQ(config.limits.outputMiB, 16);
    EXPECT_EQ(config.limits.codeKiB, 128);
    EXPECT_EQ(config.limits.acToTimeLimit, 3);
    EXPECT_EQ(config.limits.timeLimitToTle, mpq_class(3, 2));
    EXPECT_EQ(config.languages, (std::vector<std::string>{"cpp", "python3"}));
    EXPECT_TRUE(config.allowFileWriting);
}

// Without time_limit (or without limits at all) the limit is left to be inferred: the multipliers
// and the resolution are still read.
TEST(ProblemYaml, AMissingTimeLimitIsLeftToBeInferred) {
    for (const std::string& limits : {std::string(), std::string("limits:\n  memory: 512\n  time_resolution: 0.1\n")}) {
        ProblemConfig config = readProblemConfig(Head + limits, "p/problem.yaml", KitLimits{});
        EXPECT_FALSE(config.limits.timeLimitGiven) << limits;
        EXPECT_EQ(config.limits.timeLimitSeconds, 0) << limits;
        EXPECT_EQ(config.limits.acToTimeLimit, 2) << limits;
    }
    EXPECT_EQ(readProblemConfig(Head + "limits:\n  time_resolution: 0.1\n", "p", KitLimits{}).limits.timeResolutionSeconds,
              mpq_class(1, 10));
}

TEST(ProblemYaml, DefaultsAndNamesInOrderRomanianEnglishFirst) {
    KitLimits kit;
    kit.memoryMiB = 1024;
    ProblemConfig config = readProblemConfig(
        "problem_format_version: 2023-07-draft\nname: {de: Summe, en: Sum}\nlimits: {time_limit: 2}\n", "p", kit);
    EXPECT_EQ(config.version, FormatVersion::V2023_07_Draft);
    EXPECT_EQ(config.type, ProblemType::PassFail);
    EXPECT_EQ(config.name, "Sum");
    EXPECT_EQ(config.limits.memoryMiB, 1024);
    EXPECT_EQ(config.limits.outputMiB, 8);
    EXPECT_TRUE(config.languages.empty());
    EXPECT_FALSE(config.allowFileWriting);
    EXPECT_EQ(readProblemConfig(Head.substr(0, 32) + "name: {de: Summe, fr: Somme}\n" + Limits, "p", kit).name, "Summe");
    EXPECT_EQ(readProblemConfig(Head + Limits + "languages: all\n", "p", kit).languages.size(), 0u);
}

TEST(ProblemYaml, AStaticValidatorFolderRefusesThePackage) {
    testsupport::ScratchDirectory scratch;
    testsupport::writeFile(scratch.path() / "problem.yaml", Head + Limits);
    EXPECT_EQ(readPackageConfig(scratch.path(), "suma", KitLimits{}).name, "Suma");
    std::filesystem::create_directory(scratch.path() / "static_validator");
    try {
        readPackageConfig(scratch.path(), "suma", KitLimits{});
        ADD_FAILURE() << "taken";
    } catch (const PackageRefusal& refused) {
        EXPECT_STREQ(refused.what(), "suma/static_validator: validatorul static nu este acceptat");
    }
}

}  // namespace
}  // namespace kitpackage
