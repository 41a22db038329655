/*
 * Locates a score file whatever its spelling and sums the integers in score text.
 */
#include "scores.h"

#include "names.h"
#include "numbers.h"

namespace contest {

std::string scoreFile(const std::string& directory, const std::string& name) {
    auto spellings = kit::allSpellings(directory + "/" + name);
    return spellings.empty() ? directory + "/" + name : spellings.front();
}

bool pointsIn(const std::string& lines, int& points) {
    bool any = false;
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(start, end - start);
        // Drops the CR of a CR LF line end before parsing.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (auto value = kit::parseInteger(line)) {
            // Adds to what the caller passed in and never resets it: from 0, the lines "10", "abc"
            // and "5" give 15.
            points += *value;
            any = true;
        }
        start = end + 1;
    }
    return any;
}

}  // namespace contest
