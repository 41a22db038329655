#include "output.h"

#include "display.h"
#include "numbers.h"
#include "failure.h"
#include "stop.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace runner {

namespace {

constexpr const char* OutputPipe = "canalul iesirii programului";

}  // namespace

ProgramOutput::ProgramOutput() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) kitFailed(OutputPipe, errno);
    read_ = ends[0];
    write_ = ends[1];
    if (::fcntl(read_, F_SETFL, O_NONBLOCK) != 0) kitFailed(OutputPipe, errno);
    null_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    kept_.reserve(Kept);
}

ProgramOutput::~ProgramOutput() {
    closeWriteEnd();
    if (read_ >= 0) ::close(read_);
    if (null_ >= 0) ::close(null_);
}

void ProgramOutput::closeWriteEnd() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
}

void ProgramOutput::takeAvailable() {
    // A bounded amount each time, so that a program that writes without end cannot keep the
    // keeper from its clock.
    for (int round = 0; round < 16 && !ended_; ++round) {
        if (kept_.size() < Kept) {
            char block[Kept];
            // Asking only for the room left holds kept_ to Kept: with 65000 bytes kept, at most
            // 536 more are read.
            ssize_t got = ::read(read_, block, Kept - kept_.size());
            if (got > 0) {
                kept_.append(block, static_cast<size_t>(got));
                continue;
            }
            if (got == 0) ended_ = true;
            else if (errno != EINTR && errno != EAGAIN) ended_ = true;
            if (got < 0 && errno == EINTR) continue;
            return;
        }
        // The rest goes to /dev/null without a copy through the runner's memory.
        ssize_t moved = null_ >= 0 ? ::splice(read_, nullptr, null_, nullptr, 1 << 20, SPLICE_F_NONBLOCK) : -1;
        // Without /dev/null, or where splice refuses with EINVAL, a plain read still empties the
        // pipe and dropped_ still counts the bytes.
        if (moved < 0 && (null_ < 0 || errno == EINVAL)) {
            char block[Kept];
            moved = ::read(read_, block, sizeof block);
        }
        if (moved > 0) {
            dropped_ += static_cast<uint64_t>(moved);
            continue;
        }
        if (moved == 0) ended_ = true;
        else if (errno == EINTR) continue;
        else if (errno != EAGAIN) ended_ = true;
        return;
    }
}

void ProgramOutput::takeToEnd() {
    // While this process holds a write end itself, read cannot report the end of the pipe.
    closeWriteEnd();
    while (!ended_) {
        takeAvailable();
        if (ended_) break;
        pollfd readable{read_, POLLIN, 0};
        int ready = ::poll(&readable, 1, 200);
        if (ready == 0) break;  // a writer that no box ended: not waited for
        if (ready < 0 && errno != EINTR) break;
    }
}

void ProgramOutput::show() const {
    if (!kept_.empty()) {
        std::string shown = shownSafely(kept_);
        // The runner's own lines begin a line of the screen, whatever the program left unfinished.
        if (!shown.ends_with('\n')) shown += "\r\n";
        kit::say(shown);
    }
    if (dropped_ > 0) {
        kit::sayLine("Programul a scris mai mult de " + kit::formatInteger(static_cast<long long>(Kept)) +
                     " de octeti; restul de " + kit::formatInteger(static_cast<long long>(dropped_)) +
                     " octeti nu se afiseaza.");
    }
}

std::string shownSafely(const std::string& text) { return kit::relayedText(text); }

}  // namespace runner
