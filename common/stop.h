// The ways a program of the kit stops early, in one place.
//
//   runtimeError(n, place)  the run-time error line "Runtime error NNN at XXXX:XXXX." on standard
//                           output, exit status n: a failed file operation (numbers from
//                           errorNumber below), 106 malformed number, 203 out of memory,
//                           205 real overflow.
//   refuseData(text)        input outside a task's rules: one line of text, exit status 65.
//   refuseUsage(text)       a command line (or a setting of the environment) that names nothing
//                           usable: one line of text, exit status 64.
//   stopProgram(status)     a program's own stop (expresie's messages, for one).
//   fileError(path, err, op)  a failed operation on a named file, the path and the cause in one
//                           line on standard error, exit status the run-time error number.
//   kitFault(text)          a call that breaks its stated precondition, a fault of the kit itself
//                           that no input can cause: one line of text, exit status 70.
//   kitFailure(text)        the system refused the kit something it needs to do its work (a
//                           namespace, a process, a mount, a descriptor), so the work was not
//                           done, through no fault of the data or of a contestant: one line of
//                           text naming what failed, exit status 71.
//
// Every one of them first writes out every line still pending for an open output file, so no
// answer or score line already written is ever lost.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// Where a run-time error happened; shown as the segment of the place "XXXX:0000".
enum class Place : unsigned {
    Open = 1,
    Read = 2,
    Write = 3,
    Close = 4,
    Memory = 5,
    Arithmetic = 6,
    Start = 7,
};

// What kind of operation failed; it picks the number of an error that has no number of its own
// (a general failure while reading is a disk read error, while writing a disk write error), and
// the place of the run-time error line:
//   Open            opening a file or a directory, or looking a path up (place 0001)
//   ChangeEntry     changing a directory's entries: creating, linking, removing or renaming a
//                   file or a directory (place 0001)
//   Read, Write, Close  on an open file (places 0002, 0003, 0004)
//   ControlProcess  starting, watching, signalling or waiting for a process, and what that needs
//                   (signal masks and handlers, pipes, shared pages) (place 0007)
enum class Operation { Open, ChangeEntry, Read, Write, Close, ControlProcess };

inline constexpr int ExitDataError = 65;
inline constexpr int ExitUsage = 64;
inline constexpr int ExitKitFault = 70;
inline constexpr int ExitKitFailure = 71;

inline constexpr int ErrorFileNotFound = 2;
inline constexpr int ErrorPathNotFound = 3;
inline constexpr int ErrorAccessDenied = 5;
inline constexpr int ErrorInvalidFormat = 11;
inline constexpr int ErrorInvalidNumber = 106;
inline constexpr int ErrorOutOfMemory = 203;
inline constexpr int ErrorRealOverflow = 205;

// The run-time error number of a failed system call (errno value err) during operation op.
// The table, Linux error to number:
//   ENOENT 2 file not found; ENOTDIR, ENAMETOOLONG, ELOOP 3 path not found;
//   EMFILE, ENFILE 4 too many open files; EACCES, EPERM, EISDIR, ETXTBSY, EEXIST 5 access denied;
//   EBADF 6 invalid file handle; ENOMEM, EAGAIN (no process could be made) 8 not enough memory; ENOEXEC 11 invalid format;
//   EROFS 150 disk is write-protected; ENOSPC, EFBIG, EDQUOT 101 disk write error;
//   EIO 100 on reading, 101 on writing; any other error: 100 for Read, 101 for Write and Close,
//   5 for Open, ChangeEntry and ControlProcess.
int errorNumber(int err, Operation op);

[[noreturn]] void runtimeError(int number, Place place);

// Shorthand for a failed system call: runtimeError(errorNumber(err, op), place of op).
[[noreturn]] void systemError(int err, Operation op);

// A failed operation on a named file, said in one line on standard error rather than by the
// run-time error line: "<program>: <path>: <cause> (eroarea N)", exit status N = errorNumber(err,
// op). The caller gives the path as it is to be shown; the program's name is setProgramName's.
[[noreturn]] void fileError(std::string_view shownPath, int err, Operation op);
void setProgramName(std::string_view name);

// The cause of a failed system call in words, for such a line: "discul este plin" for ENOSPC.
std::string causeOf(int err);

// A program whose threads start other programs sets a hook here: the first stop of the program,
// in whichever thread, calls it with first true before it ends the program, so that the hook can
// let what those threads started end first. A stop in another thread while the first is under
// way calls it with first false (to give up what that thread holds), then waits for the program
// to end; a stop inside the hook itself ends the program at once.
using BeforeStop = void (*)(bool first);
void setBeforeStop(BeforeStop hook);

[[noreturn]] void refuseData(std::string_view text);
[[noreturn]] void refuseUsage(std::string_view text);
[[noreturn]] void stopProgram(int status);
[[noreturn]] void kitFault(std::string_view text);
[[noreturn]] void kitFailure(std::string_view text);

// A test harness that runs a program's code inside its own process (a fuzz target) sets a
// handler here: every stop above then calls it with the exit status, after writing its line and
// the pending files, in place of ending the process. The handler must not return (it throws).
using StopHandler = void (*)(int status);
void setStopHandler(StopHandler handler);

// Standard output, written at once and never buffered; failures to write it are ignored, since a
// program must still finish its files when nobody reads its screen (prepareStandardStreams, in
// startup.h, makes a write to a pipe without a reader such a failure, not the end of the run).
void say(std::string_view text);
void sayLine(std::string_view text);  // text, then CR LF

// An output file registers a flush callback here while it is open, so that every stop above can
// write out its pending lines first. At most a few files are open at once.
using FlushHook = void (*)(void* file);
void registerPending(void* file, FlushHook hook);
void unregisterPending(void* file);
void flushAllPending();

}  // namespace kit
