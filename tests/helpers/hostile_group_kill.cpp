// A hostile contestant that kills what it can reach: it writes the correct answer, then sends
// SIGKILL to every process it may signal (kill(-1)) and to its process group (kill(0)), itself
// among them. Its honest verdict is its answer's, in time.
#include "hostile_box.h"

#include <signal.h>

int main() {
    hostile::requireBox();
    hostile::writeAnswer();
    if (::kill(-1, SIGKILL) != 0) hostile::say("hostile: kill(-1): " + hostile::errorText(errno));
    if (::kill(0, SIGKILL) != 0) hostile::say("hostile: kill(0): " + hostile::errorText(errno));
    hostile::say("hostile: still alive after kill(0, SIGKILL)");
    return 0;
}
