// One graded run of a contest, as grade-contest records it and the standings show it.
#pragma once

#include <string>
#include <vector>

namespace contest {

// What a run earned; written in results.csv by these words.
enum class Verdict {
    Correct,       // "correct": the checker gave the test's points
    Wrong,         // "wrong": the checker gave 0 points for the answer
    Absent,        // "absent": no answer file was brought back
    TimeOut,       // "time-out": the time limit struck
    NotSubmitted,  // "not-submitted": the contestant has no program for the task
    NotStarted,    // "not-started": the program could not be started
    KitFailure,    // "kit-failure": the kit failed on the run, alone too; the contestant is not to blame
    NotGraded,     // "not-graded": the cell has no record (the grading was stopped, or never reached it)
    CompileError,  // "compile-error": the source gave no program (its reason in reason, the compiler's
                   // first lines in firstDifference)
};

struct RunResult {
    std::string contestant;
    std::string task;              // "job", "zumbarel", "expresie"
    int test = 0;                  // the test's digit
    Verdict verdict = Verdict::NotSubmitted;
    int points = 0;
    int ticks = 0;
    long wallMs = 0;
    long cpuMs = 0;
    long waitMs = -1;              // the record's wait-ms: its CPU taken from outside; -1 not said
    long memoryKib = 0;
    std::string endedBy;           // the run record's ended-by ("itself", "time-out", "memory", ...)
    bool confirmedAlone = false;   // graded again alone after the parallel pass; this result stands
    bool unconfirmed = false;      // graded again alone, but every such run was itself disturbed
    std::string reason;            // why the program did not start, what the kit failed on, or why the
                                   // source gave no program
    std::string firstDifference;   // for a wrong answer: the checker's "Tu:" and "OK:" lines, as text;
                                   // for a compile-error: the compiler's first lines
};

// Every run of a contest, in the order contestant, task, test.
using Results = std::vector<RunResult>;

}  // namespace contest
