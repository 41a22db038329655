#include "timelimit.h"

#include "cpuidle.h"
#include "escape.h"
#include "files.h"
#include "grading.h"
#include "numbers.h"
#include "runlimits.h"
#include "../package/scores.h"
#include "stop.h"
#include "stopping.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace contest {

namespace {

const char* const RecordName = "time-limits.txt";


std::string number(long long value) { return kit::formatInteger(value); }

// A number as it is shown, to six decimals at most: "1.5", "2".
std::string plain(const mpq_class& value) {
    std::string text = kitpackage::sixDecimals(value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string secondsText(const mpq_class& seconds) { return plain(seconds) + " s"; }

mpq_class secondsOf(long ms) {
    mpq_class seconds(ms, 1000);
    seconds.canonicalize();
    return seconds;
}

long wholeMsAbove(const mpq_class& seconds) {
    mpq_class ms = seconds * 1000;
    mpz_class whole;
    mpz_cdiv_q(whole.get_mpz_t(), ms.get_num_mpz_t(), ms.get_den_mpz_t());
    return whole.fits_slong_p() ? std::min<long>(whole.get_si(), kit::MostCpuMs) : kit::MostCpuMs;
}

PackageTask cappedAt(const PackageTask& package, long capMs) {
    PackageTask capped = package;
    capped.config.limits.timeLimitSeconds = secondsOf(capMs);
    return capped;
}

// A timing run's wait is weighed against the cap it was held to, as a grading weighs a run's
// wait against its limit.
bool disturbed(const RunResult& run, const PackageTask& package, int maxWaitPercent) {
    return keptFromItsCpu(run, maxWaitPercent, cpuLimitMs(package));
}

// Run i again alone on the idlest CPU not yet tried, until one run is not disturbed or
// MostConfirmations were made; the last takes its place.
void confirmAlone(const JuryPlace& place, CellJob job, std::vector<GradedTest>& tests, size_t i) {
    const std::vector<int> cpus = usableCpus();
    std::vector<int> tried = {job.cpu};
    for (int attempt = 1;; ++attempt) {
        std::vector<int> untried;
        for (int cpu : cpus) {
            if (std::find(tried.begin(), tried.end(), cpu) == tried.end()) untried.push_back(cpu);
        }
        job.cpu = kit::idlestCpu(untried.empty() ? cpus : untried, IdleSpanMs);
        tried.push_back(job.cpu);
        GradedTest again = gradeAlone(place.kit, job, i);
        bool still = !again.kitFailed && disturbed(again.result, *job.package, place.maxWaitPercent);
        if (!still || attempt == MostConfirmations) {
            again.result.confirmedAlone = !still;
            again.result.unconfirmed = still;
            tests[i] = again;
            return;
        }
    }
}

// The bound one rule of a submission gives, from its runs held to capMs; none when no case of
// the rule ran.
std::optional<DecidingRun> slowestOf(const SubmissionRule& rule, const PackageTask& package, const JurySubmission& submission,
                                     const std::vector<GradedTest>& tests, long capMs) {
    std::optional<DecidingRun> slowest;
    for (size_t i = 0; i < tests.size(); ++i) {
        const std::string& name = package.data.cases[i].name;
        if (!rule.testGlob.empty() && !globMatches(rule.testGlob, name)) continue;
        const GradedTest& test = tests[i];
        if (!test.package.run || test.kitFailed) continue;
        bool capped = test.result.verdict == Verdict::TimeLimit || test.result.cpuMs >= capMs;
        long ms = capped ? std::max(test.result.cpuMs, capMs) : test.result.cpuMs;
        if (slowest && slowest->cpuMs >= ms) continue;
        slowest = DecidingRun{submission.shown, name, ms, capped};
    }
    return slowest;
}

bool bounds(const JurySubmission& submission, LimitBound kind) {
    return std::any_of(submission.rules.begin(), submission.rules.end(),
                       [&](const SubmissionRule& rule) { return limitBoundOf(rule) == kind; });
}

struct Timing {
    std::vector<std::string> faults;
    std::vector<std::string> unconfirmed;  // the runs still disturbed alone: their times are taken all the same
    bool kitFailed = false;                // one of the faults is a run the kit failed to make
    std::optional<DecidingRun> lower;  // the highest T of a lower bound
    std::optional<DecidingRun> upper;  // the lowest T of an upper bound
};

// What the timing runs themselves say: the kit failed (a fault), a run stayed disturbed alone (its
// time taken all the same, and said, as a grading keeps an unconfirmed run's verdict).
void runFaults(const JurySubmission& submission, const PackageTask& package, const std::vector<GradedTest>& tests,
               Timing& timing) {
    for (size_t i = 0; i < tests.size(); ++i) {
        const std::string where = submission.shown + " pe " + package.data.cases[i].name;
        if (tests[i].kitFailed) {
            timing.faults.push_back(where + ": trusa a esuat: " + tests[i].kitProblem);
            timing.kitFailed = true;
        }
        if (tests[i].result.unconfirmed)
            timing.unconfirmed.push_back(where + " (si singura a asteptat " + number(tests[i].result.waitMs) + " ms dupa procesorul ei)");
    }
}

void takeBounds(Timing& timing, const JurySubmission& submission, const PackageTask& package,
                const std::vector<GradedTest>& tests, long capMs, LimitBound kind) {
    for (const auto& rule : submission.rules) {
        if (limitBoundOf(rule) != kind) continue;
        std::optional<DecidingRun> run = slowestOf(rule, package, submission, tests, capMs);
        if (!run) continue;
        std::optional<DecidingRun>& kept = kind == LimitBound::Lower ? timing.lower : timing.upper;
        bool decides = !kept || (kind == LimitBound::Lower ? run->cpuMs > kept->cpuMs : run->cpuMs < kept->cpuMs);
        if (decides) kept = run;
    }
}

std::string directoryFor(const JuryPlace& place, size_t& count) {
    return place.scratch + "/timing-" + number(static_cast<long long>(++count));
}

// The submissions that bound from above graded up to the limit times time_limit_to_tle.
void timeUpperBounds(const JuryPlace& place, const TaskFolder& task, const std::vector<JurySubmission>& submissions,
                     const mpq_class& limit, bool withLowerToo, Timing& timing) {
    const kitpackage::Limits& limits = task.package->config.limits;
    long capMs = wholeMsAbove(limit * limits.timeLimitToTle);
    PackageTask capped = cappedAt(*task.package, capMs);
    size_t count = 0;
    for (const auto& submission : submissions) {
        if (!submission.notRun.empty() || !bounds(submission, LimitBound::Upper)) continue;
        if (!withLowerToo && bounds(submission, LimitBound::Lower)) continue;
        std::vector<GradedTest> tests = gradeJury(place, task, capped, submission, directoryFor(place, count) + "-upper");
        runFaults(submission, capped, tests, timing);
        takeBounds(timing, submission, capped, tests, capMs, LimitBound::Upper);
    }
}

std::string runText(const DecidingRun& run) {
    return run.submission + " pe " + run.testCase + ", " + (run.reachedCap ? "cel putin " : "") + secondsText(secondsOf(run.cpuMs));
}

std::string runPageText(const DecidingRun& run) {
    return run.submission + " on " + run.testCase + ", " + (run.reachedCap ? "at least " : "") + secondsText(secondsOf(run.cpuMs));
}

// The upper bound broken by the limit, naming both times.
void holdToUpper(TimeLimitFinding& finding, const mpq_class& limit) {
    if (!finding.upper) return;
    mpq_class most = secondsOf(finding.upper->cpuMs) / finding.timeLimitToTle;
    if (limit <= most) return;
    std::string lower = finding.lower ? secondsText(secondsOf(finding.lower->cpuMs) * finding.acToTimeLimit) + " (" +
                                            runText(*finding.lower) + " x " + plain(finding.acToTimeLimit) + ")"
                                      : secondsText(limit);
    std::string upper = secondsText(most) + " (" + runText(*finding.upper) + " / " + plain(finding.timeLimitToTle) + ")";
    if (finding.given) {
        finding.faults.push_back("time_limit " + secondsText(limit) + " x time_limit_to_tle trece de cea mai rapida depasire: limita trebuie sa fie cel mult " + upper);
    } else {
        finding.faults.push_back("niciun multiplu al lui time_resolution (" + secondsText(finding.resolution) +
                                 ") nu se potriveste: limita trebuie sa fie cel putin " + lower + " si cel mult " + upper);
    }
}

TimeLimitFinding startFinding(const TaskFolder& task) {
    const kitpackage::Limits& limits = task.package->config.limits;
    TimeLimitFinding finding;
    finding.given = limits.timeLimitGiven;
    finding.acToTimeLimit = limits.acToTimeLimit;
    finding.timeLimitToTle = limits.timeLimitToTle;
    finding.resolution = limits.timeResolutionSeconds;
    return finding;
}

// Why no lower bound can be had: the submissions that would give one and are not run, or none.
std::string noLowerBound(const std::vector<JurySubmission>& submissions) {
    std::string notRun;
    for (const auto& submission : submissions) {
        if (submission.notRun.empty() || !bounds(submission, LimitBound::Lower)) continue;
        notRun += (notRun.empty() ? "" : "; ") + submission.shown + ": " + submission.notRun;
    }
    if (notRun.empty())
        return "nicio solutie a juriului nu margineste limita de timp de jos (accepted/, wrong_answer/, run_time_error/)";
    return "nicio solutie care margineste limita de timp de jos nu poate fi rulata: " + notRun;
}

std::vector<JurySubmission> submissionsOf(const JuryPlace& place, const TaskFolder& task, std::vector<std::string>& faults) {
    Expectations expectations = readExpectations(task.package->root, task.name);
    if (!expectations.problem.empty()) faults.push_back(expectations.problem);
    return jurySubmissions(task.package->root, *place.languages, expectations);
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

}  // namespace

std::vector<GradedTest> gradeJury(const JuryPlace& place, const TaskFolder& task, const PackageTask& package,
                                  const JurySubmission& submission, const std::string& directory) {
    CellJob job;
    job.package = &package;
    job.name = task.name;
    job.validator = task.validator;
    job.sheetName = "juriu";
    job.program = submission.path;
    job.language = submission.language;
    job.compileLimits = place.compileLimits;
    job.directory = directory;
    job.recordPath = directory + ".record";
    job.cpu = kit::idlestCpu(usableCpus(), IdleSpanMs);
    markScratch(directory);
    std::vector<GradedTest> tests = gradeCell(place.kit, job);
    for (size_t i = 0; i < tests.size(); ++i) {
        if (tests[i].package.run && !tests[i].kitFailed && disturbed(tests[i].result, package, place.maxWaitPercent))
            confirmAlone(place, job, tests, i);
    }
    removeAll(directory);
    removeAll(job.recordPath);
    return tests;
}

bool sameAtLimit(std::vector<GradedTest>& tests, long limitMs) {
    for (const auto& test : tests) {
        if (test.kitFailed || test.result.verdict == Verdict::TimeLimit) return false;
        if (test.package.run && (test.result.cpuMs > limitMs || test.result.wallMs > limitMs)) return false;
    }
    for (auto& test : tests) test.package.cpuLimitMs = limitMs;
    return true;
}

std::optional<mpq_class> smallestMultiple(const mpq_class& lower, const mpq_class& resolution,
                                          const std::optional<mpq_class>& upper) {
    mpq_class steps = lower / resolution;
    mpz_class whole;
    mpz_cdiv_q(whole.get_mpz_t(), steps.get_num_mpz_t(), steps.get_den_mpz_t());
    if (whole < 1) whole = 1;
    mpq_class limit = mpq_class(whole) * resolution;
    if (upper && limit > *upper) return std::nullopt;
    return limit;
}

TimeLimitFinding inferTimeLimit(const JuryPlace& place, const TaskFolder& task, std::vector<JuryRuns>* timed) {
    TimeLimitFinding finding = startFinding(task);
    std::vector<JurySubmission> submissions = submissionsOf(place, task, finding.faults);
    Timing timing;
    PackageTask capped = cappedAt(*task.package, UnknownLimitCapMs);
    size_t count = 0;
    for (const auto& submission : submissions) {
        if (!submission.notRun.empty() || !bounds(submission, LimitBound::Lower)) continue;
        std::vector<GradedTest> tests = gradeJury(place, task, capped, submission, directoryFor(place, count));
        runFaults(submission, capped, tests, timing);
        takeBounds(timing, submission, capped, tests, UnknownLimitCapMs, LimitBound::Lower);
        takeBounds(timing, submission, capped, tests, UnknownLimitCapMs, LimitBound::Upper);
        if (timed != nullptr) timed->push_back({submission, tests});
    }
    finding.faults.insert(finding.faults.end(), timing.faults.begin(), timing.faults.end());
    finding.kitFailed = timing.kitFailed;
    finding.unconfirmed = timing.unconfirmed;
    finding.lower = timing.lower;
    if (!timing.lower) finding.faults.push_back(noLowerBound(submissions));
    if (timing.lower && timing.lower->reachedCap)
        finding.faults.push_back(runText(*timing.lower) + ": atinge plafonul de " + secondsText(secondsOf(UnknownLimitCapMs)) +
                                 " al rularilor fara limita; limita nu se poate deduce");
    if (!finding.faults.empty()) return finding;
    mpq_class limit = *smallestMultiple(secondsOf(timing.lower->cpuMs) * finding.acToTimeLimit, finding.resolution, std::nullopt);
    if (limit * 1000 > kit::MostCpuMs) {
        finding.faults.push_back("limita dedusa " + secondsText(limit) + " trece de cea mai mare pe care o da trusa (" +
                                 secondsText(secondsOf(kit::MostCpuMs)) + ")");
        return finding;
    }
    Timing upper = timing;
    upper.faults.clear();
    timeUpperBounds(place, task, submissions, limit, false, upper);
    finding.faults = upper.faults;
    finding.kitFailed = upper.kitFailed;
    finding.unconfirmed = upper.unconfirmed;
    finding.upper = upper.upper;
    holdToUpper(finding, limit);
    if (finding.faults.empty()) finding.seconds = limit;
    return finding;
}

TimeLimitFinding checkGivenTimeLimit(const JuryPlace& place, const TaskFolder& task, const std::vector<JuryRuns>& lowerRuns) {
    TimeLimitFinding finding = startFinding(task);
    mpq_class limit = task.package->config.limits.timeLimitSeconds;
    finding.seconds = limit;
    long limitMs = cpuLimitMs(*task.package);
    Timing timing;
    for (const auto& runs : lowerRuns) takeBounds(timing, runs.submission, *task.package, runs.tests, limitMs, LimitBound::Lower);
    finding.lower = timing.lower;
    if (timing.lower) {
        mpq_class least = secondsOf(timing.lower->cpuMs) * finding.acToTimeLimit;
        if (timing.lower->reachedCap || least > limit)
            finding.faults.push_back("time_limit " + secondsText(limit) + " este sub " + (timing.lower->reachedCap ? "cel putin " : "") +
                                     secondsText(least) + ": " + runText(*timing.lower) + " x ac_to_time_limit " +
                                     plain(finding.acToTimeLimit));
    }
    std::vector<std::string> ignored;
    timeUpperBounds(place, task, submissionsOf(place, task, ignored), limit, true, timing);
    finding.faults.insert(finding.faults.end(), timing.faults.begin(), timing.faults.end());
    finding.kitFailed = timing.kitFailed;
    finding.unconfirmed = timing.unconfirmed;
    finding.upper = timing.upper;
    holdToUpper(finding, limit);
    return finding;
}

std::string foundText(const TimeLimitFinding& finding) {
    if (finding.seconds == 0) return "nu a putut fi dedusa";
    std::string text = secondsText(finding.seconds);
    text += finding.given ? ", data in problem.yaml" : ", dedusa din solutiile juriului";
    if (finding.lower)
        text += "; de jos: " + runText(*finding.lower) + " x " + plain(finding.acToTimeLimit) + " = " +
                secondsText(secondsOf(finding.lower->cpuMs) * finding.acToTimeLimit);
    if (!finding.given) text += ", rotunjit in sus la un multiplu de " + secondsText(finding.resolution);
    if (finding.upper)
        text += "; de sus: " + runText(*finding.upper) + " / " + plain(finding.timeLimitToTle) + " = " +
                secondsText(secondsOf(finding.upper->cpuMs) / finding.timeLimitToTle);
    else
        text += "; nicio solutie nu o margineste de sus";
    if (!finding.unconfirmed.empty()) {
        text += "; rulari neconfirmate singure, cu timpul luat asa cum a fost:";
        for (const auto& run : finding.unconfirmed) text += " " + run;
    }
    return text;
}

std::string foundPageText(const TimeLimitFinding& finding) {
    std::string text = "inferred from the jury submissions";
    if (finding.lower)
        text += ": " + runPageText(*finding.lower) + " x " + plain(finding.acToTimeLimit) + " = " +
                secondsText(secondsOf(finding.lower->cpuMs) * finding.acToTimeLimit);
    text += ", rounded up to a multiple of " + secondsText(finding.resolution);
    if (!finding.unconfirmed.empty())
        text += " (" + number(static_cast<long long>(finding.unconfirmed.size())) + " of those runs not confirmed alone)";
    if (finding.upper)
        text += "; at most " + runPageText(*finding.upper) + " / " + plain(finding.timeLimitToTle) + " = " +
                secondsText(secondsOf(finding.upper->cpuMs) / finding.timeLimitToTle);
    return text;
}

void setTimeLimit(TaskFolder& task, const mpq_class& seconds, const std::string& how) {
    auto package = std::make_shared<PackageTask>(*task.package);
    package->config.limits.timeLimitSeconds = seconds;
    package->limitFound = how;
    task.package = package;
}

void inferTimeLimits(const JuryPlace& place, Contest& contest, const std::string& results) {
    std::string record;
    for (TaskFolder& task : contest.tasks) {
        if (!task.package || task.package->config.limits.timeLimitGiven) continue;
        std::fputs(("grade-contest: proba " + task.name + ": limita de timp se deduce din solutiile juriului\n").c_str(), stderr);
        TimeLimitFinding finding = inferTimeLimit(place, task);
        if (stopRequested()) {
            // Its runs were ended half way: no limit is taken from them.
            std::fputs(("grade-contest: oprit de semnalul " + number(stopSignal()) + " cat se deducea limita de timp; nimic nu a fost notat\n").c_str(), stderr);
            kit::stopProgram(ExitKitFailed);
        }
        if (!finding.faults.empty()) {
            for (const auto& fault : finding.faults)
                std::fputs(("grade-contest: proba " + task.name + ": " + escaped(fault) + "\n").c_str(), stderr);
            std::string line = "limita de timp a probei " + task.name + " nu poate fi dedusa; nimic nu a fost notat";
            // A run the kit failed to make is the kit's failure, never the package's.
            if (finding.kitFailed) {
                std::fputs(("grade-contest: " + line + "\n").c_str(), stderr);
                kit::stopProgram(ExitKitFailed);
            }
            refuseContest(line);
        }
        std::fputs(("grade-contest: proba " + task.name + ": limita de timp " + escaped(foundText(finding)) + "\n").c_str(), stderr);
        std::string how = foundPageText(finding);
        setTimeLimit(task, finding.seconds, how);
        record += task.name + "\t" + finding.seconds.get_str() + "\t" + how + "\n";
    }
    if (record.empty()) return;
    writeWhole(results + "/" + RecordName + ".new", record);
    renameOver(results + "/" + RecordName + ".new", results + "/" + RecordName);
}

void recordedTimeLimits(Contest& contest, const std::string& results) {
    std::string path = results + "/" + RecordName;
    std::string text = exists(path) ? readWhole(path) : std::string();
    for (TaskFolder& task : contest.tasks) {
        if (!task.package || task.package->config.limits.timeLimitGiven) continue;
        bool found = false;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields = fieldsOf(line);
            if (fields.size() != 3 || fields[0] != task.name) continue;
            mpq_class seconds;
            if (seconds.set_str(fields[1], 10) != 0 || (seconds.canonicalize(), seconds <= 0) || seconds * 1000 > kit::MostCpuMs)
                refuseContest(escaped(path) + ": limita probei " + task.name + " este scrisa gresit: " + escaped(fields[1]));
            setTimeLimit(task, seconds, fields[2]);
            found = true;
            break;
        }
        if (!found)
            refuseContest(escaped(results) + " nu tine limita de timp dedusa a probei " + task.name + " (" + RecordName +
                          "); notati concursul din nou intr-un folder nou");
    }
}

}  // namespace contest
