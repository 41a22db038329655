// The time limit of a package that does not give limits.time_limit, inferred from its own jury
// submissions as the package format's "Problem timing" and "Timelimit inference" say, and the
// same inequalities held against a limit that is given.
//
// A rule of submissions/ that bounds the limit from below (check_expectations.h's LimitBound)
// asks limit >= T * ac_to_time_limit, one that bounds it from above limit * time_limit_to_tle <=
// T, T the slowest CPU time over the rule's test cases. The inferred limit is the smallest whole
// multiple (at least 1) of time_resolution at or above every lower bound; it is an error when it
// breaks an upper bound, or there is no lower bound the kit can run.
//
// Runs made before the limit is known are held to a cap: UnknownLimitCapMs for the submissions
// that bound from below (a run reaching it counts as a time limit: no limit can then be inferred
// from it), and the limit found times time_limit_to_tle for those that bound from above only (a
// run reaching that cap satisfies its bound). Each such cell is graded alone, one after another,
// on the CPU idlest when it starts; a run whose CPU was taken from outside for more than the
// grading's --max-wait share of its cap is run again alone on the idlest other CPU, as the
// grading confirms a run, at most MostConfirmations times; one still disturbed keeps its time,
// and is named where the limit's finding is told (as a grading keeps an unconfirmed verdict).
//
// A grading infers each such limit once, before anything is graded, and writes it into
// RESULTS/time-limits.txt with how it was found; every later step of that grading (--resume,
// --regrade, --finish, a batch scheduler's cells, the standings) reads it back from there.
#pragma once

#include "cell.h"
#include "check_expectations.h"
#include "layout.h"

#include <gmpxx.h>

#include <optional>
#include <string>
#include <vector>

namespace contest {

// Where jury submissions are graded: the kit, the contest's languages, a scratch folder of this
// process, the compile limits, the grading's --max-wait.
struct JuryPlace {
    KitPrograms kit;
    const Languages* languages = nullptr;
    std::string scratch;
    CompileLimits compileLimits;
    int maxWaitPercent = 5;
};

// The run that decides a bound: the submission, the test case, its CPU time.
struct DecidingRun {
    std::string submission;
    std::string testCase;
    long cpuMs = 0;
    bool reachedCap = false;  // held to its cap: its time is at least cpuMs
};

struct TimeLimitFinding {
    bool given = false;
    mpq_class seconds;                 // the limit; 0 when none could be inferred
    std::optional<DecidingRun> lower;  // the run giving the highest lower bound
    std::optional<DecidingRun> upper;  // the run giving the lowest upper bound
    mpq_class acToTimeLimit, timeLimitToTle, resolution;
    std::vector<std::string> faults;   // one line each: the limit cannot be inferred, or breaks a bound
    std::vector<std::string> unconfirmed;  // the runs still disturbed alone, their times taken all the same
    bool kitFailed = false;            // a fault is the kit's own (a run it could not make), not the package's
};

// A jury submission's runs, as graded.
struct JuryRuns {
    JurySubmission submission;
    std::vector<GradedTest> tests;
};

// The submission graded as a contestant's entry of the package (its limits as given), in the
// directory, on the CPU idlest when it starts, each disturbed run confirmed alone; the directory
// goes afterwards.
std::vector<GradedTest> gradeJury(const JuryPlace& place, const TaskFolder& task, const PackageTask& package,
                                  const JurySubmission& submission, const std::string& directory);

// The limit of a package without one, inferred by grading its jury submissions; the runs of
// those bounding from below, held to UnknownLimitCapMs, added to timed when it is given.
TimeLimitFinding inferTimeLimit(const JuryPlace& place, const TaskFolder& task, std::vector<JuryRuns>* timed = nullptr);

// Whether runs held to a cap went as they would have at the limit: every one that ran took no
// more CPU and wall time than the limit, and none reached the cap; they are then given the limit
// as theirs.
bool sameAtLimit(std::vector<GradedTest>& tests, long limitMs);

// A given limit held to the bounds: the runs of the submissions at that limit (lowerRuns, as
// --check grades them) and those bounding from above graded again up to limit * time_limit_to_tle.
TimeLimitFinding checkGivenTimeLimit(const JuryPlace& place, const TaskFolder& task, const std::vector<JuryRuns>& lowerRuns);

// The smallest whole multiple (1 or more) of resolution at or above lower; none when it is above
// upper (given).
std::optional<mpq_class> smallestMultiple(const mpq_class& lower, const mpq_class& resolution,
                                          const std::optional<mpq_class>& upper);

// How the limit was found, one line: in Romanian for the terminal and the check report, in
// English for the pages.
std::string foundText(const TimeLimitFinding& finding);
std::string foundPageText(const TimeLimitFinding& finding);

// The package task with that limit, and how it was found as the pages show it.
void setTimeLimit(TaskFolder& task, const mpq_class& seconds, const std::string& how);

// A grading's inferred limits: inferred for each selected package without time_limit, each
// failure refusing the contest (exit 65, a line per fault), and written into RESULTS; or read back
// from RESULTS, a package without time_limit that RESULTS does not hold refusing the step (65).
void inferTimeLimits(const JuryPlace& place, Contest& contest, const std::string& results);
void recordedTimeLimits(Contest& contest, const std::string& results);

}  // namespace contest
