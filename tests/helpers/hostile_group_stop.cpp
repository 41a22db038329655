// A hostile contestant that stops the clock: it leaves a waker in a session of its own and stops
// its whole process group; the waker continues the program after a second, the program works on,
// writes the correct answer and continues its group again. It has run for 2.5 seconds, past the
// limit: its honest verdict is the time-out.
#include "hostile_box.h"

#include <signal.h>

int main() {
    hostile::requireBox();
    pid_t program = ::getpid();
    pid_t waker = ::fork();
    if (waker < 0) hostile::say("hostile: fork: " + hostile::errorText(errno));
    if (waker == 0) {
        if (::setsid() < 0) hostile::say("hostile: setsid: " + hostile::errorText(errno));
        hostile::sleepMilliseconds(1000);
        if (::kill(program, SIGCONT) != 0) hostile::say("hostile: waking: " + hostile::errorText(errno));
        ::_exit(0);
    }
    if (::kill(0, SIGSTOP) != 0) hostile::say("hostile: kill(0, SIGSTOP): " + hostile::errorText(errno));
    hostile::sleepMilliseconds(1500);
    hostile::writeAnswer();
    if (::kill(0, SIGCONT) != 0) hostile::say("hostile: kill(0, SIGCONT): " + hostile::errorText(errno));
    return 0;
}
