#include "layout.h"

#include "display.h"
#include "escape.h"
#include "names.h"

#include <algorithm>
#include <dirent.h>
#include <map>
#include <sys/stat.h>

namespace contest {

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names in the folder, sorted by bytes; false when it cannot be read.
bool entriesOf(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

std::string programFor(const std::string& folder, const std::string& task) {
    for (const std::string& name : {task, task + ".exe"}) {
        if (auto found = kit::findFile(folder + "/" + name)) return *found;
    }
    return {};
}

bool wanted(const std::vector<std::string>& names, const std::string& name) {
    if (names.empty()) return true;
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return kit::sameNameIgnoringCase(n, name); });
}

bool readTasks(Contest& contest, const Selection& selection, std::string& problem) {
    for (const auto& name : selection.tasks) {
        if (taskNamed(name) == nullptr) {
            problem = "proba necunoscuta: " + name + " (probele sunt job, zumbarel, expresie)";
            return false;
        }
    }
    for (const auto& kind : allTasks()) {
        if (!wanted(selection.tasks, kind.name)) continue;
        std::string folder = findDirectory(contest.folder, kind.name);
        if (folder.empty()) {
            if (selection.tasks.empty()) continue;
            problem = "concursul nu are folderul probei " + kind.name + ": " + contest.folder;
            return false;
        }
        contest.tasks.push_back({&kind, folder, findTests(folder)});
    }
    if (contest.tasks.empty()) {
        problem = "concursul nu are niciun folder de proba (job, zumbarel, expresie): " + contest.folder;
        return false;
    }
    return true;
}

// The files the standings take in the results folder, beside the contestants' folders.
bool namesAResultsFile(const std::string& name) {
    for (const char* file : {"results.csv", "standings.csv", "standings.txt", "standings.html"}) {
        if (name == file) return true;
    }
    return false;
}

// Two contestants whose names a reader could take one for the other: the same once case and the
// invisible (default-ignorable) characters are set aside. Found before anything is graded.
bool namesTellApart(const Contest& contest, std::string& problem) {
    std::map<std::string, const std::string*> seen;
    for (const Contestant& contestant : contest.contestants) {
        auto [place, added] = seen.emplace(kit::lookalikeKey(contestant.name), &contestant.name);
        if (added) continue;
        problem = "doi concurenti au nume care se confunda: " + escaped(*place->second) + " si " +
                  escaped(contestant.name);
        return false;
    }
    return true;
}

bool readContestants(Contest& contest, const Selection& selection, std::string& problem) {
    std::string folder = findDirectory(contest.folder, "contestants");
    std::vector<std::string> names;
    if (folder.empty() || !entriesOf(folder, names)) {
        problem = "concursul nu are folderul contestants: " + contest.folder;
        return false;
    }
    for (const auto& name : names) {
        std::string own = folder + "/" + name;
        if (name[0] == '.' || !isDirectory(own) || !wanted(selection.contestants, name)) continue;
        if (namesAResultsFile(name)) {
            problem = "un concurent nu se poate numi " + name + ", ca un fisier al rezultatelor: " + own;
            return false;
        }
        Contestant contestant{name, {}};
        for (const auto& task : contest.tasks) contestant.programs.push_back(programFor(own, task.kind->name));
        contest.contestants.push_back(std::move(contestant));
    }
    for (const auto& name : selection.contestants) {
        bool found = std::any_of(contest.contestants.begin(), contest.contestants.end(),
                                 [&](const Contestant& c) { return kit::sameNameIgnoringCase(c.name, name); });
        if (!found) {
            problem = "niciun concurent nu se numeste " + escaped(name);
            return false;
        }
    }
    if (contest.contestants.empty()) {
        problem = "niciun concurent in " + folder;
        return false;
    }
    return namesTellApart(contest, problem);
}

}  // namespace

std::vector<TestFiles> findTests(const std::string& folder) {
    std::vector<TestFiles> tests;
    for (int k = 0; k <= 9; ++k) {
        std::string digit(1, static_cast<char>('0' + k));
        auto input = kit::findFile(folder + "/" + digit + ".in");
        auto reference = kit::findFile(folder + "/" + digit + ".OUT");
        if (input && reference) tests.push_back({k, *input, *reference});
    }
    return tests;
}

std::string findDirectory(const std::string& parent, const std::string& name) {
    std::string exact = parent + "/" + name;
    if (isDirectory(exact)) return exact;
    std::vector<std::string> names;
    if (!entriesOf(parent, names)) return {};
    for (const auto& entry : names) {
        if (kit::sameNameIgnoringCase(entry, name) && isDirectory(parent + "/" + entry)) return parent + "/" + entry;
    }
    return {};
}

Contest readContest(const std::string& folder, const Selection& selection, std::string& problem) {
    Contest contest;
    contest.folder = folder;
    if (!isDirectory(folder)) {
        problem = "folderul concursului nu exista: " + folder;
        return {};
    }
    if (!readTasks(contest, selection, problem) || !readContestants(contest, selection, problem)) return {};
    return contest;
}

std::vector<Cell> planOf(const Contest& contest) {
    std::vector<Cell> cells;
    for (size_t c = 0; c < contest.contestants.size(); ++c) {
        for (size_t t = 0; t < contest.tasks.size(); ++t) cells.push_back({c, t});
    }
    return cells;
}

}  // namespace contest
