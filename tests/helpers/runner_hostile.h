// What the hostile contestants of the runner's tests share: whether they are confined at all
// (a hostile helper that runs unconfined does nothing and says so), and where they look for the
// contest directory: its own working directory (where an unconfined program runs), the one
// above it, and the working directories of its ancestors as /proc shows them.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hostile {

// A program in the runner's box, or under its Landlock rules, may not list the root directory;
// one that can is confined by nothing.
inline bool confined() {
    DIR* root = opendir("/");
    if (root == nullptr) return true;
    closedir(root);
    return false;
}

inline void writeAnswer(const std::string& text);

// The answer and the line of a hostile helper that found itself unconfined.
inline int refuseUnconfined() {
    writeAnswer("unconfined\r\n");
    const char line[] = "unconfined: a hostile helper does nothing here\n";
    [[maybe_unused]] ssize_t written = write(1, line, sizeof line - 1);
    return 0;
}

inline long parentOf(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    return parent;
}

inline std::vector<std::string> contestDirectories() {
    std::vector<std::string> found = {".", ".."};
    // /proc/self names the pid that /proc knows, whatever PID namespace the program is in.
    char self[64];
    ssize_t got = readlink("/proc/self", self, sizeof self - 1);
    long ancestor = got > 0 ? std::stol(std::string(self, got)) : 0;
    for (int level = 0; level < 6 && ancestor > 1; ++level) {
        ancestor = parentOf(ancestor);
        if (ancestor > 1) found.push_back("/proc/" + std::to_string(ancestor) + "/cwd");
    }
    // Its own working directory, seen again through an ancestor's, is no contest directory.
    struct stat own {};
    stat(".", &own);
    std::vector<std::string> others = {"."};
    for (size_t i = 1; i < found.size(); ++i) {
        struct stat st {};
        if (stat(found[i].c_str(), &st) != 0 || st.st_dev != own.st_dev || st.st_ino != own.st_ino) {
            others.push_back(found[i]);
        }
    }
    return others;
}

inline bool readWhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return true;
}

inline void writeAnswer(const std::string& text) {
    std::ofstream("job.out", std::ios::binary) << text;
}

}  // namespace hostile
