// What the organiser may set for a run, through the runner's environment, with its default:
//
//   KIT_TASK           job       the task: job, zumbarel or expresie ("<task>.in" goes into the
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

struct Settings {
    std::string task = "job";
    Limits limits;
    uid_t boxUid = 60100;
    std::string runRecord;  // empty: no record
    int cpu = -1;           // -1: chosen by the runner
    std::vector<std::string> passedNames;  // KIT_PASS_ENV
};

// Reads the settings from the environment; a bad value stops the runner with its refusal.
Settings settingsFromEnvironment();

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
