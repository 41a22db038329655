#include "contest_cases.h"

#include "escape.h"
#include "standings.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace contesttest {

namespace {

std::string programPath(const std::string& spec) {
    // With no colon, substr takes the whole spec as the kind and the name stays empty. "-",
    // "folder" and "plain:" are handled by addContestants and must not reach this point, where
    // they would throw.
    auto colon = spec.find(':');
    std::string kind = spec.substr(0, colon);
    std::string name = colon == std::string::npos ? "" : spec.substr(colon + 1);
    if (kind == "kit") return BinDir + "/" + name;
    if (kind == "example") return std::string(KIT_EXAMPLES_DIR) + "/" + name;
    if (kind == "helper") return std::string(KIT_CONTEST_HELPERS_DIR) + "/" + name;
    throw std::runtime_error("no such program: " + spec);
}

}  // namespace

std::string unescapedName(const std::string& name) {
    std::string original;
    if (!contest::unescaped(name, original)) throw std::runtime_error("badly escaped name: " + name);
    return original;
}

void addContestants(const fs::path& contest, const std::vector<Entry>& entries) {
    for (const auto& entry : entries) {
        fs::path folder = contest / "contestants" / unescapedName(entry.name);
        fs::create_directories(folder);
        if (entry.program == "-") continue;
        fs::path where = folder / entry.file;
        if (entry.program == "folder") {
            fs::create_directories(where);
        } else if (entry.program == "dangling") {
            fs::create_symlink(folder / "nowhere", where);
        } else if (entry.program.rfind("source:", 0) == 0) {
            fs::copy_file(fs::path(KIT_SOURCE_DIR) / entry.program.substr(7), where);
        } else if (entry.program.rfind("plain:", 0) == 0) {
            testsupport::writeFile(where, entry.program.substr(6));
        } else if (entry.program.rfind("script:", 0) == 0) {
            // "\n" in the text stands for a line end.
            std::string text;
            for (size_t i = 7; i < entry.program.size(); ++i) {
                bool lineEnd = entry.program[i] == '\\' && i + 1 < entry.program.size() && entry.program[i + 1] == 'n';
                text += lineEnd ? '\n' : entry.program[i];
                if (lineEnd) ++i;
            }
            testsupport::writeFile(where, text);
            fs::permissions(where, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
        } else {
            fs::create_symlink(programPath(entry.program), where);
        }
    }
}

std::vector<Entry> readEntries(const fs::path& file) {
    std::vector<Entry> entries;
    std::istringstream lines(testsupport::readWhole(file));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Entry entry;
        // A missing field stays empty; an empty program makes addContestants throw.
        std::getline(fields, entry.name, '\t');
        std::getline(fields, entry.file, '\t');
        std::getline(fields, entry.program, '\t');
        entries.push_back(entry);
    }
    return entries;
}

std::map<RunKey, contest::RunResult> resultsOf(const fs::path& results) {
    std::map<RunKey, contest::RunResult> runs;
    // A repeated key overwrites the earlier row, so the map's size counts distinct runs.
    for (const auto& run : contest::readResults((results / "results.csv").string()))
        runs[{run.contestant, run.task, run.test}] = run;
    return runs;
}

std::string withoutUnconfirmedLines(const std::string& err) {
    const std::string unconfirmed = "grade-contest: rulare neconfirmata: ";
    std::string kept;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, unconfirmed.size(), unconfirmed) != 0) kept += line + "\n";
    }
    return kept;
}

bool gradedWhole(int status, const fs::path& results) {
    if (status == 0) return true;
    if (status != 3 || !fs::exists(results / "results.csv")) return false;
    for (const auto& [key, run] : resultsOf(results)) {
        if (run.unconfirmed) return true;
    }
    return false;
}

testsupport::ProgramRun gradeContest(const std::vector<std::string>& args, const fs::path& directory) {
    return testsupport::runProgram(GradeContest, args, directory);
}

}  // namespace contesttest
