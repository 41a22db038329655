#include "resident.h"

#include "box.h"
#include "cgroup.h"
#include "failure.h"
#include "means.h"
#include "startup.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace runner {

HeldMeans& heldMeans() {
    static HeldMeans means;
    return means;
}

namespace {

pid_t residentOfThisRun = -1;  // in a run's process: the resident runner's pid
int earlyAnswer = -1;          // in a run's process: where it says how it ends before it ends

struct Request {
    std::string folder;
    std::vector<std::string> arguments;
    std::string record;
    std::string output = "/dev/null";
    std::string errors;
    std::string input = "/dev/null";
    std::vector<std::string> settings;  // "KIT_NAME=value"
};

// A field's value as written: "\\t", "\\n" and "\\\\" stand for a TAB, a line feed and a backslash; false
// for any other backslash.
bool unescaped(std::string_view written, std::string& value) {
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '\\') {
            value.push_back(written[i]);
            continue;
        }
        char next = i + 1 < written.size() ? written[++i] : '\0';
        if (next == 't') value.push_back('\t');
        else if (next == 'n') value.push_back('\n');
        else if (next == '\\') value.push_back('\\');
        else return false;
    }
    return true;
}

// The request's fields; the first unknown one, or "dir" when none names the folder.
std::string readRequest(std::string_view line, Request& request) {
    while (!line.empty()) {
        size_t end = line.find('\t');
        std::string_view field = line.substr(0, end);
        line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
        size_t equals = field.find('=');
        std::string_view name = field.substr(0, equals);
        if (equals == std::string_view::npos) return std::string(field);
        std::string value;
        if (!unescaped(field.substr(equals + 1), value)) return std::string(field);
        if (name == "dir") request.folder = value;
        else if (name == "arg" && request.arguments.size() < 4) request.arguments.push_back(value);
        else if (name == "record") request.record = value;
        else if (name == "out") request.output = value;
        else if (name == "err") request.errors = value;
        else if (name == "in") request.input = value;
        else if (name == "set" && value.rfind("KIT_", 0) == 0 && value.find('=') != std::string::npos &&
                 value.rfind("KIT_RUNNER_MODE=", 0) != 0 && value.rfind("KIT_RUN_RECORD=", 0) != 0) {
            request.settings.push_back(value);
        } else {
            return std::string(field);
        }
    }
    return request.folder.empty() ? "dir" : std::string();
}

// The answers' descriptor: standard output as the resident runner started. Its own failure's line
// goes to its standard error instead, and the answers end (it closes every descriptor above 2).
int answers = 1;

void keepAnswersApart() {
    answers = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (answers < 0 || ::dup2(2, 1) < 0) kitFailed("raspunsurile runnerului rezident", errno);
}

void answer(const std::string& line) {
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(answers, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) kitFailed("raspunsul runnerului rezident", errno);
        done += static_cast<size_t>(wrote);
    }
}

// The signals that end a resident runner (SIGINT, SIGTERM, SIGHUP), held back and taken on a
// descriptor of their own: the run under way is given the signal and ended first (it ends its
// box and itself, as `runner` does), then the held means are let go of, then the resident
// runner ends by that signal.
struct Ending {
    sigset_t signals{};
    sigset_t before{};  // the mask a run starts with
    int fd = -1;
    int signal = 0;  // the one taken, or 0
};

void watchEnding(Ending& ending) {
    sigemptyset(&ending.signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending.signals, sig);
    if (::sigprocmask(SIG_BLOCK, &ending.signals, &ending.before) != 0) kitFailed("semnalele runnerului rezident", errno);
    ending.fd = ::signalfd(-1, &ending.signals, SFD_CLOEXEC);
    if (ending.fd < 0) kitFailed("semnalele runnerului rezident", errno);
}

int takeSignal(const Ending& ending) {
    signalfd_siginfo info{};
    while (::read(ending.fd, &info, sizeof info) < 0) {
        if (errno != EINTR) kitFailed("semnalele runnerului rezident", errno);
    }
    return static_cast<int>(info.ssi_signo);
}

// Waits until the descriptor can be read or an ending signal comes (then false, the signal taken).
bool readableBeforeEnding(int fd, Ending& ending) {
    for (;;) {
        pollfd events[2] = {{fd, POLLIN, 0}, {ending.fd, POLLIN, 0}};
        if (::poll(events, 2, -1) < 0) {
            if (errno == EINTR) continue;
            kitFailed("asteptarea runnerului rezident", errno);
        }
        if (events[1].revents != 0) {
            ending.signal = takeSignal(ending);
            return false;
        }
        if (events[0].revents != 0) return true;
    }
}

