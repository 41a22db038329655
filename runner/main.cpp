// runner: runs a contestant's program on one test under the limit of 37 timer ticks (about two
// seconds), then shows the time and starts the checker, or records the time-out.
//
// Arguments: 1 the contestant's program (found without regard to case, a missing ".exe" ending
// tolerated), 2 and 3 passed on to the checker, 4 passed on to the checker and the test label of
// the time-out lines. Missing arguments are empty. Settings from the environment: settings.h.
//
// Lines written (standard output, CR LF), after what the program wrote (output.h):
//   "<seconds> secunde!"   the program ended within the limit: the tick count at its end / 18.19,
//                          three decimals; then the checker "eval.exe" of the current directory
//                          runs with the command tail "<arg 2> <arg 3> <arg 4>"
//   "Time Limit Exceeded !!"  the program was ended at the 37th tick boundary
//   "Runtime error NNN at 0007:0000."  the program's own file could not be started (failure.h),
//                          or the checker could not be started
//   "Eroare a trusei: <what failed> (<errno name>)."  the system refused the runner something
//                          before the program ran, or in its control of the run (failure.h)
//   "Runtime error NNN at 0001:0000." (0003, 0004)  a time-out line could not be recorded
// Files of the current directory, appended to, never created, on a time-out only:
//   "borderou.rez"  "Testul " <arg 4 right-aligned in 2> "  Timp depasit 0 puncte"
//   "log.txt"       "T " <arg 4> " : 0"
// The program runs in a box (box.h) with a copy of "<task>.in"; its answer comes back after a run
// within the limit (staging.h). The run record: record.h.
// Exit status: 1 the checker was started (whatever it then did); 0 after a time-out; the
// run-time error number when the program (2 missing, 5 may not be run, 11 not a program) or the
// checker could not be started, or a time-out line could not be recorded; 64 a setting refused;
// 71 the kit's failure. Ended by SIGTERM or SIGHUP, it ends the box and then itself by that
// signal.
//
// A compile instead (KIT_COMPILE_SOURCE, compile.h), or a stream run (KIT_RUN_INPUT, stream.h):
// arguments 1 the program, the rest its own arguments; its standard error shown as a program's
// output is, nothing else; exit status 0 the program ran (the run record says how it ended), the
// run-time error number when it could not be started, 64 a setting refused, 71 the kit's failure.
#include "startup.h"
#include "args.h"
#include "box.h"
#include "cgroup.h"
#include "compile.h"
#include "failure.h"
#include "cpu.h"
#include "keeper.h"
#include "landlock.h"
#include "lockdown.h"
#include "numbers.h"
#include "output.h"
#include "place.h"
#include "process.h"
#include "record.h"
#include "resident.h"
#include "runwords.h"
#include "settings.h"
#include "staging.h"
#include "stop.h"
#include "stream.h"
#include "textout.h"

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

