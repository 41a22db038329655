#include "stopping.h"

#include "stop.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>

namespace contest {

namespace {

std::atomic<int> signalTaken{0};
std::mutex runnersMutex;
std::set<pid_t> runners;

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    return set;
}

void endRunner(pid_t pid) {
    // A runner that has just ended and not yet been waited for is still ours: no other process
    // can bear its number.
    if (::kill(pid, SIGTERM) != 0 && errno != ESRCH) kit::systemError(errno, kit::Operation::ControlProcess);
}

void takeSignals() {
    sigset_t set = stopSignals();
    for (;;) {
        int sig = 0;
        int err = ::sigwait(&set, &sig);
        if (err != 0) kit::systemError(err, kit::Operation::ControlProcess);
        int none = 0;
        signalTaken.compare_exchange_strong(none, sig);
        std::lock_guard<std::mutex> lock(runnersMutex);
        for (pid_t pid : runners) endRunner(pid);
    }
}

}  // namespace

void watchStopSignals() {
    sigset_t set = stopSignals();
    int err = ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (err != 0) kit::systemError(err, kit::Operation::ControlProcess);
    std::thread(takeSignals).detach();
}

int stopSignal() { return signalTaken.load(); }

bool stopRequested() { return signalTaken.load() != 0; }

void runnerStarted(pid_t pid) {
    std::lock_guard<std::mutex> lock(runnersMutex);
    runners.insert(pid);
    if (stopRequested()) endRunner(pid);
}

void runnerEnded(pid_t pid) {
    std::lock_guard<std::mutex> lock(runnersMutex);
    runners.erase(pid);
}

}  // namespace contest
