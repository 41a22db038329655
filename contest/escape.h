// A text on one line of a file of the kit's own or of a line the kit shows, whatever bytes it
// holds: the characters that are never shown as they are (display.h) and a backslash escaped,
// so that a name of letters, digits and punctuation reads the same escaped and every escaped
// form reads back as the text it came from.
#pragma once

#include <string>

namespace contest {

std::string escaped(const std::string& text);
// The text again; false when the escaped form is malformed. Files written before C1, bidirectional
// and invisible characters were escaped hold them raw, and read back the same.
bool unescaped(const std::string& text, std::string& original);

}  // namespace contest
