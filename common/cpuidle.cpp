#include "cpuidle.h"

#include "stop.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace kit {

namespace {

std::string procStat() {
    int fd = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) systemError(errno, Operation::Open);
    std::string text;
    char block[16384];
    for (;;) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) systemError(errno, Operation::Read);
        if (got == 0) break;
        text.append(block, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

// The numbers of one "cpuN a b c d e ..." line, N first; false for any other line.
bool cpuLine(const std::string& line, std::vector<long long>& numbers) {
    numbers.clear();
    if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || line[3] < '0' || line[3] > '9') return false;
    size_t at = 3;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size()) break;
        long long value = 0;
        bool digits = false;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
            value = value * 10 + (line[at++] - '0');
            digits = true;
        }
        if (!digits) return false;
        numbers.push_back(value);
    }
    return numbers.size() >= 6;
}

}  // namespace

std::vector<long long> idleTicks() {
    std::string text = procStat();
    std::vector<long long> idle;
    std::vector<long long> numbers;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (cpuLine(text.substr(start, end - start), numbers)) {
            size_t cpu = static_cast<size_t>(numbers[0]);
            if (cpu < 4096) {
                if (idle.size() <= cpu) idle.resize(cpu + 1, 0);
                idle[cpu] = numbers[4] + numbers[5];  // idle, iowait
            }
        }
        start = end + 1;
    }
    return idle;
}

int idlestCpu(const std::vector<int>& candidates, int spanMs) {
    if (candidates.empty()) return -1;
    std::vector<long long> before = idleTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(spanMs));
    std::vector<long long> after = idleTicks();
    auto idleOf = [&](int cpu) {
        size_t at = static_cast<size_t>(cpu);
        return at < before.size() && at < after.size() ? after[at] - before[at] : 0;
    };
    int best = candidates.front();
    for (int cpu : candidates) {
        if (idleOf(cpu) > idleOf(best)) best = cpu;
    }
    return best;
}

}  // namespace kit
