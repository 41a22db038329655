#include "escape.h"

#include "display.h"

namespace contest {

std::string escaped(const std::string& text) { return kit::escapedText(text); }

bool unescaped(const std::string& text, std::string& original) { return kit::unescapedText(text, original); }

}  // namespace contest