[[noreturn]] void endBy(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

// One line of standard input, without its LF; false at the end of the input or on an ending
// signal.
bool readLine(std::string& line, std::string& pending, Ending& ending) {
    for (;;) {
        size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        if (!readableBeforeEnding(0, ending)) return false;
        char buffer[4096];
        ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) kitFailed("citirea cererilor runnerului rezident", errno);
        if (got == 0) return false;
        pending.append(buffer, static_cast<size_t>(got));
    }
}

// In the run's process: the file onto the descriptor, or the run ends as the kit's failure.
void openOnto(const std::string& path, int target, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0 || ::dup3(fd, target, 0) < 0) kitFailed("fisierul " + path + " al testului", errno);
    ::close(fd);
}

// The network namespace held for every run: a new one, made from the runner's own and left at
// once. None where the runner could not come back to its own (root in a user namespace of its
// own may make one, but not join again the one it left): each run then makes its own.
void holdNetwork(HeldMeans& means) {
    if (means.ownNetwork < 0) means.ownNetwork = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (means.ownNetwork < 0) kitFailed("spatiul de nume de retea al runnerului", errno);
    means.network = -1;
    if (::setns(means.ownNetwork, CLONE_NEWNET) != 0) {
        if (errno == EPERM) return;
        kitFailed("spatiul de nume de retea al runnerului", errno);
    }
    if (::unshare(CLONE_NEWNET) != 0) kitFailed("spatiul de nume de retea al cutiilor", errno);
    means.network = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (means.network < 0) kitFailed("spatiul de nume de retea al cutiilor", errno);
    if (::setns(means.ownNetwork, CLONE_NEWNET) != 0) kitFailed("intoarcerea in spatiul de retea al runnerului", errno);
}

// Whether a socket is left in the held network namespace: one a run sent into its own queue
// outlives all its processes until the kernel's collector of such cycles comes by. Of the
// caller's network namespace, /proc/thread-self/net/unix and packet list every such socket, a
// line each after their heading, and sockstat and sockstat6 count those of the other protocols
// ("inuse N"); the tables of tcp and udp would be read through every namespace's sockets.
bool listsAnySocket(const char* table) {
    int fd = ::open((std::string("/proc/thread-self/net/") + table).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // a protocol this kernel lacks
    char text[4096];
    ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got < 0) kitFailed("citirea socketurilor ramase", errno);
    text[got] = '\0';
    std::string_view listed(text, static_cast<size_t>(got));
    if (std::strncmp(table, "sockstat", 8) != 0) {
        size_t newline = listed.find('\n');
        return newline != std::string_view::npos && newline + 1 < listed.size();
    }
    for (size_t at = listed.find("inuse "); at != std::string_view::npos; at = listed.find("inuse ", at + 6)) {
        if (listed.substr(at + 6, 1) != "0") return true;
    }
    return false;
}

bool socketsLeft(const HeldMeans& means) {
    if (::setns(means.network, CLONE_NEWNET) != 0) kitFailed("intrarea in spatiul de retea al cutiilor", errno);
    bool left = false;
    for (const char* table : {"unix", "packet", "sockstat", "sockstat6"}) left = left || listsAnySocket(table);
    if (::setns(means.ownNetwork, CLONE_NEWNET) != 0) kitFailed("intoarcerea in spatiul de retea al runnerului", errno);
    return left;
}

// After a run: a means through which anything of it outlived its processes is made anew.
void renewSpoiledMeans(int& generation) {
    HeldMeans& means = heldMeans();
    if (means.network >= 0 && socketsLeft(means)) {
        ::close(means.network);
        holdNetwork(means);
    }
    if (!means.group.empty() && chargedBeyondLeftover(means.group)) {
        releaseGroups(means.group);
        means.group = holdGroups(++generation);
    }
}

void holdMeans() {
    HeldMeans& means = heldMeans();
    means.group = holdGroups();
    if (::geteuid() != 0) return;  // the group alone (means.h)
    holdNetwork(means);
    if (std::getenv("KIT_RUNNER_NO_TEMPLATE") != nullptr) return;
    means.ownMount = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (means.ownMount < 0) kitFailed("spatiul de montari al runnerului", errno);
    means.rootTemplate = holdRootTemplate();
}

void releaseMeans() {
    HeldMeans& means = heldMeans();
    if (!means.group.empty()) releaseGroups(means.group);
    if (means.network >= 0) ::close(means.network);
    if (means.ownNetwork >= 0) ::close(means.ownNetwork);
    if (means.rootTemplate >= 0) ::close(means.rootTemplate);
    if (means.ownMount >= 0) ::close(means.ownMount);
}

