/*
 * Spells bytes that would break a line or a field as backslash escapes, and reads them back.
 * Because the backslash itself is doubled, each escape can be told from plain text.
 */
#include "escape.h"

namespace contest {

namespace {

const char Hex[] = "0123456789ABCDEF";

// Gives -1 for a character that is no hex digit. Small letters are accepted though escaped writes
// capitals.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Where char is signed, a byte above 127 would be negative and pass for a control code.
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 32 || byte == 127) {
            out += "\\x";
            // High half first: 127 gives 7 and 15, so "\x7F".
            out.push_back(Hex[byte >> 4]);
            out.push_back(Hex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The two arguments must be different strings, since original is emptied first. After false it
// holds the part read so far.
bool unescaped(const std::string& text, std::string& original) {
    original.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            original.push_back(text[i]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            original.push_back('\\');
            i += 1;
            continue;
        }
        // "\xHH" needs three more characters after the backslash, so a text ending in "\x0" is
        // refused.
        if (i + 3 >= text.size()) return false;
        if (text[i + 1] != 'x' || hexValue(text[i + 2]) < 0 || hexValue(text[i + 3]) < 0) return false;
        original.push_back(static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3])));
        i += 3;
    }
    return true;
}

}  // namespace contest
