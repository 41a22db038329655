// What the organiser may set for a run, through the runner's environment, with its default:
//
//   KIT_TASK           job       one of the kit's tasks (kittasks.h; "<task>.in" goes into the
//                                private directory, "<task>.out" comes back)
//   KIT_MEMORY_MIB     256       address space of each process of the program, and the total of
//                                all of them where a memory controller is at hand
//   KIT_PROCESSES      64        processes of the program at once, the program itself included
//   KIT_FILE_SIZE_MIB  16        the size of any file the program writes
//   KIT_PRIVATE_MIB    64        the total size of the files of the box (private directory, /tmp
//                                and /dev/shm share it)
//   KIT_PRIVATE_FILES  4096      the number of files and directories there
//   KIT_OPEN_FILES     256       open files of each process
//   KIT_STACK_MIB      64        the stack of each process
//   KIT_BOX_UID        60100     the user and group id the program runs under when the runner is
//                                root (never 0)
//   KIT_RUN_RECORD     (none)    a file that gets the run record (record.h)
//   KIT_CPU            (chosen)  the one CPU of the box, one of the runner's affinity (cpu.h)
//   KIT_PASS_ENV       (none)    NAME,... variables of the runner's environment that the program
//                                gets too (ProgramEnvironment below); a name not set is left out
//
//
// A compile instead of a run, when KIT_COMPILE_SOURCE is set: the runner's arguments are then the
// compiler's command line (its first word found in /usr/local/bin, /usr/bin or /bin of the box
// where it holds no "/"); no "<task>.in", no time line, no checker (compile.h).
//   KIT_COMPILE_SOURCE   (none)    the source, copied into the box's /work as KIT_COMPILE_AS
//   KIT_COMPILE_AS       (needed)  the source's name in /work, the one the compiler reads
//   KIT_COMPILE_OUTPUT   (none)    the program's name in /work that comes back; none: nothing does
//   KIT_COMPILE_PROGRAM  (needed with OUTPUT)  the file that gets it
//   KIT_COMPILE_SECONDS  60        wall time of the compile
//   KIT_PROGRAM_MIB      64        the largest program brought back
//   KIT_COMPILE_MESSAGES (none)    a file that gets the compiler's kept messages, made safe, as shown
//   KIT_COMPILE_FILES    (none)    a folder whose entries are copied beside the source (headers the
//                                  source includes, a driver), after it: a file of the source's name
//                                  takes its place; links and special files refused as in KIT_RUN_FILES
// A compile takes the limits above as they are set; grade-contest sets its own.
//
// A stream run instead of a test, when KIT_RUN_INPUT is set: the runner's arguments are the
// program and its own arguments; standard input and output are files, the time limit is the
// box's CPU time (stream.h). No "<task>.in", no time line, no checker, no score files.
//   KIT_RUN_INPUT       (none)    the program's standard input: a sealed copy, made before the clock
//   KIT_RUN_OUTPUT      (needed)  the file (created or emptied) that gets its standard output
//   KIT_CPU_MS          (needed)  the CPU time of the box, in milliseconds (1 to 3600000)
//   KIT_WALL_MS         2 x KIT_CPU_MS + 1000   the wall time
//   KIT_OUTPUT_MIB      8         standard output, standard error and the files written, together;
//                                 it takes the place of KIT_FILE_SIZE_MIB and KIT_PRIVATE_MIB
//   KIT_RUN_FILES       (none)    a folder whose files and folders are copied into /work
//   KIT_WORK_READ_ONLY  0         1: /work is read-only to the program (/tmp stays writable)
//   KIT_RUN_FEEDBACK    (none)    an existing folder that gets the regular files of /work/feedback
//
// A value that is not a whole number in range is refused with one line (exit status 64), as is
// a task the kit does not know.
#pragma once

#include "runlimits.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace runner {

struct Limits {
    uint64_t memoryBytes = kit::DefaultMemoryMib << 20;
    int processes = 64;
    uint64_t fileSizeBytes = 16ULL << 20;
    uint64_t privateBytes = 64ULL << 20;
    int privateFiles = 4096;
    int openFiles = 256;
    uint64_t stackBytes = 64ULL << 20;
};

// The CPUs a box may be given: those a cpu_set_t of the C library holds.
inline constexpr int MaxCpus = 1024;

struct CompileSettings {
    std::string source;  // empty: a run, not a compile
    std::string nameInBox;
    std::string output;
    std::string program;
    int seconds = 60;
    uint64_t programBytes = 64ULL << 20;
    std::string messages;  // empty: none
    std::string files;     // empty: none
    bool active() const { return !source.empty(); }
};

struct StreamSettings {
    std::string input;   // empty: not a stream run
    std::string output;
    int64_t cpuMs = 0;
    int64_t wallMs = 0;
    uint64_t outputBytes = 8ULL << 20;
    std::string files;     // empty: none
    bool workReadOnly = false;
    std::string feedback;  // empty: none
    bool active() const { return !input.empty(); }
};

struct Settings {
    std::string task = "job";
    Limits limits;
    uid_t boxUid = 60100;
    std::string runRecord;  // empty: no record
    int cpu = -1;           // -1: chosen by the runner
    std::vector<std::string> passedNames;  // KIT_PASS_ENV
    std::string cgroupPlace;                // KIT_CGROUP (cgroupPlaceSetting)
    CompileSettings compile;
    StreamSettings stream;
};

// Reads the settings from the environment; a bad value stops the runner with its refusal.
Settings settingsFromEnvironment();

// KIT_CGROUP: the group of the unified hierarchy below which the runs' groups are made, as
// /proc/self/cgroup writes it ("/kit.slice"); empty when unset (the runner's own group). A value
// of another form (not from "/", an empty, "." or ".." step) stops the runner with its refusal.
std::string cgroupPlaceSetting();

// The program's whole environment: nothing of the runner's but the variables named in
// KIT_PASS_ENV, which take the place of a fixed one of the same name. The fixed ones:
//   PATH=/usr/local/bin:/usr/bin:/bin  HOME=<its working directory>  TMPDIR=/tmp  LANG=C.UTF-8  TZ=UTC
// Built in full before any process is started, like an argument vector.
class ProgramEnvironment {
public:
    ProgramEnvironment(const Settings& settings, const std::string& home);
    char* const* data() const { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

}  // namespace runner
