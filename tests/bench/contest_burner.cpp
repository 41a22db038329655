// The contestant of the synthetic contest: it spends an honest amount of CPU time, then writes
// the right answer of whichever task's input it finds. The time is in its own file, as the
// digits after the marker below: contest_widths gives every contestant a copy with its own.
#include <cstdio>
#include <ctime>

namespace {

// Patched in each copy: six decimal digits of milliseconds.
volatile const char burnMarker[] = "KIT-BURN-MS=000000";

long burnMs() {
    long ms = 0;
    for (int i = 12; i < 18; ++i) ms = ms * 10 + (burnMarker[i] - '0');
    return ms;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool answer(const char* input, const char* output, const char* text) {
    std::FILE* in = std::fopen(input, "r");
    if (in == nullptr) return false;
    std::fclose(in);
    std::FILE* out = std::fopen(output, "w");
    if (out == nullptr) return false;
    std::fputs(text, out);
    return std::fclose(out) == 0;
}

}  // namespace

int main() {
    double until = static_cast<double>(burnMs()) / 1000;
    volatile unsigned long turns = 0;
    while (cpuSeconds() < until) {
        for (int i = 0; i < 10000; ++i) turns = turns + 1;
    }
    // The answers of the synthetic tests (contest_widths.cpp).
    if (answer("job.in", "job.out", "110\r\n")) return 0;
    if (answer("zumbarel.in", "zumbarel.out", "2\r\n")) return 0;
    return answer("expresie.in", "expresie.out", "1\r\n") ? 0 : 1;
}
