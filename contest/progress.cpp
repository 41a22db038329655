/*
 * Redraws one line on standard error in place: the constructor draws it, done() adds runs and
 * redraws under the mutex, and the destructor ends it with a newline.
 */
#include "progress.h"

#include "numbers.h"

#include <unistd.h>

namespace contest {

namespace {

void toError(const std::string& text) {
    // A progress line that cannot be shown changes nothing of the grading.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

Progress::Progress(const std::string& stage, long total)
    : shown_(::isatty(STDERR_FILENO) == 1 && total > 0), stage_(stage), total_(total),
      started_(std::chrono::steady_clock::now()) {
    if (shown_) show();
}

Progress::~Progress() {
    if (shown_) toError("\n");
}

void Progress::done(long runs) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ += runs;
    if (shown_) show();
}

void Progress::show() {
    std::string line = "\r" + stage_ + ": " + kit::formatInteger(done_) + " din " + kit::formatInteger(total_) + " rulari";
    if (done_ > 0 && done_ < total_) {
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
        // Time left at the average pace: 30 of 120 runs in 60000 ms gives 60000 * 90 / 30 / 1000 =
        // 180, shown as 3 min 0 s.
        long left = static_cast<long>(spent * (total_ - done_) / done_ / 1000);
        line += ", mai sunt cam " + kit::formatInteger(left / 60) + " min " + kit::formatInteger(left % 60) + " s";
    }
    // Clears to the end of the line, or a shorter text would leave the tail of the longer one
    // before it.
    line += "\x1b[K";
    toError(line);
}

}  // namespace contest
