// What every fuzz target shares: the kit's stops turned into an exception, so that a run that
// ends early (a run-time error, a refusal, a program's own stop) returns to the fuzzer instead of
// ending its process, and the input bytes as a file that the kit's readers can open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

struct StoppedRun {
    int status;
};

// Installs the throwing stop handler and moves into a private scratch directory (once).
void prepare();

// Writes the bytes as the named file of the scratch directory.
void putFile(const std::string& name, const uint8_t* data, size_t size);

// Standard output of the kit's programs goes nowhere while fuzzing.
void silenceStandardOutput();

}  // namespace fuzz
