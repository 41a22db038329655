// Running a command of the system (found along PATH) and taking what it prints.
//
// For the organiser's own tools (a batch scheduler's clients), never for a contestant's program:
// those are started by their descriptor (process.h). The command gets the caller's environment,
// standard input from /dev/null and the caller's standard error (or none, when asked); its
// arguments are passed as they are, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace kit {

// Where the command's standard error goes.
enum class Errors { Shown, Dropped };

struct CommandResult {
    int startError = 0;   // errno when the command could not be started (ENOENT: not found)
    int status = -1;      // its exit status; 128 + the signal when a signal ended it
    std::string output;   // all it wrote to standard output
};

// Runs words[0] (looked up along PATH when it holds no "/") with the words as its arguments and
// waits for it. Stops with the run-time error line only on a failure of the kit's own calls
// (pipe, fork, read).
CommandResult runCommand(const std::vector<std::string>& words, Errors errors = Errors::Shown);

// Whether a command of that name is found along PATH (a regular file that may be run).
bool commandExists(const std::string& name);

}  // namespace kit
