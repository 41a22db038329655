// The first step of every program of the kit, before it opens any file.
#pragma once

namespace kit {

// Makes standard input, output and error safe to use:
// - a descriptor 0, 1 or 2 that is closed gets /dev/null, so that no file the program opens
//   later takes its number and receives the program's messages;
// - a write to standard output whose reader has gone fails instead of ending the program, which
//   then finishes its files as when nobody reads its screen (see say in stop.h). SIGPIPE gets a
//   handler that does nothing rather than being ignored: a handler is reset when a program is
//   started, so the programs the kit starts still meet SIGPIPE as they would anywhere else.
// A failure stops the program with the run-time error of the failed call.
void prepareStandardStreams();

}  // namespace kit