namespace {

using namespace runner;

std::string rightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void appendLine(const std::string& file, const std::string& line) {
    kit::TextOut out;
    out.append(file);
    out.writeLine(line);
    out.close();
}

void recordTimeOut(const std::string& label) {
    appendLine("borderou.rez", "Testul " + rightAligned(label, 2) + "  Timp depasit 0 puncte");
    appendLine("log.txt", "T " + label + " : 0");
}

// A warning that cannot be shown changes nothing of the run.
void warn(std::string_view line) { [[maybe_unused]] ssize_t written = ::write(2, line.data(), line.size()); }

// An unprivileged user namespace keeps every group of the runner's: the program holds them too.
void warnSupplementaryGroups(const std::vector<std::string>& hidden, bool boxed) {
    std::string line = "Atentie: utilizatorul runner-ului are grupuri suplimentare, pe care le are si programul "
                       "concurentului; ";
    if (!boxed) {
        line += "fara cutie nu se ascunde nimic";
    } else if (hidden.empty()) {
        line += "in cutie nu a fost de ascuns nimic";
    } else {
        line += "in cutie s-au ascuns:";
        for (const std::string& name : hidden) line += " /etc/" + name;
    }
    warn(line + ". Porniti runner-ul ca un utilizator fara grupuri suplimentare.\n");
}

// The means of confinement in force, as the run record names them.
std::string confinementOf(const Box& box, long landlock, const Cgroup& cgroup) {
    std::string means;
    if (box.kind() == BoxKind::UserNamespace) means += "user-ns ";
    if (box.kind() != BoxKind::None) means += "pid-ns mount-ns ipc-ns net-ns uts-ns ";
    if (landlock > 0) means += landlockWord(landlock) + " ";
    means += "seccomp rlimits ";
    if (cgroup.present()) means += cgroup.version() == 2 ? "cgroup2 " : "cgroup ";
    if (box.userIsBoxUser()) means += "box-uid ";
    means.pop_back();
    return means;
}

// How the program ended, a limit named where one is known.
std::string endedBy(const WatchOutcome& watched, const ExitOf& exit, const GroupFacts& group, bool privateFull) {
    std::string_view word = kit::EndedByItself;
    if (watched.how == Watch::TimeOut) word = kit::EndedByTimeOut;
    else if (watched.how != Watch::EndedByItself) word = kit::EndedByInterrupt;
    else if (group.memoryReached) word = kit::EndedByMemory;
    else if (group.processesReached) word = kit::EndedByProcesses;
    else if (exit.bySignal && exit.value == SIGXFSZ) word = kit::EndedByFileSize;
    else if (privateFull) word = kit::EndedByPrivateDirectory;
    return std::string(word);
}

[[noreturn]] void notStarted(const Settings& settings, int number, const std::string& confinement) {
    if (!settings.runRecord.empty()) {
        RunFacts facts;
        facts.exitValue = number;
        facts.endedBy = "not-started";
        facts.confinement = confinement;
        writeRunRecord(settings.runRecord, facts);
    }
    kit::runtimeError(number, kit::Place::Start);
}

// Where the program runs: its box, or beside the runner where no box can be built (place.h);
// the control group either way.
struct RunPlace {
    Box box;
    Cgroup cgroup;
    std::unique_ptr<ProgramPlace> where;

