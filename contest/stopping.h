// Stopping a grading on SIGINT, SIGTERM or SIGHUP: the signals are taken by a thread of their own,
// which asks every runner in progress to end (SIGTERM: a runner ends its box and then itself) and
// tells the grading to start nothing more. What was graded stays; the caller writes it out.
//
// The runners are killed with grade-contest too, however it ends: each is started with
// PR_SET_PDEATHSIG (SIGKILL) from a thread that waits for it, and a runner's box dies with it.
#pragma once

#include <sys/types.h>

namespace contest {

// Blocks the three signals in this thread and every thread it starts from now on, and starts the
// thread that takes them. Called once, before any other thread is started.
void watchStopSignals();

// The signal that asked for the stop; 0 while none did.
int stopSignal();
bool stopRequested();

// A runner that started and one that ended, so that a stop reaches every runner in progress. A
// runner that starts after the stop was asked is told at once.
void runnerStarted(pid_t pid);
void runnerEnded(pid_t pid);

}  // namespace contest
