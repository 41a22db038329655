// What a grading records in RESULTS/.grading when it starts, so that a grading that was stopped
// can be finished (--resume) and cells graded again (--regrade) as it would have graded them:
//
//   kit-grading 1
//   command<TAB>ARG<TAB>ARG...     the command line as given (each argument escaped, escape.h)
//   contest<TAB>FOLDER             the contest folder, absolute
//   tasks<TAB>NAME,...             the selection (empty when none was given)
//   only<TAB>NAME,...
//   max-wait<TAB>PERCENT
//   digest<TAB>HEX                 of the plan and of every file it grades from (digestOf)
//
// The names are escaped.
#pragma once

#include "layout.h"

#include <string>
#include <vector>

namespace contest {

struct Begun {
    std::vector<std::string> command;
    std::string contest;
    std::vector<std::string> tasks;
    std::vector<std::string> only;
    int maxWaitPercent = 0;
    std::string digest;
};

// The digest (64-bit FNV-1a, in hexadecimal) of the plan: every task with each test's input and
// reference, every contestant's name and the bytes of each program (read a block at a time; for
// what is not a regular file, only what it is).
std::string digestOf(const Contest& contest);

void writeBegun(const std::string& results, const Begun& begun);
// False when RESULTS/.grading is missing or not such a record.
bool readBegun(const std::string& results, Begun& begun);

}  // namespace contest