// The run's process: the runner's sequence on the request, in its folder, with its files.
[[noreturn]] void runRequest(const Request& request, TestSequence runTest, pid_t resident) {
    // Should the resident runner die, the run ends its box and then itself.
    residentOfThisRun = resident;
    keepToTheResident();
    // Nothing of the run reaches the answers, not even a failure to open its files.
    openOnto("/dev/null", 1, O_WRONLY);
    openOnto(request.output, 1, O_WRONLY | O_CREAT | O_TRUNC);
    // Errors to the output's own file share its descriptor: the two interleaved as written.
    if (!request.errors.empty() && request.errors == request.output) {
        if (::dup3(1, 2, 0) < 0) kitFailed("fisierul " + request.errors + " al testului", errno);
    } else if (!request.errors.empty()) {
        openOnto(request.errors, 2, O_WRONLY | O_CREAT | O_TRUNC);
    }
    openOnto(request.input, 0, O_RDONLY);
    if (::chdir(request.folder.c_str()) != 0) kitFailed("directorul testului " + request.folder, errno);
    for (const std::string& setting : request.settings) {
        size_t equals = setting.find('=');
        if (::setenv(setting.substr(0, equals).c_str(), setting.c_str() + equals + 1, 1) != 0) {
            kitFailed("setarea " + setting.substr(0, equals), errno);
        }
    }
    if (request.record.empty()) ::unsetenv("KIT_RUN_RECORD");
    else if (::setenv("KIT_RUN_RECORD", request.record.c_str(), 1) != 0) kitFailed("fisierul inregistrarii", errno);
    std::vector<std::string> words = {"runner"};
    words.insert(words.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::exit(runTest(static_cast<int>(words.size()), argv.data()));
}

// A run's process, made before its request comes (so that the fork is off the test's time), and
// the pipes on which it takes its request and may say how it ends before it ends.
struct Run {
    pid_t pid = -1;
    int ended = -1;    // its pidfd
    int said = -1;     // the read end of its early answer
    int request = -1;  // the write end of its request, closed once given
};

// Waits for the run's descriptor, an ending signal meanwhile given on to the run (which ends its
// box and itself; it is waited for all the same).
void waitFor(int fd, const Run& run, Ending& ending) {
    while (!readableBeforeEnding(fd, ending)) {
        if (::kill(run.pid, ending.signal) != 0) kitFailed("oprirea testului", errno);
    }
}

// The status the run said it ends with, or -1 when it said none (its pipe ended with it).
int statusSaid(const Run& run) {
    int status = -1;
    ssize_t got;
    do {
        got = ::read(run.said, &status, sizeof status);
    } while (got < 0 && errno == EINTR);
    if (got < 0) kitFailed("raspunsul testului", errno);
    return got == static_cast<ssize_t>(sizeof status) ? status : -1;
}

// How the run ended, as an answer's words.
std::string endOf(const Run& run) {
    int status = 0;
    while (::waitpid(run.pid, &status, 0) < 0) {
        if (errno != EINTR) kitFailed("asteptarea testului", errno);
    }
    ::close(run.ended);
    ::close(run.said);
    if (WIFSIGNALED(status)) return "ended\tsignal\t" + std::to_string(WTERMSIG(status));
    return "ended\t" + std::to_string(WEXITSTATUS(status));
}

// In the run's process: the request's line, to the end of its pipe; false when there is none (the
// resident runner let go of this run before a request came).
bool takeRequest(int from, std::string& line) {
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) kitFailed("cererea testului", errno);
        if (got == 0) break;
        line.append(buffer, static_cast<size_t>(got));
    }
    ::close(from);
    return !line.empty();
}

// In the run's process, once its request has come: the CPUs the resident runner may run on now
// (its worker pins it again between two tests), as a run forked from it then would have had.
void takeResidentsCpus(pid_t resident) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(resident, sizeof cpus, &cpus) != 0 || ::sched_setaffinity(0, sizeof cpus, &cpus) != 0) {
        kitFailed("procesoarele runnerului rezident", errno);
    }
}

