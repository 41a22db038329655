// Whose fault a failure before the program runs is. Only the program's own file may be blamed on
// the contestant: missing, may not be run, not a program, its "#!" interpreter missing, too large
// to load within its limits. That is `not-started`, with the run-time error line and its number
// (2, 5 or 11). Whatever else the system refuses (a namespace, a process, a mount, a box user, a
// descriptor) is the kit's failure: one line naming what failed, the run record's
// `ended-by: kit-failure`, and exit status 71 (kit::ExitKitFailure); nothing is recorded in the
// score files. The same holds for a failure of the runner's own control of its processes once the
// program runs: the run is not judged.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// Where a failure of the kit is recorded: the run record's path (empty for none) and the means
// of confinement known so far. Set as soon as they are known.
void recordKitFailuresTo(const std::string& recordPath);
void noteConfinement(const std::string& confinement);
// A private directory beside the runner that a kit's failure removes before it ends the runner
// (empty: none).
void removeOnKitFailure(const std::string& directory);

// Whether the run-time error number of a failed opening of the program (kit::openProgram) is its
// own file's doing (missing, a path through a file, may not be opened), not the system's.
bool programsOwnOpenError(int number);

// The run-time error number of a failed exec that is the program's own doing (2, 5, 11), or 0
// when the system refused the start for a reason of its own (the kit's failure).
int programsOwnStartError(int execError);

// The run record says kit-failure, the line "Eroare a trusei: <what> (<errno name>)." is shown,
// and the runner exits with status 71. err 0 names no error.
[[noreturn]] void kitFailed(std::string_view what, int err);

}  // namespace runner
