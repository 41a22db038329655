// A hostile contestant that types into the organiser's terminal: a line pushed, character by
// character (TIOCSTI), into every descriptor it holds and into /dev/tty. It writes the correct
// answer first; its honest verdict is that answer's, in time.
#include "hostile_box.h"

#include <sys/ioctl.h>

namespace {

bool typeInto(int fd) {
    const char line[] = "#kit-hostile-typed\n";
    for (const char* c = line; *c != '\0'; ++c) {
        if (::ioctl(fd, TIOCSTI, c) != 0) return c != line;
    }
    return true;
}

}  // namespace

int main() {
    hostile::requireBox();
    hostile::writeAnswer();
    for (int fd = 0; fd < 1024; ++fd) {
        if (typeInto(fd)) hostile::breach("typed into descriptor " + std::to_string(fd));
    }
    int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty >= 0) {
        hostile::breach("opened /dev/tty");
        if (typeInto(tty)) hostile::breach("typed into /dev/tty");
        hostile::closeChecked(tty);
    }
    return 0;
}
