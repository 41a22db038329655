// The run record the runner writes for one test when KIT_RUN_RECORD names a file: one
// "key: value" line per fact (ticks, wall-ms, cpu-ms, wait-ms, memory-kib, exit-status or exit-signal,
// ended-by, answer, confinement). It lies outside the box, so the contestant cannot touch it.
// The words of ended-by that both sides must read alike are in runwords.h.
#pragma once

#include "results.h"

#include <string>

namespace contest {

struct RunRecord {
    bool present = false;  // the runner wrote the file
    int ticks = 0;
    long wallMs = 0;
    long cpuMs = 0;
    long waitMs = -1;     // how long something outside the box had its CPU; -1 when not said
    long memoryKib = 0;
    int exitStatus = -1;  // the program's exit status; -1 when not said (a signal ended it, or no word)
    int exitSignal = 0;   // the signal that ended it; 0 when none
    std::string endedBy;  // itself, time-out, interrupt, not-started, kit-failure, memory, processes, ...
    std::string answer;   // brought-back or absent
    std::string confinement;  // the means the box held the program by, words split by spaces
};

// The record in the file; not present when there is none. The file is removed once read.
RunRecord takeRunRecord(const std::string& path);

// The record's facts of the run (its ticks, times, memory and how it ended) put in the result.
void takeFacts(const RunRecord& record, RunResult& run);

}  // namespace contest
