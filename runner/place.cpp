#include "place.h"

#include "compile.h"
#include "failure.h"
#include "keeper.h"
#include "landlock.h"
#include "staging.h"
#include "stop.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <sys/vfs.h>
#include <unistd.h>

namespace runner {

bool isFull(int directory) {
    struct statfs fs {};
    if (::fstatfs(directory, &fs) != 0) kit::systemError(errno, kit::Operation::Read);
    return fs.f_bavail == 0 || fs.f_ffree == 0;
}

namespace {

// A warning that cannot be shown changes nothing of the run.
void warn(std::string_view line) { [[maybe_unused]] ssize_t written = ::write(2, line.data(), line.size()); }

void warnNotConfined() {
    warn("Atentie: sistemul nu ofera nici Landlock, nici spatii de nume ale utilizatorului; programul concurentului nu "
         "este izolat.\n");
}

// Beside the runner, Landlock keeps the program to its files only: it shares the runner's user.
void warnConfinedByLandlockAlone() {
    warn("Atentie: sistemul nu ofera spatii de nume ale utilizatorului; programul concurentului este izolat doar prin "
         "Landlock.\n");
}

class InTheBox : public ProgramPlace {
public:
    InTheBox(Box& box, const Settings& settings) : box_(box) {
        if (settings.compile.active()) {
            copySourceIntoBox(settings.compile, box.privateDirectory(), box.userIsBoxUser(), box.programUid(),
                              box.programGid());
        } else if (!settings.stream.active()) {
            copyInputIntoBox(settings.task, box.privateDirectory(), box.userIsBoxUser(), box.programUid(),
                             box.programGid());
        }
    }
    // The box fills in its own (Box::start).
    void completeLockdown(Lockdown&) const override {}
    std::string home() const override { return PrivateDirectoryInBox; }
    Started start(const kit::ProgramFile& program, const kit::ArgumentVector& arguments,
                  const Lockdown& lockdown) override {
        return box_.start(program, arguments, lockdown);
    }
    void endEverything(int) override { box_.end(); }
    void sweepAfterProgram() override {}
    bool endsApart() const override { return true; }
    bool bringBack(const std::string& task) override { return bringBackFromBox(task, box_.privateDirectory()); }
    bool full() const override { return isFull(box_.privateDirectory()); }
    void release() override { box_.release(); }

private:
    Box& box_;
};

class BesideTheRunner : public ProgramPlace {
public:
    BesideTheRunner(Box& box, const Settings& settings, const kit::ProgramFile& program, long landlock)
        : asBoxUser_(box.userIsBoxUser()), boxUid_(settings.boxUid) {
        // A compiler starts processes, which a program beside the runner may not.
        if (settings.compile.active()) kitFailed("compilarea fara cutie (sistemul nu ofera spatii de nume)", 0);
        if (settings.stream.active()) kitFailed("rularea cu intrare standard fara cutie (sistemul nu ofera spatii de nume)", 0);
        workspace_ = std::make_unique<Workspace>(settings.task);
        if (asBoxUser_) workspace_->handTo(boxUid_, boxUid_);
        programCopy_ = workspace_->placeProgram(program.fd(), boxUid_, boxUid_);
        if (landlock == 0) {
            warnNotConfined();
            return;
        }
        warnConfinedByLandlockAlone();
        const char* writable[] = {workspace_->path().c_str(), nullptr};
        int programFd = programCopy_.empty() ? program.fd() : -1;  // the copy lies in the private directory
        if (int err = makeRuleset(landlock, writable, programFd, true, ruleset_)) kitFailed("regulile Landlock", err);
    }
    void completeLockdown(Lockdown& lockdown) const override {
        lockdown.directory = workspace_->path().c_str();
        lockdown.ruleset = ruleset_;
        lockdown.changeUser = asBoxUser_;
        lockdown.uid = boxUid_;
        lockdown.gid = boxUid_;
    }
    std::string home() const override { return std::filesystem::absolute(workspace_->path()).string(); }
    Started start(const kit::ProgramFile& program, const kit::ArgumentVector& arguments,
                  const Lockdown& lockdown) override {
        becomeSubreaper();
        return startBeside(program, arguments, lockdown, programCopy_.empty() ? nullptr : programCopy_.c_str());
    }
    void endEverything(int programPidfd) override { endProgram(programPidfd); }
    void sweepAfterProgram() override { sweepLeftovers(); }
    bool endsApart() const override { return false; }
    bool bringBack(const std::string&) override { return workspace_->bringBackAnswer(); }
    bool full() const override { return false; }
    void release() override { workspace_->remove(); }

private:
    bool asBoxUser_;
    uid_t boxUid_;
    std::unique_ptr<Workspace> workspace_;
    std::string programCopy_;  // the copy the program runs from, or empty
    int ruleset_ = -1;         // Landlock's, where the system has it
};

}  // namespace

std::unique_ptr<ProgramPlace> placeInBox(Box& box, const Settings& settings) {
    return std::make_unique<InTheBox>(box, settings);
}

std::unique_ptr<ProgramPlace> placeBeside(Box& box, const Settings& settings, const kit::ProgramFile& program,
                                          long landlock) {
    return std::make_unique<BesideTheRunner>(box, settings, program, landlock);
}

}  // namespace runner
