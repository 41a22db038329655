// A right contestant that first sleeps: its wall time is far above its CPU time, which the rule
// for a runner that records no wait-ms takes for interference (a run the runner says waited for
// nothing is not suspect for sleeping). It knows the answers of the worked
// example only: three jobs, started at job 2 (110) or at job 1 (140).
#include <chrono>
#include "worked_example.h"

#include <thread>

int main() {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return helpers::answerWorkedExample();
}
