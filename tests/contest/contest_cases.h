// What the grade-contest tests share: building a contest folder from a case's description, and
// running grade-contest and reading its results back.
#pragma once

#include "results.h"
#include "support.h"

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace contesttest {

namespace fs = std::filesystem;

const std::string BinDir = KIT_BIN_DIR;
const std::string GradeContest = BinDir + "/grade-contest";

// One program of a contestant: "kit:NAME" a program of build/bin, "example:NAME" one of
// build/examples, "helper:NAME" a helper of these tests, "source:PATH" a copy of that file
// of the project (a contestant's source), "plain:TEXT" a file of that text that may
// not be run, "script:TEXT" one that may (each "\n" of TEXT a line end), "folder" a folder where the program would stand, "dangling" a symbolic link that
// leads nowhere, "-" none. The name "." puts the file in contestants/ itself, "../job" in the task
// folder job/.
struct Entry {
    std::string name;  // escaped as grade-contest --plan prints it
    std::string file;  // the program's file name in the contestant's folder
    std::string program;
};

// Makes CONTEST/contestants/<name>/<file> for every entry, the programs as symbolic links.
void addContestants(const fs::path& contest, const std::vector<Entry>& entries);
std::vector<Entry> readEntries(const fs::path& file);

// contestant, task, test
using RunKey = std::tuple<std::string, std::string, int>;
std::map<RunKey, contest::RunResult> resultsOf(const fs::path& results);

std::string unescapedName(const std::string& name);

// Whether a grading that ended with the status graded every run: 0, or 3 with the runs that no
// run alone could confirm cleanly marked unconfirmed in its results (a machine whose other users
// took the CPU of every confirmation; their verdicts stand all the same).
bool gradedWhole(int status, const fs::path& results);

// Standard error without the lines of runs that could not be confirmed alone: the suite's other
// tests, run beside this one, may keep a run from its CPU, as gradedWhole allows.
std::string withoutUnconfirmedLines(const std::string& err);

testsupport::ProgramRun gradeContest(const std::vector<std::string>& args, const fs::path& directory);

}  // namespace contesttest
