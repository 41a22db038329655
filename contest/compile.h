// Compiling a contestant's source through the kit's runner, in the same box as a run, with limits
// of its own (grade-contest's settings, from its environment, with their defaults):
//
//   KIT_COMPILE_TIME         60     wall seconds
//   KIT_COMPILE_MEMORY_MIB   2048   the compile's memory in all (each process's where the box has
//                                   no control group)
//   KIT_COMPILE_PROCESSES    64     processes at once
//   KIT_COMPILE_PROGRAM_MIB  64     the largest program (and any file the compiler writes)
//
// The box's private space is four times the program's bound. The compiler's first 64 KiB of
// messages, made safe, stay in the cell's contest directory as "<task>.compile.txt"; the program
// goes there as "<task>.exe"; an interpreted language's is its source behind the "#!"
// line (languages.h), once the source has passed its check.
#pragma once

#include "languages.h"

#include <string>
#include <vector>

namespace contest {

struct CompileLimits {
    int seconds = 60;
    int memoryMib = 2048;
    int processes = 64;
    int programMib = 64;
};

// The limits from the environment; a value that is not a whole number in range is refused.
CompileLimits compileLimitsFromEnvironment();

struct CompileJob {
    std::string runner;     // the kit's runner
    const Language* language = nullptr;
    std::string source;     // the contestant's file
    std::string task;       // "job"
    std::string directory;  // where "<task>.exe" goes; the runner runs there
    int cpu = -1;
    CompileLimits limits;
    std::string besideSource;  // a folder copied beside the source (a package's included files); "" for none
    long besideBytes = 0;      // the size of its files, which the box's space must hold too
};

struct Compiled {
    bool program = false;     // "<task>.exe" is there to run
    std::string reason;       // why not: the contestant's (compile-error)
    std::string messages;     // the compiler's, as the runner showed them
    bool kitFailed = false;   // the compiler could not be started, or the box not built
    std::string kitProblem;
};

Compiled compileSource(const CompileJob& job);

// The compiler's first lines (at most lines), as a compile-error shows them beside its reason.
std::string compilerFirstLines(const Compiled& compiled, size_t lines = 8);

// The compiler's "--version" first line, read in the box (a scratch file of the directory its
// source); "" when it cannot be run there.
std::string compilerVersion(const std::string& runner, const Language& language, const std::string& directory);

// Before any cell: every language of the list started in the box. Their versions, one line
// "<language>: <version>" each, as RESULTS/compilers.txt holds them; a compiler that cannot be
// started stops grading as the kit's failure (exit status 71), its language and command named.
std::string probeCompilers(const std::string& runner, const std::vector<const Language*>& languages,
                           const std::string& directory);

}  // namespace contest
