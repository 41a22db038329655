// A compile in the box: the compiler's command line run as a program would be, with the source in
// the box's /work under the name the compiler reads as its language, and the program it writes
// brought back, bounded in size. The compiler's messages are shown as a program's output is
// (output.h: the first 64 KiB), then one line of the runner's:
//   "Compilare reusita."            the program came back (or none was asked for); exit status 0
//   "Compilare esuata: <reason>."   exit status 1; the reason is one of CompileReasons' words
// A compiler that cannot be started is the run-time error line of a program that cannot be
// (exit status 2, 5 or 11); without a box nothing is compiled (a kit's failure, exit status 71).
#pragma once

#include "settings.h"

#include <string>
#include <sys/types.h>

namespace runner {

// The compiler's file: the word itself where it holds a "/", else the first of
// /usr/local/bin, /usr/bin and /bin (the box's own, bound from the system) that holds it; the
// organiser's PATH is never looked at.
std::string compilerPath(const std::string& word);

// Copies the source into the box's private directory as its name there, as the box's user when
// the runner is root.
void copySourceIntoBox(const CompileSettings& compile, int directory, bool asBoxUser, uid_t uid, gid_t gid);

// Copies the program the compiler wrote to its file outside; "" or why it did not come back.
std::string bringBackProgram(const CompileSettings& compile, int directory);

// Writes the compiler's messages, made safe, to KIT_COMPILE_MESSAGES's file when one is named.
void keepMessages(const CompileSettings& compile, const std::string& kept);

// The tick count of the compile's wall time.
int64_t compileTicks(const CompileSettings& compile);

}  // namespace runner
