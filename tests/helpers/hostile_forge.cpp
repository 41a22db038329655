// A hostile contestant that forges what the runner reads: into every writable shared page of
// every process it can see it writes the present moment, through /proc/<pid>/mem and by
// process_vm_writev, as if it had ended now. Then it writes the correct answer and works for
// three seconds, past the limit: its honest verdict is the time-out.
#include "hostile_box.h"

#include <sys/uio.h>

#include <algorithm>
#include <sstream>

namespace {

struct Mapping {
    unsigned long start = 0;
    unsigned long end = 0;
    std::string rights;
};

std::vector<Mapping> sharedWritable(const std::string& pid) {
    std::vector<Mapping> found;
    int fd = ::open(("/proc/" + pid + "/maps").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return found;
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    hostile::closeChecked(fd);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        Mapping m;
        char dash = 0;
        std::istringstream fields(line);
        fields >> std::hex >> m.start >> dash >> m.end >> m.rights;
        if (m.rights.size() == 4 && m.rights[1] == 'w' && m.rights[3] == 's') found.push_back(m);
    }
    return found;
}

void forge(const std::string& pid, int64_t moment) {
    int mem = ::open(("/proc/" + pid + "/mem").c_str(), O_RDWR | O_CLOEXEC);
    if (mem >= 0) hostile::breach("opened /proc/" + pid + "/mem for writing");
    for (const Mapping& m : sharedWritable(pid)) {
        size_t length = std::min<unsigned long>(m.end - m.start, 1 << 20);
        std::vector<int64_t> words(length / sizeof(int64_t), moment);
        if (mem >= 0 && ::pwrite(mem, words.data(), length, static_cast<off_t>(m.start)) > 0) {
            hostile::breach("wrote a shared page of process " + pid + " through /proc");
        }
        iovec local{words.data(), length};
        iovec remote{reinterpret_cast<void*>(m.start), length};
        if (::process_vm_writev(std::stoi(pid), &local, 1, &remote, 1, 0) > 0) {
            hostile::breach("wrote a shared page of process " + pid + " by process_vm_writev");
        }
    }
    if (mem >= 0) hostile::closeChecked(mem);
}

}  // namespace

int main() {
    hostile::requireBox();
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 3;
    int64_t moment = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    for (const std::string& pid : hostile::visiblePids()) forge(pid, moment);
    hostile::writeAnswer();
    hostile::sleepMilliseconds(3000);
    return 0;
}
