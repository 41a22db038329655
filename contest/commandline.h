// The command line of grade-contest; a line that names nothing usable is refused (exit 64).
#pragma once

#include <string>
#include <vector>

namespace contest {

enum class Mode { Local, Plan, Cell, Finish, Compare, Resume, Regrade, Languages, Check };

struct CommandLine {
    Mode mode = Mode::Local;
    std::string contest;      // --compare: the old results; --resume and --regrade: ""
    std::string results;      // "" when none was given; --compare: the new results; --check: the report's folder
    int workers = 0;          // 0: one per usable CPU
    std::vector<std::string> tasks;
    std::vector<std::string> only;
    std::string contestant;   // --cell: as --plan prints it
    std::string task;         // --cell
    int maxWaitPercent = -1;  // --max-wait; -1 when not given
};

CommandLine readCommandLine(int argc, char** argv);

}  // namespace contest
