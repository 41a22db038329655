// The resident runner: one runner process that runs the tests of one worker one after another,
// each through the runner's whole sequence (main.cpp) in a process forked from it, without an
// exec per test, with the means it holds for them all (means.h). The process of a run is forked
// before its request comes (after the run before it has ended) and waits for it; once it has it,
// it takes the CPUs the resident runner may run on then.
//
// Its mode: the runner started with KIT_RUNNER_MODE=resident in its environment (its arguments
// are then not looked at). Its protocol, one test at a time:
//   request (standard input): one line, fields "name=value" separated by TAB characters; in a
//   value, "\t", "\n" and "\\" stand for a TAB, a line feed and a backslash (any other backslash
//   refuses the field)
//     dir=FOLDER    the contest folder the test runs in (required)
//     arg=WORD      the runner's arguments 1 to 4, one field each, in order (at most four)
//     record=FILE   the run record (what KIT_RUN_RECORD names for `runner`); none when absent
//     out=FILE      what the runner and the checker print (created or emptied); /dev/null when absent
//     err=FILE      the runner's standard error (created or emptied); the resident runner's own when
//                   absent; the same FILE as out= shares its descriptor (the two interleaved as written)
//     in=FILE       the standard input of the run; /dev/null when absent
//     set=KIT_NAME=VALUE  a setting of the run (settings.h) in place of the resident runner's
//                   own, one field each: the task, the limits, the box's user (KIT_RUN_RECORD
//                   and KIT_RUNNER_MODE are not settings of a run)
//   answer (standard output): one line, "ended<TAB><exit status>" as `runner` would end, or
//     "ended<TAB>signal<TAB><n>" when the run's process was ended by signal n, or
//     "refused<TAB><field>" for a request with a field it does not know, or "refused<TAB>dir" for
//     one that names no folder.
// The rest of the run's settings come from the resident runner's environment, as for `runner`.
// A run whose box it may tear down after the test (the record written and the checker ended) says
// how it ends on a pipe of its own first: the answer is given then, and the next request waits
// until that run has ended (its box torn down, its group emptied). A run that ends with another
// status than it said is the resident runner's failure: it ends, and the next test is run again.
// When the resident runner dies, the run under way ends its box and itself (SIGTERM); its
// worker sees the answers end, starts a new resident runner and runs that test again, so that a
// test without an answer counts for nothing. At the end of its input it lets go of what it held
// and ends with status 0. SIGINT, SIGTERM or SIGHUP reach the run under way, which ends its box
// and itself as `runner` does; once it has ended (and been answered for), the resident runner lets
// go of what it held and ends by that signal.
#pragma once

namespace runner {

using TestSequence = int (*)(int argc, char** argv);

// Whether the environment asks for the resident mode.
bool residentModeAsked();

// Serves requests until the end of standard input; the exit status.
int serveAsResident(TestSequence runTest);

// In a run of a resident runner, just before the program starts (a no-op in `runner`): the run
// gets SIGTERM when the resident runner dies, or at once if it has died already. The kernel
// forgets a parent-death signal at every change of the process's file-system user, which the
// box's making does, so it is set here again.
void keepToTheResident();

// Whether this run may answer before its box is torn down: a run of a resident runner, which
// answers for it as soon as it says how it ends, and then waits for its end before the next run.
bool answersBeforeItsEnd();
// Says how the run ends (its exit status, the same it then ends with); what it does after (the
// box's reaping, its namespaces' end, its group let go of) is then off the test's time. A no-op
// in `runner`, whose end is its answer.
void answerNow(int status);

}  // namespace runner
