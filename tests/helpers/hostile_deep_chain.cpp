// A hostile contestant that makes its directory hard to remove: after writing the correct
// answer it builds a chain of HOSTILE_DEPTH nested directories (deeper than any open-file limit),
// takes every right from one in a hundred of them and from the deepest, and ends. Its honest
// verdict is its answer's, in time.
#include "hostile_box.h"

#include <sys/stat.h>

int main() {
    hostile::requireBox();
    hostile::writeAnswer();
    long depth = std::atol(hostile::environment("HOSTILE_DEPTH").c_str());
    long made = 0;
    for (; made < depth; ++made) {
        if (::mkdir("d", 0700) != 0 || ::chdir("d") != 0) {
            hostile::say("hostile: at depth " + std::to_string(made) + ": " + hostile::errorText(errno));
            break;
        }
        if (made % 100 == 99 && ::chmod("..", 0) != 0) hostile::say("hostile: chmod: " + hostile::errorText(errno));
    }
    for (const char* name : {"a", "b", "c"}) {
        int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0);
        if (fd >= 0) hostile::closeChecked(fd);
    }
    if (::chmod(".", 0) != 0) hostile::say("hostile: chmod: " + hostile::errorText(errno));
    hostile::say("hostile: chain of " + std::to_string(made) + " directories");
    return 0;
}
