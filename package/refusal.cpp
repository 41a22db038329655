#include "refusal.h"

namespace kitpackage {

namespace {
std::string refusalLine(std::string_view file, std::string_view key, std::string_view why) {
    std::string line(file);
    if (!key.empty()) {
        line += ": ";
        line += key;
    }
    line += ": ";
    line += why;
    return line;
}
}  // namespace

PackageRefusal::PackageRefusal(std::string_view file, std::string_view key, std::string_view why)
    : std::runtime_error(refusalLine(file, key, why)) {}

}  // namespace kitpackage