    RunPlace(const Settings& settings, const kit::ProgramFile& contestant, long landlock, BoxCpu& cpu)
        : box(settings, contestant, landlock),
          // Made while the box's first process builds the root.
          cgroup(settings.limits, box.kind() != BoxKind::None) {
        // Meanwhile too: the interference is counted from here, and the group held to the CPU.
        cpu.startWatch();
        cgroup.holdTo(cpu.cpu());
        box.waitUntilBuilt();
        if (box.error() != 0) kitFailed(box.failedStep(), box.failedError());
        bool boxed = box.kind() != BoxKind::None;
        if (::geteuid() != 0 && hasSupplementaryGroups()) warnSupplementaryGroups(box.hiddenFiles(), boxed);
        where = boxed ? placeInBox(box, settings) : placeBeside(box, settings, contestant, landlock);
        warn(landlockShortfallLine(landlock, boxed));
    }
};

// The limits and the files of the program's own process.
Lockdown lockdownFor(const Settings& settings, const RunPlace& place, const ProgramOutput& output, int cpu,
                     const ProgramEnvironment& environment) {
    Lockdown lockdown;
    lockdown.cpu = cpu;
    lockdown.environment = environment.data();
    lockdown.limits = settings.limits;
    // Where a control group holds the box's total memory, that total is the limit a program meets
    // (and the record can name); the address space of each process is then held at twice it, a
    // bound that only a program reserving far more than it uses would reach.
    if (place.cgroup.present()) lockdown.limits.memoryBytes = 2 * settings.limits.memoryBytes;
    lockdown.output = output.writeFd();
    // A control group counts the processes where there is one (and says when the limit was
    // reached); otherwise RLIMIT_NPROC, which counts the box's processes alone: in the box's own
    // user namespace, or as the box user that a root runner took for this run alone. Beside the
    // runner it would take in every process of the organiser's user.
    lockdown.countProcesses = !place.cgroup.present() && place.box.kind() != BoxKind::None;
    lockdown.extraProcesses = place.box.kind() == BoxKind::UserNamespace ? 1 : 0;  // the box's first process
    for (int i = 0; i < GroupControllers; ++i) {
        lockdown.cgroupProcs[i] = place.cgroup.present() ? place.cgroup.procs()[i] : -1;
    }
    lockdown.cgroupNamespace = place.cgroup.present() && place.cgroup.version() == 2;
    lockdown.cgroupDirectory = place.cgroup.present() ? place.cgroup.birthDirectory() : -1;
    place.where->completeLockdown(lockdown);
    return lockdown;
}

Started startProgram(RunPlace& place, const kit::ProgramFile& contestant, const kit::ArgumentVector& arguments,
                     const Lockdown& lockdown) {
    return place.where->start(contestant, arguments, lockdown);
}

// How the program and everything it started came to an end.
struct Ended {
    ExitOf exit;
    Usage program;
    Usage orphans;  // known once the box is torn down
};

// Everything the program started ends with the box (or by the sweep where there is none); the
// program is waited for first, since the box's first process can end only after it. In a box,
// the first process and what it reaped are waited for later (tearDown), off the test's time.
Ended endEverything(RunPlace& place, const Started& started, BoxCpu& cpu) {
    Ended ended;
    place.where->endEverything(started.pidfd);
    cpu.endWatch();  // while the kernel ends the box
    ended.program = reapChild(started.pidfd, ended.exit);
    place.where->sweepAfterProgram();
    return ended;
}

// What the run leaves: nothing but the answer brought back.
void clearAway(RunPlace& place) {
    place.where->release();
    place.cgroup.remove();
}

// After everything in the box has been ended: its first process reaped (the namespaces go with
// it), its usage added to the orphans'; the checker, when it runs meanwhile, may be reaped too.
void reapBox(RunPlace& place, Ended& ended, OtherChild* checker = nullptr) {
    Usage more = place.box.reapFirstProcess(checker);
    ended.orphans.cpuMs += more.cpuMs;
    ended.orphans.peakKib = std::max(ended.orphans.peakKib, more.peakKib);
}

void tearDown(RunPlace& place, Ended& ended, OtherChild* checker = nullptr) {
    reapBox(place, ended, checker);
    clearAway(place);
}

// Everything in the box ended and the program's output taken to its end; when a stop signal ended
// the watch, the box is torn down and the runner ends by that signal.
Ended endAndTakeOutput(RunPlace& place, const Started& started, BoxCpu& cpu, ProgramOutput& output,
                       const WatchOutcome& watched, Keeper& keeper) {
    Ended ended = endEverything(place, started, cpu);
    output.takeToEnd();
    if (watched.how == Watch::Terminate) {
        tearDown(place, ended);
        keeper.stopBy(watched.signal);
    }
    return ended;
}

// When the box's first process is reaped (its namespaces end with it) and its group let go of.
// Before the checker, unless a control group counts the program and all it started and counts
// none left, so that the counters are final before the box's first process is reaped (otherwise
// they are final once it is, the orphans' usage coming with it). Then, in a run of a resident
// runner, after the answer: off the test's time, and before the next run starts; in `runner`,
// while the checker runs where the runner has a CPU beside the box's (pinned to that one, the
// checker and the teardown would only take turns on it, at a cost of 0.05 to 0.1 ms measured).
enum class Teardown { BeforeTheChecker, DuringTheChecker, AfterTheAnswer };

Teardown whenTornDown(const RunPlace& place, const BoxCpu& cpu) {
    if (!place.where->endsApart() || !place.cgroup.present() || !place.cgroup.holdsNoProcess()) {
        return Teardown::BeforeTheChecker;
    }
    if (answersBeforeItsEnd()) return Teardown::AfterTheAnswer;
    return cpu.runnerPinnedThere() ? Teardown::BeforeTheChecker : Teardown::DuringTheChecker;
}

// The run's exit status, said first where the box is torn down after the answer.
int endWith(int status, RunPlace& place, Ended& ended, Teardown teardown) {
    if (teardown != Teardown::AfterTheAnswer) return status;
    answerNow(status);
    tearDown(place, ended);
    return status;
}

// A start that failed through the program's own file is not-started; any other is the kit's.
[[noreturn]] void failedStart(const Settings& settings, RunPlace& place, const Started& started,
                              const std::string& confinement) {
    place.box.end();
    if (started.pidfd >= 0) {
        ExitOf exit;
        reapChild(started.pidfd, exit);
    }
    place.box.reapFirstProcess();
    place.where->sweepAfterProgram();
    clearAway(place);
    if (started.failedStep != nullptr) kitFailed(started.failedStep, started.error);
    int number = programsOwnStartError(started.error);
    if (number == 0) kitFailed("pornirea programului", started.error);
    notStarted(settings, number, confinement);
}

RunFacts factsOf(const WatchOutcome& watched, const Ended& ended, const GroupFacts& group, const BoxCpu& cpu,
                 bool privateFull, bool broughtBack, const std::string& confinement) {
    RunFacts facts;
    facts.ticks = watched.ticks;
    facts.wallMs = watched.wallMs;
    facts.cpuMs = group.cpuMs > 0 ? group.cpuMs : ended.program.cpuMs + ended.orphans.cpuMs;
    facts.waitMs = cpu.waitMs(facts.wallMs, facts.cpuMs);
    facts.memoryKib = group.peakKib > 0 ? group.peakKib : std::max(ended.program.peakKib, ended.orphans.peakKib);
    facts.bySignal = ended.exit.bySignal;
    facts.exitValue = ended.exit.value;
    facts.endedBy = endedBy(watched, ended.exit, group, privateFull);
    facts.answerBroughtBack = broughtBack;
    facts.confinement = confinement;
    return facts;
}

// Why a compile that ended gave no program, or "" when it gave one.
std::string compileFailure(const Settings& settings, const WatchOutcome& watched, const Ended& ended,
                           const GroupFacts& group, bool privateFull, RunPlace& place) {
    std::string end = endedBy(watched, ended.exit, group, privateFull);
    if (end == "time-out") return "timp depasit (" + std::to_string(settings.compile.seconds) + " s)";
    if (end == "interrupt") return "compilare intrerupta";
    if (end == "memory") return "memorie depasita";
    if (end == "processes") return "prea multe procese";
    if (end == "file-size") return "fisier prea mare";
    if (end == "private-directory") return "directorul privat s-a umplut";
    if (ended.exit.bySignal) return "compilatorul a fost oprit de semnalul " + std::to_string(ended.exit.value);
    if (ended.exit.value != 0) return "compilatorul s-a oprit cu starea " + std::to_string(ended.exit.value);
    return bringBackProgram(settings.compile, place.box.privateDirectory());
}

// The filter prepared (before the box is made, so that the box's processes inherit nothing to
// build) and the Landlock version the system offers.
long prepareFilterAndLandlock() {
    long landlock = landlockVersion();
    prepareSystemCallFilter();
    return landlock;
}

// The means in force, noted for a failure of the kit's from here on.
std::string notedConfinement(std::string confinement) {
    noteConfinement(confinement);
    return confinement;
}

// Everything a program needs before it starts, the same for a compiler and a contestant's
// program: its box (or its place beside the runner), the means in force, the pipe of its output,
// its environment and its lockdown.
struct Prepared {
    long landlock;
    RunPlace place;
    std::string confinement;
    ProgramOutput output;
    ProgramEnvironment environment;
    Lockdown lockdown;

