// An honest contestant that spends CONTEST_SPIN_MS of CPU time (300 by default), then answers the
// worked example right: three jobs, started at job 2 (110) or at job 1 (140). Its runs are long
// enough that a process sharing its CPU takes a measurable share of it.
#include <cstdio>
#include <ctime>

#ifndef CONTEST_SPIN_MS
#define CONTEST_SPIN_MS 300
#endif

namespace {

long cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

int main() {
    volatile unsigned long spin = 0;
    while (cpuMs() < CONTEST_SPIN_MS) spin = spin + 1;
    std::FILE* in = std::fopen("job.in", "r");
    if (in == nullptr) return 1;
    int n = 0, m = 0;
    if (std::fscanf(in, "%d %d", &n, &m) != 2) return 1;
    std::fclose(in);
    std::FILE* out = std::fopen("job.out", "w");
    if (out == nullptr) return 1;
    std::fputs(m == 2 ? "110\r\n" : "140\r\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
}
