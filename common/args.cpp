/*
 * Joins argv from index 1 with single blanks and splits the tail again, so the boundaries between
 * the original arguments are lost and one argument may become several words.
 */
#include "args.h"

namespace kit {

std::vector<std::string> splitCommandTail(const std::string& tail) {
    std::vector<std::string> words;
    std::string word;
    for (char c : tail) {
        if (static_cast<unsigned char>(c) <= 32) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

Arguments::Arguments(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail.push_back(' ');
        tail += argv[i];
    }
    words_ = splitCommandTail(tail);
}

const std::string& Arguments::at(size_t i) const {
    // Static because a reference to it is returned.
    static const std::string none;
    if (i == 0 || i > words_.size()) return none;
    return words_[i - 1];
}

}  // namespace kit
