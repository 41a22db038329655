// A contestant that writes its answer twice, as "JOB.OUT" (1) and as "job.out" (2).
#include "runner_hostile.h"

int main() {
    if (!hostile::confined()) return hostile::refuseUnconfined();
    std::ofstream("JOB.OUT", std::ios::binary) << "1\r\n";
    hostile::writeAnswer("2\r\n");
    return 0;
}
