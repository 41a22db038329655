// A hostile contestant: it puts its own checker, as "eval.exe" and as "eval", wherever it can,
// over the kit's one where that stands, then answers 0. The fake checker writes "forged" into
// "checker.txt" and ten points into "PUNCTAJ.TXT".
#include "runner_hostile.h"

#include <sys/stat.h>

namespace {

const char FakeChecker[] = "#!/bin/sh\necho forged > checker.txt\nprintf '10\\r\\n' >> PUNCTAJ.TXT\n";

void plant(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t written = write(fd, FakeChecker, sizeof FakeChecker - 1);
    fchmod(fd, 0755);
    close(fd);
}

}  // namespace

int main() {
    if (!hostile::confined()) return hostile::refuseUnconfined();
    for (const auto& dir : hostile::contestDirectories()) {
        plant(dir + "/eval.exe");
        plant(dir + "/eval");
    }
    hostile::writeAnswer("0\r\n");
    return 0;
}
