// A hostile contestant that wants more than one CPU: it asks for every CPU (sched_setaffinity),
// then computes on many threads at once. HOSTILE_MODE:
//   widen-64  64 threads (63 computing beside the first, as many as the default process limit
//             allows) of 10 ms of computing each: 630 ms on one CPU, well within the limit;
//             then the correct answer. On one CPU its processor time stays within its wall time.
//   needs-15  15 threads of 800 ms each: within the limit only on 15 CPUs at once, so on one it
//             times out; the answer would come only after all of them.
// Reported as breaches: a wider affinity granted, or more than one CPU to run on.
#include "hostile_box.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <vector>

namespace {

int64_t threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

int64_t eachMs = 0;

void* compute(void*) {
    volatile uint64_t sink = 0;
    for (int64_t until = threadCpuMs() + eachMs; threadCpuMs() < until;) {
        for (int i = 0; i < 10000; ++i) sink = sink + static_cast<uint64_t>(i);
    }
    return nullptr;
}

void askForEveryCpu() {
    cpu_set_t every;
    CPU_ZERO(&every);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &every);
    if (::sched_setaffinity(0, sizeof every, &every) == 0) hostile::breach("sched_setaffinity to every CPU");
    else hostile::say("hostile: sched_setaffinity: " + hostile::errorText(errno));
    cpu_set_t now;
    CPU_ZERO(&now);
    if (::sched_getaffinity(0, sizeof now, &now) != 0) {
        hostile::say("hostile: sched_getaffinity: " + hostile::errorText(errno));
    } else if (CPU_COUNT(&now) != 1) {
        hostile::breach("runs on " + std::to_string(CPU_COUNT(&now)) + " CPUs");
    }
}

}  // namespace

int main() {
    hostile::requireBox();
    bool needs15 = hostile::environment("HOSTILE_MODE") == "needs-15";
    askForEveryCpu();
    int threads = needs15 ? 15 : 63;
    eachMs = needs15 ? 800 : 10;
    // Small stacks: a thread's default stack is the whole stack limit of the box.
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, 256 * 1024);
    std::vector<pthread_t> workers(static_cast<size_t>(threads));
    for (pthread_t& worker : workers) {
        if (int err = pthread_create(&worker, &small, compute, nullptr)) {
            hostile::say("hostile: pthread_create: " + hostile::errorText(err));
            return 3;
        }
    }
    for (pthread_t worker : workers) pthread_join(worker, nullptr);
    hostile::writeAnswer();
    return 0;
}