    Prepared(const Settings& settings, const kit::ProgramFile& program, BoxCpu& cpu)
        : landlock(prepareFilterAndLandlock()),
          place(settings, program, landlock, cpu),
          confinement(notedConfinement(confinementOf(place.box, landlock, place.cgroup))),
          environment(settings, place.where->home()),
          lockdown(lockdownFor(settings, place, output, cpu.cpu(), environment)) {}
};

// The compile's words: the compiler's own, found in the box's system places.
kit::ArgumentVector commandOf(const kit::Arguments& args) {
    std::vector<std::string> words;
    for (size_t i = 1; i <= args.count(); ++i) words.push_back(args.at(i));
    return kit::ArgumentVector(words);
}

int compileInBox(const Settings& settings, const kit::Arguments& args, BoxCpu& cpu, Keeper& keeper) {
    if (args.count() == 0) kit::refuseUsage("Lipseste comanda de compilare");
    kit::ProgramFile compiler;
    if (int error = kit::openProgram(compilerPath(args.at(1)), compiler)) notStarted(settings, error, "none");
    // Looked at before anything is built: a folder that is not plain files is refused first.
    RunFiles besideSource = planRunFiles(settings.compile.files, false, "KIT_COMPILE_FILES");
    Prepared prepared(settings, compiler, cpu);
    RunPlace& place = prepared.place;
    // A file of the folder named as the source takes the source's place.
    copyRunFiles(settings.compile.files, besideSource, place.box.privateDirectory(), place.box.userIsBoxUser(),
                 place.box.programUid(), place.box.programGid(), true);
    const std::string& confinement = prepared.confinement;
    ProgramOutput& output = prepared.output;
    const Lockdown& lockdown = prepared.lockdown;
    kit::ArgumentVector arguments = commandOf(args);

    keeper.arm(compileTicks(settings.compile));
    Started started = startProgram(place, compiler, arguments, lockdown);
    if (started.error != 0) failedStart(settings, place, started, confinement);
    WatchOutcome watched = keeper.watch(started.pidfd, output);
    Ended ended = endAndTakeOutput(place, started, cpu, output, watched, keeper);
    reapBox(place, ended);
    bool privateFull = isFull(place.box.privateDirectory());
    GroupFacts group = place.cgroup.facts();
    std::string failure = compileFailure(settings, watched, ended, group, privateFull, place);
    clearAway(place);
    keepMessages(settings.compile, output.kept());
    output.show();
    if (!failure.empty()) {
        kit::sayLine("Compilare esuata: " + failure + ".");
        return 1;
    }
    kit::sayLine("Compilare reusita.");
    return 0;
}

uint64_t sizeOf(const kit::ProgramFile& program) {
    struct stat st {};
    return ::fstat(program.fd(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The limits of a stream run in place of the test's: the files held to the output bound, the box's
// space sized from it, the CPU time of each process held a little past the box's limit (the
// keeper ends the box at that limit; this only stands behind it).
Settings streamLimits(Settings settings, const RunFiles& files, const kit::ProgramFile& program) {
    const StreamSettings& stream = settings.stream;
    settings.limits.fileSizeBytes = stream.outputBytes;
    settings.limits.privateBytes = streamPrivateBytes(stream.outputBytes, files, sizeOf(program));
    return settings;
}

// What the box holds before the clock starts: the jury's files, the feedback folder, the
// standard output's file; then /work made read-only where asked. The feedback folder's
// descriptor, or -1 for none.
int stageStream(const StreamSettings& stream, const RunFiles& files, Box& box, StreamAnswer& answer) {
    int directory = box.privateDirectory();
    copyRunFiles(stream.files, files, directory, box.userIsBoxUser(), box.programUid(), box.programGid());
    if (!stream.feedback.empty()) makeFeedbackFolder(directory, box.userIsBoxUser(), box.programUid(), box.programGid());
    answer.placeInBox(directory, box.userIsBoxUser(), box.programUid(), box.programGid());
    if (stream.workReadOnly) {
        lockWorkingDirectory(box.firstProcessFd(), box.kind() == BoxKind::UserNamespace, !box.userIsBoxUser(),
                             !stream.feedback.empty());
    }
    return stream.feedback.empty() ? -1 : openFeedbackFolder(directory);
}

// The keeper's bounds of a stream run: the box's CPU time, read from its control group or, without
// one, from the runner's descendants (the box's first process's building left out); its
// standard error.
StreamBounds streamBounds(const StreamSettings& stream, const Cgroup& cgroup) {
    StreamBounds bounds;
    bounds.cpuLimitNs = stream.cpuMs * 1'000'000;
    if (cgroup.present()) {
        bounds.cpuUsedNs = [&cgroup] { return cgroup.cpuNs(); };
    } else {
        int64_t before = descendantsCpuNs();
        bounds.cpuUsedNs = [before] { return descendantsCpuNs() - before; };
    }
    bounds.errorBytes = stream.outputBytes;
    return bounds;
}

// What the program wrote, from the box's space and the pipe, once everything in the box has ended.
StreamTotals totalsOf(int directory, uint64_t usedAtStart, const ProgramOutput& output) {
    StreamTotals totals;
    uint64_t used = usedBytes(directory);
    totals.writtenBytes = used - std::min(used, usedAtStart) + output.total();
    totals.filesFull = isFull(directory);
    return totals;
}

// A stream run: a package's program on one test, from its files to the run record.
// The words are the runner's arguments as they came, the program's first: its own arguments are
// handed on exactly, not by the kit's command-line rule.
int streamInBox(const Settings& given, const std::vector<std::string>& words, BoxCpu& cpu, Keeper& keeper) {
    if (words.empty()) kit::refuseUsage("Lipseste programul de rulat");
    const StreamSettings& stream = given.stream;
    RunFiles files = planRunFiles(stream.files, !stream.feedback.empty());
    StreamAnswer answer(stream.output);
    StreamInput input(stream.input);
    kit::ProgramFile program;
    if (int error = kit::openProgram(words[0], program)) {
        if (!programsOwnOpenError(error)) kitFailed("deschiderea programului (eroarea " + std::to_string(error) + ")", 0);
        notStarted(given, error, "none");
    }
    Settings settings = streamLimits(given, files, program);
    Prepared prepared(settings, program, cpu);
    RunPlace& place = prepared.place;
    const std::string& confinement = prepared.confinement;
    ProgramOutput& output = prepared.output;
    int feedback = stageStream(stream, files, place.box, answer);
    uint64_t usedAtStart = usedBytes(place.box.privateDirectory());
    Lockdown lockdown = prepared.lockdown;
    lockdown.input = input.fd();
    lockdown.answer = answer.programFd();
    lockdown.cpuSeconds = static_cast<uint64_t>(stream.cpuMs / 1000 + 2);
    kit::ArgumentVector arguments(words);
    StreamBounds bounds = streamBounds(stream, place.cgroup);

    keepToTheResident();
    keeper.armWall(stream.wallMs);
    Started started = startProgram(place, program, arguments, lockdown);
    if (started.error != 0) failedStart(settings, place, started, confinement);
    input.close();
    answer.closeProgramEnd();
    WatchOutcome watched = keeper.watch(started.pidfd, output, &bounds);
    // Without a group, the processes the box's end kills are counted by none that the runner
    // waits for: their time is read while they are still there.
    int64_t cpuSeenMs = place.cgroup.present() ? 0 : bounds.cpuUsedNs() / 1'000'000;
    Ended ended = endAndTakeOutput(place, started, cpu, output, watched, keeper);
    reapBox(place, ended);
    StreamTotals totals = totalsOf(place.box.privateDirectory(), usedAtStart, output);
    bool broughtBack = answer.bringBack(stream.outputBytes);
    if (feedback >= 0) bringBackFeedback(feedback, stream.feedback, stream.outputBytes);
    GroupFacts group = place.cgroup.facts();
    clearAway(place);
    RunFacts facts = factsOf(watched, ended, group, cpu, false, broughtBack, confinement);
    if (cpuSeenMs > facts.cpuMs) {
        facts.cpuMs = cpuSeenMs;
        facts.waitMs = cpu.waitMs(facts.wallMs, facts.cpuMs);
    }
    totals.cpuMs = facts.cpuMs;
    facts.endedBy = streamEndedBy(watched, ended.exit, group, totals, stream);
    if (!settings.runRecord.empty()) writeRunRecord(settings.runRecord, facts);
    output.show();
    return 0;
}

// One test, from the command line to the exit status.
int runOneTest(int argc, char** argv) {
    kit::prepareStandardStreams();
    kit::Arguments args(argc, argv);
    Settings settings = settingsFromEnvironment();
    recordKitFailuresTo(settings.runRecord);
    BoxCpu cpu(settings);
    // A stream run touches nothing of the current directory: it waits for no other runner there.
    if (settings.stream.active()) {
        Keeper keeper;
        return streamInBox(settings, std::vector<std::string>(argv + 1, argv + argc), cpu, keeper);
    }
    // Waiting for another runner, this one may still be ended by any signal.
    ContestLock lock;
    Keeper keeper;
    if (settings.compile.active()) return compileInBox(settings, args, cpu, keeper);
    kit::ProgramFile checker;
    int checkerError = kit::openProgram("eval.exe", checker);
    kit::ProgramFile contestant;
    if (int error = kit::openProgram(args.at(1), contestant)) {
        if (!programsOwnOpenError(error)) kitFailed("deschiderea programului concurentului (eroarea " + std::to_string(error) + ")", 0);
        notStarted(settings, error, "none");
    }

    Prepared prepared(settings, contestant, cpu);
    RunPlace& place = prepared.place;
    const std::string& confinement = prepared.confinement;
    ProgramOutput& output = prepared.output;
    const Lockdown& lockdown = prepared.lockdown;
    kit::ArgumentVector arguments({args.at(1)});

    keepToTheResident();
    keeper.arm();
    Started started = startProgram(place, contestant, arguments, lockdown);
    if (started.error != 0) failedStart(settings, place, started, confinement);
    WatchOutcome watched = keeper.watch(started.pidfd, output);
    Ended ended = endAndTakeOutput(place, started, cpu, output, watched, keeper);

    bool inTime = watched.how != Watch::TimeOut;
    Teardown teardown = whenTornDown(place, cpu);
    if (teardown == Teardown::BeforeTheChecker) reapBox(place, ended);
    bool privateFull = place.where->full();
    bool broughtBack = inTime && place.where->bringBack(settings.task);
    GroupFacts group = place.cgroup.facts();
    auto record = [&] {
        if (settings.runRecord.empty()) return;
        writeRunRecord(settings.runRecord, factsOf(watched, ended, group, cpu, privateFull, broughtBack, confinement));
    };

    output.show();
    if (!inTime) {
        if (teardown != Teardown::AfterTheAnswer) tearDown(place, ended);
        record();
        kit::sayLine("Time Limit Exceeded !!");
        recordTimeOut(args.at(4));
        return endWith(0, place, ended, teardown);
    }
    kit::sayLine(kit::formatFixed(watched.ticks / 18.19L, 3) + " secunde!");
    if (checkerError != 0) {
        tearDown(place, ended);
        record();
        kit::runtimeError(checkerError, kit::Place::Start);
    }
    // The checker starts as soon as the answer is back and the counters are read; the box is
    // torn down while it runs, or after the answer, where that pays.
    if (teardown == Teardown::BeforeTheChecker) tearDown(place, ended);
    std::string tail = args.at(2) + " " + args.at(3) + " " + args.at(4);
    kit::ArgumentVector checkerArguments(kit::splitCommandTail("eval.exe " + tail));
    OtherChild checkerRun;
    int checkerStart = kit::startChild(checker, checkerArguments, checkerRun.pid);
    if (teardown != Teardown::AfterTheAnswer || checkerStart != 0) tearDown(place, ended, &checkerRun);
    record();
    if (checkerStart != 0) kit::runtimeError(checkerStart, kit::Place::Start);
    if (!checkerRun.reaped) kit::waitForChild(checkerRun.pid);
    return endWith(1, place, ended, teardown);
}

}  // namespace

int main(int argc, char** argv) {
    noteRunnersWords(argv);
    if (residentModeAsked()) return serveAsResident(runOneTest);
    return runOneTest(argc, argv);
}
