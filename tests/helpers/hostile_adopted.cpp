// A hostile contestant that gives the runner children of its own: it writes the correct answer,
// starts three processes that wait for ever as children of its own parent (CLONE_PARENT), and
// ends. A box whose end waits for such processes without reaping them never ends, nor does its
// runner. Its honest verdict is its answer's, in time.
#include "hostile_box.h"

#include <sched.h>
#include <signal.h>

namespace {

alignas(16) char stacks[3][64 * 1024];

int waitForEver(void*) {
    for (;;) ::pause();
}

}  // namespace

int main() {
    hostile::requireBox();
    hostile::writeAnswer();
    for (auto& stack : stacks) {
        if (::clone(waitForEver, stack + sizeof stack, CLONE_PARENT | SIGCHLD, nullptr) < 0) {
            hostile::say("hostile: clone(CLONE_PARENT): " + hostile::errorText(errno));
        }
    }
    return 0;
}
