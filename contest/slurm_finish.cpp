#include "slurm_finish.h"

#include "cellfile.h"
#include "files.h"
#include "numbers.h"
#include "slurm_cell.h"
#include "stop.h"

#include <filesystem>
#include <system_error>

namespace contest {

namespace {

void copyTree(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          error);
    if (error) fileFailed(to, error.value(), kit::Operation::ChangeEntry);
}

// Whether finishGrading will change the cell: some run of it is to be confirmed alone.
bool toConfirm(const std::vector<GradedTest>& tests, int maxWaitPercent) {
    for (const auto& test : tests) {
        if (toConfirmAlone(test, maxWaitPercent)) return true;
    }
    return false;
}

void keepGraded(const Grading& grading, const std::vector<Cell>& cells, const std::string& kept) {
    std::string staging = scratchFolder(grading.results, "graded");
    for (size_t i = 0; i < cells.size(); ++i) {
        std::string place = cellPlace(grading, cells[i]);
        std::vector<GradedTest> tests;
        if (!readCellRecord(place + ".cell", tests) || !toConfirm(tests, grading.maxWaitPercent)) continue;
        std::string copy = staging + "/" + kit::formatInteger(static_cast<long>(i));
        makeDirectory(copy);
        copyTree(place, copy + "/cell");
        copyTree(place + ".cell", copy + "/record");
    }
    renameOver(staging, kept);
}

void putGradedBack(const Grading& grading, const std::vector<Cell>& cells, const std::string& kept) {
    for (size_t i = 0; i < cells.size(); ++i) {
        std::string copy = kept + "/" + kit::formatInteger(static_cast<long>(i));
        // No copy means the cell had no readable record or nothing to confirm, so it is left as it
        // stands.
        if (!isDirectory(copy)) continue;
        // The copy is copied once more because putInPlace takes what it is given; the kept one
        // must remain for yet another restart.
        std::string scratch = scratchFolder(grading.results, "restore-" + kit::formatInteger(static_cast<long>(i)));
        copyTree(copy + "/cell", scratch + "/cell");
        copyTree(copy + "/record", scratch + "/record");
        putInPlace(grading, cells[i], i, scratch + "/cell", scratch + "/record");
        removeAll(scratch);
    }
}

}  // namespace

void startFinishFromGraded(const Grading& grading, const std::vector<Cell>& cells) {
    if (!isDirectory(slurmFolder(grading.results))) return;
    std::string kept = slurmFolder(grading.results) + "/graded";
    if (isDirectory(kept)) {
        putGradedBack(grading, cells, kept);
    } else {
        keepGraded(grading, cells, kept);
    }
}

}  // namespace contest