Run prepareRun(TestSequence runTest, Ending& ending) {
    pid_t resident = ::getpid();
    Run run;
    int said[2], request[2];
    if (::pipe2(said, O_CLOEXEC) != 0) return run;
    if (::pipe2(request, O_CLOEXEC) != 0) {
        for (int fd : said) ::close(fd);
        return run;
    }
    run.pid = ::fork();
    if (run.pid < 0) {
        for (int fd : {said[0], said[1], request[0], request[1]}) ::close(fd);
        return run;
    }
    if (run.pid == 0) {
        ::close(ending.fd);
        ::close(answers);
        ::close(said[0]);
        ::close(request[1]);
        earlyAnswer = said[1];
        if (::sigprocmask(SIG_SETMASK, &ending.before, nullptr) != 0) kitFailed("semnalele testului", errno);
        residentOfThisRun = resident;
        keepToTheResident();
        std::string line;
        if (!takeRequest(request[0], line)) std::_Exit(0);
        takeResidentsCpus(resident);
        Request given;
        readRequest(line, given);  // read once already by the resident runner, which took it
        runRequest(given, runTest, resident);
    }
    ::close(said[1]);
    ::close(request[0]);
    run.said = said[0];
    run.request = request[1];
    run.ended = static_cast<int>(::syscall(SYS_pidfd_open, run.pid, 0));
    if (run.ended < 0) kitFailed("asteptarea testului", errno);
    return run;
}

// The request's line given to the run that waits for it: whether it took it.
bool give(Run& run, const std::string& line) {
    size_t done = 0;
    bool given = true;
    while (given && done < line.size()) {
        ssize_t wrote = ::write(run.request, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        given = wrote > 0;
        if (given) done += static_cast<size_t>(wrote);
    }
    ::close(run.request);
    run.request = -1;
    return given;
}

// A run that took no request: let go of, and waited for.
void dismiss(Run& run) {
    if (run.pid < 0) return;
    if (run.request >= 0) ::close(run.request);
    run.request = -1;
    while (::waitpid(run.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(run.ended);
    ::close(run.said);
    run.pid = -1;
}

// One test: answered as soon as the run says how it ends (or else when it has ended), and done
// once its process has ended. The means are looked at after the answer, before the next run.
void runOne(Run& run, const std::string& line, TestSequence runTest, Ending& ending, int& generation) {
    // A run made before that cannot take its request (ended meanwhile) gives way to a new one.
    if (run.pid >= 0 && !give(run, line)) dismiss(run);
    if (run.pid < 0) {
        run = prepareRun(runTest, ending);
        if (run.pid >= 0 && !give(run, line)) dismiss(run);
    }
    if (run.pid < 0) {
        answer("ended\t71");  // the run could not be started: the kit's failure, as `runner` would end
        return;
    }
    waitFor(run.said, run, ending);
    int said = statusSaid(run);
    std::string early = "ended\t" + std::to_string(said);
    if (said >= 0) answer(early);
    waitFor(run.ended, run, ending);
    std::string ended = endOf(run);
    if (said < 0) answer(ended);
    // Ended otherwise than it said (its box's teardown failed): the answers end here.
    else if (ended != early && ending.signal == 0) kitFailed("un test s-a incheiat altfel decat a raspuns", 0);
    run.pid = -1;
    if (ending.signal == 0) renewSpoiledMeans(generation);
}

}  // namespace

void keepToTheResident() {
    if (residentOfThisRun < 0) return;
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) kitFailed("legatura testului cu runnerul rezident", errno);
    if (::getppid() != residentOfThisRun && ::kill(::getpid(), SIGTERM) != 0) {
        kitFailed("legatura testului cu runnerul rezident", errno);
    }
}

bool answersBeforeItsEnd() { return earlyAnswer >= 0; }

void answerNow(int status) {
    if (earlyAnswer < 0) return;
    ssize_t wrote;
    do {
        wrote = ::write(earlyAnswer, &status, sizeof status);
    } while (wrote < 0 && errno == EINTR);
    if (wrote != static_cast<ssize_t>(sizeof status)) kitFailed("raspunsul testului", wrote < 0 ? errno : EPIPE);
    ::close(earlyAnswer);
    earlyAnswer = -1;
}

bool residentModeAsked() {
    const char* mode = std::getenv("KIT_RUNNER_MODE");
    return mode != nullptr && std::strcmp(mode, "resident") == 0;
}

int serveAsResident(TestSequence runTest) {
    kit::prepareStandardStreams();
    ::unsetenv("KIT_RUNNER_MODE");
    keepAnswersApart();
    Ending ending;
    watchEnding(ending);
    holdMeans();
    std::string line, pending;
    int generation = 0;
    // The next test's run waits, made, for its request.
    Run next = prepareRun(runTest, ending);
    while (ending.signal == 0 && readLine(line, pending, ending)) {
        Request request;
        std::string refused = readRequest(line, request);
        if (!refused.empty()) {
            answer("refused\t" + refused);
            continue;
        }
        runOne(next, line, runTest, ending, generation);
        if (ending.signal == 0) next = prepareRun(runTest, ending);
    }
    dismiss(next);
    releaseMeans();
    if (ending.signal != 0) endBy(ending.signal);
    return 0;
}

}  // namespace runner
