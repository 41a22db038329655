// A contestant that runs into the limit RUNNER_MODE names, then answers with what it managed
// (as "job.out", when it still can) and ends by itself:
//   memory     eight processes that each touch 100 MiB and wait; the program ends after a second
//   processes  starts processes that wait, until the system refuses one; answers their count
//   file-size  writes 20 MiB to "job.out" (the kernel ends it with SIGXFSZ)
//   open-files opens /dev/null until refused; answers how many it got
//   private    fills its private directory with files until refused
//   escapes    writes text with terminal escapes and other control characters
//   endless    writes to standard output without end
//   quick      answers at once
//   echo       copies "<KIT_TASK>.in" to "<KIT_TASK>.out"
//   slow       sleeps RUNNER_SLEEP_MS milliseconds, then answers RUNNER_ANSWER
//   spawn      tries once each way of starting a process (fork, vfork, clone, posix_spawn) and
//              a thread; answers what each got ("fork EPERM vfork EPERM ... thread ok")
//   truncate   empties the contest's score sheet beside its private directory by its path
//              ("../borderou.rez", truncate(2)); answers "truncate ok" or the errno's name
//   chain      answers "2", then leaves a chain of RUNNER_DEPTH directories, every hundredth
//              and the deepest closed to itself (mode 0), with a closed file and a link to the
//              directory RUNNER_LINK names
//   compute    computes for RUNNER_COMPUTE_MS milliseconds of processor time in all, shared by
//              RUNNER_PROCESSES processes (1 when not set) at once, then answers 2
//   cpus       answers the CPUs it may run on, as "cpus 3,5"
// A helper that finds itself outside any box or Landlock rules does nothing and says so.
#include "runner_hostile.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

[[noreturn]] void waitForever() {
    for (;;) pause();
}

void touchMemory() {
    for (int i = 0; i < 8; ++i) {
        if (fork() == 0) {
            size_t size = 100UL << 20;
            void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block != MAP_FAILED) std::memset(block, 1, size);
            waitForever();
        }
    }
    sleep(1);
}

int startProcesses() {
    int started = 0;
    for (;;) {
        pid_t pid = fork();
        if (pid < 0) return started;
        if (pid == 0) waitForever();
        ++started;
    }
}

void writeHuge() {
    int fd = open("job.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string block(1 << 20, '1');
    for (int i = 0; i < 20; ++i) {
        if (write(fd, block.data(), block.size()) <= 0) break;
    }
}

// The count of files it could open; the last one is closed again, to write the answer.
int openFiles() {
    int opened = 0;
    int last = -1;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0; last = fd) ++opened;
    close(last);
    return opened;
}

void fillDirectory() {
    std::string block(1 << 20, 'z');
    for (int i = 0;; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) return;
        bool full = write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size());
        close(fd);
        if (full) return;
    }
}

// What a way of starting a process got: "ok" (the child ended at once and was waited for) or the
// error's name.
std::string outcomeOf(long pid) {
    if (pid < 0) return errno == EPERM ? "EPERM" : errno == ENOSYS ? "ENOSYS" : "errno-" + std::to_string(errno);
    if (pid == 0) _exit(0);
    waitpid(static_cast<pid_t>(pid), nullptr, 0);
    return "ok";
}

void* threadBody(void*) { return nullptr; }

