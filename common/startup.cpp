#include "startup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "stop.h"

namespace kit {

namespace {

void attachNullWhereClosed(int fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
    // An open takes the lowest free number, and every one below fd is open by now: this is fd.
    if (::open("/dev/null", O_RDWR) < 0) systemError(errno, Operation::Open);
}

void ignoreBrokenPipe(int) {}

}  // namespace

void prepareStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) attachNullWhereClosed(fd);
    struct sigaction action {};
    action.sa_handler = ignoreBrokenPipe;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    if (::sigaction(SIGPIPE, &action, nullptr) != 0) {
        runtimeError(errorNumber(errno, Operation::Open), Place::Start);
    }
}

}  // namespace kit
