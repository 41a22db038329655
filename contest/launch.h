// Starting the runner for one test: in the cell's directory, optionally pinned to one CPU, with
// the environment it needs, and waiting for it while its output is shown or kept.
#pragma once

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace contest {

struct Launch {
    std::string program;                // the path of the program to start
    std::vector<std::string> arguments;  // argument 0 included
    std::string directory;              // its current directory
    std::vector<std::string> settings;  // "NAME=value" entries in place of the caller's
    int cpu = -1;                       // pinned to this CPU when 0 or more
    bool showOutput = false;            // standard output shown as it comes (and kept all the same)
    bool resident = false;              // a test of the runner: through the thread's resident runner
                                        // (worker_runner.h) unless the per-test path is chosen
};

struct Ended {
    int startError = 0;  // the errno of a start that failed; the rest is then of no use
    int exitStatus = -1;  // -1 when a signal ended it
    int signal = 0;
    long wallMs = 0;
    long cpuMs = 0;       // the program and every child it waited for
    long memoryKib = 0;   // the largest of them
    std::string output;   // the last OutputKept bytes of its standard output (and error, when not shown)
};

inline constexpr size_t OutputKept = 16384;

// Starts the program and waits for it; a failure of the system calls around the start (a pipe,
// the wait) stops grading with the run-time error line.
Ended launch(const Launch& what);

// The two halves of a start, for a program that stays (a resident runner): started as launch
// starts one, with its standard input from the descriptor (/dev/null for -1) and its standard
// output onto the other (its standard error too unless what.showOutput), known to the stop
// (stopping.h) until endOfLaunched has waited for it.
struct Started {
    pid_t pid = -1;
    int startError = 0;  // the errno of a start that failed; the child has then ended
};
Started startLaunched(const Launch& what, int input, int output);
// Its wait status, its usage in *usage when not null.
int endOfLaunched(pid_t pid, rusage* usage);

// What a program printed: shown as it comes the way a shell shows a command's captured output
// (the trailing line feeds dropped and one put back, nothing at all for no output) when asked,
// and its last OutputKept bytes kept.
class TakenOutput {
public:
    explicit TakenOutput(bool show) : show_(show) {}
    void add(const char* bytes, size_t count);
    std::string finish();  // what was kept

private:
    bool show_;
    size_t heldLineFeeds_ = 0;
    bool any_ = false;
    std::string kept_;
};

// One run of a test, from staging its files to taking its record, held by the thread that grades
// it. After endLaunches none begins: the thread waits for the program's end.
class RunInProgress {
public:
    RunInProgress();
    ~RunInProgress();
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;
};

// Begins no run from now on and returns once every run in progress in other threads has ended,
// its record taken: a fatal stop of the grading calls it (kit::setBeforeStop), so that no runner,
// and so no box, outlives grade-contest, and no run leaves a file behind.
void endLaunches();

// The hook of kit::setBeforeStop for a program that grades: the first stop ends the runs in
// progress (endLaunches) and removes the scratch folders (files.h); a later one in another thread
// gives up that thread's run, which goes no further.
void letRunsEnd(bool first);

}  // namespace contest
