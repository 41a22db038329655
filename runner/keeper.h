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
#include <functional>
#include <sys/types.h>
#include <vector>

namespace runner {

inline constexpr int TimeLimitTicks = kit::TimeLimitTicks;

enum class Watch { EndedByItself, TimeOut, Interrupt, Terminate, CpuTime, OutputBound };

// What a stream run watches beside the wall time: the box's CPU time, read by usedNs, ends the
// run once it reaches limitNs; standard error ends it once more than errorBytes came through the
// pipe. The box runs on one CPU, so its CPU time grows no faster than the wall time: a timer at the
// budget left is re-armed, each time at what is still left, and the CPU time is read only then.
struct StreamBounds {
    int64_t cpuLimitNs = 0;  // 0: no CPU limit
    std::function<int64_t()> cpuUsedNs;
    uint64_t errorBytes = 0;  // 0: no bound
};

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
    // For a stream run: the time-out at wallMs milliseconds after the start, the tick count
    // then that of the wall time.
    void armWall(int64_t wallMs);
    // Sleeps until the program ends, the time-out strikes, or a signal comes. A program whose
    // end is there when the time-out is looked at counts as ended by itself. The time-out is
    // disarmed on return.
    WatchOutcome watch(int pidfd, ProgramOutput& output, const StreamBounds* bounds = nullptr);

    // After SIGTERM or SIGHUP and the clean-up: the runner ends by that signal.
    [[noreturn]] void stopBy(int signal);

private:
    int signals_ = -1;
    int timer_ = -1;
    int64_t startMoment_ = 0;
    int64_t limitTicks_ = TimeLimitTicks;
    bool wallLimit_ = false;  // armed by armWall
    int cpuTimer_ = -1;
    kit::TickClock clock_;
};

// Where there is no box: the runner becomes the subreaper of all the program starts, ends the
// program by its pidfd, and afterwards ends whatever it left.
void becomeSubreaper();
void endProgram(int pidfd);
void sweepLeftovers();

// Every descendant of this process, found in one pass over /proc.
std::vector<pid_t> descendants();

}  // namespace runner
