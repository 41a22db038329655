// Reading the YAML files of a package (problem.yaml, test_group.yaml, a test case's .yaml) with
// the checks every one of them needs: the file parsed whole, the keys of a map known and given
// once, every value of the type its key asks for. Every failure is a PackageRefusal naming the
// file as shown, the key (with its line) and why.
#pragma once

#include "refusal.h"

#include <gmpxx.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kitpackage {

class YamlFile {
public:
    // Parses the text; shownPath is how the file is named in a refusal.
    YamlFile(const std::string& text, std::string shownPath);
    static YamlFile read(const std::filesystem::path& path, std::string shownPath);

    const YAML::Node& root() const { return root_; }
    const std::string& shownPath() const { return shownPath_; }
    bool empty() const { return root_.IsNull(); }

    [[noreturn]] void refuse(const std::string& key, const YAML::Node& node, const std::string& why) const;
    [[noreturn]] void refuse(const std::string& key, const std::string& why) const;

    // The entries of a map in the file's order, each key a string given once and one of the
    // known ones; the visitor gets the key and its value.
    void forEachEntry(const YAML::Node& map, const std::string& where,
                      std::initializer_list<const char*> known,
                      const std::function<void(const std::string&, const YAML::Node&)>& visit) const;

    std::string text(const std::string& key, const YAML::Node& node) const;
    bool boolean(const std::string& key, const YAML::Node& node) const;
    // A whole number in [least, most].
    long integer(const std::string& key, const YAML::Node& node, long least, long most) const;
    // A number of the format's grammar, exactly.
    mpq_class number(const std::string& key, const YAML::Node& node) const;
    // A string or a sequence of strings (nonEmpty: at least one).
    std::vector<std::string> words(const std::string& key, const YAML::Node& node, bool nonEmpty) const;
    // A sequence of strings, and nothing else.
    std::vector<std::string> sequence(const std::string& key, const YAML::Node& node) const;

private:
    YAML::Node root_;
    std::string shownPath_;
};

}  // namespace kitpackage
