#include "layout.h"

#include "display.h"
#include "escape.h"
#include "names.h"
#include "refusal.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace contest {

namespace {

bool isDirectory(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as a folder.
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

// "k.in" or "k.OUT" by its parts: the stem before the last dot and the extension, in lower case.
struct TestName {
    std::string stem;
    std::string extension;  // "in", "out" or another
};

TestName testNameOf(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return {name.substr(0, dot), extension};
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why an entry of a task's folder that no test took is none.
std::string whyNoTest(const std::string& folder, const std::string& name, const std::vector<TestFiles>& tests) {
    TestName test = testNameOf(name);
    bool inOrOut = test.extension == "in" || test.extension == "out";
    if (!inOrOut) return "nu este un test (un test este k.in cu k.OUT, k o cifra de la 0 la 9)";
    if (allDigits(test.stem) && test.stem.size() > 1)
        return "numele unui test este o singura cifra, de la 0 la 9 (nu " + test.stem + ")";
    if (!allDigits(test.stem)) return "numele unui test este o cifra de la 0 la 9 (nu " + test.stem + ")";
    std::string own = folder + "/" + name;
    for (const auto& taken : tests) {
        if (taken.digit == test.stem[0] - '0')
            return "alta scriere a aceluiasi nume; se foloseste " + (test.extension == "in" ? taken.input : taken.reference);
    }
    struct stat st {};
    if (::stat(own.c_str(), &st) != 0) return "este o legatura care nu duce nicaieri";
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? "este un folder, nu un fisier" : "nu este un fisier obisnuit";
    return "lipseste perechea lui, " + test.stem + (test.extension == "in" ? ".OUT" : ".in");
}

void tellUnusedTestFiles(const std::string& folder, const std::vector<TestFiles>& tests,
                         std::vector<std::string>& unused) {
    std::vector<std::string> names;
    if (!entriesOf(folder, names)) return;
    for (const auto& name : names) {
        std::string own = folder + "/" + name;
        bool taken = std::any_of(tests.begin(), tests.end(),
                                 [&](const TestFiles& t) { return t.input == own || t.reference == own; });
        if (!taken) unused.push_back(own + ": " + whyNoTest(folder, name, tests));
    }
}

std::string programFor(const std::string& folder, const std::string& task) {
    // The plain name is tried first, so "job" wins over "job.exe" when both are there.
    for (const std::string& name : {task, task + ".exe"}) {
        if (auto found = kit::findFile(folder + "/" + name)) return *found;
    }
    return {};
}

// The task's sources in the folder, every spelling of every language's ending.
std::vector<std::string> sourcesFor(const std::string& folder, const std::string& task, const Languages& languages) {
    std::vector<std::string> sources;
    for (const auto& language : languages) {
        for (const auto& ending : language.extensions) {
            for (const auto& path : kit::allSpellings(folder + "/" + task + ending)) {
                struct stat st {};
                if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) sources.push_back(path);
            }
        }
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

// The path as the file system resolves it, links and ".." (as written when it cannot).
std::string wherePathLeads(const std::string& path) {
    std::error_code error;
    auto whole = std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
    return error ? path : whole.string();
}

// The task's entry of the contestant: its one source, else its program; two sources refuse it.
void takeEntry(const std::string& folder, const std::string& task, const Languages& languages, Contestant& contestant,
               std::vector<std::string>& unused) {
    std::vector<std::string> sources = sourcesFor(folder, task, languages);
    std::string program = programFor(folder, task);
    std::string refusal;
    if (sources.size() > 1) {
        refusal = "doua surse:";
        for (const auto& source : sources) refusal += " " + source.substr(source.rfind('/') + 1);
    }
    // A source's text comes back in the compiler's messages: one that leads out of the
    // contestant's folder (a link to a jury's or the system's file) is not read.
    std::string own = wherePathLeads(folder) + "/";
    if (sources.size() == 1 && wherePathLeads(sources.front()).rfind(own, 0) != 0) {
        refusal = "sursa duce in afara folderului concurentului: " + sources.front().substr(sources.front().rfind('/') + 1);
    }
    if (!sources.empty() && !program.empty()) {
        unused.push_back(program + ": se compileaza in locul lui sursa " +
                         (sources.size() > 1 ? std::string("probei ") + task : sources.front()));
    }
    contestant.programs.push_back(sources.size() == 1 ? sources.front() : sources.empty() ? program : std::string());
    contestant.refusals.push_back(refusal);
}

// Why an entry that should be a folder is none.
std::string whyNoFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
        return "este o legatura care nu duce nicaieri";
    return "este un fisier";
}

// Every spelling of the task's program in the contestant's folder that is not the one taken.
void tellUnusedPrograms(const std::string& folder, const std::string& task, const std::string& taken,
                        std::vector<std::string>& unused) {
    for (const std::string& name : {task, task + ".exe"}) {
        for (const auto& path : kit::allSpellings(folder + "/" + name)) {
            if (path == taken) continue;
            struct stat st {};
            std::string what = ::stat(path.c_str(), &st) != 0 ? "este o legatura care nu duce nicaieri"
                               : S_ISDIR(st.st_mode)          ? "este un folder"
                               : !S_ISREG(st.st_mode)         ? "nu este un fisier obisnuit"
                                                              : "";
            unused.push_back(path + ": " + (what.empty() ? "alta scriere a programului probei " + task + "; se foloseste " + taken
                                                         : what + ", nu programul probei " + task));
        }
    }
}

bool wanted(const std::vector<std::string>& names, const std::string& name) {
    if (names.empty()) return true;
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return kit::sameNameIgnoringCase(n, name); });
}

// Every task the contest folder holds: the kit's tasks whose folders are there (and are no
// package), then the packages.
struct TaskChoice {
    const TaskKind* kind = nullptr;
    std::string name;
    std::string folder;
};

std::vector<TaskChoice> tasksHeld(const std::string& contestFolder, const UnpackedPackages& unpacked) {
    std::vector<TaskChoice> held;
    for (const auto& kind : allTasks()) {
        std::string folder = findDirectory(contestFolder, kind.name);
        if (!folder.empty() && !isPackageFolder(folder)) held.push_back({&kind, kind.name, folder});
    }
    std::vector<TaskChoice> packages;
    for (const auto& name : packageFolders(contestFolder)) packages.push_back({nullptr, name, contestFolder + "/" + name});
    for (const auto& [name, root] : unpacked) packages.push_back({nullptr, name, root});
    std::stable_sort(packages.begin(), packages.end(), [](const TaskChoice& a, const TaskChoice& b) { return a.name < b.name; });
    held.insert(held.end(), packages.begin(), packages.end());
    return held;
}

std::string taskNames(const std::vector<TaskChoice>& held) {
    std::string names = kitTaskList();
    for (const auto& task : held) {
        if (task.kind == nullptr) names += ", " + escaped(task.name);
    }
    return names;
}

// Two tasks whose programs a contestant could not tell apart: names the same but for case.
bool tasksTellApart(const std::vector<TaskChoice>& held, std::string& problem) {
    for (size_t i = 0; i < held.size(); ++i) {
        for (size_t j = i + 1; j < held.size(); ++j) {
            if (!kit::sameNameIgnoringCase(held[i].name, held[j].name)) continue;
            problem = "doua probe au acelasi nume, fara deosebire de litere mari si mici: " + escaped(held[i].folder) +
                      " si " + escaped(held[j].folder);
            return false;
        }
    }
    return true;
}

bool addTask(Contest& contest, const TaskChoice& choice, const kitpackage::KitLimits& limits, std::string& problem) {
    if (choice.kind != nullptr) {
        contest.tasks.push_back({choice.kind, choice.folder, findTests(choice.folder, &contest.unused), choice.name, {}, {}});
        return true;
    }
    // The name goes into the contestants' file names, the box's and the results: the format's own
    // rule for names (letters, digits, "_", "." and "-", not first a dot or a dash).
    if (!kitpackage::isPackageName(choice.name)) {
        problem = "numele folderului unui pachet nu poate fi numele unei probe: " + escaped(choice.folder) +
                  " (doar litere, cifre, _ . -, fara . sau - la inceput)";
        return false;
    }
    try {
        contest.tasks.push_back({nullptr, choice.folder, {}, choice.name, readPackageTask(choice.folder, limits), {}});
    } catch (const kitpackage::PackageRefusal& refusal) {
        problem = "pachetul probei " + escaped(choice.name) + " nu poate fi notat: " + escaped(refusal.what());
        return false;
    }
    return true;
}

bool readTasks(Contest& contest, const Selection& selection, const kitpackage::KitLimits& limits,
               const UnpackedPackages& unpacked, std::string& problem) {
    std::vector<TaskChoice> held = tasksHeld(contest.folder, unpacked);
    if (!tasksTellApart(held, problem)) return false;
    auto known = [&](const std::string& name) {
        return taskNamed(name) != nullptr ||
               std::any_of(held.begin(), held.end(), [&](const TaskChoice& t) { return kit::sameNameIgnoringCase(t.name, name); });
    };
    for (const auto& name : selection.tasks) {
        if (!known(name)) {
            problem = "proba necunoscuta: " + name + " (probele sunt " + taskNames(held) + ")";
            return false;
        }
    }
    for (const auto& kind : allTasks()) {
        bool there = std::any_of(held.begin(), held.end(), [&](const TaskChoice& t) { return t.name == kind.name; });
        if (!there && !selection.tasks.empty() && wanted(selection.tasks, kind.name)) {
            problem = "concursul nu are folderul probei " + kind.name + ": " + contest.folder;
            return false;
        }
    }
    for (const auto& choice : held) {
        if (wanted(selection.tasks, choice.name) && !addTask(contest, choice, limits, problem)) return false;
    }
    if (contest.tasks.empty()) {
        problem = "concursul nu are niciun folder de proba (" + kitTaskList() + ", sau un pachet cu " +
                  PackageConfigFile + "): " + contest.folder;
        return false;
    }
    return true;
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
        if (name[0] == '.') {
            contest.unused.push_back(own + ": numele incepe cu punct, nu este un concurent");
            continue;
        }
        if (!isDirectory(own)) {
            contest.unused.push_back(own + ": " + whyNoFolder(own) + ", nu folderul unui concurent");
            continue;
        }
        if (!wanted(selection.contestants, name)) continue;
        Contestant contestant{name, {}, {}};
        for (const auto& task : contest.tasks) {
            takeEntry(own, task.name, contest.languages, contestant, contest.unused);
            std::string program = programFor(own, task.name);
            tellUnusedPrograms(own, task.name, program, contest.unused);
        }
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

std::vector<TestFiles> findTests(const std::string& folder, std::vector<std::string>* unused) {
    std::vector<TestFiles> tests;
    for (int k = 0; k <= 9; ++k) {
        std::string digit(1, static_cast<char>('0' + k));
        auto input = kit::findFile(folder + "/" + digit + ".in");
        auto reference = kit::findFile(folder + "/" + digit + ".OUT");
        if (input && reference) tests.push_back({k, *input, *reference});
    }
    if (unused != nullptr) tellUnusedTestFiles(folder, tests, *unused);
    return tests;
}

std::string findDirectory(const std::string& parent, const std::string& name) {
    // The exact spelling wins. Otherwise the first match in byte order is taken: looking for "job"
    // among "JOB" and "Job" gives "JOB", so the choice does not depend on the order in which the
    // system lists the folder.
    std::string exact = parent + "/" + name;
    if (isDirectory(exact)) return exact;
    std::vector<std::string> names;
    if (!entriesOf(parent, names)) return {};
    for (const auto& entry : names) {
        if (kit::sameNameIgnoringCase(entry, name) && isDirectory(parent + "/" + entry)) return parent + "/" + entry;
    }
    return {};
}

Contest readContest(const std::string& folder, const Selection& selection, std::string& problem,
                    const kitpackage::KitLimits& packageLimits, const UnpackedPackages& unpacked) {
    Contest contest;
    contest.folder = folder;
    if (!isDirectory(folder)) {
        problem = "folderul concursului nu exista: " + folder;
        return {};
    }
    contest.languages = languagesOf(folder, problem);
    if (!problem.empty()) return {};
    if (!readTasks(contest, selection, packageLimits, unpacked, problem) ||
        (!selection.tasksAlone && !readContestants(contest, selection, problem)))
        return {};
    return contest;
}

std::vector<Cell> planOf(const Contest& contest) {
    std::vector<Cell> cells;
    for (size_t c = 0; c < contest.contestants.size(); ++c) {
        // Two contestants and three tasks give (0,0), (0,1), (0,2), (1,0), (1,1), (1,2).
        for (size_t t = 0; t < contest.tasks.size(); ++t) cells.push_back({c, t});
    }
    return cells;
}

}  // namespace contest
