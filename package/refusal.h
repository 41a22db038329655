// A problem package the kit will not grade: one line naming the file, the key and why, thrown by
// every reader of a package and shown by the program that asked, before anything runs.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kitpackage {

class PackageRefusal : public std::runtime_error {
public:
    // "<file>: <key>: <why>"; an empty key leaves its part out ("<file>: <why>").
    PackageRefusal(std::string_view file, std::string_view key, std::string_view why);
};

}  // namespace kitpackage
