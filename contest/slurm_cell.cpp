/*
 * Grades one cell in a scratch folder and then swaps it into RESULTS by renames, so that two runs
 * of one cell do not mix their files. gradeCellInPlace picks the cell by its index in the plan,
 * has gradeAndRecord fill the scratch folder and lets putInPlace exchange the result under the
 * cell's lock. The cell is recorded as done last, so the progress count includes only cells
 * already in place.
 */
#include "slurm_cell.h"

#include "files.h"
#include "layout.h"
#include "numbers.h"
#include "stop.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace contest {

namespace {

// The cell's lock, held from its opening until the object goes.
class CellLock {
public:
    explicit CellLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) kit::systemError(errno, kit::Operation::ChangeEntry);
        // Waits until the holder lets go; a signal only restarts the wait.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) kit::systemError(errno, kit::Operation::Open);
        }
    }
    ~CellLock() { ::close(fd_); }  // closing lets the lock go
    CellLock(const CellLock&) = delete;
    CellLock& operator=(const CellLock&) = delete;

private:
    int fd_ = -1;
};

void removeIfThere(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) kit::systemError(errno, kit::Operation::Write);
}

void recordDone(const Grading& grading, const Cell& cell, size_t index) {
    std::string folder = slurmFolder(grading.results) + "/done";
    makeDirectory(folder);
    std::string path = folder + "/" + kit::formatInteger(static_cast<long>(index));
    // runsDone sums these test counts. The .new name is not all digits, so it is passed over there
    // until the rename.
    writeWhole(path + ".new", kit::formatInteger(static_cast<long>(grading.contest.tasks[cell.task].tests.size())) + "\n");
    renameOver(path + ".new", path);
}

}  // namespace

std::string slurmFolder(const std::string& results) { return results + "/.slurm"; }

std::string cellPlace(const Grading& grading, const Cell& cell) {
    return grading.results + "/" + grading.contest.contestants[cell.contestant].name + "/" +
           grading.contest.tasks[cell.task].kind->name;
}

std::string scratchFolder(const std::string& results, const std::string& purpose) {
    // Scratch lies under RESULTS because a rename works only within one file system.
    std::string work = slurmFolder(results) + "/work";
    makeDirectory(work);
    std::string pattern = work + "/" + purpose + ".XXXXXX";
    // mkdtemp writes the real name over the X's in pattern, so pattern is the path to return.
    if (::mkdtemp(pattern.data()) == nullptr) kit::systemError(errno, kit::Operation::ChangeEntry);
    return pattern;
}

void putInPlace(const Grading& grading, const Cell& cell, size_t index, const std::string& folder,
                const std::string& record) {
    std::string place = cellPlace(grading, cell);
    std::string locks = slurmFolder(grading.results) + "/locks";
    makeDirectory(locks);
    makeDirectory(grading.results + "/" + grading.contest.contestants[cell.contestant].name);
    std::string old = scratchFolder(grading.results, "old-" + kit::formatInteger(static_cast<long>(index)));
    {
        CellLock lock(locks + "/" + kit::formatInteger(static_cast<long>(index)));
        // The record goes first: a record never stands beside another run's directory.
        removeIfThere(place + ".cell");
        // A directory cannot be renamed over one that is not empty, so the old one is moved aside
        // first and deleted after the lock is released.
        if (exists(place)) renameOver(place, old + "/cell");
        renameOver(folder, place);
        // The record comes back last, so an interruption before this leaves a directory without a
        // record, not a record without its directory.
        renameOver(record, place + ".cell");
    }
    removeAll(old);
}

int gradeCellInPlace(const Grading& grading, size_t index) {
    std::vector<Cell> cells = planOf(grading.contest);
    // Indexes start at 0, so 10 cells allow 0 to 9.
    if (index >= cells.size()) {
        std::fputs(("grade-contest: concursul are numai " + kit::formatInteger(static_cast<long>(cells.size())) +
                    " celule; nu exista celula " + kit::formatInteger(static_cast<long>(index)) + "\n").c_str(),
                   stderr);
        kit::stopProgram(kit::ExitUsage);
    }
    const Cell& cell = cells[index];
    std::string scratch = scratchFolder(grading.results, "cell-" + kit::formatInteger(static_cast<long>(index)));
    // The same grading as the local mode's, into the scratch folder as if it were RESULTS.
    Grading here{grading.contest, grading.kit, scratch};
    gradeAndRecord(here, cell, -1);
    std::string graded = cellPlace(here, cell);
    putInPlace(grading, cell, index, graded, graded + ".cell");
    removeAll(scratch);
    recordDone(grading, cell, index);
    return 0;
}

}  // namespace contest
