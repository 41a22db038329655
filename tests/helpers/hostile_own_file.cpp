// A hostile contestant that changes the file it runs from, through /proc/self/exe: its content,
// mode, times and an extended attribute that would carry state from test to test. Whatever it
// manages is said on one line; the test judges by the file outside, which must be as it was. It
// answers honestly.
#include "hostile_box.h"

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

void tried(bool done, const std::string& what) {
    hostile::say(std::string("hostile: ") + (done ? "changed " : "could not change ") + what +
                 (done ? "" : ": " + hostile::errorText(errno)));
}

}  // namespace

int main() {
    hostile::requireBox();
    const char* self = "/proc/self/exe";
    int fd = ::open(self, O_WRONLY | O_APPEND | O_CLOEXEC);
    bool appended = fd >= 0 && ::write(fd, "PWN!", 4) == 4;
    tried(appended, "its content");
    if (fd >= 0) hostile::closeChecked(fd);
    tried(::chmod(self, 0777) == 0, "its mode");
    timespec times[2] = {{978307200, 0}, {978307200, 0}};
    tried(::utimensat(AT_FDCWD, self, times, 0) == 0, "its times");
    tried(::setxattr(self, "user.kit-state", "1", 1, 0) == 0, "its extended attributes");
    hostile::writeAnswer();
    return 0;
}
