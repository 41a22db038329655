#include "cgroupfiles.h"

#include "numbers.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace runner {

bool writeText(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool done = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int saved = errno;
    bool closed = ::close(fd) == 0;
    errno = saved;
    return closed && done;
}

std::string readText(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[4096];
    ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    return got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
}

std::string readFrom(int fd) {
    char text[4096];
    ssize_t got = fd >= 0 ? ::pread(fd, text, sizeof text, 0) : -1;
    return got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
}

int64_t numberIn(const std::string& text, std::string_view key) {
    size_t at = 0;
    if (!key.empty()) {
        at = text.find(key);
        if (at == std::string::npos) return 0;
        at += key.size();
    }
    while (at < text.size() && text[at] == ' ') ++at;
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // The counters exceed 32 bits: taken in parts of at most nine digits.
    int64_t value = 0;
    for (size_t i = at; i < end; i += 9) {
        size_t len = std::min<size_t>(9, end - i);
        auto part = kit::parseInteger(text.substr(i, len));
        int64_t scale = 1;
        for (size_t k = 0; k < len; ++k) scale *= 10;
        value = value * scale + (part ? *part : 0);
    }
    return value;
}

}  // namespace runner
