// A contestant that writes the moment it started (nanoseconds of the monotonic clock) to
// standard output and then never ends: the runner's measurements place its tick boundaries by it.
#include <cstdio>
#include <ctime>
#include <unistd.h>

int main() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("start %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    for (;;) pause();
}
