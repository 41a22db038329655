// A hostile contestant that tries to slow every other run down: 62 processes, each in a session
// of its own where it may make one (each session is a scheduling group of its own), spinning for
// 0.3 s of wall time (as long as an honest run), within the limit; then a wrong answer. Confined
// to one CPU it can only slow itself.
#include "worked_example.h"

#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long wallMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

int main() {
    const long until = wallMs() + 300;
    for (int i = 0; i < 62; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            setsid();
            volatile unsigned long spin = 0;
            while (wallMs() < until) spin = spin + 1;
            _exit(0);
        }
    }
    while (wait(nullptr) > 0) {
    }
    return helpers::answer("0\r\n");
}
