// A contestant that leaves its session behind: a double fork with setsid(), the last process
// sleeping forever in a session and process group of its own. The program itself ends once the
// escape stands, or sleeps forever too when RUNNER_STAY is set.
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

int main() {
    pid_t middle = fork();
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
    if (std::getenv("RUNNER_STAY") != nullptr) {
        for (;;) pause();
    }
    return 0;
}
