// A text on one line of a file of the kit's own, whatever bytes it holds: "\" becomes "\\", and
// every byte of code below 32 or of 127 becomes "\xHH". Other bytes stand as they are, so a name
// of letters, digits and punctuation reads the same escaped.
#pragma once

#include <string>

namespace contest {

std::string escaped(const std::string& text);
// The text again; false when the escaped form is malformed.
bool unescaped(const std::string& text, std::string& original);

}  // namespace contest
