// The standings of a graded contest: the files that grade-contest writes at the end, reading its
// record of runs back, and comparing two gradings of the same contest.
//
// Every file is text with lines ended by LF alone (they are meant for modern tools: spreadsheets,
// browsers, terminals). Everything a contestant controls (a name, the first difference of an
// answer) is hostile: it is quoted in the CSV files, escaped in the page and shown safely in the
// terminal table.
#pragma once

#include <string>
#include <vector>

#include "results.h"

namespace contest {

// The limits of one task's runs, as the pages show them.
struct TaskLimits {
    std::string task;
    std::string timeLimit;  // as shown: "2.035 s (37 ticks)", "1.5 s"
    long memoryMib = 0;
    std::string note;       // e.g. that memory is each process's address space, where the box has no
                            // control group; "" for none
};

// What the page tells of the grading besides its runs; what is empty or 0 is not told.
struct GradingFacts {
    std::string contest;     // the contest folder
    std::string gradedAt;    // when the standings were written, as shown
    long timeLimitMs = 0;    // the limits of every run of every task (when taskLimits is empty)
    int timeLimitTicks = 0;
    long memoryLimitMib = 0;
    std::string compilers;   // RESULTS/compilers.txt: "<language>: <version>" a line
    std::vector<TaskLimits> taskLimits;  // one a task; when given, shown instead of the limits above
};

// Writes results.csv, standings.csv, standings.txt, standings.html and jury.html into the
// existing folder resultsDir. packages holds the score of each package cell that was graded (a
// package cell without one shows as not graded). A failure to write stops the program with one
// line naming the file and the cause.
void writeStandings(const std::string& resultsDir, const Results& results, const GradingFacts& facts = {},
                    const PackageScores& packages = {});

// Reads a results.csv back, exactly as writeStandings wrote it. A file that cannot be read stops
// the program with one line naming it and the cause; a malformed one with one line saying where and what
// (exit status 65).
Results readResults(const std::string& resultsCsv);

// Lists on standard output every (contestant, task, test) whose verdict or points (a package's
// test: its verdict or score) differ between OLD/results.csv and NEW/results.csv, one line each; a
// run present on one side only counts as changed. Returns 0 when nothing changed (and prints nothing), 1 when something did, 2 when a
// results.csv is missing or malformed (with one line on standard error saying so).
int compareResults(const std::string& oldDir, const std::string& newDir);

}  // namespace contest
