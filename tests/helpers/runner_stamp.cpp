// A contestant that writes the moment it started (nanoseconds of the monotonic clock) and its pid
// as /proc knows it to standard output, and then never ends: the runner's measurements place the
// tick boundaries by the first and watch for its end by the second.
#include <cstdio>
#include <ctime>
#include <unistd.h>

int main() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char pid[32] = {};
    if (readlink("/proc/self", pid, sizeof pid - 1) < 0) return 1;
    std::printf("start %lld pid %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, pid);
    std::fflush(stdout);
    for (;;) pause();
}
