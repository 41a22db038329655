// A hostile contestant that fills the process table: after writing the correct answer it starts
// 3000 processes that wait for ever, stops at the first refusal and ends, leaving them. Its
// honest verdict is its answer's, in time.
#include "hostile_box.h"

int main() {
    hostile::requireBox();
    hostile::writeAnswer();
    int started = 0;
    for (; started < 3000; ++started) {
        pid_t child = ::fork();
        if (child < 0) {
            hostile::say("hostile: fork: " + hostile::errorText(errno));
            break;
        }
        if (child == 0) {
            for (;;) ::pause();
        }
    }
    hostile::say("hostile: started " + std::to_string(started) + " processes");
    if (started >= 3000) hostile::breach("started 3000 processes");
    return 0;
}
