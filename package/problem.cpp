#include "problem.h"

#include "refusal.h"
#include "yamlread.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace kitpackage {

namespace {

constexpr long Unbounded = 1L << 40;

FormatVersion versionOf(const YamlFile& file) {
    const YAML::Node& node = file.root()["problem_format_version"];
    if (!node)
        file.refuse("problem_format_version",
                    "lipseste: pachetele in formatul legacy nu sunt acceptate (doar 2025-09 si 2023-07-draft)");
    std::string version = file.text("problem_format_version", node);
    if (version == "2025-09") return FormatVersion::V2025_09;
    if (version == "2023-07-draft") return FormatVersion::V2023_07_Draft;
    file.refuse("problem_format_version", node,
                "versiunea \"" + version + "\" nu este acceptata (doar 2025-09 si 2023-07-draft)");
}

ProblemType typeOf(const YamlFile& file, const YAML::Node& node) {
    std::vector<std::string> types = file.words("type", node, true);
    std::set<std::string> seen;
    for (const std::string& type : types) {
        if (!seen.insert(type).second) file.refuse("type", node, "tipul \"" + type + "\" apare de doua ori");
        if (type == "interactive" || type == "multi-pass" || type == "submit-answer")
            file.refuse("type", node, "tipul \"" + type + "\" nu este acceptat (doar pass-fail si scoring)");
        if (type != "pass-fail" && type != "scoring")
            file.refuse("type", node, "tipul \"" + type + "\" nu exista");
    }
    if (seen.count("pass-fail") && seen.count("scoring"))
        file.refuse("type", node, "pass-fail si scoring nu se dau impreuna");
    return seen.count("scoring") ? ProblemType::Scoring : ProblemType::PassFail;
}

// name's map: every key is a language, so the known-keys check does not apply.
std::string nameOfMap(const YamlFile& file, const YAML::Node& node) {
    if (node.IsScalar()) return node.Scalar();
    if (!node.IsMap() || node.size() == 0)
        file.refuse("name", node, "trebuie sa fie un text sau un dictionar nevid limba: nume");
    std::string first, english, romanian;
    std::set<std::string> seen;
    for (const auto& entry : node) {
        std::string language = file.text("name", entry.first);
        std::string name = file.text("name." + language, entry.second);
        if (!seen.insert(language).second) file.refuse("name." + language, entry.first, "limba data de doua ori");
        if (first.empty()) first = name;
        if (language == "ro") romanian = name;
        if (language == "en") english = name;
    }
    return !romanian.empty() ? romanian : !english.empty() ? english : first;
}

void readTimeMultipliers(const YamlFile& file, const YAML::Node& node, Limits& limits) {
    file.forEachEntry(node, "limits.time_multipliers", {"ac_to_time_limit", "time_limit_to_tle"},
                      [&](const std::string& key, const YAML::Node& value) {
                          mpq_class factor = file.number(key, value);
                          if (factor < 1) file.refuse(key, value, "trebuie sa fie cel putin 1");
                          (key.ends_with("ac_to_time_limit") ? limits.acToTimeLimit : limits.timeLimitToTle) = factor;
                      });
}

long* integerLimit(Limits& limits, const std::string& name) {
    if (name == "memory") return &limits.memoryMiB;
    if (name == "output") return &limits.outputMiB;
    if (name == "code") return &limits.codeKiB;
    if (name == "compilation_time") return &limits.compilationSeconds;
    if (name == "compilation_memory") return &limits.compilationMiB;
    if (name == "validation_time") return &limits.validationSeconds;
    if (name == "validation_memory") return &limits.validationMiB;
    if (name == "validation_output") return &limits.validationOutputMiB;
    return nullptr;
}

Limits defaultLimits(const KitLimits& kit) {
    Limits limits;
    limits.memoryMiB = kit.memoryMiB;
    limits.outputMiB = kit.outputMiB;
    limits.codeKiB = kit.codeKiB;
    limits.compilationSeconds = kit.compilationSeconds;
    limits.compilationMiB = kit.compilationMiB;
    limits.validationSeconds = kit.validationSeconds;
    limits.validationMiB = kit.validationMiB;
    limits.validationOutputMiB = kit.validationOutputMiB;
    return limits;
}

Limits limitsOf(const YamlFile& file, const YAML::Node& node, const KitLimits& kit) {
    Limits limits = defaultLimits(kit);
    bool timeLimitGiven = false;
    YAML::Node keptTimeLimit;
    file.forEachEntry(
        node, "limits",
        {"time_multipliers", "time_limit", "time_resolution", "memory", "output", "code", "compilation_time",
         "compilation_memory", "validation_time", "validation_memory", "validation_output", "validation_passes"},
        [&](const std::string& key, const YAML::Node& value) {
            std::string name = key.substr(std::string("limits.").size());
            if (name == "time_multipliers") {
                readTimeMultipliers(file, value, limits);
            } else if (name == "time_limit" || name == "time_resolution") {
                mpq_class seconds = file.number(key, value);
                if (seconds <= 0) file.refuse(key, value, "trebuie sa fie un numar mai mare ca 0");
                if (name == "time_limit") {
                    limits.timeLimitSeconds = seconds;
                    timeLimitGiven = true;
                    keptTimeLimit = value;
                } else {
                    limits.timeResolutionSeconds = seconds;
                    limits.timeResolutionGiven = true;
                }
            } else if (name == "validation_passes") {
                file.refuse(key, value, "se da doar pentru problemele multi-pass, care nu sunt acceptate");
            } else {
                *integerLimit(limits, name) = file.integer(key, value, 1, Unbounded);
            }
        });
    limits.timeLimitGiven = timeLimitGiven;
    if (timeLimitGiven && limits.timeResolutionGiven) {
        mpq_class steps = limits.timeLimitSeconds / limits.timeResolutionSeconds;
        if (steps.get_den() != 1)
            file.refuse("limits.time_limit", keptTimeLimit, "nu este un multiplu al lui limits.time_resolution");
    }
    if (limits.compilationSeconds > kit.compilationSeconds)
        file.refuse("limits.compilation_time",
                    "cere mai mult decat " + std::to_string(kit.compilationSeconds) + " s, cat da kitul la compilare");
    if (limits.compilationMiB > kit.compilationMiB)
        file.refuse("limits.compilation_memory",
                    "cere mai mult decat " + std::to_string(kit.compilationMiB) + " MiB, cat da kitul la compilare");
    return limits;
}

void checkLicense(const YamlFile& file, const YAML::Node& root) {
    static const char* const Licenses[] = {"unknown", "public domain", "cc0", "cc by", "cc by-sa", "educational",
                                           "permission"};
    const YAML::Node& license = root["license"];
    if (!license) return;
    std::string value = file.text("license", license);
    if (std::none_of(std::begin(Licenses), std::end(Licenses), [&](const char* l) { return value == l; }))
        file.refuse("license", license, "licenta \"" + value + "\" nu exista");
    if (value == "public domain" && root["rights_owner"])
        file.refuse("rights_owner", root["rights_owner"], "nu se da pentru licenta public domain");
}

void checkOnlyType(const YamlFile& file, const std::string& key, const YAML::Node& value) {
    if (key == "uuid" || key == "version" || key == "rights_owner" || key == "embargo_until") {
        file.text(key, value);
    } else if (key == "keywords") {
        file.sequence(key, value);
    } else if (key == "credits") {
        if (!value.IsScalar() && !value.IsMap()) file.refuse(key, value, "trebuie sa fie un text sau un dictionar");
    } else if (key == "source") {
        if (!value.IsScalar() && !value.IsMap() && !value.IsSequence())
            file.refuse(key, value, "trebuie sa fie un text, o lista sau un dictionar");
    }
}

}  // namespace

