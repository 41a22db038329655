// Text that came from outside the kit (a contestant's name, a program's output, a checker's
// line) shown to a person without it acting on the terminal, the page or the reader's eye. One
// set of characters is never shown as it is:
//   - every byte that is not part of valid UTF-8 (overlong forms, surrogates, past U+10FFFF);
//   - the C0 and C1 controls (U+0000..U+001F, U+007F..U+009F), raw or encoded;
//   - the line and paragraph separators (U+2028, U+2029);
//   - the bidirectional controls (U+202A..U+202E, U+2066..U+2069) and every other default-ignorable
//     code point of Unicode (invisible: a name holding one looks like the name without it).
// Everything here reads that one set.
#pragma once

#include <string>
#include <string_view>

namespace kit {

struct CodePoint {
    char32_t value = 0;
    size_t length = 0;  // 0 when the bytes at the place are not valid UTF-8
};

// The code point that starts at position (which is inside the text).
CodePoint decodeUtf8At(std::string_view text, size_t position);

bool isDefaultIgnorable(char32_t c);
// False for the code points of the set above.
bool isShownAsIs(char32_t c);

// For a terminal, a page or a line of a file: a character of the set as \u{XXXX} (at least four
// hex digits), an invalid byte or a C0 control or DEL as \xHH, a backslash as \\; the rest as it
// is. The result is valid UTF-8 and holds no character of the set.
std::string escapedText(std::string_view text);
// The text escapedText was given (or any text of that form: \xHH with any byte, \u{...}, \\);
// false when the form is malformed. Other bytes stand for themselves.
bool unescapedText(std::string_view text, std::string& original);

// For a program's output relayed as it is: each character of the set and each invalid byte as
// one "?", but LF, TAB and a CR that an LF follows kept.
std::string relayedText(std::string_view text);

// Valid UTF-8: each byte that is not part of it as the text \xHH, everything else as it is.
std::string validUtf8(std::string_view text);

// The name as two names compare when deciding whether a reader could take one for the other:
// default-ignorable characters left out, letters in lower case (ASCII, Latin, Greek, Cyrillic),
// and a byte that is not part of UTF-8 as validUtf8 writes it, so that two names that a CSV file
// would hold the same ("\xFF" and the byte FF) have the same key too.
std::string lookalikeKey(std::string_view name);

}  // namespace kit
