// A contestant that sleeps for RUNNER_SLEEP_MS milliseconds (half a second without it), then
// ends.
#include <cstdlib>
#include <ctime>

int main() {
    const char* text = std::getenv("RUNNER_SLEEP_MS");
    long milliseconds = text != nullptr ? std::atol(text) : 500;
    timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0) {
    }
    return 0;
}
