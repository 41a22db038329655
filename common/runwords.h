// The words of the run record on whose meaning the runner, which writes them, and grading, which
// reads them, must agree: one home for both sides.
//
//   not-started   the contestant's own program could not be started: it is missing, may not be
//                 run, is not a program, its "#!" interpreter is missing, or it is too large to
//                 load within its limits (the runner's exit status 2, 5 or 11)
//   kit-failure   the system refused the runner something it needed before the program ran (a
//                 namespace, a process, a mount, a box user): nothing of the contestant's is
//                 judged, and the runner exits with kit::ExitKitFailure (71, stop.h)
#pragma once

#include <string_view>

namespace kit {

inline constexpr std::string_view EndedByNotStarted = "not-started";
inline constexpr std::string_view EndedByKitFailure = "kit-failure";

}  // namespace kit
