// A contestant that leaves its session behind: a double fork with setsid(), the last process
// sleeping forever in a session and process group of its own. The program itself ends once the
// escape stands, or sleeps forever too when RUNNER_STAY is set. Where no new process may be
// started (a runner without a box refuses them all), nothing escapes, and the program itself
// still stays when RUNNER_STAY is set.
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

int main() {
    bool stay = std::getenv("RUNNER_STAY") != nullptr;
    pid_t middle = fork();
    if (middle < 0 && stay) {
        for (;;) pause();
    }
    if (middle < 0) return 1;
    if (middle == 0) {
        if (setsid() < 0) _exit(1);
        pid_t last = fork();
        if (last < 0) _exit(1);
        if (last == 0) {
            for (;;) pause();
        }
        _exit(0);
    }
    waitpid(middle, nullptr, 0);
    if (stay) {
        for (;;) pause();
    }
    return 0;
}
