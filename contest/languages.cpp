#include "languages.h"

#include "files.h"
#include "names.h"

#include <yaml-cpp/yaml.h>

#include <unistd.h>

namespace contest {

namespace {

std::vector<std::string> wordsOf(const YAML::Node& node, const std::string& where, std::string& problem) {
    std::vector<std::string> words;
    if (!node.IsSequence()) {
        problem = where + ": se asteapta o lista de cuvinte";
        return words;
    }
    for (const auto& word : node) {
        if (!word.IsScalar() || word.Scalar().empty()) {
            problem = where + ": fiecare element trebuie sa fie un cuvant";
            return {};
        }
        words.push_back(word.Scalar());
    }
    return words;
}

bool endsWithIgnoringCase(const std::string& name, const std::string& ending) {
    if (name.size() <= ending.size()) return false;
    return kit::sameNameIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

// One entry of languages.yaml over the language (a new one when it has no name yet).
void readEntry(const std::string& name, const YAML::Node& entry, Language& language, std::string& problem) {
    std::string where = "languages.yaml, " + name;
    if (!entry.IsMap()) {
        problem = where + ": se asteapta cheile extensions, box-ending, compile, run";
        return;
    }
    language.name = name;
    for (const auto& pair : entry) {
        std::string key = pair.first.IsScalar() ? pair.first.Scalar() : std::string();
        if (key == "extensions") {
            language.extensions = wordsOf(pair.second, where + ", extensions", problem);
            for (const auto& ending : language.extensions) {
                if (ending.size() < 2 || ending[0] != '.' || ending.find('/') != std::string::npos) {
                    problem = where + ": extensie nepermisa: " + ending;
                }
            }
        } else if (key == "box-ending") {
            language.boxEnding = pair.second.IsScalar() ? pair.second.Scalar() : std::string();
            if (language.boxEnding.size() < 2 || language.boxEnding[0] != '.' ||
                language.boxEnding.find('/') != std::string::npos) {
                problem = where + ": box-ending trebuie sa fie o extensie, ca .cpp";
            }
        } else if (key == "compile") {
            language.compile = wordsOf(pair.second, where + ", compile", problem);
        } else if (key == "run") {
            language.run = pair.second.IsNull() ? std::vector<std::string>{} : wordsOf(pair.second, where + ", run", problem);
            if (language.run.size() > 2) problem = where + ", run: cel mult interpretorul si un cuvant al lui";
        } else {
            problem = where + ": cheie necunoscuta: " + key;
        }
        if (!problem.empty()) return;
    }
    if (language.extensions.empty()) problem = where + ": lipseste extensions";
    else if (language.compile.empty()) problem = where + ": lipseste compile";
    if (language.boxEnding.empty() && !language.extensions.empty()) language.boxEnding = language.extensions.front();
}

// An ending that two languages claim would make a source's language a matter of order.
void checkEndingsApart(const Languages& languages, std::string& problem) {
    for (size_t i = 0; i < languages.size(); ++i) {
        for (size_t j = i + 1; j < languages.size(); ++j) {
            for (const auto& a : languages[i].extensions) {
                for (const auto& b : languages[j].extensions) {
                    if (kit::sameNameIgnoringCase(a, b)) {
                        problem = "languages.yaml: extensia " + a + " este a doua limbaje: " + languages[i].name +
                                  " si " + languages[j].name;
                        return;
                    }
                }
            }
        }
    }
}

}  // namespace

std::vector<std::string> Language::compileWords(const std::string& task) const {
    std::vector<std::string> words;
    for (const auto& word : compile) {
        if (word == "SRC") words.push_back(task + boxEnding);
        else if (word == "PROG") words.push_back(task);
        else words.push_back(word);
    }
    return words;
}

const Languages& builtInLanguages() {
    static const Languages languages = {
        {"c", {".c"}, ".c", {"gcc", "-std=gnu17", "-O2", "-pipe", "-static", "-o", "PROG", "SRC", "-lm"}, {}},
        {"c++", {".cpp", ".cc", ".cxx"}, ".cpp", {"g++", "-std=gnu++20", "-O2", "-pipe", "-static", "-o", "PROG", "SRC"}, {}},
        {"python", {".py"}, ".py", {"python3", "-m", "py_compile", "SRC"}, {"python3"}},
    };
    return languages;
}

Languages languagesOf(const std::string& contestFolder, std::string& problem) {
    Languages languages = builtInLanguages();
    std::string path = contestFolder + "/languages.yaml";
    if (!exists(path)) return languages;
    YAML::Node root;
    try {
        root = YAML::Load(readWhole(path));
    } catch (const YAML::Exception& error) {
        problem = "languages.yaml nu se poate citi: " + std::string(error.what());
        return {};
    }
    if (!root.IsMap()) {
        problem = "languages.yaml: se asteapta limbajele dupa nume";
        return {};
    }
    for (const auto& pair : root) {
        std::string name = pair.first.IsScalar() ? pair.first.Scalar() : std::string();
        if (name.empty()) {
            problem = "languages.yaml: un limbaj fara nume";
            return {};
        }
        Language* language = nullptr;
        for (auto& known : languages) {
            if (known.name == name) language = &known;
        }
        if (language == nullptr) language = &languages.emplace_back();
        readEntry(name, pair.second, *language, problem);
        if (!problem.empty()) return {};
    }
    checkEndingsApart(languages, problem);
    if (!problem.empty()) return {};
    return languages;
}

const Language* languageOfSource(const Languages& languages, const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    for (const auto& language : languages) {
        for (const auto& ending : language.extensions) {
            if (endsWithIgnoringCase(name, ending)) return &language;
        }
    }
    return nullptr;
}

std::string interpreterLine(const Language& language) {
    std::string interpreter = language.run.front();
    if (interpreter.find('/') == std::string::npos) {
        std::string found = "/usr/bin/" + interpreter;
        for (const char* place : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
            if (::access((place + interpreter).c_str(), X_OK) == 0) {
                found = place + interpreter;
                break;
            }
        }
        interpreter = found;
    }
    std::string line = "#!" + interpreter;
    if (language.run.size() > 1) line += " " + language.run[1];
    return line + "\n";
}

}  // namespace contest
