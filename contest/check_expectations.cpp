#include "check_expectations.h"

#include "packagecell.h"
#include "testdata.h"
#include "yamlread.h"

#include <filesystem>
#include <fnmatch.h>

namespace contest {

namespace {

namespace fs = std::filesystem;

using Verdicts = std::set<std::string>;

struct FolderRule {
    const char* name;
    std::optional<Verdicts> permitted;
    std::optional<Verdicts> required;
};

const std::vector<FolderRule>& folderRules() {
    static const std::vector<FolderRule> rules = {
        {"accepted", Verdicts{"AC"}, std::nullopt},
        {"wrong_answer", Verdicts{"AC", "WA"}, Verdicts{"WA"}},
        {"time_limit_exceeded", Verdicts{"AC", "TLE"}, Verdicts{"TLE"}},
        {"run_time_error", Verdicts{"AC", "RTE"}, Verdicts{"RTE"}},
        {"brute_force", Verdicts{"AC", "RTE", "TLE"}, Verdicts{"RTE", "TLE"}},
        {"rejected", std::nullopt, Verdicts{"RTE", "TLE", "WA"}},
    };
    return rules;
}

// The glob with its braces expanded, every alternative.
std::vector<std::string> expanded(const std::string& glob) {
    size_t open = glob.find('{');
    if (open == std::string::npos) return {glob};
    size_t close = glob.find('}', open);
    if (close == std::string::npos) return {glob};
    std::vector<std::string> all;
    std::string inside = glob.substr(open + 1, close - open - 1);
    size_t start = 0;
    for (;;) {
        size_t comma = inside.find(',', start);
        std::string choice = inside.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        for (auto& rest : expanded(glob.substr(close + 1))) all.push_back(glob.substr(0, open) + choice + rest);
        if (comma == std::string::npos) return all;
        start = comma + 1;
    }
}

Verdicts verdictsOf(const kitpackage::YamlFile& file, const std::string& key, const YAML::Node& node) {
    Verdicts verdicts;
    for (const auto& word : file.sequence(key, node)) {
        if (word != "AC" && word != "WA" && word != "TLE" && word != "RTE")
            file.refuse(key, node, "verdictul " + word + " nu este unul dintre AC, WA, TLE, RTE");
        verdicts.insert(word);
    }
    return verdicts;
}

// The rule keys of one map into the rule; "" when the key is one, else the key (a test glob).
bool ruleKey(const kitpackage::YamlFile& file, const std::string& key, const std::string& where, const YAML::Node& value,
             SubmissionRule& rule) {
    std::string shown = where + "." + key;
    if (key == "permitted") {
        rule.permitted = verdictsOf(file, shown, value);
    } else if (key == "required") {
        rule.required = verdictsOf(file, shown, value);
    } else if (key == "message") {
        rule.message = file.text(shown, value);
    } else if (key == "score") {
        if (value.IsSequence()) {
            if (value.size() != 2) file.refuse(shown, value, "un numar sau doua");
            rule.score = std::make_pair(file.number(shown, value[0]).get_d(), file.number(shown, value[1]).get_d());
        } else {
            double score = file.number(shown, value).get_d();
            rule.score = std::make_pair(score, score);
        }
    } else if (key == "use_for_time_limit") {
        bool named = value.IsScalar() && (value.Scalar() == "lower" || value.Scalar() == "upper");
        rule.useForTimeLimit = named ? value.Scalar() : file.boolean(shown, value) ? "true" : "false";
        if (rule.useForTimeLimit == "lower" && !rule.permitted) rule.permitted = Verdicts{"AC", "WA", "RTE"};
        if (rule.useForTimeLimit == "upper" && !rule.required) rule.required = Verdicts{"TLE"};
    } else {
        return false;
    }
    return true;
}

std::vector<SubmissionRule> rulesOfEntry(const kitpackage::YamlFile& file, const std::string& glob, const YAML::Node& map) {
    if (!map.IsMap()) file.refuse(glob, map, "trebuie sa fie o mapare");
    SubmissionRule whole{"submissions.yaml: " + glob, "", {}, {}, {}, {}, {}, {}};
    std::vector<SubmissionRule> byTests;
    for (const auto& entry : map) {
        std::string key = file.text(glob, entry.first);
        if (key == "language") {
            whole.language = file.text(glob + "." + key, entry.second);
            continue;
        }
        if (key == "entrypoint" || key == "authors" || key == "model_solution") continue;
        if (ruleKey(file, key, glob, entry.second, whole)) continue;
        if (!entry.second.IsMap()) file.refuse(glob + "." + key, entry.second, "trebuie sa fie o mapare");
        SubmissionRule rule = whole;
        rule.testGlob = key;
        rule.permitted.reset();
        rule.required.reset();
        rule.message.reset();
        rule.score.reset();
        rule.useForTimeLimit.reset();
        for (const auto& inner : entry.second) {
            std::string innerKey = file.text(glob + "." + key, inner.first);
            if (!ruleKey(file, innerKey, glob + "." + key, inner.second, rule))
                file.refuse(glob + "." + key + "." + innerKey, inner.first, "cheie necunoscuta");
        }
        byTests.push_back(rule);
    }
    byTests.insert(byTests.begin(), whole);
    return byTests;
}

// The language submissions.yaml names for the submission: the last matching glob's.
std::optional<std::string> namedLanguage(const std::string& submission, const Expectations& expectations) {
    std::optional<std::string> named;
    for (const auto& [glob, rules] : expectations.byGlob) {
        if (!rules.empty() && rules.front().language && globMatches(glob, submission)) named = rules.front().language;
    }
    return named;
}

}  // namespace

const std::vector<std::string>& submissionFolderNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& rule : folderRules()) all.push_back(rule.name);
        return all;
    }();
    return names;
}

