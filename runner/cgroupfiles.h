// The small text files of the control group file systems (both versions): a value written in
// one call, the first lines read, a number found in them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runner {

// False when the file cannot be opened or the kernel refuses the value (errno says why).
bool writeText(const std::string& path, const std::string& text);
// The file's first 4 KiB; empty when it cannot be read.
std::string readText(const std::string& path);
// The same from an open file, read again from its start.
std::string readFrom(int fd);
// The first number of the text, or the number after the key (e.g. "oom_kill "); 0 when absent.
int64_t numberIn(const std::string& text, std::string_view key = {});

}  // namespace runner
