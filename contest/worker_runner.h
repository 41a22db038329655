// The tests of a thread that grades, run through one resident runner of its own (the runner
// started with KIT_RUNNER_MODE=resident; its requests and answers: runner/resident.h) instead of
// a `runner` started per test. It is started at the thread's first test, pinned with it to the
// thread's CPU, and kept while the runner's program and the settings that are not the kit's (the
// KIT_ ones go with each request) stay the same (another start ends it and starts a new one); a
// test for another CPU (a confirmation alone, on the CPU idlest at the time) pins it there first. One test at a time: the launch's arguments 1 to 4, its KIT_RUN_RECORD as record=, every
// other KIT_ setting as set=, what the runner prints to a file of the resident runner's own.
//
// When it dies without answering, its run, told so, ends its box and itself; once the run has let
// go of its contest directory (the runner holds a lock on it for the whole run), a new resident
// runner is started and the test run again: a test without an answer counts for nothing. When
// the new one dies too, the test is what `runner` ended by that signal would be.
//
// KIT_GRADE_RUNNER=per-test in grade-contest's or grade-job's environment chooses `runner` per
// test instead (a stand-in runner that speaks no requests); unset or "resident", the resident one.
#pragma once

#include "launch.h"

namespace contest {

bool residentRunnersChosen();

// The test through this thread's resident runner: as launch gives it, but for the processor time
// and memory of the runner, which only its run record tells here.
Ended launchThroughResident(const Launch& what);

// Ends every resident runner (SIGTERM: each ends the run it has under way, lets go of what it
// held and ends), and waits for them: a fatal stop's, after the runs in progress have ended.
void endResidentRunners();

}  // namespace contest
