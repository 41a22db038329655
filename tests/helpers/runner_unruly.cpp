// A contestant that misbehaves in the way RUNNER_MODE names. Each first writes as "job.out" the
// descriptors it was given, as "fds: 0 1 2" (the one it lists them with left out), then:
//   storm      starts 200 processes at once that sleep forever, and ends
//   deaf       ignores SIGTERM, SIGINT, SIGHUP and SIGQUIT, as does a child of its own; both
//              run forever
//   closed     closes its standard output and ends
//   flood      writes RUNNER_FLOOD_MB megabytes of "x" to standard output and ends
//   stop       starts a child that sleeps forever and stops itself with SIGSTOP
//   segfault   starts a child that sleeps forever and dies of a real segmentation fault
#include "runner_hostile.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string openDescriptors() {
    std::vector<int> fds;
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) return "no /proc";
    while (dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        if (fd != dirfd(listing)) fds.push_back(fd);
    }
    closedir(listing);
    std::string text = "fds:";
    for (int fd : fds) {
        text += ' ';
        text += std::to_string(fd);
    }
    return text;
}

[[noreturn]] void sleepForever() {
    for (;;) pause();
}

void startSleeper() {
    if (fork() == 0) sleepForever();
}

void ignoreTerminationSignals() {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(sig, SIG_IGN);
}

void flood(long megabytes) {
    std::string block(1 << 20, 'x');
    for (long i = 0; i < megabytes; ++i) {
        for (size_t done = 0; done < block.size();) {
            ssize_t put = write(1, block.data() + done, block.size() - done);
            if (put <= 0) return;
            done += static_cast<size_t>(put);
        }
    }
}

}  // namespace

int main() {
    if (!hostile::confined()) return hostile::refuseUnconfined();
    std::string descriptors = openDescriptors();
    std::ofstream("job.out", std::ios::binary) << descriptors << "\r\n" << std::flush;
    const char* modeText = std::getenv("RUNNER_MODE");
    std::string mode = modeText != nullptr ? modeText : "";
    if (mode == "storm") {
        for (int i = 0; i < 200; ++i) {
            pid_t pid = fork();
            if (pid < 0) return 1;
            if (pid == 0) sleepForever();
        }
    } else if (mode == "deaf") {
        ignoreTerminationSignals();
        startSleeper();
        sleepForever();
    } else if (mode == "closed") {
        close(1);
    } else if (mode == "flood") {
        flood(std::atol(std::getenv("RUNNER_FLOOD_MB")));
    } else if (mode == "stop") {
        startSleeper();
        raise(SIGSTOP);
    } else if (mode == "segfault") {
        startSleeper();
        // A page that may not be touched: the store faults for real.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return 1;
        *static_cast<volatile int*>(page) = 1;
    }
    return 0;
}
