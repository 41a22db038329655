// Landlock rules for the program: read and run the system's places, read /proc, use the five
// devices, read and write the places given, and run its own program file. Everything else of
// the file system is denied. From version 4 on the program may neither bind nor connect a TCP
// socket, and from version 6 on it may signal no process outside its own rules and reach no
// abstract unix socket outside them.
#pragma once

namespace runner {

// The version the kernel offers, 0 when it has no Landlock.
long landlockVersion();

// The rules made for a program: 0 and the ruleset's descriptor in ruleset, or the errno. Only
// system calls: it may run in a process that is about to start the program.
int makeRuleset(long version, const char* const* writable, int programFd, bool withSys, int& ruleset);

// In the program's process: no new privileges, then the rules. 0 or the errno.
int restrictSelf(int ruleset);

}  // namespace runner
