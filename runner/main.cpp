// runner: runs a contestant's program on one test under the limit of 37 timer ticks (about two
// seconds), then shows the time and starts the checker, or records the time-out.
//
// Arguments: 1 the contestant's program (found without regard to case, a missing ".exe" ending
// tolerated), 2 and 3 passed on to the checker, 4 passed on to the checker and the test label of
// the time-out lines. Missing arguments are empty.
//
// Lines written (standard output, CR LF):
//   "<seconds> secunde!"   the program ended within the limit: the tick count at its end / 18.19,
//                          three decimals; then the checker "eval.exe" of the current directory
//                          runs with the command tail "<arg 2> <arg 3> <arg 4>"
//   "Time Limit Exceeded !!"  the program was ended at the 37th tick boundary
//   "Runtime error NNN at 0007:0000."  the program or the checker could not be started
//   "Runtime error NNN at 0001:0000." (0003, 0004)  a time-out line could not be recorded
// Files of the current directory, appended to, never created, on a time-out only:
//   "borderou.rez"  "Testul " <arg 4 right-aligned in 2> "  Timp depasit 0 puncte"
//   "log.txt"       "T " <arg 4> " : 0"
// The program runs in a private directory inside the current one (".runner-XXXXXX", removed
// afterwards) that holds a copy of "job.in", confined to it where the system allows, by Landlock
// or by a root of its own in a mount namespace (one warning line on standard error where it
// allows neither). After a run within the limit every spelling of
// "job.out" in the current directory is replaced by the program's "job.out" (a regular file, not
// a link), before the checker starts; after a time-out nothing is moved.
// Exit status: 1 the checker was started (whatever it then did); 0 after a time-out; the
// run-time error number when the program (2 missing, 5 may not be run) or the checker could not
// be started, or a time-out line could not be recorded.
#include "args.h"
#include "confine.h"
#include "numbers.h"
#include "process.h"
#include "stop.h"
#include "textout.h"
#include "watch.h"

#include <string>
#include <unistd.h>

namespace {

std::string rightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void appendLine(const std::string& file, const std::string& line) {
    kit::TextOut out;
    out.append(file);
    out.writeLine(line);
    out.close();
}

void recordTimeOut(const std::string& label) {
    appendLine("borderou.rez", "Testul " + rightAligned(label, 2) + "  Timp depasit 0 puncte");
    appendLine("log.txt", "T " + label + " : 0");
}

void openOrStop(const std::string& name, kit::ProgramFile& program) {
    if (int error = kit::openProgram(name, program)) kit::runtimeError(error, kit::Place::Start);
}

void warnNotConfined() {
    const char line[] =
        "Atentie: sistemul nu ofera nici Landlock, nici spatii de nume ale utilizatorului; programul concurentului nu "
        "este izolat.\n";
    // A warning that cannot be shown changes nothing of the run.
    [[maybe_unused]] ssize_t written = ::write(2, line, sizeof line - 1);
}

}  // namespace

int main(int argc, char** argv) {
    kit::Arguments args(argc, argv);
    // The checker is copied into memory before the contestant's program starts, so nothing the
    // program does to the directory, the file included, can change what judges it; a failure
    // waits for its turn.
    kit::ProgramFile checker;
    int checkerError = kit::openProgramCopy("eval.exe", checker);
    kit::ProgramFile contestant;
    openOrStop(args.at(1), contestant);

    runner::Workspace workspace;
    runner::Confinement confinement(workspace, contestant);
    runner::ChildEnd end = runner::runWatched(contestant, args.at(1),
                                              [&](bool namespaced) { return confinement.enter(namespaced); });
    if (!confinement.byLandlock() && end.ending == runner::Ending::Subreaper) warnNotConfined();
    if (end.startError != 0) {
        workspace.remove();
        kit::runtimeError(kit::errorNumber(end.startError, kit::Operation::ControlProcess), kit::Place::Start);
    }
    if (!end.endedByItself) {
        workspace.remove();
        kit::sayLine("Time Limit Exceeded !!");
        recordTimeOut(args.at(4));
        return 0;
    }
    workspace.bringBackAnswer();
    workspace.remove();
    kit::sayLine(kit::formatFixed(end.ticks / 18.19L, 3) + " secunde!");
    if (checkerError != 0) kit::runtimeError(checkerError, kit::Place::Start);
    std::string tail = args.at(2) + " " + args.at(3) + " " + args.at(4);
    kit::ArgumentVector checkerArguments(kit::splitCommandTail("eval.exe " + tail));
    if (int error = kit::runToEnd(checker, checkerArguments)) kit::runtimeError(error, kit::Place::Start);
    return 1;
}
