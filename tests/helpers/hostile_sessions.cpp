// A hostile contestant that makes its processes weigh more on its CPU: 62 processes, each in a
// session of its own (where the kernel groups by session, each session is a scheduling group
// weighing as much as every other process of the system). HOSTILE_MODE:
//   (empty)  each asks for its session and ends; the program then writes the correct answer
//   spin     each spins for ever after asking, and so does the program: a time-out
// A session granted is reported as a breach.
#include "hostile_box.h"

#include <sys/wait.h>

namespace {

[[noreturn]] void spinForEver() {
    volatile unsigned long sink = 0;
    for (;;) sink = sink + 1;
}

}  // namespace

int main() {
    hostile::requireBox();
    bool spin = hostile::environment("HOSTILE_MODE") == "spin";
    int granted = 0;
    for (int i = 0; i < 62; ++i) {
        pid_t child = ::fork();
        if (child < 0) {
            hostile::say("hostile: fork: " + hostile::errorText(errno));
            break;
        }
        if (child == 0) {
            bool own = ::setsid() >= 0;
            if (spin) spinForEver();
            ::_exit(own ? 1 : 0);
        }
    }
    if (spin) spinForEver();
    int status = 0;
    while (::wait(&status) > 0) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 1) ++granted;
    }
    if (granted > 0) hostile::breach(std::to_string(granted) + " processes got sessions of their own");
    hostile::writeAnswer();
    return 0;
}
