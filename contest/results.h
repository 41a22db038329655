// One graded run of a contest, as grade-contest records it and the standings show it.
#pragma once

#include <string>
#include <utility>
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
    // A problem package's test, judged by its exit as well as its answer:
    Accepted,      // "accepted": the output validator accepted the answer
    WrongAnswer,   // "wrong-answer": the output validator rejected it
    TimeLimit,     // "time-limit": the CPU time limit, or the wall limit, struck
    RunTimeError,  // "run-time-error": a non-zero exit status, or ended by a signal
    MemoryLimit,   // "memory-limit": the box's memory was reached (where it can tell)
    OutputLimit,   // "output-limit": the answer with standard error and files passed the bound
    JudgeError,    // "judge-error": the validator's fault, or a score it gave that breaks the rules
};

struct RunResult {
    std::string contestant;
    std::string task;              // "job", "zumbarel", "expresie", or a package's folder name
    int test = 0;                  // the test's digit (a package's test: its place in running order, from 1)
    std::string testName;          // a package's test case name ("secret/group1/01"); "" for the kit's
                                   // tasks, whose test is its digit
    std::string group;             // a package's test group ("sample", "secret", "secret/group1"); "" otherwise
    std::string score;             // a package's test score, six decimals ("33.333333"); "" otherwise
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
    std::string teamMessage;       // a package's validator's teammessage.txt, shown to the contestant
    std::string judgeMessage;      // its judgemessage.txt, or why it is a judge error: for the jury only
};

// Every run of a contest, in the order contestant, task, test.
using Results = std::vector<RunResult>;

// The aggregated score of one package cell (contestant, task): a package's task score is not a
// sum of its rows (min groups, require_pass), so it travels beside them.
struct PackageScore {
    std::string contestant;
    std::string task;
    std::string total;  // six decimals; a pass-fail package: "100.000000" when accepted, else "0.000000"
    std::vector<std::pair<std::string, std::string>> groups;  // (group name, score six decimals), secret's groups in order
    std::vector<std::string> judgeErrors;                     // "<case or group>: <why>"
};
using PackageScores = std::vector<PackageScore>;

}  // namespace contest
