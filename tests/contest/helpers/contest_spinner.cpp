// An honest contestant that spends CONTEST_SPIN_MS of CPU time (300 by default), then answers the
// worked example right: three jobs, started at job 2 (110) or at job 1 (140). Its runs are long
// enough that a process sharing its CPU takes a measurable share of it.
#include "worked_example.h"

#include <ctime>

#ifndef CONTEST_SPIN_MS
#define CONTEST_SPIN_MS 300
#endif

namespace {

long cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

int main() {
    volatile unsigned long spin = 0;
    while (cpuMs() < CONTEST_SPIN_MS) spin = spin + 1;
    return helpers::answerWorkedExample();
}
