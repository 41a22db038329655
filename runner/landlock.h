// Landlock rules for the program: read and run the system's places, read /proc, use the five
// devices, read and write the places given, and run its own program file. Everything else of
// the file system is denied. From version 4 on the program may neither bind nor connect a TCP
// socket, and from version 6 on it may signal no process outside its own rules and reach no
// abstract unix socket outside them.
#pragma once

#include <string>

namespace runner {

// The version the kernel offers, 0 when it has no Landlock.
long landlockVersion();

// The version from which the program gets every rule above (6, Linux 6.12); below it, the rules
// of the later versions are missing.
inline constexpr long LandlockInFull = 6;

// The run record's word for the Landlock in force: "landlock" in full, "landlock-abiN" for a
// lower version N, empty without Landlock.
std::string landlockWord(long version);

// The line that says what is missing below LandlockInFull (Landlock as a whole, or the rules of
// the later versions), and what holds the program instead (the box's namespaces and read-only
// mounts, or nothing beside the runner); empty in full.
std::string landlockShortfallLine(long version, bool boxed);

// The rules made for a program: 0 and the ruleset's descriptor in ruleset, or the errno. Only
// system calls: it may run in a process that is about to start the program.
int makeRuleset(long version, const char* const* writable, int programFd, bool withSys, int& ruleset);

// In the program's process: no new privileges, then the rules. 0 or the errno.
int restrictSelf(int ruleset);

}  // namespace runner
