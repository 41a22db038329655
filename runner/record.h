// The run record: when KIT_RUN_RECORD names a file, the runner writes there one "key: value"
// line per fact of the run (LF line ends), these keys in this order:
//   ticks        the tick count at the program's end; 37 on a time-out
//   wall-ms      milliseconds from the start to the end of the program
//   cpu-ms       user + system milliseconds of the program and all it started
//   wait-ms      milliseconds in which the program's one CPU ran something outside the box, or
//                was taken by the host (steal), from the building of the box to the program's end: that
//                CPU's busy and steal time less the box's processor time, at least 0 and at
//                most wall-ms less cpu-ms (cpu.h says how it is read and what it misses); 0 for
//                a program that could not be started
//   memory-kib   the peak memory: of the box's control group where there is one, otherwise the
//                largest resident size of one of its processes
//   exit-status  the program's exit status, or exit-signal: the signal that ended it; for a
//                program that could not be started, the run-time error number of the start
//   ended-by     itself, time-out, interrupt, not-started, kit-failure (runwords.h), memory,
//                processes, file-size, private-directory (a limit, where it can be known)
//   answer       brought-back or absent
//   confinement  the means in force, separated by blanks, or none
#pragma once

#include <cstdint>
#include <string>

namespace runner {

struct RunFacts {
    int64_t ticks = 0;
    int64_t wallMs = 0;
    int64_t cpuMs = 0;
    int64_t waitMs = 0;
    int64_t memoryKib = 0;
    bool bySignal = false;
    int exitValue = 0;
    std::string endedBy = "itself";
    bool answerBroughtBack = false;
    std::string confinement = "none";
};

// Writes the record to the file named (created or emptied); a failure stops the runner, or
// without stopOnFailure makes the result false.
bool writeRunRecord(const std::string& path, const RunFacts& facts, bool stopOnFailure = true);

}  // namespace runner
