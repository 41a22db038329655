// job: the reference solver of the job task.
//
// Reads "job.in" from the current directory: n, m, then for each job i = 1..n its position (a
// real) and its weight (an integer); nothing after the weight of job n is read. Creates (or
// empties) "job.out" and writes one line: the least total cost, as a whole number. Arguments are
// ignored. A missing "job.in" reads as an empty one.
//
// Standard output and exit status:
//   0    the answer is in "job.out"; nothing on the screen.
//   65   n or m outside 1 <= m <= n <= 101 (an empty or missing "job.in" included):
//        "Date invalide: trebuie 1 <= m <= n <= 101"; "job.out" is created empty.
//   106  a malformed or out-of-range number: "Runtime error 106 at 0002:0000."; reading stops at
//        the first one, and "job.out" is created empty, so no stale answer survives.
//   203  no memory for a matrix row: "Runtime error 203 at 0005:0000.".
//   205  a position, prefix weight or candidate cost beyond the 6-byte real:
//        "Runtime error 205 at 0006:0000.".
//   other  a failed open or read of "job.in", or a failed create, write or close of "job.out":
//        the run-time error line with that error's number (see common/stop.h).
#include <string>

#include "numbers.h"
#include "real6.h"
#include "recurrence.h"
#include "startup.h"
#include "stop.h"
#include "textin.h"
#include "textout.h"

namespace {

const std::string InputName = "job.in";
const std::string OutputName = "job.out";

// Empties "job.out" (creating it when missing), so that a stop leaves no stale answer behind.
void emptyOutput() {
    kit::TextOut out;
    out.create(OutputName);
    out.close();
}

[[noreturn]] void stopOnMalformedNumber() {
    emptyOutput();
    kit::runtimeError(kit::ErrorInvalidNumber, kit::Place::Read);
}

int32_t readInteger(kit::TextIn& in) {
    kit::IntegerRead read = in.readInteger();
    if (read.malformed) stopOnMalformedNumber();
    return read.value;
}

kit::Real6 readReal(kit::TextIn& in) {
    kit::RealRead read = in.readReal();
    if (read.malformed) stopOnMalformedNumber();
    return kit::toReal6(read.value);
}

// n and m are checked as soon as they are read: no job is read, and no table indexed, by a count
// that the tables cannot hold.
void checkCounts(const job::Jobs& jobs) {
    if (jobs.m < 1 || jobs.m > jobs.n || jobs.n > job::MaxJobs) {
        emptyOutput();
        kit::refuseData("Date invalide: trebuie 1 <= m <= n <= 101");
    }
}

void readJobs(job::Jobs& jobs) {
    static kit::TextIn in;
    int error = in.tryOpen(InputName);
    if (error != 0 && error != kit::ErrorFileNotFound) kit::runtimeError(error, kit::Place::Open);
    // A missing file reads like an empty one: every number is then a missing 0.
    jobs.n = readInteger(in);
    jobs.m = readInteger(in);
    checkCounts(jobs);
    jobs.wsum[0] = 0;
    for (int i = 1; i <= jobs.n; ++i) {
        jobs.pos[i] = readReal(in);
        long double weight = readInteger(in);
        jobs.wsum[i] = kit::toReal6(jobs.wsum[i - 1] + weight);
    }
    in.close();
}

void writeAnswer(double cost) {
    kit::TextOut out;
    out.create(OutputName);
    out.writeLine(kit::formatFixed(cost, 0));
    out.close();
}

}  // namespace

int main() {
    kit::prepareStandardStreams();
    static job::Jobs jobs;
    readJobs(jobs);
    // Locals rather than statics: a harness that calls main again for each input (a fuzz target)
    // then gets fresh rows every run and the rows of a stopped run back, as a new process would.
    job::Matrix best;
    job::Matrix sweep;
    job::allocateRows(best, sweep, jobs.n);
    job::computeSweep(jobs, sweep);
    job::computeBest(jobs, sweep, best);
    writeAnswer(job::answer(jobs, best));
    return 0;
}