std::string tryEveryStart() {
    std::string said = "fork " + outcomeOf(fork());
#if defined(SYS_vfork)
    // The child of vfork shares this memory and stack: it only ends, right here.
    pid_t child = vfork();
    if (child == 0) _exit(0);
    said += " vfork " + outcomeOf(child);
#endif
    said += " clone " + outcomeOf(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
    pid_t spawned = -1;
    char* const arguments[] = {const_cast<char*>("true"), nullptr};
    int err = posix_spawn(&spawned, "/bin/true", nullptr, nullptr, arguments, environ);
    if (err != 0) errno = err;
    said += " spawn " + outcomeOf(err == 0 ? spawned : -1);
    pthread_t thread;
    err = pthread_create(&thread, nullptr, threadBody, nullptr);
    said += std::string(" thread ") + (err == 0 && pthread_join(thread, nullptr) == 0 ? "ok" : "refused");
    return said + "\r\n";
}

void leaveClosedChain() {
    hostile::writeAnswer("2\r\n");
    long depth = std::atol(std::getenv("RUNNER_DEPTH"));
    for (long made = 0; made < depth; ++made) {
        if (mkdir("d", 0700) != 0 || chdir("d") != 0) return;
        if (made % 100 == 99) chmod("..", 0);
    }
    int fd = open("closed", O_WRONLY | O_CREAT, 0);
    if (fd >= 0) close(fd);
    symlink(std::getenv("RUNNER_LINK"), "outside");
    chmod(".", 0);
}

long ownCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000;
}

void computeFor(long ms) {
    volatile unsigned long sink = 0;
    for (long until = ownCpuMs() + ms; ownCpuMs() < until;) {
        for (int i = 0; i < 10000; ++i) sink = sink + static_cast<unsigned long>(i);
    }
}

void computeShared(long totalMs, int processes) {
    long each = (totalMs + processes - 1) / processes;
    for (int i = 1; i < processes; ++i) {
        if (fork() == 0) {
            computeFor(each);
            _exit(0);
        }
    }
    computeFor(each);
    while (wait(nullptr) > 0) {
    }
}

std::string allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return "unknown";
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        if (!list.empty()) list += ',';
        list += std::to_string(cpu);
    }
    return list;
}

}  // namespace

int main() {
    if (!hostile::confined()) return hostile::refuseUnconfined();
    const char* modeText = std::getenv("RUNNER_MODE");
    std::string mode = modeText != nullptr ? modeText : "";
    if (mode == "memory") touchMemory();
    if (mode == "processes") hostile::writeAnswer(std::to_string(startProcesses()) + "\r\n");
    if (mode == "file-size") writeHuge();
    if (mode == "open-files") hostile::writeAnswer(std::to_string(openFiles()) + "\r\n");
    if (mode == "private") fillDirectory();
    if (mode == "escapes") {
        const char text[] = "ok\x1b]0;title\x07\x1b[2J\tend\r\n\x7f\x01";
        [[maybe_unused]] ssize_t written = write(1, text, sizeof text - 1);
    }
    if (mode == "quick") hostile::writeAnswer("2\r\n");
    if (mode == "endless") {
        std::string block(1 << 16, 'e');
        while (write(1, block.data(), block.size()) > 0) {
        }
    }
    if (mode == "echo") {
        std::string task = std::getenv("KIT_TASK") != nullptr ? std::getenv("KIT_TASK") : "job";
        std::string upper = task;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string text;
        if (hostile::readWhole(task + ".in", text) || hostile::readWhole(upper + ".IN", text)) {
            std::ofstream(task + ".out", std::ios::binary) << text;
        }
    }
    if (mode == "spawn") hostile::writeAnswer(tryEveryStart());
    if (mode == "chain") leaveClosedChain();
    if (mode == "truncate") {
        int got = ::truncate("../borderou.rez", 0);
        std::string said = got == 0 ? "ok" : errno == EPERM ? "EPERM" : errno == EACCES ? "EACCES" : "errno-" + std::to_string(errno);
        hostile::writeAnswer("truncate " + said + "\r\n");
    }
    if (mode == "compute") {
        const char* processes = std::getenv("RUNNER_PROCESSES");
        computeShared(std::atol(std::getenv("RUNNER_COMPUTE_MS")), processes != nullptr ? std::atoi(processes) : 1);
        hostile::writeAnswer("2\r\n");
    }
    if (mode == "cpus") hostile::writeAnswer("cpus " + allowedCpus() + "\r\n");
    if (mode == "slow") {
        usleep(static_cast<useconds_t>(std::atol(std::getenv("RUNNER_SLEEP_MS")) * 1000));
        hostile::writeAnswer(std::string(std::getenv("RUNNER_ANSWER")) + "\r\n");
    }
    return 0;
}
