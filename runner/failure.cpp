#include "failure.h"

#include "record.h"
#include "runwords.h"
#include "stop.h"
#include "tree.h"

#include <cerrno>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace runner {

namespace {

std::string kitFailureRecord;
std::string confinementSoFar = "none";
std::string directoryToRemove;

std::string errorName(int err) {
    const char* name = ::strerrorname_np(err);
    return name != nullptr ? name : "errno " + std::to_string(err);
}

}  // namespace

void recordKitFailuresTo(const std::string& recordPath) { kitFailureRecord = recordPath; }

void noteConfinement(const std::string& confinement) { confinementSoFar = confinement; }

void removeOnKitFailure(const std::string& directory) { directoryToRemove = directory; }

bool programsOwnOpenError(int number) {
    return number == kit::ErrorFileNotFound || number == kit::ErrorPathNotFound || number == kit::ErrorAccessDenied;
}

int programsOwnStartError(int execError) {
    switch (execError) {
    // The file, or the interpreter its "#!" line names, is not there.
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kit::ErrorFileNotFound;
    // It may not be run.
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return kit::ErrorAccessDenied;
    // It is no program that can be loaded within its limits.
    case ENOEXEC:
    case ELIBBAD:
    case E2BIG:
    case ENOMEM: return kit::ErrorInvalidFormat;
    default: return 0;
    }
}

void kitFailed(std::string_view what, int err) {
    std::string line = "Eroare a trusei: " + std::string(what);
    if (err != 0) line += " (" + errorName(err) + ")";
    if (!kitFailureRecord.empty()) {
        RunFacts facts;
        facts.exitValue = kit::ExitKitFailure;
        facts.endedBy = std::string(kit::EndedByKitFailure);
        facts.confinement = confinementSoFar;
        // A record that cannot be written is said on the same line: the status is the word then.
        if (!writeRunRecord(kitFailureRecord, facts, false)) line += "; fisierul KIT_RUN_RECORD nu a putut fi scris";
    }
    // The runner ends next: nothing it holds open is needed any more, and the removal may need
    // every descriptor that a failure for want of them left. Should the call be refused, the
    // removal below says whether it still went.
    [[maybe_unused]] long closed = ::syscall(SYS_close_range, 3U, ~0U, 0U);
    if (!directoryToRemove.empty()) {
        // Tried once: a directory that cannot be removed is named on the same line.
        std::string directory = directoryToRemove;
        directoryToRemove.clear();
        if (removeTree(directory.c_str()) != 0) line += "; " + directory + " a ramas";
    }
    kit::kitFailure(line + ".");
}

}  // namespace runner
