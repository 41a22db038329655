/*
 * Resolves a name by splitting it at the last slash and comparing the last part with the entries
 * of that directory. Only this last part is matched without case; the directory must be spelled as
 * it is on disk. Nothing is cached, so an answer can be out of date by the time it is used.
 */
#include "names.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace kit {

namespace {

// Bytes outside A to Z pass unchanged, whatever the locale.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct SplitName {
    std::string directory;  // "" for the current directory, else with its trailing "/"
    std::string base;
};

// "sub/Eval.EXE" gives "sub/" and "Eval.EXE", so directory plus entry name is a path without
// adding a separator. A name ending in "/" has an empty base.
SplitName splitName(const std::string& name) {
    auto slash = name.rfind('/');
    if (slash == std::string::npos) return {"", name};
    return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry names of the directory that equal base apart from case, sorted by bytes.
std::vector<std::string> spellingsIn(const SplitName& split) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(split.directory.empty() ? "." : split.directory.c_str());
    if (dir == nullptr) return found;
    while (dirent* entry = ::readdir(dir)) {
        std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        if (sameNameIgnoringCase(entryName, split.base)) found.push_back(entryName);
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes the choice among several spellings repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

std::optional<std::string> findFile(const std::string& name) {
    if (name.empty()) return std::nullopt;
    // Tried before the scan, so the exact spelling wins even when another sorts ahead of it.
    if (isRegularFile(name)) return name;
    SplitName split = splitName(name);
    if (split.base.empty()) return std::nullopt;
    for (const auto& spelling : spellingsIn(split)) {
        std::string path = split.directory + spelling;
        // A directory among the spellings is passed over, and a later regular file can still
        // match.
        if (isRegularFile(path)) return path;
    }
    return std::nullopt;
}

std::string pathForCreate(const std::string& name) {
    if (auto existing = findFile(name)) return *existing;
    return name;
}

bool anyEntryNamed(const std::string& name) {
    struct stat st {};
    if (!name.empty() && ::lstat(name.c_str(), &st) == 0) return true;
    return !allSpellings(name).empty();
}

bool anyNonRegularEntryNamed(const std::string& name) {
    for (const auto& path : allSpellings(name)) {
        struct stat st {};
        // stat follows links: a link to a directory counts, while a dangling one fails the call.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return true;
    }
    return false;
}

std::vector<std::string> allSpellings(const std::string& name) {
    SplitName split = splitName(name);
    std::vector<std::string> paths;
    if (split.base.empty()) return paths;
    for (const auto& spelling : spellingsIn(split)) paths.push_back(split.directory + spelling);
    return paths;
}

}  // namespace kit