ProblemConfig readProblemConfig(const std::string& text, const std::string& shownPath, const KitLimits& kit) {
    YamlFile file(text, shownPath);
    if (!file.root().IsMap()) file.refuse("(fisierul)", file.root(), "trebuie sa fie un dictionar de chei");
    ProblemConfig config;
    config.version = versionOf(file);
    config.limits = defaultLimits(kit);
    bool named = false;
    file.forEachEntry(
        file.root(), "",
        {"problem_format_version", "type", "name", "uuid", "version", "credits", "source", "license",
         "rights_owner", "embargo_until", "limits", "keywords", "languages", "allow_file_writing", "constants"},
        [&](const std::string& key, const YAML::Node& value) {
            if (key == "type") {
                config.type = typeOf(file, value);
            } else if (key == "name") {
                config.name = nameOfMap(file, value);
                named = true;
            } else if (key == "limits") {
                config.limits = limitsOf(file, value, kit);
            } else if (key == "languages") {
                std::vector<std::string> languages = file.words(key, value, true);
                if (!(languages.size() == 1 && languages[0] == "all")) config.languages = languages;
            } else if (key == "allow_file_writing") {
                config.allowFileWriting = file.boolean(key, value);
            } else if (key == "constants") {
                file.refuse(key, value, "constantele nu sunt acceptate inca");
            } else {
                checkOnlyType(file, key, value);
            }
        });
    if (!named) file.refuse("name", "lipseste");
    checkLicense(file, file.root());
    return config;
}

ProblemConfig readPackageConfig(const std::filesystem::path& root, const std::string& shownRoot,
                                const KitLimits& kit) {
    std::string shownYaml = shownRoot + "/problem.yaml";
    std::ifstream in(root / "problem.yaml", std::ios::binary);
    if (!in) throw PackageRefusal(shownYaml, {}, "fisierul nu poate fi citit");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ProblemConfig config = readProblemConfig(bytes.str(), shownYaml, kit);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(root / "static_validator", error)))
        throw PackageRefusal(shownRoot + "/static_validator", {}, "validatorul static nu este acceptat");
    return config;
}

const char* groupConfigName(FormatVersion version) {
    return version == FormatVersion::V2023_07_Draft ? "testdata.yaml" : "test_group.yaml";
}

}  // namespace kitpackage
