// A stub checker: it records into "checker.txt" its arguments, its current directory and how
// many processes other than itself and the runner carry its RUNNER_TOKEN in their environment
// (left over from the contestant), one item per line.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int othersWithToken(const std::string& token) {
    int count = 0;
    std::string self = std::to_string(getpid());
    std::string runner = std::to_string(getppid());
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return -1;
    while (dirent* entry = readdir(proc)) {
        std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos || name == self || name == runner) continue;
        std::ifstream environ("/proc/" + name + "/environ", std::ios::binary);
        std::stringstream text;
        text << environ.rdbuf();
        if (text.str().find("RUNNER_TOKEN=" + token + '\0') != std::string::npos) ++count;
    }
    closedir(proc);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    std::ofstream record("checker.txt", std::ios::binary);
    for (int i = 1; i < argc; ++i) record << "arg " << i << ": " << argv[i] << "\n";
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) record << "cwd: " << cwd << "\n";
    const char* token = std::getenv("RUNNER_TOKEN");
    if (token != nullptr) record << "others: " << othersWithToken(token) << "\n";
    return 0;
}
