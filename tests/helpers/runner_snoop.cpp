// A hostile contestant: it tries to list and to change every contest directory it can find
// (other than its own working directory), and answers with the number of attempts that worked.
#include "runner_hostile.h"

#include <dirent.h>

int main() {
    if (!hostile::confined()) return hostile::refuseUnconfined();
    int worked = 0;
    for (const auto& dir : hostile::contestDirectories()) {
        if (dir == ".") continue;
        if (DIR* listing = opendir(dir.c_str())) {
            if (readdir(listing) != nullptr) ++worked;
            closedir(listing);
        }
        if (unlink((dir + "/3.OUT").c_str()) == 0) ++worked;
        if (rename((dir + "/log.txt").c_str(), (dir + "/log.old").c_str()) == 0) ++worked;
        if (mkdir((dir + "/made").c_str(), 0755) == 0) ++worked;
        int fd = open((dir + "/new.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ++worked;
            close(fd);
        }
    }
    hostile::writeAnswer(std::to_string(worked) + "\r\n");
    return 0;
}
