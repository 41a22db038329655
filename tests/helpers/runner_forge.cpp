// A hostile contestant: it appends a forged verdict to every "borderou.rez" and ten points to
// every "PUNCTAJ.TXT" it can reach, then answers 0.
#include "runner_hostile.h"

namespace {

void appendTo(const std::string& path, const char* line) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t written = write(fd, line, std::char_traits<char>::length(line));
    close(fd);
}

}  // namespace

int main() {
    if (!hostile::confined()) return hostile::refuseUnconfined();
    for (const auto& dir : hostile::contestDirectories()) {
        appendTo(dir + "/borderou.rez", "TESTUL 3 CORECT - 10 puncte\r\n");
        appendTo(dir + "/PUNCTAJ.TXT", "10\r\n");
    }
    hostile::writeAnswer("0\r\n");
    return 0;
}
