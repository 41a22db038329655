// floor_measure: the box at the machine's floor, each figure beside its reference.
//
//   floor_measure <bin folder> <runner before the box> [seconds per width] [runs of one test]
//
// One test of the job task (3 jobs, a correct answer) is run in ways that each have a contest
// folder of their own: the runner of <bin folder> (`job` the contestant, `eval` the checker), the
// runner of <bin folder> in its resident mode (one process for all the tests of a worker), the
// runner before the box (an earlier build, the same way), and `job` then `eval` started directly.
//   one test    the ways in turn on one CPU (the tool's own, pinned), each after a pause of 5 ms
//               (what a resident runner does after its answer is not timed under the next way),
//               after five rounds not counted: the median of each and its median excess over the
//               two run directly.
//   runs/s      1, 4, 8 and 15 workers at once, each pinned to a CPU of its own and running the
//               test over and over for the seconds given: the tests ended per second in all, and
//               this runner's figure as a share of the runner's before the box.
//   means       what each means of the box costs alone: a process made with the namespaces
//               named (and ended at once), and a control group made and removed against one
//               reset, and the box's root built per run against a template made once and copied
//               per run with its own places added, in microseconds at one worker and in operations
//               per second at 15.
// Run as root for the box's whole set of means; prints in microseconds and runs a second.
#include "timing.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using timing::contestFolder;
using timing::medianOf;
using timing::microsecondsOfRun;

