// Where the program runs, as the run's sequence (main.cpp) sees it: in its box (box.h), or beside
// the runner where the system allows no box (a folder of its own under the contest folder,
// Landlock where the system has it, and the runner's sweep of what it left). One interface, the
// two ways behind it.
#pragma once

#include "box.h"
#include "lockdown.h"
#include "settings.h"

#include <memory>
#include <string>

namespace runner {

class ProgramPlace {
public:
    virtual ~ProgramPlace() = default;
    // The parts of the program's lockdown that are the place's: its directory, rules and user.
    virtual void completeLockdown(Lockdown& lockdown) const = 0;
    // The program's home: the directory it runs in.
    virtual std::string home() const = 0;
    virtual Started start(const kit::ProgramFile& program, const kit::ArgumentVector& arguments,
                          const Lockdown& lockdown) = 0;
    // Ends everything the program started: the box, or the program itself (its leftovers are swept
    // once it has been waited for).
    virtual void endEverything(int programPidfd) = 0;
    virtual void sweepAfterProgram() = 0;
    // Whether something of the place ends apart from the program, to be waited for later: the box's
    // first process, with which the box's namespaces end.
    virtual bool endsApart() const = 0;
    // The answer brought back into the contest folder: whether there was one.
    virtual bool bringBack(const std::string& task) = 0;
    // Whether the program's files reached their total size or their number.
    virtual bool full() const = 0;
    // Lets go of the program's files.
    virtual void release() = 0;
};

// The box built, with what the run puts in it before the program starts (the test's input, or
// the compile's source).
std::unique_ptr<ProgramPlace> placeInBox(Box& box, const Settings& settings);
// Where there is no box (kind None): the program's own folder, its copy of the program, and
// Landlock's rules where the system has them (landlock: the version, 0 for none).
std::unique_ptr<ProgramPlace> placeBeside(Box& box, const Settings& settings, const kit::ProgramFile& program,
                                          long landlock);

// Whether the files of the directory reached their total size or their number.
bool isFull(int directory);

}  // namespace runner
