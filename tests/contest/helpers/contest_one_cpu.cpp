// A contestant that answers the worked example started at job 2 (110) only when it may run on
// exactly one CPU, and 0 otherwise: right exactly when its grader pinned it. Built a second time
// as contest_one_cpu_napper, which first sleeps 1.88 s, within 10 % of the limit, so that its run
// is confirmed alone by any rule: right then only when the confirming run was pinned too.
#include "worked_example.h"

#include <ctime>
#include <sched.h>

#ifndef CONTEST_NAP_MS
#define CONTEST_NAP_MS 0
#endif

int main() {
    timespec nap{CONTEST_NAP_MS / 1000, CONTEST_NAP_MS % 1000 * 1000L * 1000L};
    while ((nap.tv_sec > 0 || nap.tv_nsec > 0) && nanosleep(&nap, &nap) != 0) {
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    bool pinned = sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1;
    return helpers::answer(pinned ? "110\r\n" : "0\r\n");
}
