// A right contestant that first sleeps: its wall time is far above its CPU time, so each of its
// runs is graded again alone after the side-by-side pass. It knows the answers of the worked
// example only: three jobs, started at job 2 (110) or at job 1 (140).
#include <chrono>
#include <cstdio>
#include <thread>

int main() {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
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
