// The command-line rule of the kit: the arguments are joined by blanks into one command tail,
// and argument i is the i-th run of characters with codes above 32 in it; a missing one is empty.
#pragma once

#include <string>
#include <vector>

namespace kit {

std::vector<std::string> splitCommandTail(const std::string& tail);

class Arguments {
public:
    Arguments(int argc, char** argv);
    // Argument i, counted from 1; empty when there is none.
    const std::string& at(size_t i) const;
    size_t count() const { return words_.size(); }

private:
    std::vector<std::string> words_;
};

}  // namespace kit
