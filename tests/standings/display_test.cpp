// The safe display of hostile text in the terminal table and the comparison's lines, and its width.
#include <gtest/gtest.h>

#include "standings_parts.h"

namespace {

// The texts are std::string and not const char* because a case may hold a NUL byte. Such a case
// passes its length, as std::string("a\0b", 3) does; built from a bare literal it would end after
// the a.
struct DisplayCase {
    const char* what;
    std::string text;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup and names a parameter by its label instead of
// dumping the bytes of the object.
void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.what; }

class DisplayText : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayText, ShowsTheTextSafely) {
    EXPECT_EQ(GetParam().shown, contest::displayText(GetParam().text)) << GetParam().what;
}

// A hex escape takes in every hex digit that follows it, so literals such as "a\xC2\x9B" "2J" are
// split: unsplit, the 2 would belong to the escape. The generated names use the index because the
// labels hold spaces, which a test name may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayText,
    testing::Values(
        DisplayCase{"plain ASCII", "Ana Maria, 3", "Ana Maria, 3"},
        DisplayCase{"markup is left to the page's own escaping", "<b>&'\"", "<b>&'\""},
        DisplayCase{"a backslash is doubled", "a\\b", "a\\\\b"},
        DisplayCase{"line ends and a tab", "a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
        DisplayCase{"a NUL byte", std::string("a\0b", 3), "a\\x00b"},
        DisplayCase{"an escape sequence", "\x1b[2J", "\\x1B[2J"},
        DisplayCase{"DEL", "\x7f", "\\x7F"},
        DisplayCase{"a C1 control in UTF-8 (CSI)", "a\xC2\x9B" "2J", "a\\u{009B}2J"},
        DisplayCase{"a right-to-left override", "abc\xE2\x80\xAE" "fed", "abc\\u{202E}fed"},
        DisplayCase{"a right-to-left isolate", "\xE2\x81\xA7x", "\\u{2067}x"},
        DisplayCase{"a line separator", "a\xE2\x80\xA8" "b", "a\\u{2028}b"},
        DisplayCase{"Romanian letters are kept", "\xC8\x98tefan \xC4\x83\xC3\xAE",
                    "\xC8\x98tefan \xC4\x83\xC3\xAE"},
        DisplayCase{"CJK and an emoji are kept", "\xE6\x97\xA5\xF0\x9F\x98\x80",
                    "\xE6\x97\xA5\xF0\x9F\x98\x80"},
        DisplayCase{"bytes that are not UTF-8", "a\xFF\xFE" "b", "a\\xFF\\xFEb"},
        DisplayCase{"a sequence cut short", "\xE2\x82", "\\xE2\\x82"},
        DisplayCase{"a sequence cut by ASCII", "\xE2\x82" "a", "\\xE2\\x82a"},
        DisplayCase{"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        DisplayCase{"an overlong of three bytes", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        DisplayCase{"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        DisplayCase{"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        DisplayCase{"a lone continuation byte", "\x80", "\\x80"},
        DisplayCase{"the empty text", "", ""}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return "Case" + std::to_string(info.index); });

// In ascending order each byte from C2 to F4, which could lead a UTF-8 sequence, is followed by
// one from C3 to F5, never by a continuation byte (80 to BF). Doubling the run adds the seam from
// FF to 00, which makes no sequence either, so every high byte must come out as ASCII.
TEST(DisplayText, LeavesNoControlByteAndValidUtf8WhateverTheBytes) {
    std::string every;
    for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
    std::string shown = contest::displayText(every + every);
    for (char c : shown) {
        // Plain char may be signed, and then 0x80 and up would compare as negative, below 0x20.
        unsigned char byte = static_cast<unsigned char>(c);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << int(byte);
        EXPECT_LT(byte, 0x80) << "every byte of 128 and up stands alone here, so none is UTF-8";
    }
}

struct WidthCase {
    std::string displayed;
    size_t columns;
};

// The width is that of text already passed through displayText, so an escape counts as what is
// printed: \x1B[2J is seven ASCII characters and seven columns, not a control sequence of no
// width.
TEST(DisplayWidth, CountsTerminalColumns) {
    const WidthCase cases[] = {
        {"", 0},
        {"Ana", 3},
        {"\xC8\x98tefan", 6},                    // Ștefan: two bytes, one column
        {"\xE6\x97\xA5\xE6\x9C\xAC", 4},         // two wide characters
        {"e\xCC\x81", 1},                        // e and a combining acute accent
        {"\xF0\x9F\x98\x80", 2},                 // an emoji
        {"\\x1B[2J", 7},
    };
    for (const WidthCase& c : cases) EXPECT_EQ(c.columns, contest::displayWidth(c.displayed)) << c.displayed;
}

}  // namespace
