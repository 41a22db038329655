// What the program writes to its standard output and standard error: a pipe that the keeper
// reads while the program runs, so that the program never waits on the runner's own output. The
// first 64 KiB are kept and shown before the runner's own lines as kit::relayedText shows them
// (display.h: "?" for a control, a bidirectional or invisible character, an invalid byte and a CR
// that no LF follows), ended by CR LF when the program left its last line unfinished; the rest is
// read and dropped, and one line says so.
#pragma once

#include <cstdint>
#include <string>

namespace runner {

class ProgramOutput {
public:
    static constexpr size_t Kept = 64 * 1024;

    ProgramOutput();  // a failure is the kit's (failure.h)
    ~ProgramOutput();
    ProgramOutput(const ProgramOutput&) = delete;
    ProgramOutput& operator=(const ProgramOutput&) = delete;

    int readFd() const { return read_; }
    int writeFd() const { return write_; }  // the program's end
    void closeWriteEnd();
    // Takes what is there now, without waiting.
    void takeAvailable();
    // Takes everything up to the end, once every process that could write has gone; a writer
    // left outside any box is not waited for beyond a short while.
    void takeToEnd();
    // The kept text, made safe, and the line about the rest, on the runner's standard output.
    void show() const;
    // The kept text as it came.
    const std::string& kept() const { return kept_; }
    // Every byte that came through the pipe, kept or dropped.
    uint64_t total() const { return kept_.size() + dropped_; }

private:
    int read_ = -1;
    int write_ = -1;
    int null_ = -1;
    bool ended_ = false;
    std::string kept_;
    uint64_t dropped_ = 0;
};

// The text as the relay shows it (kit::relayedText).
std::string shownSafely(const std::string& text);

}  // namespace runner
