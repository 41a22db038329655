#include "yamlread.h"

#include "floats.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace kitpackage {

namespace {

std::string lineOf(const YAML::Node& node) {
    YAML::Mark mark = node.Mark();
    if (mark.is_null()) return {};
    return " (linia " + std::to_string(mark.line + 1) + ")";
}

bool plain(const YAML::Node& node) { return node.IsScalar() && node.Tag() != "!"; }

}  // namespace

YamlFile::YamlFile(const std::string& text, std::string shownPath) : shownPath_(std::move(shownPath)) {
    try {
        root_ = YAML::Load(text);
    } catch (const YAML::Exception& wrong) {
        throw PackageRefusal(shownPath_, {},
                             "YAML gresit la linia " + std::to_string(wrong.mark.line + 1) + ": " + wrong.msg);
    }
}

YamlFile YamlFile::read(const std::filesystem::path& path, std::string shownPath) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PackageRefusal(shownPath, {}, "fisierul nu poate fi citit");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw PackageRefusal(shownPath, {}, "fisierul nu poate fi citit");
    return YamlFile(bytes.str(), std::move(shownPath));
}

void YamlFile::refuse(const std::string& key, const YAML::Node& node, const std::string& why) const {
    throw PackageRefusal(shownPath_, key + lineOf(node), why);
}

void YamlFile::refuse(const std::string& key, const std::string& why) const {
    throw PackageRefusal(shownPath_, key, why);
}

void YamlFile::forEachEntry(const YAML::Node& map, const std::string& where,
                            std::initializer_list<const char*> known,
                            const std::function<void(const std::string&, const YAML::Node&)>& visit) const {
    if (!map.IsMap()) refuse(where.empty() ? "(fisierul)" : where, map, "trebuie sa fie un dictionar de chei");
    std::set<std::string> seen;
    for (const auto& entry : map) {
        std::string key = entry.first.IsScalar() ? entry.first.Scalar() : std::string("?");
        std::string full = where.empty() ? key : where + "." + key;
        if (!entry.first.IsScalar()) refuse(full, entry.first, "cheia nu este un text");
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; }))
            refuse(full, entry.first, "cheie necunoscuta");
        if (!seen.insert(key).second) refuse(full, entry.first, "cheie data de doua ori");
        visit(full, entry.second);
    }
}

std::string YamlFile::text(const std::string& key, const YAML::Node& node) const {
    if (!node.IsScalar()) refuse(key, node, "trebuie sa fie un text");
    return node.Scalar();
}

bool YamlFile::boolean(const std::string& key, const YAML::Node& node) const {
    if (plain(node)) {
        const std::string& word = node.Scalar();
        if (word == "true" || word == "True" || word == "TRUE") return true;
        if (word == "false" || word == "False" || word == "FALSE") return false;
    }
    refuse(key, node, "trebuie sa fie true sau false");
}

long YamlFile::integer(const std::string& key, const YAML::Node& node, long least, long most) const {
    std::string range = "trebuie sa fie un numar intreg intre " + std::to_string(least) + " si " +
                        std::to_string(most);
    if (!plain(node)) refuse(key, node, range);
    const std::string& word = node.Scalar();
    size_t at = word.size() > 0 && word[0] == '+' ? 1 : 0;
    if (at == word.size() || word.size() - at > 18 ||
        !std::all_of(word.begin() + static_cast<long>(at), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        refuse(key, node, range);
    long value = std::stol(word.substr(at));
    if (value < least || value > most) refuse(key, node, range);
    return value;
}

mpq_class YamlFile::number(const std::string& key, const YAML::Node& node) const {
    std::optional<mpq_class> value;
    if (plain(node)) value = readExact(node.Scalar());
    if (!value) refuse(key, node, "trebuie sa fie un numar");
    return *value;
}

std::vector<std::string> YamlFile::words(const std::string& key, const YAML::Node& node, bool nonEmpty) const {
    if (node.IsScalar()) return {node.Scalar()};
    std::vector<std::string> all = sequence(key, node);
    if (nonEmpty && all.empty()) refuse(key, node, "lista nu poate fi goala");
    return all;
}

std::vector<std::string> YamlFile::sequence(const std::string& key, const YAML::Node& node) const {
    if (!node.IsSequence()) refuse(key, node, "trebuie sa fie o lista de texte");
    std::vector<std::string> all;
    for (const auto& item : node) {
        if (!item.IsScalar()) refuse(key, item, "trebuie sa fie o lista de texte");
        all.push_back(item.Scalar());
    }
    return all;
}

}  // namespace kitpackage
