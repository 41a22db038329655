// A contestant that writes RUNNER_ANSWER as "job.out", then sleeps for RUNNER_SLEEP_MS
// milliseconds and ends.
#include <cstdlib>
#include <ctime>
#include <fstream>

int main() {
    const char* answer = std::getenv("RUNNER_ANSWER");
    std::ofstream("job.out", std::ios::binary) << (answer != nullptr ? answer : "0") << "\r\n" << std::flush;
    const char* text = std::getenv("RUNNER_SLEEP_MS");
    long milliseconds = text != nullptr ? std::atol(text) : 0;
    timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0) {
    }
    return 0;
}
