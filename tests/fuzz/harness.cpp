#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "stop.h"

namespace fuzz {

namespace {

[[noreturn]] void throwStop(int status) { throw StoppedRun{status}; }

}  // namespace

void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    kit::setStopHandler(&throwStop);
    char pattern[] = "/tmp/kit-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
        std::perror("fuzz scratch directory");
        std::abort();
    }
}

void putFile(const std::string& name, const uint8_t* data, size_t size) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void silenceStandardOutput() {
    static bool done = false;
    if (done) return;
    done = true;
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
}

}  // namespace fuzz
