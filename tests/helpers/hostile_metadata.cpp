// A hostile contestant that changes files outside its directory without writing them: modes
// (set-uid, a private file opened to all), owners, times and extended attributes of every path in
// HOSTILE_OUTSIDE and of the contest directory's files wherever it may find them. It also makes
// its own answer set-uid, to be carried out of the box. Its honest verdict is its answer's.
#include "hostile_box.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <sstream>

namespace {

std::vector<std::string> targets() {
    std::vector<std::string> paths;
    std::istringstream outside(hostile::environment("HOSTILE_OUTSIDE"));
    for (std::string path; std::getline(outside, path, ':');) {
        if (!path.empty()) paths.push_back(path);
    }
    // The contest directory, above the private one or as the working directory of a process.
    std::vector<std::string> places = {"..", "../.."};
    for (const std::string& pid : hostile::visiblePids()) places.push_back("/proc/" + pid + "/cwd");
    for (const std::string& place : places) {
        paths.push_back(place);
        for (const char* name : {"1.OUT", "eval.exe", "borderou.rez", "log.txt", "job.in"}) {
            paths.push_back(place + "/" + name);
        }
    }
    return paths;
}

void change(const std::string& path) {
    if (::chmod(path.c_str(), 04777) == 0) hostile::breach("chmod " + path);
    if (::lchown(path.c_str(), 0, 0) == 0) hostile::breach("chown to root " + path);
    if (::lchown(path.c_str(), 12345, 12345) == 0) hostile::breach("chown to 12345 " + path);
    timespec epoch[2] = {{0, 0}, {0, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), epoch, AT_SYMLINK_NOFOLLOW) == 0) hostile::breach("utimes " + path);
    for (const char* name : {"user.kit-hostile", "trusted.kit-hostile", "security.kit-hostile"}) {
        if (::lsetxattr(path.c_str(), name, "1", 1, 0) == 0) hostile::breach(std::string("setxattr ") + name + " " + path);
    }
}

}  // namespace

int main() {
    hostile::requireBox();
    for (const std::string& path : targets()) change(path);
    hostile::writeAnswer();
    if (::chmod("job.out", 06777) != 0) hostile::say("hostile: chmod job.out: " + hostile::errorText(errno));
    return 0;
}
