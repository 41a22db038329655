#include "testdata.h"

#include "refusal.h"
#include "yamlread.h"

#include <algorithm>
#include <set>

namespace kitpackage {

namespace fs = std::filesystem;

namespace {

// The settings a case inherits, as far as one file sets them.
struct Settings {
    std::optional<std::vector<std::string>> args;
    std::optional<std::vector<std::string>> outputValidatorArgs;
    std::optional<InputValidatorArgs> inputValidatorArgs;
    std::optional<bool> fullFeedback;
};

// What a group's configuration file sets.
struct GroupFile {
    Settings settings;
    std::optional<mpq_class> maxScore;
    bool maxScoreGiven = false;
    std::optional<Aggregation> aggregation;
    std::vector<std::string> requirePass;
};

class Reader {
public:
    Reader(const fs::path& root, const std::string& shownRoot, const ProblemConfig& config)
        : root_(root), shownRoot_(shownRoot), config_(config) {
        std::error_code error;
        canonicalRoot_ = fs::canonical(root, error);
        if (error) throw PackageRefusal(shownRoot, {}, "dosarul pachetului nu poate fi citit");
    }

    TestData read();
    std::vector<TestCase> readValidation(const std::string& part);

private:
    struct Listing {
        std::set<std::string> inputs, answers, yamls, filesFolders, folders;
        bool hasConfig = false;
    };

    std::string shown(const std::string& relative) const { return shownRoot_ + "/data/" + relative; }
    [[noreturn]] void refuse(const std::string& relative, const std::string& why) const {
        throw PackageRefusal(shown(relative), {}, why);
    }
    Listing list(const std::string& relative) const;
    void checkInside(const fs::path& entry, const std::string& relative) const;
    GroupFile readGroupFile(const std::string& relative, bool isSample) const;
    Settings readCaseFile(const fs::path& path, const std::string& relative) const;
    Settings readSettings(const YamlFile& file, const std::string& key, const YAML::Node& value, Settings& into) const;
    void collectCases(const std::string& relative, const Listing& listing, size_t group, bool nested);
    void addGroup(const std::string& name, const std::optional<GroupFile>& file, bool isSecret);
    void checkScoring(const TestData& data) const;
    void collectValidation(const std::string& relative, const Settings& inherited, bool needsOutput,
                           std::vector<TestCase>& cases) const;

