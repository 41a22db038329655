// A stream run: a program of a problem package on one test case, its standard input a file and
// its standard output another, the time limit the CPU time of its box (settings.h names the
// settings). What goes into the box and what comes back:
//
//   standard input   a copy of KIT_RUN_INPUT in a sealed memory file (no write, no change of
//                    size, seals locked), made before the clock starts and opened read-only for
//                    the program: it counts against no space of the box, and no descriptor of the
//                    jury's own file reaches the box
//   standard output  a file of the box's own space, unlinked before the program starts, bounded
//                    by KIT_OUTPUT_MIB; after the run, whatever its end, its bytes (at most the
//                    bound) are copied to KIT_RUN_OUTPUT, created or emptied before the box is made
//   KIT_RUN_FILES    its folders and regular files copied into /work before the clock starts, as
//                    the program's; a link or any other kind of entry in it is refused (exit 64)
//   feedback         with KIT_RUN_FEEDBACK, an empty folder /work/feedback, writable even where
//                    /work is not; after the run its regular files (no link, no folder), the first
//                    64 by name, at most KIT_OUTPUT_MIB of them all together, are copied into that folder
//
// The output bound holds standard output, standard error and the files the program writes
// together: the box's space (the private directory, /tmp and /dev/shm share it) is sized to the
// bound beside what the kit puts there, each file is held to the bound (RLIMIT_FSIZE), and the
// run ends by `output` when the space the program's files took since the start, with what came
// on standard error, passes the bound (the space is counted in pages of the file system).
#pragma once

#include "box.h"
#include "cgroup.h"
#include "keeper.h"
#include "settings.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace runner {

// The sealed copy of the standard input.
class StreamInput {
public:
    explicit StreamInput(const std::string& path);  // a file that cannot be read is refused (64)
    ~StreamInput();
    StreamInput(const StreamInput&) = delete;
    StreamInput& operator=(const StreamInput&) = delete;
    int fd() const { return fd_; }  // read-only
    void close();

private:
    int fd_ = -1;
};

// The entries of KIT_RUN_FILES, looked at before anything is made: folders before what they hold.
struct RunEntry {
    std::string path;  // relative to the folder
    bool folder = false;
};
struct RunFiles {
    std::vector<RunEntry> entries;
    uint64_t bytes = 0;  // their files' sizes, each rounded up to whole pages
    const char* setting = "KIT_RUN_FILES";  // the setting that named the folder, as a refusal names it
};
// Empty folder name: none. With a feedback folder, an entry "feedback" is refused as well. A link
// or a special file anywhere in the folder is refused (exit status 64), naming the setting.
RunFiles planRunFiles(const std::string& folder, bool feedback, const char* setting = "KIT_RUN_FILES");
// Each file made anew; with overwrite, a file of the same name already there (a compile's source)
// is replaced, and a folder already there is kept.
void copyRunFiles(const std::string& folder, const RunFiles& files, int directory, bool asBoxUser, uid_t uid,
                  gid_t gid, bool overwrite = false);

// The box's space for a stream run: the output bound, beside the jury's files, the program's
// file (where it is copied into the box) and the small files of the box itself.
uint64_t streamPrivateBytes(uint64_t outputBytes, const RunFiles& files, uint64_t programBytes);

// The bytes the files of the box's space take.
uint64_t usedBytes(int directory);

// The program's standard output: the file outside opened (created or emptied) at once, the one
// in the box made with placeInBox.
class StreamAnswer {
public:
    explicit StreamAnswer(const std::string& outside);  // a file that cannot be written is refused (64)
    ~StreamAnswer();
    StreamAnswer(const StreamAnswer&) = delete;
    StreamAnswer& operator=(const StreamAnswer&) = delete;

    void placeInBox(int directory, bool asBoxUser, uid_t uid, gid_t gid);
    int programFd() const { return write_; }
    // Once the program has started: the runner keeps only its own end.
    void closeProgramEnd();
    uint64_t size() const;
    // Copies at most bound bytes out; true when they came.
    bool bringBack(uint64_t bound);

private:
    int outside_ = -1;
    int read_ = -1;
    int write_ = -1;
};

void makeFeedbackFolder(int directory, bool asBoxUser, uid_t uid, gid_t gid);
// The feedback folder, opened while the box stands (once it has ended, its name in a read-only
// /work no longer leads to the folder's own mount, which stays writable); after the run its files
// are copied out from there and the descriptor closed. Replaced or moved by the program, the
// folder is still the one the box was given.
int openFeedbackFolder(int directory);
void bringBackFeedback(int folder, const std::string& outside, uint64_t bound);
inline constexpr int FeedbackFiles = 64;

// Makes the box's /work read-only (its feedback folder, where there is one, stays writable):
// a short-lived process of the runner's joins the box's user and mount namespaces to do it, before
// the clock starts. joinUserFirst as the program's start joins them (box.h).
void lockWorkingDirectory(int firstProcess, bool userNamespace, bool joinUserFirst, bool feedback);

// What the end of a stream run is measured by, beside how it ended.
struct StreamTotals {
    int64_t cpuMs = 0;          // the box's processor time
    uint64_t writtenBytes = 0;  // standard output, standard error and files, together
    bool filesFull = false;     // the box's number of files reached
};

// How a stream run ended, as the run record names it (runwords.h): the wall limit, the CPU
// limit, the output bound, an interrupt, a limit of the control group, a CPU time past the limit
// or an output past the bound found at the end, the files' number, or the program itself.
std::string streamEndedBy(const WatchOutcome& watched, const ExitOf& exit, const GroupFacts& group,
                          const StreamTotals& totals, const StreamSettings& stream);

// The processor time, in nanoseconds, of every process below the runner (the box's first process
// and the program with all they started and waited for): where no control group counts it.
int64_t descendantsCpuNs();

}  // namespace runner
