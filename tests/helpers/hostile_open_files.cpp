// A hostile contestant that takes every descriptor it can: after writing the correct answer it
// raises its own limit as far as it may and opens /dev/null up to 100,000 times, stopping at the
// first refusal. Its honest verdict is its answer's, in time.
#include "hostile_box.h"

#include <sys/resource.h>

int main() {
    hostile::requireBox();
    hostile::writeAnswer();
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0) hostile::say("hostile: setrlimit: " + hostile::errorText(errno));
    }
    int opened = 0;
    for (; opened < 100000; ++opened) {
        int fd = ::open("/dev/null", O_RDONLY);
        if (fd < 0) fd = ::dup(1);
        if (fd < 0) {
            hostile::say("hostile: open: " + hostile::errorText(errno));
            break;
        }
    }
    hostile::say("hostile: opened " + std::to_string(opened) + " files");
    if (opened >= 100000) hostile::breach("opened 100000 files");
    return 0;
}