bool globMatches(const std::string& glob, const std::string& path) {
    for (const auto& pattern : expanded(glob)) {
        for (std::string prefix = path;;) {
            if (::fnmatch(pattern.c_str(), prefix.c_str(), FNM_PATHNAME) == 0) return true;
            size_t slash = prefix.rfind('/');
            if (slash == std::string::npos) break;
            prefix.resize(slash);
        }
    }
    return false;
}

Expectations readExpectations(const std::string& packageRoot, const std::string& shownRoot) {
    Expectations expectations;
    fs::path path = fs::path(packageRoot) / "submissions" / "submissions.yaml";
    std::error_code error;
    if (!fs::exists(path, error)) return expectations;
    expectations.present = true;
    try {
        kitpackage::YamlFile file = kitpackage::YamlFile::read(path, shownRoot + "/submissions/submissions.yaml");
        if (file.empty()) return expectations;
        if (!file.root().IsMap()) file.refuse("", file.root(), "trebuie sa fie o mapare");
        for (const auto& entry : file.root()) {
            std::string glob = file.text("", entry.first);
            expectations.byGlob.emplace_back(glob, rulesOfEntry(file, glob, entry.second));
        }
    } catch (const kitpackage::PackageRefusal& refusal) {
        expectations.problem = refusal.what();
        expectations.byGlob.clear();
    }
    return expectations;
}

std::vector<SubmissionRule> rulesFor(const std::string& submission, const Expectations& expectations) {
    std::vector<SubmissionRule> rules;
    std::string folder = submission.substr(0, submission.find('/'));
    for (const auto& rule : folderRules()) {
        if (folder != rule.name) continue;
        SubmissionRule own{std::string(rule.name) + "/", "", {}, {}, {}, {}, {}, {}};
        own.permitted = rule.permitted;
        own.required = rule.required;
        // The file's entry named exactly as the folder replaces what it gives.
        for (const auto& [glob, fileRules] : expectations.byGlob) {
            if (glob != rule.name) continue;
            const SubmissionRule& over = fileRules.front();
            if (over.permitted) own.permitted = over.permitted;
            if (over.required) own.required = over.required;
            if (over.useForTimeLimit) own.useForTimeLimit = over.useForTimeLimit;
            own.origin = "submissions.yaml: " + glob;
        }
        rules.push_back(own);
    }
    for (const auto& [glob, fileRules] : expectations.byGlob) {
        if (!globMatches(glob, submission)) continue;
        for (size_t i = 0; i < fileRules.size(); ++i) {
            if (glob == folder && i == 0) {
                // Its permitted and required went into the folder's rule; its message and score stay.
                SubmissionRule rest = fileRules[i];
                rest.permitted.reset();
                rest.required.reset();
                rest.useForTimeLimit.reset();
                rules.push_back(rest);
                continue;
            }
            rules.push_back(fileRules[i]);
        }
    }
    return rules;
}

LimitBound limitBoundOf(const SubmissionRule& rule) {
    const std::optional<std::string>& use = rule.useForTimeLimit;
    if (use == "false") return LimitBound::None;
    if (use == "lower") return LimitBound::Lower;
    if (use == "upper") return LimitBound::Upper;
    if (rule.permitted && !rule.permitted->empty() && !rule.permitted->count("TLE")) return LimitBound::Lower;
    if (rule.required && *rule.required == Verdicts{"TLE"}) return LimitBound::Upper;
    return LimitBound::None;
}

std::vector<JurySubmission> jurySubmissions(const std::string& packageRoot, const Languages& languages,
                                            const Expectations& expectations) {
    std::vector<JurySubmission> all;
    fs::path root = fs::path(packageRoot) / "submissions";
    std::error_code error;
    for (const std::string& folder : submissionFolderNames()) {
        for (const std::string& name : kitpackage::packageEntries(root / folder)) {
            JurySubmission submission;
            submission.shown = folder + "/" + name;
            submission.path = (root / folder / name).string();
            submission.rules = rulesFor(submission.shown, expectations);
            if (fs::is_directory(submission.path, error)) {
                submission.notRun = "are mai multe fisiere (un dosar): trusa noteaza doar o sursa sau un program";
            } else if (std::optional<std::string> named = namedLanguage(submission.shown, expectations)) {
                submission.language = languageByCode(languages, *named);
                if (submission.language == nullptr)
                    submission.notRun = "limbajul " + *named + " (din submissions.yaml) nu este unul al trusei";
            } else {
                submission.language = languageOfSource(languages, submission.path);
                if (submission.language == nullptr) submission.notRun = "intr-un limbaj pe care trusa nu il are";
            }
            all.push_back(submission);
        }
    }
    return all;
}

}  // namespace contest
