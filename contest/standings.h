// The standings of a graded contest: the files that grade-contest writes at the end, reading its
// record of runs back, and comparing two gradings of the same contest.
//
// Every file is text with lines ended by LF alone (they are meant for modern tools: spreadsheets,
// browsers, terminals). Everything a contestant controls (a name, the first difference of an
// answer) is hostile: it is quoted in the CSV files, escaped in the page and shown safely in the
// terminal table.
#pragma once

#include <string>

#include "results.h"

namespace contest {

// What the page tells of the grading besides its runs; what is empty or 0 is not told.
struct GradingFacts {
    std::string contest;     // the contest folder
    std::string gradedAt;    // when the standings were written, as shown
    long timeLimitMs = 0;    // the limits of every run of every task
    int timeLimitTicks = 0;
    long memoryLimitMib = 0;
    std::string compilers;   // RESULTS/compilers.txt: "<language>: <version>" a line
};

// Writes results.csv, standings.csv, standings.txt and standings.html into the existing folder
// resultsDir. A failure to write stops the program with one line naming the file and the cause.
void writeStandings(const std::string& resultsDir, const Results& results, const GradingFacts& facts = {});

// Reads a results.csv back, exactly as writeStandings wrote it. A file that cannot be read stops
// the program with one line naming it and the cause; a malformed one with one line saying where and what
// (exit status 65).
Results readResults(const std::string& resultsCsv);

// Lists on standard output every (contestant, task, test) whose verdict or points differ between
// OLD/results.csv and NEW/results.csv, one line each; a run present on one side only counts as
// changed. Returns 0 when nothing changed (and prints nothing), 1 when something did, 2 when a
// results.csv is missing or malformed (with one line on standard error saying so).
int compareResults(const std::string& oldDir, const std::string& newDir);

}  // namespace contest