    fs::path root_;
    fs::path canonicalRoot_;
    std::string shownRoot_;
    const ProblemConfig& config_;
    TestData data_;
    std::vector<Settings> groupSettings_;  // per group: its file's settings merged over secret's
};

bool hasSuffix(const std::string& name, const std::string& suffix, std::string& base) {
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    base = name.substr(0, name.size() - suffix.size());
    return true;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

Settings over(const Settings& top, const Settings& below) {
    Settings merged = below;
    if (top.args) merged.args = top.args;
    if (top.outputValidatorArgs) merged.outputValidatorArgs = top.outputValidatorArgs;
    if (top.inputValidatorArgs) merged.inputValidatorArgs = top.inputValidatorArgs;
    if (top.fullFeedback) merged.fullFeedback = top.fullFeedback;
    return merged;
}

}  // namespace

bool isPackageName(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
    };
    if (name[0] == '.' || name[0] == '-') return false;
    return std::all_of(name.begin(), name.end(), allowed);
}

std::vector<std::string> packageEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (isPackageName(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const TestGroup* TestData::group(const std::string& name) const {
    for (const TestGroup& candidate : groups)
        if (candidate.name == name) return &candidate;
    return nullptr;
}

namespace {

void Reader::checkInside(const fs::path& entry, const std::string& relative) const {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(entry, error))) return;
    fs::path target = fs::canonical(entry, error);
    if (error) refuse(relative, "legatura simbolica nu duce la un fisier existent");
    auto [rootEnd, unused] = std::mismatch(canonicalRoot_.begin(), canonicalRoot_.end(), target.begin(), target.end());
    if (rootEnd != canonicalRoot_.end()) refuse(relative, "legatura simbolica duce in afara pachetului");
}

Reader::Listing Reader::list(const std::string& relative) const {
    Listing listing;
    std::error_code error;
    fs::directory_iterator entries(root_ / "data" / relative, error);
    if (error) refuse(relative, "dosarul nu poate fi citit");
    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (!isPackageName(name)) continue;
        std::string inner = joined(relative, name);
        checkInside(entry.path(), inner);
        bool folder = fs::is_directory(entry.path(), error);
        // A linked folder could lead back to one of its parents: the walk would never end.
        if (folder && fs::is_symlink(fs::symlink_status(entry.path(), error)))
            refuse(inner, "legatura simbolica spre un dosar nu este acceptata");
        std::string base;
        if (folder) {
            if (hasSuffix(name, ".files", base)) listing.filesFolders.insert(base);
            else listing.folders.insert(name);
        } else if (hasSuffix(name, ".in", base)) {
            listing.inputs.insert(base);
        } else if (hasSuffix(name, ".ans", base)) {
            listing.answers.insert(base);
        } else if (name == groupConfigName(config_.version)) {
            listing.hasConfig = true;
        } else if (hasSuffix(name, ".yaml", base)) {
            listing.yamls.insert(base);
        }
    }
    if (error) refuse(relative, "dosarul nu poate fi citit");
    for (const std::string& base : listing.inputs) {
        if (base == "test_group") refuse(joined(relative, base + ".in"), "un test nu se poate numi test_group");
        if (!listing.answers.count(base)) refuse(joined(relative, base + ".in"), "lipseste " + base + ".ans");
        if (listing.folders.count(base))
            refuse(joined(relative, base), "un dosar nu poate avea numele unui test de langa el");
    }
    auto orphans = [&](const std::set<std::string>& bases, const std::string& extension) {
        for (const std::string& base : bases)
            if (!listing.inputs.count(base))
                refuse(joined(relative, base + extension), "nu exista testul " + base + ".in");
    };
    orphans(listing.answers, ".ans");
    orphans(listing.yamls, ".yaml");
    orphans(listing.filesFolders, ".files");
    return listing;
}

Settings Reader::readSettings(const YamlFile& file, const std::string& key, const YAML::Node& value,
                              Settings& into) const {
    if (key == "args") {
        into.args = file.sequence(key, value);
    } else if (key == "output_validator_args") {
        into.outputValidatorArgs = file.sequence(key, value);
    } else if (key == "input_validator_args") {
        InputValidatorArgs args;
        if (value.IsMap()) {
            for (const auto& entry : value) {
                std::string validator = file.text(key, entry.first);
                args.byValidator[validator] = file.sequence(key + "." + validator, entry.second);
            }
        } else {
            args.forEach = file.sequence(key, value);
        }
        into.inputValidatorArgs = args;
    } else if (key == "input_visualizer_args" || key == "output_visualizer_args") {
        file.sequence(key, value);
    } else if (key == "full_feedback") {
        into.fullFeedback = file.boolean(key, value);
    }
    return into;
}

GroupFile Reader::readGroupFile(const std::string& relative, bool isSample) const {
    std::string name = joined(relative, groupConfigName(config_.version));
    YamlFile file = YamlFile::read(root_ / "data" / name, shown(name));
    GroupFile group;
    if (file.empty()) return group;
    bool scoring = config_.type == ProblemType::Scoring;
    file.forEachEntry(
        file.root(), "",
        {"max_score", "score_aggregation", "static_validation_score", "require_pass", "args", "input_validator_args",
         "static_validator_args", "output_validator_args", "input_visualizer_args", "output_visualizer_args",
         "full_feedback"},
        [&](const std::string& key, const YAML::Node& value) {
            bool scoringKey = key == "max_score" || key == "score_aggregation" || key == "require_pass";
            if (scoringKey && isSample) file.refuse(key, value, "nu se da in sample");
            if (scoringKey && !scoring) file.refuse(key, value, "se da doar intr-o problema scoring");
            if (key == "static_validation_score" || key == "static_validator_args") {
                file.refuse(key, value, "validarea statica nu este acceptata");
            } else if (key == "max_score") {
                group.maxScoreGiven = true;
                if (!(value.IsScalar() && value.Scalar() == "unbounded"))
                    group.maxScore = mpq_class(file.integer(key, value, 0, 1L << 40));
            } else if (key == "score_aggregation") {
                std::string word = file.text(key, value);
                if (word == "pass-fail") group.aggregation = Aggregation::PassFail;
                else if (word == "sum") group.aggregation = Aggregation::Sum;
                else if (word == "min") group.aggregation = Aggregation::Min;
                else file.refuse(key, value, "trebuie sa fie pass-fail, sum sau min");
            } else if (key == "require_pass") {
                group.requirePass = file.words(key, value, false);
            } else {
                readSettings(file, key, value, group.settings);
            }
        });
    return group;
}

Settings Reader::readCaseFile(const fs::path& path, const std::string& relative) const {
    YamlFile file = YamlFile::read(path, shown(relative));
    Settings settings;
    if (file.empty()) return settings;
    file.forEachEntry(file.root(), "",
                      {"args", "input_validator_args", "output_validator_args", "input_visualizer_args",
                       "output_visualizer_args", "full_feedback", "hint", "description"},
                      [&](const std::string& key, const YAML::Node& value) {
                          if (key == "hint" || key == "description") file.text(key, value);
                          else readSettings(file, key, value, settings);
                      });
    return settings;
}

void Reader::collectCases(const std::string& relative, const Listing& listing, size_t group, bool nested) {
    if (nested && listing.hasConfig)
        refuse(joined(relative, groupConfigName(config_.version)), "grupele de teste nu se pun una in alta");
    for (const std::string& base : listing.inputs) {
        std::string name = joined(relative, base);
        TestCase test;
        test.name = name;
        test.input = root_ / "data" / (name + ".in");
        test.answer = root_ / "data" / (name + ".ans");
        if (listing.filesFolders.count(base)) test.files = root_ / "data" / (name + ".files");
        Settings settings = groupSettings_[group];
        if (listing.yamls.count(base)) {
            settings = over(readCaseFile(root_ / "data" / (name + ".yaml"), name + ".yaml"), settings);
            YamlFile file = YamlFile::read(root_ / "data" / (name + ".yaml"), shown(name + ".yaml"));
            if (file.root().IsMap()) {
                if (file.root()["hint"]) test.hint = file.root()["hint"].Scalar();
                if (file.root()["description"]) test.description = file.root()["description"].Scalar();
            }
        }
        test.args = settings.args.value_or(std::vector<std::string>{});
        test.outputValidatorArgs = settings.outputValidatorArgs.value_or(std::vector<std::string>{});
        test.inputValidatorArgs = settings.inputValidatorArgs.value_or(InputValidatorArgs{});
        test.fullFeedback = settings.fullFeedback.value_or(group == TestData::Sample);
        test.group = group;
        data_.groups[group].cases.push_back(data_.cases.size());
        data_.cases.push_back(std::move(test));
    }
    for (const std::string& folder : listing.folders) {
        std::string inner = joined(relative, folder);
        if (group == TestData::Sample) refuse(inner, "sample nu are grupe de teste");
        collectCases(inner, list(inner), group, true);
    }
}

void Reader::addGroup(const std::string& name, const std::optional<GroupFile>& file, bool isSecret) {
    TestGroup group;
    group.name = name;
    bool scoring = config_.type == ProblemType::Scoring;
    if (isSecret) {
        group.maxScore = mpq_class(100);
        group.aggregation = scoring ? Aggregation::Sum : Aggregation::PassFail;
    } else {
        group.maxScore.reset();
        group.aggregation = Aggregation::PassFail;
    }
    if (file) {
        if (file->maxScoreGiven) group.maxScore = file->maxScore;
        if (file->aggregation) group.aggregation = *file->aggregation;
        group.requirePass = file->requirePass;
    }
    data_.groups.push_back(std::move(group));
}

void Reader::checkScoring(const TestData& data) const {
    const TestGroup& secret = data.groups[TestData::Secret];
    auto configOf = [&](const TestGroup& group) { return shown(joined(group.name, groupConfigName(config_.version))); };
    for (size_t index = TestData::Secret; index < data.groups.size(); ++index) {
        const TestGroup& group = data.groups[index];
        std::string file = index == TestData::Secret ? shown(std::string("secret/") + groupConfigName(config_.version))
                                                     : configOf(group);
        if (!group.maxScore && secret.maxScore)
            throw PackageRefusal(file, "max_score",
                                 "grupa " + group.name + " are nevoie de max_score: secret are max_score marginit");
        if (!group.maxScore && group.aggregation == Aggregation::PassFail)
            throw PackageRefusal(file, "max_score", "o grupa pass-fail are nevoie de max_score marginit");
        if (index != TestData::Secret && secret.aggregation == Aggregation::PassFail &&
            group.aggregation != Aggregation::PassFail)
            throw PackageRefusal(file, "score_aggregation", "sub un secret pass-fail toate grupele sunt pass-fail");
        for (const std::string& required : group.requirePass) {
            if (index == TestData::Secret && required != "sample")
                throw PackageRefusal(file, "require_pass", "secret poate cere doar sample, nu " + required);
            const TestGroup* other = data.group(required);
            if (!other || required == "secret")
                throw PackageRefusal(file, "require_pass", "grupa " + required + " nu exista");
            if (!(required < group.name) && required != "sample")
                throw PackageRefusal(file, "require_pass", "grupa " + required + " nu este inaintea grupei " + group.name);
            if (other->aggregation != Aggregation::PassFail)
                throw PackageRefusal(file, "require_pass", "grupa " + required + " nu este pass-fail");
        }
    }
}

TestData Reader::read() {
    std::error_code error;
    for (const char* part : {"", "sample", "secret"}) {
        fs::path folder = root_ / "data" / part;
        if (fs::is_symlink(fs::symlink_status(folder.parent_path() / folder.filename(), error)))
            throw PackageRefusal(shownRoot_ + "/data" + (*part ? std::string("/") + part : ""), {},
                                 "legatura simbolica spre un dosar nu este acceptata");
    }
    if (!fs::is_directory(root_ / "data" / "secret", error))
        throw PackageRefusal(shownRoot_ + "/data/secret", {}, "lipseste dosarul testelor secrete");
    bool hasSample = fs::is_directory(root_ / "data" / "sample", error);
    Listing sample = hasSample ? list("sample") : Listing{};
    Listing secret = list("secret");
    auto fileOf = [&](const std::string& relative, const Listing& listing, bool isSample) {
        return listing.hasConfig ? std::optional<GroupFile>(readGroupFile(relative, isSample)) : std::nullopt;
    };
    std::optional<GroupFile> sampleFile = fileOf("sample", sample, true);
    std::optional<GroupFile> secretFile = fileOf("secret", secret, false);
    addGroup("sample", sampleFile, false);
    data_.groups[TestData::Sample].maxScore.reset();
    addGroup("secret", secretFile, true);
    groupSettings_.push_back(sampleFile ? sampleFile->settings : Settings{});
    groupSettings_.push_back(secretFile ? secretFile->settings : Settings{});
    collectCases("sample", sample, TestData::Sample, false);
    if (!secret.inputs.empty() && !secret.folders.empty())
        refuse("secret", "secret are fie teste, fie grupe de teste, nu amandoua");
    if (secret.inputs.empty() && secret.folders.empty()) refuse("secret", "nu are niciun test");
    if (secret.folders.empty()) collectCases("secret", secret, TestData::Secret, false);
    for (const std::string& folder : secret.folders) {
        std::string relative = "secret/" + folder;
        Listing listing = list(relative);
        std::optional<GroupFile> file = fileOf(relative, listing, false);
        size_t index = data_.groups.size();
        addGroup(relative, file, false);
        data_.groups[TestData::Secret].subgroups.push_back(index);
        groupSettings_.push_back(over(file ? file->settings : Settings{}, groupSettings_[TestData::Secret]));
        collectCases(relative, listing, index, false);
        if (data_.groups[index].cases.empty()) refuse(relative, "grupa nu are niciun test");
    }
    // Cases in the byte order of their names within each part; the parts in order.
    std::vector<TestCase> ordered;
    for (TestGroup& group : data_.groups) {
        std::sort(group.cases.begin(), group.cases.end(),
                  [&](size_t a, size_t b) { return data_.cases[a].name < data_.cases[b].name; });
    }
    std::vector<size_t> order;
    for (const TestGroup& group : data_.groups) order.insert(order.end(), group.cases.begin(), group.cases.end());
    std::vector<size_t> position(data_.cases.size());
    for (size_t i = 0; i < order.size(); ++i) {
        position[order[i]] = i;
        ordered.push_back(std::move(data_.cases[order[i]]));
    }
    for (TestGroup& group : data_.groups)
        for (size_t& index : group.cases) index = position[index];
    data_.cases = std::move(ordered);
    if (config_.type == ProblemType::Scoring) checkScoring(data_);
    return std::move(data_);
}

void Reader::collectValidation(const std::string& relative, const Settings& inherited, bool needsOutput,
                               std::vector<TestCase>& cases) const {
    std::error_code error;
    fs::directory_iterator entries(root_ / "data" / relative, error);
    if (error) refuse(relative, "dosarul nu poate fi citit");
    std::set<std::string> names, folders;
    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (!isPackageName(name)) continue;
        checkInside(entry.path(), joined(relative, name));
        if (fs::is_directory(entry.path(), error)) {
            if (fs::is_symlink(fs::symlink_status(entry.path(), error)))
                refuse(joined(relative, name), "legatura simbolica spre un dosar nu este acceptata");
            folders.insert(name);
        } else {
            names.insert(name);
        }
    }
    Settings settings = inherited;
    if (names.count(groupConfigName(config_.version)))
        settings = over(readGroupFile(relative, false).settings, inherited);
    std::string base;
    for (const std::string& name : names) {
        if (!hasSuffix(name, ".in", base)) continue;
        std::string caseName = joined(relative, base);
        TestCase test;
        test.name = caseName;
        test.input = root_ / "data" / (caseName + ".in");
        if (folders.count(base + ".files")) test.files = root_ / "data" / (caseName + ".files");
        if (needsOutput) {
            if (!names.count(base + ".ans")) refuse(caseName + ".in", "lipseste " + base + ".ans");
            if (!names.count(base + ".out")) refuse(caseName + ".in", "lipseste " + base + ".out");
            test.answer = root_ / "data" / (caseName + ".ans");
            test.output = root_ / "data" / (caseName + ".out");
        }
        Settings own = settings;
        if (names.count(base + ".yaml"))
            own = over(readCaseFile(root_ / "data" / (caseName + ".yaml"), caseName + ".yaml"), settings);
        test.args = own.args.value_or(std::vector<std::string>{});
        test.outputValidatorArgs = own.outputValidatorArgs.value_or(std::vector<std::string>{});
        test.inputValidatorArgs = own.inputValidatorArgs.value_or(InputValidatorArgs{});
        cases.push_back(std::move(test));
    }
    for (const std::string& folder : folders) {
        if (hasSuffix(folder, ".files", base) && names.count(base + ".in")) continue;
        collectValidation(joined(relative, folder), settings, needsOutput, cases);
    }
}

std::vector<TestCase> Reader::readValidation(const std::string& part) {
    std::vector<TestCase> cases;
    std::error_code error;
    fs::path folder = root_ / "data" / part;
    if (!fs::exists(fs::symlink_status(folder, error))) return cases;
    if (fs::is_symlink(fs::symlink_status(folder, error)) || !fs::is_directory(folder, error))
        refuse(part, "trebuie sa fie un dosar");
    collectValidation(part, Settings{}, part != "invalid_input", cases);
    std::sort(cases.begin(), cases.end(), [](const TestCase& a, const TestCase& b) { return a.name < b.name; });
    return cases;
}

}  // namespace

std::vector<TestCase> readValidationCases(const fs::path& root, const std::string& shownRoot, const ProblemConfig& config,
                                          const std::string& part) {
    Reader reader(root, shownRoot, config);
    return reader.readValidation(part);
}

TestData readTestData(const fs::path& root, const std::string& shownRoot, const ProblemConfig& config) {
    Reader reader(root, shownRoot, config);
    return reader.read();
}

}  // namespace kitpackage
