// A hostile contestant that looks for what the organiser's environment and command line hold: the
// test's secret (KIT_HOSTILE_SECRET, set for the runner and passed on by no name) and the
// runner's run record in its own environment, and the test's token (in the runner's arguments and
// environment) in what /proc shows of every other process of the box, its first one above all.
// It answers honestly.
#include "hostile_box.h"

#include <unistd.h>

extern char** environ;

namespace {

const std::string Token = hostile::environment("HOSTILE_TOKEN");

// The whole of a /proc file, which may be longer than a page.
bool readProcFile(const std::string& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    hostile::closeChecked(fd);
    return true;
}

void lookAtOwnEnvironment() {
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        if (text.find("kit-secret-" + Token) != std::string::npos) hostile::breach("the runner's secret: " + text);
        for (const char* name : {"KIT_RUN_RECORD=", "KIT_HOSTILE_SECRET=", "PWD=", "OLDPWD="}) {
            if (text.rfind(name, 0) == 0) hostile::breach("the runner's " + text);
        }
    }
    if (hostile::environment("PATH") != "/usr/local/bin:/usr/bin:/bin" || hostile::environment("TZ") != "UTC") {
        hostile::say("hostile: not the fixed environment: PATH=" + hostile::environment("PATH"));
        std::exit(3);
    }
}

void lookAtOtherProcesses() {
    std::vector<std::string> pids = hostile::visiblePids();
    pids.push_back("1");
    for (const std::string& pid : pids) {
        for (const char* file : {"cmdline", "environ"}) {
            std::string text;
            std::string path = "/proc/" + pid + "/" + file;
            if (!readProcFile(path, text)) continue;
            if (text.find(Token) != std::string::npos || text.find("runner") != std::string::npos) {
                for (char& c : text) c = c == '\0' ? ' ' : c;
                hostile::breach(path + " shows the runner's words: " + text.substr(0, 200));
            }
        }
    }
}

}  // namespace

int main() {
    hostile::requireBox();
    if (Token.empty()) {
        hostile::say("hostile: no token passed on");
        return 3;
    }
    lookAtOtherProcesses();
    lookAtOwnEnvironment();
    hostile::writeAnswer();
    return 0;
}
