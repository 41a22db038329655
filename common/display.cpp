#include "display.h"

namespace kit {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Unicode's Default_Ignorable_Code_Point (DerivedCoreProperties.txt).
constexpr Range DefaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

const char Hex[] = "0123456789ABCDEF";

bool isPrintableAscii(char c) { return c >= 0x20 && c < 0x7F; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void appendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out.push_back(Hex[byte >> 4]);
    out.push_back(Hex[byte & 15]);
}

void appendCodePointEscape(std::string& out, char32_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), Hex[value % 16]);
        value /= 16;
    } while (value > 0 || digits.size() < 4);
    out += "\\u{" + digits + "}";
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The small letter of a capital of the scripts a contestant's name is usually written in; any
// other code point as it is.
char32_t lowerCase(char32_t c) {
    auto isEven = [c] { return c % 2 == 0; };
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return c + 32;
    if (c == 0x0178) return 0x00FF;
    if (((c >= 0x0100 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177) || (c >= 0x0218 && c <= 0x021B)) &&
        isEven() && c != 0x0130) {
        return c + 1;
    }
    if (((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) && !isEven()) return c + 1;
    if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return c + 32;
    if (c >= 0x0410 && c <= 0x042F) return c + 32;
    if (c >= 0x0400 && c <= 0x040F) return c + 80;
    return c;
}

}  // namespace

CodePoint decodeUtf8At(std::string_view text, size_t position) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[position + i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || position + length > text.size()) return {};
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        value = (value << 6) | (byte(i) & 0x3F);
    }
    constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < Smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
    return {value, length};
}

bool isDefaultIgnorable(char32_t c) {
    if (c < DefaultIgnorable[0].first) return false;  // all of ASCII, at once
    for (const Range& range : DefaultIgnorable) {
        if (c >= range.first && c <= range.last) return true;
    }
    return false;
}

bool isShownAsIs(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == 0x2028 || c == 0x2029) return false;
    return !isDefaultIgnorable(c);
}

std::string escapedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t position = 0; position < text.size();) {
        auto byte = static_cast<unsigned char>(text[position]);
        CodePoint point = decodeUtf8At(text, position);
        if (point.length == 0 || byte < 0x20 || byte == 0x7F) {
            appendByteEscape(out, byte);
            ++position;
            continue;
        }
        if (!isShownAsIs(point.value)) {
            appendCodePointEscape(out, point.value);
        } else if (byte == '\\') {
            out += "\\\\";
        } else {
            out.append(text.substr(position, point.length));
        }
        position += point.length;
    }
    return out;
}

bool unescapedText(std::string_view text, std::string& original) {
    original.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            original.push_back(text[i]);
            continue;
        }
        std::string_view rest = text.substr(i + 1);
        if (rest.starts_with('\\')) {
            original.push_back('\\');
            i += 1;
        } else if (rest.size() >= 3 && rest[0] == 'x' && hexValue(rest[1]) >= 0 && hexValue(rest[2]) >= 0) {
            original.push_back(static_cast<char>(hexValue(rest[1]) * 16 + hexValue(rest[2])));
            i += 3;
        } else if (rest.starts_with("u{")) {
            size_t close = rest.find('}');
            if (close == std::string_view::npos || close == 2 || close > 10) return false;  // 1 to 8 digits
            char32_t value = 0;
            for (size_t k = 2; k < close; ++k) {
                if (hexValue(rest[k]) < 0) return false;
                value = value * 16 + static_cast<char32_t>(hexValue(rest[k]));
            }
            if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
            appendUtf8(original, value);
            i += close + 1;
        } else {
            return false;
        }
    }
    return true;
}

std::string relayedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t position = 0; position < text.size();) {
        char c = text[position];
        if (isPrintableAscii(c)) {  // the most of any output, taken a run at a time
            size_t end = position + 1;
            while (end < text.size() && isPrintableAscii(text[end])) ++end;
            out.append(text.substr(position, end - position));
            position = end;
            continue;
        }
        bool keptControl = c == '\n' || c == '\t' ||
                       (c == '\r' && position + 1 < text.size() && text[position + 1] == '\n');
        CodePoint point = decodeUtf8At(text, position);
        if (keptControl || (point.length > 0 && isShownAsIs(point.value))) {
            out.append(text.substr(position, point.length));
        } else {
            out.push_back('?');
        }
        position += point.length > 0 ? point.length : 1;
    }
    return out;
}

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t position = 0; position < text.size();) {
        CodePoint point = decodeUtf8At(text, position);
        if (point.length == 0) {
            appendByteEscape(out, static_cast<unsigned char>(text[position]));
            ++position;
        } else {
            out.append(text.substr(position, point.length));
            position += point.length;
        }
    }
    return out;
}

std::string lookalikeKey(std::string_view name) {
    std::string valid = validUtf8(name);
    std::string key;
    for (size_t position = 0; position < valid.size();) {
        CodePoint point = decodeUtf8At(valid, position);
        if (!isDefaultIgnorable(point.value)) appendUtf8(key, lowerCase(point.value));
        position += point.length;
    }
    return key;
}

}  // namespace kit
