// Test support: start the lexer on a text, and run a stop of the program in a death test.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "lexer.h"
#include "support.h"
#include "terms.h"
#include "textin.h"

namespace expresie {

// Writes text to a fresh temporary file and starts the lexer and the cell store on it, with the
// first token read. The file's name goes as soon as it is open: a death test's child, which ends
// without running any destructor, then leaves nothing behind either.
inline void startOn(const std::string& text) {
    static std::unique_ptr<kit::TextIn> in;
    in.reset();
    testsupport::TemporaryFile file(text, "expresie-test");
    in = std::make_unique<kit::TextIn>();
    in->open(file.path());
    startLexer(*in);
    startCells();
    nextToken();
}

// In a death test: the program's message goes to standard error, where the test can see it, and
// standard input is empty, so the stop's wait for a line ends at once.
inline void redirectForStop() {
    int empty = ::open("/dev/null", O_RDONLY);
    dup2(empty, STDIN_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

}  // namespace expresie
