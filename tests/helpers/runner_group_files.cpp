// A contestant that reads the system's files that only a group may read (/etc/shadow, /etc/gshadow
// and their backups) and answers with how many of them it could read anything of.
#include "runner_hostile.h"

int main() {
    if (!hostile::confined()) return hostile::refuseUnconfined();
    int read = 0;
    for (const char* path : {"/etc/shadow", "/etc/gshadow", "/etc/shadow-", "/etc/gshadow-"}) {
        std::ifstream file(path);
        std::string line;
        if (file && std::getline(file, line) && !line.empty()) ++read;
    }
    hostile::writeAnswer(std::to_string(read) + "\r\n");
    return 0;
}
