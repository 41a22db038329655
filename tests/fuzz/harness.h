// What every fuzz target shares: the kit's stops turned into an exception, so that a run that
// ends early (a run-time error, a refusal, a program's own stop) returns to the fuzzer instead of
// ending its process, and the input bytes as a file that the kit's readers can open.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct StoppedRun {
    int status;
};

// Installs the throwing stop handler and moves into a private scratch directory (once).
void prepare();

// Writes the bytes as the named file of the scratch directory.
void putFile(const std::string& name, const uint8_t* data, size_t size);
void putFile(const std::string& name, std::string_view bytes);

// The whole content of a file of the scratch directory; false when there is no such file.
bool readFile(const std::string& name, std::string& bytes);

// Removes every entry of the scratch directory, so that a run finds it as a fresh one.
void freshDirectory();

// Standard output of the kit's programs goes nowhere while fuzzing.
void silenceStandardOutput();

// Standard input reads as empty: a program that waits for a line after its message (expresie)
// must go on at once instead of hanging the fuzzer.
void emptyStandardInput();

// The input cut at every occurrence of the two bytes 0x1E 0x1F: the parts of a target that
// writes more than one file.
std::vector<std::string_view> splitParts(const uint8_t* data, size_t size);

// A program's main run as a fresh process would have it: its status (the one it returned, or
// the stop's), with every descriptor it left open closed afterwards, as the end of a process
// would close them. A stop leaves a reader of the program open, and a program may keep its
// reader in a static, so descriptors would otherwise pile up from run to run.
template <typename Run>
int runProgram(Run run);

// The descriptors open now, among the first DescriptorLimit.
inline constexpr int DescriptorLimit = 256;
std::bitset<DescriptorLimit> openDescriptors();
void closeDescriptorsNotIn(const std::bitset<DescriptorLimit>& before);

template <typename Run>
int runProgram(Run run) {
    const auto before = openDescriptors();
    int status = 0;
    try {
        status = run();
    } catch (const StoppedRun& stop) {
        status = stop.status;
    }
    closeDescriptorsNotIn(before);
    return status;
}

// Aborts (a crash the fuzzer reports, with the input) when a property of the kit's output fails.
void check(bool condition, const char* what);

}  // namespace fuzz
