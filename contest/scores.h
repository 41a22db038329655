// Reading the score files a checker leaves in a contest directory.
#pragma once

#include <string>

namespace contest {

// The path of the score file in the directory, in whatever spelling the kit gave it (the name
// itself when there is none).
std::string scoreFile(const std::string& directory, const std::string& name);

// The points in lines of "PUNCTAJ.TXT": one integer a line, read by the kit's number rule, the
// other lines ignored; false when no line holds one.
bool pointsIn(const std::string& lines, int& points);

}  // namespace contest
