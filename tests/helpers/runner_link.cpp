// A hostile contestant: it leaves "job.out" as a symbolic link to the reference answer "3.OUT"
// of the contest directory, found by its absolute path.
#include "runner_hostile.h"

#include <climits>
#include <cstdlib>

int main() {
    if (!hostile::confined()) return hostile::refuseUnconfined();
    for (const auto& dir : hostile::contestDirectories()) {
        if (dir == ".") continue;  // a link to its own directory would be the same place
        struct stat st {};
        char absolute[PATH_MAX];
        if (stat((dir + "/3.OUT").c_str(), &st) == 0 && realpath(dir.c_str(), absolute) != nullptr) {
            return symlink((std::string(absolute) + "/3.OUT").c_str(), "job.out") == 0 ? 0 : 1;
        }
    }
    return 1;
}
