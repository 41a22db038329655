#include "stop.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace kit {

// The errno value decides first; op matters only for EIO and for values not listed. EINVAL, for
// instance, gives 100 for Read, 101 for Close and 5 for Open.
int errorNumber(int err, Operation op) {
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST: return 5;
    case EBADF: return 6;
    case ENOMEM:
    case EAGAIN: return 8;
    case ENOEXEC: return 11;
    case EROFS: return 150;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return 101;
    case EIO: return op == Operation::Read ? 100 : 101;
    default: break;
    }
    switch (op) {
    case Operation::Read: return 100;
    case Operation::Write:
    case Operation::Close: return 101;
    default: return 5;
    }
}

namespace {

// A null file marks a free slot.
struct PendingFile {
    void* file = nullptr;
    FlushHook hook = nullptr;
};

constexpr int MaxPendingFiles = 8;
PendingFile pendingFiles[MaxPendingFiles];
bool stopping = false;
StopHandler stopHandler = nullptr;

BeforeStop beforeStop = nullptr;
std::atomic<bool> oneStopBegun{false};
thread_local bool stoppingHere = false;

// The first stop lets the hook run; any later one in another thread waits for the end.
void letOthersEnd() {
    if (stoppingHere || beforeStop == nullptr) return;
    stoppingHere = true;
    if (oneStopBegun.exchange(true)) {
        beforeStop(false);
        for (;;) ::pause();
    }
    beforeStop(true);
}

std::string programName = "kit";

[[noreturn]] void endRun(int status) {
    letOthersEnd();
    if (stopHandler != nullptr) {
        stopping = false;
        stopHandler(status);
    }
    std::_Exit(status);
}

Place placeOf(Operation op) {
    switch (op) {
    case Operation::Open:
    case Operation::ChangeEntry: return Place::Open;
    case Operation::Read: return Place::Read;
    case Operation::Write: return Place::Write;
    case Operation::Close: return Place::Close;
    case Operation::ControlProcess: return Place::Start;
    }
    return Place::Open;
}

}  // namespace

// Takes the first free slot; a ninth file open at once stops the program with error 4.
void registerPending(void* file, FlushHook hook) {
    for (auto& slot : pendingFiles) {
        if (slot.file == nullptr) {
            slot = {file, hook};
            return;
        }
    }
    // More open output files than any program of the kit uses: a fault of the kit itself.
    runtimeError(4, Place::Open);
}

void unregisterPending(void* file) {
    for (auto& slot : pendingFiles) {
        if (slot.file == file) slot = {};
    }
}

void flushAllPending() {
    // A flush that fails while the program is already stopping must not start a second stop.
    if (stopping) return;
    // Set before the hooks run: if one fails and calls runtimeError, the nested stop skips the
    // flush, prints its own line and ends the run with its own number.
    stopping = true;
    for (auto& slot : pendingFiles) {
        if (slot.file != nullptr) slot.hook(slot.file);
    }
}

void say(std::string_view text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        // Interrupted before anything was written, so the same bytes are tried again; a partial
        // write goes on from where it ended.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void sayLine(std::string_view text) {
    say(text);
    say("\r\n");
}

void setStopHandler(StopHandler handler) { stopHandler = handler; }

void stopProgram(int status) {
    flushAllPending();
    endRun(status);
}

void runtimeError(int number, Place place) {
    flushAllPending();
    char line[64];
    // Number 2 at Place::Open prints "Runtime error 002 at 0001:0000."
    std::snprintf(line, sizeof line, "Runtime error %03d at %04X:0000.\r\n", number,
                  static_cast<unsigned>(place));
    say(line);
    endRun(number);
}

void systemError(int err, Operation op) {
    runtimeError(errorNumber(err, op), placeOf(op));
}

std::string causeOf(int err) {
    switch (err) {
    case ENOSPC: return "discul este plin";
    case EDQUOT: return "cota de pe disc este depasita";
    case EFBIG: return "fisierul ar trece de marimea permisa";
    case EROFS: return "discul este numai pentru citire";
    case ENOENT: return "nu exista";
    case ENOTDIR: return "o parte a caii nu este un folder";
    case EISDIR: return "este un folder";
    case EEXIST: return "exista deja";
    case EACCES:
    case EPERM: return "acces interzis";
    case EIO: return "eroare de intrare-iesire a discului";
    case EMFILE:
    case ENFILE: return "prea multe fisiere deschise";
    case ENAMETOOLONG: return "numele este prea lung";
    case ELOOP: return "prea multe legaturi simbolice";
    case ENOMEM: return "memorie insuficienta";
    default: break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "eroarea de sistem %d", err);
    return text;
}

void setProgramName(std::string_view name) { programName = std::string(name); }

void setBeforeStop(BeforeStop hook) { beforeStop = hook; }

void fileError(std::string_view shownPath, int err, Operation op) {
    int number = errorNumber(err, op);
    letOthersEnd();
    flushAllPending();
    char code[32];
    std::snprintf(code, sizeof code, " (eroarea %d)\n", number);
    std::string line = programName + ": " + std::string(shownPath) + ": " + causeOf(err) + code;
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    endRun(number);
}

void refuseData(std::string_view text) {
    flushAllPending();
    sayLine(text);
    endRun(ExitDataError);
}

void kitFault(std::string_view text) {
    flushAllPending();
    sayLine(text);
    endRun(ExitKitFault);
}

void kitFailure(std::string_view text) {
    flushAllPending();
    sayLine(text);
    endRun(ExitKitFailure);
}

void refuseUsage(std::string_view text) {
    flushAllPending();
    sayLine(text);
    endRun(ExitUsage);
}

}  // namespace kit
