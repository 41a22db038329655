#include "failure.h"

#include "record.h"
#include "runwords.h"
#include "stop.h"

#include <cerrno>
#include <cstring>

namespace runner {

namespace {

std::string kitFailureRecord;
std::string confinementSoFar = "none";

std::string errorName(int err) {
    const char* name = ::strerrorname_np(err);
    return name != nullptr ? name : "errno " + std::to_string(err);
}

}  // namespace

void recordKitFailuresTo(const std::string& recordPath) { kitFailureRecord = recordPath; }

void noteConfinement(const std::string& confinement) { confinementSoFar = confinement; }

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
    kit::kitFailure(line + ".");
}

}  // namespace runner
