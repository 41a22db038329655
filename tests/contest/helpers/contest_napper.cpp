// A right contestant that first sleeps CONTEST_NAP_MS (150 by default): its wall time is far above
// its CPU time, which the rule for a runner that records no wait-ms takes for interference (a run
// the runner says waited for nothing is not suspect for sleeping). Built a second time as
// contest_late_napper, which sleeps 1.88 s, within 10 % of the limit, so that its every run is
// confirmed alone by any rule. It knows the answers of the worked example only: three jobs,
// started at job 2 (110) or at job 1 (140).
#include "worked_example.h"

#include <chrono>
#include <thread>

#ifndef CONTEST_NAP_MS
#define CONTEST_NAP_MS 150
#endif

int main() {
    std::this_thread::sleep_for(std::chrono::milliseconds(CONTEST_NAP_MS));
    return helpers::answerWorkedExample();
}
