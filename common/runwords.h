// The words of the run record on whose meaning the runner, which writes them, and grading, which
// reads them, must agree: one home for both sides.
//
//   not-started   the contestant's own program could not be started: it is missing, may not be
//                 run, is not a program, its "#!" interpreter is missing, or it is too large to
//                 load within its limits (the runner's exit status 2, 5 or 11)
//   time-out      the wall-time limit was reached
//   cpu-time      a stream run: the box's CPU time passed its limit (KIT_CPU_MS)
//   output        a stream run: standard output, standard error and the files written passed
//                 their bound together (KIT_OUTPUT_MIB)
//   memory        the control group's memory limit ended a process
//   itself        the program ended by itself: its exit status or signal says how
//   interrupt     Ctrl-C ended it
//   processes     the control group refused it a process
//   file-size     SIGXFSZ ended it (a test; a stream run names it output)
//   private-directory  the box's files reached their size or number
//   kit-failure   the system refused the runner something it needed before the program ran (a
//                 namespace, a process, a mount, a box user): nothing of the contestant's is
//                 judged, and the runner exits with kit::ExitKitFailure (71, stop.h)
#pragma once

#include <string_view>

namespace kit {

inline constexpr std::string_view EndedByNotStarted = "not-started";
inline constexpr std::string_view EndedByKitFailure = "kit-failure";
inline constexpr std::string_view EndedByTimeOut = "time-out";
inline constexpr std::string_view EndedByCpuTime = "cpu-time";
inline constexpr std::string_view EndedByOutput = "output";
inline constexpr std::string_view EndedByMemory = "memory";
inline constexpr std::string_view EndedByItself = "itself";
inline constexpr std::string_view EndedByInterrupt = "interrupt";
inline constexpr std::string_view EndedByProcesses = "processes";
inline constexpr std::string_view EndedByFileSize = "file-size";
inline constexpr std::string_view EndedByPrivateDirectory = "private-directory";

}  // namespace kit
