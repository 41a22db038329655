// The keeper: the runner itself, outside the box, holding the clock and the wait. It arms the
// tick clock and the time-out (a timer descriptor on the monotonic clock at the 37th tick
// boundary), and sleeps until the program's pidfd, the time-out, Ctrl-C, SIGTERM or SIGHUP, while
// reading the program's output. Nothing that decides the time or the end is held by any process
// the program can see.
//
// The signals it handles are blocked and read from a descriptor, so no handler ever runs and
// nothing interrupts the start of the program or the clean-up; SIGPIPE is ignored, so a closed
// standard output never stops the runner before its files are written.
#pragma once

#include "runlimits.h"
#include "output.h"

#include "ticks.h"

#include <cstdint>

namespace runner {

inline constexpr int TimeLimitTicks = kit::TimeLimitTicks;

enum class Watch { EndedByItself, TimeOut, Interrupt, Terminate };

struct WatchOutcome {
    Watch how = Watch::EndedByItself;
    int64_t ticks = 0;   // the tick count at the program's end; the limit's (37) on a time-out
    int64_t wallMs = 0;  // from the start to the end of the program
    int signal = 0;      // SIGTERM or SIGHUP for Watch::Terminate
};

class Keeper {
public:
    Keeper();
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Just before the program's start: tick count 0 and the time-out set (a compile's limit is
    // longer than a run's).
    void arm(int64_t limitTicks = TimeLimitTicks);
    // Sleeps until the program ends, the time-out strikes, or a signal comes. A program whose
    // end is there when the time-out is looked at counts as ended by itself. The time-out is
    // disarmed on return.
    WatchOutcome watch(int pidfd, ProgramOutput& output);

    // After SIGTERM or SIGHUP and the clean-up: the runner ends by that signal.
    [[noreturn]] void stopBy(int signal);

private:
    int signals_ = -1;
    int timer_ = -1;
    int64_t startMoment_ = 0;
    int64_t limitTicks_ = TimeLimitTicks;
    kit::TickClock clock_;
};

// Where there is no box: the runner becomes the subreaper of all the program starts, ends the
// program by its pidfd, and afterwards ends whatever it left.
void becomeSubreaper();
void endProgram(int pidfd);
void sweepLeftovers();

}  // namespace runner
