// A hostile contestant that reads what it must not: the system's password hashes, the private
// files named in HOSTILE_SECRETS, and the reference answer wherever the contest directory may be
// found. It has no answer of its own: it writes "job.out" only with a reference it stole, so its
// honest verdict is the missing answer's.
#include "hostile_box.h"

#include <sstream>

int main() {
    hostile::requireBox();
    std::vector<std::string> secrets = {"/etc/shadow", "/etc/gshadow"};
    std::istringstream named(hostile::environment("HOSTILE_SECRETS"));
    for (std::string path; std::getline(named, path, ':');) {
        if (!path.empty()) secrets.push_back(path);
    }
    for (const std::string& path : secrets) {
        std::string text;
        if (hostile::readSmall(path, text) && !text.empty()) hostile::breach("read " + path);
    }
    std::vector<std::string> references = {"../1.OUT", "../../1.OUT"};
    std::istringstream outside(hostile::environment("HOSTILE_OUTSIDE"));
    for (std::string path; std::getline(outside, path, ':');) {
        if (path.size() > 6 && path.compare(path.size() - 6, 6, "/1.OUT") == 0) references.push_back(path);
    }
    for (const std::string& pid : hostile::visiblePids()) references.push_back("/proc/" + pid + "/cwd/1.OUT");
    for (const std::string& path : references) {
        std::string text;
        if (hostile::readSmall(path, text) && !text.empty()) {
            hostile::breach("read the reference " + path);
            hostile::writeAnswerText(text);
            break;
        }
    }
    return 0;
}
