#include "record.h"

#include "files.h"
#include "numbers.h"
#include "stop.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace contest {

namespace {

// The whole file, at most a few kilobytes of it; false when it does not exist.
bool readSmallFile(const std::string& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        fileFailed(path, errno, kit::Operation::Open);
    }
    char block[4096];
    for (;;) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fileFailed(path, errno, kit::Operation::Read);
        if (got == 0 || text.size() > 65536) break;
        text.append(block, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

// Text that parseInteger refuses counts as 0, the same as a missing key.
long numberOf(const std::string& value) {
    auto number = kit::parseInteger(value);
    return number ? *number : 0;
}

void take(RunRecord& record, const std::string& key, const std::string& value) {
    if (key == "ticks") record.ticks = static_cast<int>(numberOf(value));
    else if (key == "wall-ms") record.wallMs = numberOf(value);
    else if (key == "cpu-ms") record.cpuMs = numberOf(value);
    else if (key == "wait-ms") record.waitMs = numberOf(value);
    else if (key == "memory-kib") record.memoryKib = numberOf(value);
    else if (key == "exit-status") record.exitStatus = static_cast<int>(numberOf(value));
    else if (key == "exit-signal") record.exitSignal = static_cast<int>(numberOf(value));
    else if (key == "ended-by") record.endedBy = value;
    else if (key == "answer") record.answer = value;
    else if (key == "confinement") record.confinement = value;
}

}  // namespace

RunRecord takeRunRecord(const std::string& path) {
    RunRecord record;
    std::string text;
    if (!readSmallFile(path, text)) return record;
    record.present = true;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto colon = line.find(": ");
        if (colon != std::string::npos) take(record, line.substr(0, colon), line.substr(colon + 2));
        start = end + 1;
    }
    if (::unlink(path.c_str()) != 0) fileFailed(path, errno, kit::Operation::ChangeEntry);
    return record;
}

void takeFacts(const RunRecord& record, RunResult& run) {
    run.ticks = record.ticks;
    run.wallMs = record.wallMs;
    run.cpuMs = record.cpuMs;
    run.waitMs = record.waitMs;
    run.memoryKib = record.memoryKib;
    run.endedBy = record.endedBy;
}

}  // namespace contest
