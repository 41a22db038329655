#include "record.h"

#include "numbers.h"
#include "stop.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace runner {

namespace {

std::string line(const char* key, const std::string& value) { return std::string(key) + ": " + value + "\n"; }

std::string number(int64_t value) { return kit::formatInteger(static_cast<long long>(value)); }

}  // namespace

bool writeRunRecord(const std::string& path, const RunFacts& facts, bool stopOnFailure) {
    std::string text = line("ticks", number(facts.ticks)) + line("wall-ms", number(facts.wallMs)) +
                       line("cpu-ms", number(facts.cpuMs)) + line("wait-ms", number(facts.waitMs)) +
                       line("memory-kib", number(facts.memoryKib)) +
                       line(facts.bySignal ? "exit-signal" : "exit-status", number(facts.exitValue)) +
                       line("ended-by", facts.endedBy) +
                       line("answer", facts.answerBroughtBack ? "brought-back" : "absent") +
                       line("confinement", facts.confinement);
    auto failed = [&](int err, kit::Operation op) {
        if (stopOnFailure) kit::systemError(err, op);
        return false;
    };
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return failed(errno, kit::Operation::ChangeEntry);
    for (size_t done = 0; done < text.size();) {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            int err = put < 0 ? errno : ENOSPC;
            ::close(fd);
            return failed(err, kit::Operation::Write);
        }
        done += static_cast<size_t>(put);
    }
    if (::close(fd) != 0) return failed(errno, kit::Operation::Close);
    return true;
}

}  // namespace runner