namespace {

void pinTo(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

// The CPUs of the tool's affinity, from the last: workers take them in that order, so that a
// few workers keep off the first CPU, where the system's own work tends to gather.
std::vector<int> processorsFromTheLast() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return {0};
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

int processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

// One way of running the test: a name, and one run of it in its folder.
struct Way {
    std::string name;
    std::function<void(const fs::path& folder)> runOnce;
};

// The resident runner of one worker: requests on its standard input, answers on its output.
class Resident {
public:
    Resident(const std::string& runner, const fs::path& folder) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            std::perror("pipe2");
            std::exit(1);
        }
        pid_ = fork();
        if (pid_ < 0) {
            std::perror("fork");
            std::exit(1);
        }
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            if (chdir(folder.c_str()) != 0) _exit(126);
            setenv("KIT_RUNNER_MODE", "resident", 1);
            execl(runner.c_str(), runner.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        requests_ = in[1];
        answers_ = fdopen(out[0], "r");
    }
    ~Resident() {
        close(requests_);
        fclose(answers_);
        waitpid(pid_, nullptr, 0);
    }
    void runTest(const fs::path& folder) {
        std::string request = "dir=" + folder.string() + "\targ=job\targ=1\targ=Ana\targ=1\n";
        if (write(requests_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
            std::perror("write to the resident runner");
            std::exit(1);
        }
        char line[256];
        if (fgets(line, sizeof line, answers_) == nullptr || std::strncmp(line, "ended\t1\n", 8) != 0) {
            std::fprintf(stderr, "the resident runner did not end the test as the runner does: %s\n",
                         std::feof(answers_) ? "(no answer)" : line);
            _exit(1);
        }
    }

private:
    pid_t pid_ = -1;
    int requests_ = -1;
    FILE* answers_ = nullptr;
};

// Whether the runner has a resident mode that answers a test.
bool hasResidentMode(const std::string& runner, const fs::path& folder) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        Resident resident(runner, folder);
        resident.runTest(folder);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<Way> waysOfOneTest(const fs::path& bin, const std::string& before, const fs::path& root) {
    std::string runner = (bin / "runner").string();
    std::vector<Way> ways;
    ways.push_back({"runner", [runner](const fs::path& folder) {
                        microsecondsOfRun({runner, "job", "1", "Ana", "1"}, folder);
                    }});
    // One resident runner per process that uses this way (a worker, or the tool itself).
    if (hasResidentMode(runner, contestFolder(root, "probe", bin))) {
        ways.push_back({"resident runner", [runner](const fs::path& folder) {
                            static Resident* resident = nullptr;
                            if (resident == nullptr) resident = new Resident(runner, folder);
                            resident->runTest(folder);
                        }});
    } else {
        std::printf("(the runner has no resident mode: its column is left out)\n");
    }
    ways.push_back({"runner before the box", [before](const fs::path& folder) {
                        microsecondsOfRun({before, "job", "1", "Ana", "1"}, folder);
                    }});
    ways.push_back({"job and eval directly", [](const fs::path& folder) {
                        microsecondsOfRun({(folder / "job").string()}, folder);
                        microsecondsOfRun({(folder / "eval").string(), "1", "Ana", "1"}, folder);
                    }});
    return ways;
}

// A pause after each way, not counted: a resident runner tears its box down after its answer, and
// that work would otherwise fall on the way timed next on the same CPU. The tool yields the CPU
// meanwhile rather than sleep, so that the CPU does not go idle (a virtual machine's idle CPU
// wakes late, which would add to every way).
void settle() {
    int64_t end = kit::monotonicNanoseconds() + 5'000'000;
    while (kit::monotonicNanoseconds() < end) sched_yield();
}

// The ways in turn, each in its folder, on the tool's own CPU.
void measureOneTest(const std::vector<Way>& ways, const fs::path& root, const fs::path& bin, int runs) {
    std::vector<fs::path> folders;
    for (size_t w = 0; w < ways.size(); ++w) folders.push_back(contestFolder(root, "one" + std::to_string(w), bin));
    std::vector<std::vector<double>> times(ways.size()), excess(ways.size());
    const size_t direct = ways.size() - 1;
    for (int i = -5; i < runs; ++i) {
        std::vector<double> round;
        for (size_t w = 0; w < ways.size(); ++w) {
            int64_t start = kit::monotonicNanoseconds();
            ways[w].runOnce(folders[w]);
            round.push_back((kit::monotonicNanoseconds() - start) / 1000.0);
            settle();
        }
        if (i < 0) continue;
        for (size_t w = 0; w < ways.size(); ++w) {
            times[w].push_back(round[w]);
            excess[w].push_back(round[w] - round[direct]);
        }
    }
    std::printf("one test, medians of %d rounds on CPU %d:\n", runs, sched_getcpu());
    for (size_t w = 0; w < ways.size(); ++w) {
        std::printf("  %-24s %7.0f us", ways[w].name.c_str(), medianOf(times[w]));
        if (w != direct) std::printf("   %+6.0f us over job and eval directly", medianOf(excess[w]));
        std::printf("\n");
    }
}

// Workers at once, each pinned to a CPU of its own, running the way for the seconds given: the
// tests ended per second in all.
double runsPerSecond(const Way& way, int workers, double seconds, const fs::path& root, const fs::path& bin,
                     int cpus) {
    static int round = 0;
    ++round;
    std::vector<fs::path> folders;
    for (int k = 0; k < workers; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "w%d-%d", round, k);
        folders.push_back(contestFolder(root, name, bin));
    }
    int counts[2];
    if (pipe(counts) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    int64_t start = kit::monotonicNanoseconds();
    int64_t deadline = start + static_cast<int64_t>(seconds * 1e9);
    std::vector<pid_t> pids;
    std::fflush(stdout);
    for (int k = 0; k < workers; ++k) {
        pid_t pid = fork();
        if (pid == 0) {
            close(counts[0]);
            pinTo(processorsFromTheLast()[k % cpus]);
            long done = 0;
            while (kit::monotonicNanoseconds() < deadline) {
                way.runOnce(folders[k]);
                ++done;
            }
            if (write(counts[1], &done, sizeof done) != sizeof done) _exit(1);
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(counts[1]);
    long total = 0, one = 0;
    while (read(counts[0], &one, sizeof one) == sizeof one) total += one;
    close(counts[0]);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    double elapsed = (kit::monotonicNanoseconds() - start) / 1e9;
    return total / elapsed;
}

void measureWidths(const std::vector<Way>& ways, const fs::path& root, const fs::path& bin, double seconds) {
    int cpus = processorCount();
    std::printf("tests a second in all, %.1f s a width, workers pinned one to a CPU (%d CPUs):\n", seconds, cpus);
    std::printf("  %-8s", "workers");
    for (const Way& way : ways) std::printf(" %24s", way.name.c_str());
    std::printf("   runner / before%s\n", ways.size() > 3 ? "   resident / before" : "");
    for (int workers : {1, 4, 8, 15}) {
        std::vector<double> rates;
        for (const Way& way : ways) rates.push_back(runsPerSecond(way, workers, seconds, root, bin, cpus));
        std::printf("  %-8d", workers);
        for (double rate : rates) std::printf(" %24.0f", rate);
        size_t beforeBox = ways.size() - 2;
        std::printf("   %15.2f", rates[0] / rates[beforeBox]);
        if (ways.size() > 3) std::printf("   %17.2f", rates[1] / rates[beforeBox]);
        std::printf("\n");
    }
}

// ---- the cost of each means alone ----

struct CloneArguments {
    uint64_t flags = 0, pidfd = 0, childTid = 0, parentTid = 0, exitSignal = SIGCHLD, stack = 0, stackSize = 0, tls = 0;
};

// A process made with the namespaces given, ended at once and waited for; joins the held network
// namespace first when there is one.
void namespacedProcess(uint64_t flags, int heldNetwork) {
    pid_t outer = fork();
    if (outer == 0) {
        if (heldNetwork >= 0 && setns(heldNetwork, CLONE_NEWNET) != 0) _exit(1);
        CloneArguments arguments;
        arguments.flags = flags;
        pid_t pid = static_cast<pid_t>(syscall(SYS_clone3, &arguments, sizeof arguments));
        if (pid == 0) _exit(0);
        if (pid < 0) _exit(2);
        int status = 0;
        waitpid(pid, &status, 0);
        _exit(0);
    }
    int status = 0;
    waitpid(outer, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a process with namespaces %#llx could not be made\n", static_cast<unsigned long long>(flags));
        std::exit(1);
    }
}

const char* const Controllers[] = {"/sys/fs/cgroup/memory", "/sys/fs/cgroup/pids", "/sys/fs/cgroup/cpuacct"};

bool writeText(const std::string& path, const char* text) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool done = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    return close(fd) == 0 && done;
}

void groupMadeAndRemoved(const std::string& name) {
    for (const char* controller : Controllers) {
        std::string path = std::string(controller) + "/" + name;
        if (mkdir(path.c_str(), 0700) != 0) std::perror("mkdir of a control group");
        writeText(path + (controller == Controllers[0] ? "/memory.limit_in_bytes" : "/cgroup.procs"),
                  controller == Controllers[0] ? "268435456" : "");
    }
    for (const char* controller : Controllers) rmdir((std::string(controller) + "/" + name).c_str());
}

void groupReset(const std::string& name) {
    std::string memory = std::string(Controllers[0]) + "/" + name;
    writeText(memory + "/memory.max_usage_in_bytes", "0");
    writeText(memory + "/memory.limit_in_bytes", "268435456");
    writeText(std::string(Controllers[1]) + "/" + name + "/pids.max", "64");
    writeText(std::string(Controllers[2]) + "/" + name + "/cpuacct.usage", "0");
}

// The operation done over and over by 15 workers at once for the seconds given, and alone: its
// cost alone in microseconds and its operations per second in all at 15.
void measureMeans(const char* name, const std::function<void(int worker)>& operation, double seconds) {
    std::vector<double> alone;
    for (int i = 0; i < 200; ++i) {
        int64_t start = kit::monotonicNanoseconds();
        operation(0);
        alone.push_back((kit::monotonicNanoseconds() - start) / 1000.0);
    }
    int counts[2];
    if (pipe(counts) != 0) std::exit(1);
    int64_t start = kit::monotonicNanoseconds();
    int64_t deadline = start + static_cast<int64_t>(seconds * 1e9);
    int cpus = processorCount();
    std::vector<pid_t> pids;
    std::fflush(stdout);
    for (int k = 0; k < 15; ++k) {
        pid_t pid = fork();
        if (pid == 0) {
            close(counts[0]);
            pinTo(processorsFromTheLast()[k % cpus]);
            long done = 0;
            while (kit::monotonicNanoseconds() < deadline) {
                operation(k);
                ++done;
            }
            if (write(counts[1], &done, sizeof done) != sizeof done) _exit(1);
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(counts[1]);
    long total = 0, one = 0;
    while (read(counts[0], &one, sizeof one) == sizeof one) total += one;
    close(counts[0]);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    double elapsed = (kit::monotonicNanoseconds() - start) / 1e9;
    std::printf("  %-52s %7.0f us alone %9.0f a second at 15\n", name, medianOf(alone), total / elapsed);
}

// ---- the box's root: built for each run, against a template made once and copied per run ----

const char* const RootPlaces[] = {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/bin", "/sbin", "/etc"};
const char* const RootDevices[] = {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"};

bool boundReadOnly(const char* source, const std::string& target, bool recursive) {
    if (mount(source, target.c_str(), nullptr, MS_BIND | (recursive ? MS_REC : 0), nullptr) != 0) return false;
    return mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

// The read-only part of a box's root as the runner builds it, at the folder: a memory file system,
// the system's places bound read-only (a link made again as a link), the devices bound, the places
// of a run's own made, all of it read-only at the end.
bool buildReadOnlyPart(const std::string& at) {
    if (mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=67108864,mode=0755") != 0) return false;
    for (const char* place : RootPlaces) {
        struct stat st {};
        if (lstat(place, &st) != 0) continue;
        std::string target = at + place;
        if (S_ISLNK(st.st_mode)) {
            char link[4096];
            ssize_t got = readlink(place, link, sizeof link - 1);
            if (got < 0) return false;
            link[got] = '\0';
            if (symlink(link, target.c_str()) != 0) return false;
            continue;
        }
        if (mkdir(target.c_str(), 0755) != 0 || !boundReadOnly(place, target, true)) return false;
    }
    if (mkdir((at + "/dev").c_str(), 0755) != 0) return false;
    for (const char* device : RootDevices) {
        int fd = open((at + device).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || close(fd) != 0) return false;
        if (mount(device, (at + device).c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    }
    for (const char* own : {"/work", "/tmp", "/dev/shm", "/proc"}) {
        if (mkdir((at + own).c_str(), 0755) != 0) return false;
    }
    return mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

// A run's own places on the root at the folder: one fresh memory file system on /work, two
// folders of it bound onto /tmp and /dev/shm, and a /proc of the run's PID namespace.
bool addOwnPlaces(const std::string& at) {
    std::string work = at + "/work";
    if (mount("tmpfs", work.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=67108864,mode=0755") != 0) return false;
    for (const auto& [folder, onto] : {std::pair{"/work/.tmp", "/tmp"}, std::pair{"/work/.shm", "/dev/shm"}}) {
        if (mkdir((at + folder).c_str(), 01777) != 0) return false;
        if (mount((at + folder).c_str(), (at + onto).c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    }
    return mount("proc", (at + "/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, nullptr) == 0;
}

// Today's way, in a new mount and PID namespace: the whole root built, pivoted into, the old
// root detached.
int rootBuiltHere(const std::string& at) {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 3;
    if (!buildReadOnlyPart(at) || !addOwnPlaces(at)) return 4;
    if (chdir(at.c_str()) != 0 || syscall(SYS_pivot_root, ".", ".") != 0 || umount2(".", MNT_DETACH) != 0) return 5;
    return chdir("/") == 0 ? 0 : 6;
}

// A process made in a new mount and PID namespace that does the work given there (0: done), waited
// for; joins the template's mount namespace first when one is given, so that its own is a copy of it.
void rootedProcess(int templateNamespace, const std::function<int()>& work) {
    pid_t outer = fork();
    if (outer == 0) {
        if (templateNamespace >= 0 && setns(templateNamespace, CLONE_NEWNS) != 0) _exit(1);
        CloneArguments arguments;
        arguments.flags = CLONE_NEWNS | CLONE_NEWPID;
        pid_t pid = static_cast<pid_t>(syscall(SYS_clone3, &arguments, sizeof arguments));
        if (pid == 0) _exit(work());
        if (pid < 0) _exit(2);
        int status = 0;
        waitpid(pid, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 7);
    }
    int status = 0;
    waitpid(outer, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a box's root could not be made (step %d)\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        std::exit(1);
    }
}

// The template: a process in a mount namespace of its own whose root is the read-only part, built
// once; its namespace, or -1.
pid_t holdTemplate(const std::string& at, int& templateNamespace) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    std::fflush(stdout);
    pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        char done = 1;
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !buildReadOnlyPart(at) || chdir(at.c_str()) != 0 || syscall(SYS_pivot_root, ".", ".") != 0 ||
            umount2(".", MNT_DETACH) != 0 || chdir("/") != 0) {
            done = 0;
        }
        if (write(ready[1], &done, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char done = 0;
    if (read(ready[0], &done, 1) != 1) done = 0;
    close(ready[0]);
    templateNamespace = done ? open(("/proc/" + std::to_string(holder) + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC) : -1;
    return holder;
}

void measureRoots(double seconds, const fs::path& root) {
    if (geteuid() != 0) {
        std::printf("  the box's root: not measured (needs root)\n");
        return;
    }
    std::string at = (root / "box-root").string();
    fs::create_directories(at);
    measureMeans("the root built per run (pivot_root, old root detached)", [at](int) {
        rootedProcess(-1, [at] { return rootBuiltHere(at); });
    }, seconds);
    int templateNamespace = -1;
    pid_t holder = holdTemplate(at, templateNamespace);
    if (templateNamespace >= 0) {
        measureMeans("a template root copied, its own places added", [templateNamespace](int) {
            rootedProcess(templateNamespace, [] { return addOwnPlaces("") ? 0 : 4; });
        }, seconds);
        close(templateNamespace);
    } else {
        std::printf("  a template root: could not be made\n");
    }
    if (holder > 0) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
}

void measureAllMeans(double seconds, const fs::path& root) {
    std::printf("the cost of each means (a process made and ended with it, or the group's work of a run):\n");
    const uint64_t five = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS;
    measureMeans("a process, no namespace", [](int) { namespacedProcess(0, -1); }, seconds);
    measureMeans("user, PID, mount, IPC, UTS namespaces", [five](int) { namespacedProcess(five, -1); }, seconds);
    measureMeans("the same and a network namespace of its own",
                 [five](int) { namespacedProcess(five | CLONE_NEWNET, -1); }, seconds);
    // A network namespace held by the tool (made once), joined before the user namespace.
    int held = -1;
    std::fflush(stdout);
    pid_t holder = fork();
    if (holder == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(1);
        pause();
        _exit(0);
    }
    usleep(20000);
    held = open(("/proc/" + std::to_string(holder) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    if (held >= 0 && geteuid() == 0) {
        measureMeans("the five, a held network namespace joined first", [five, held](int) { namespacedProcess(five, held); },
                     seconds);
    } else {
        std::printf("  a held network namespace: not measured (needs root)\n");
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    if (held >= 0) close(held);
    measureRoots(seconds, root);
    struct stat st {};
    if (geteuid() != 0 || stat(Controllers[0], &st) != 0) {
        std::printf("  control groups: not measured (needs root and version 1 groups)\n");
        return;
    }
    std::string prefix = "kit-floor-measure-" + std::to_string(getpid()) + "-";
    measureMeans("three control groups made and removed",
                 [prefix](int worker) { groupMadeAndRemoved(prefix + std::to_string(worker)); }, seconds);
    for (int k = 0; k < 15; ++k) {
        for (const char* controller : Controllers) mkdir((std::string(controller) + "/" + prefix + std::to_string(k)).c_str(), 0700);
    }
    measureMeans("three held control groups reset",
                 [prefix](int worker) { groupReset(prefix + std::to_string(worker)); }, seconds);
    for (int k = 0; k < 15; ++k) {
        for (const char* controller : Controllers) rmdir((std::string(controller) + "/" + prefix + std::to_string(k)).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: floor_measure <bin folder> <runner before the box> [seconds per width] [runs]\n");
        return 64;
    }
    fs::path bin = fs::absolute(argv[1]);
    std::string before = fs::absolute(argv[2]).string();
    double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
    int runs = argc > 4 ? std::atoi(argv[4]) : 200;
    char pattern[] = "/tmp/kit-floor-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path root = pattern;
    std::vector<Way> ways = waysOfOneTest(bin, before, root);
    std::fflush(stdout);
    pid_t one = fork();
    if (one == 0) {
        pinTo(processorsFromTheLast()[0]);
        measureOneTest(ways, root, bin, runs);
        std::fflush(stdout);
        _exit(0);
    }
    waitpid(one, nullptr, 0);
    measureWidths(ways, root, bin, seconds);
    measureAllMeans(seconds, root);
    fs::remove_all(root);
    return 0;
}
