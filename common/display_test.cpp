// The one set of characters never shown as they are: how a line of the kit shows them escaped, how
// the relay of a program's output shows them, and the names that a reader could confuse.
#include <gtest/gtest.h>

#include "display.h"

namespace {

struct ShownCase {
    const char* what;
    std::string text;
    std::string escaped;  // kit::escapedText
    std::string relayed;  // kit::relayedText
};

void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.what; }

class Shown : public testing::TestWithParam<ShownCase> {};

TEST_P(Shown, EscapedAndRelayed) {
    const ShownCase& c = GetParam();
    EXPECT_EQ(c.escaped, kit::escapedText(c.text));
    EXPECT_EQ(c.relayed, kit::relayedText(c.text));
    std::string back;
    ASSERT_TRUE(kit::unescapedText(c.escaped, back));
    EXPECT_EQ(c.text, back);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Shown,
    testing::Values(
        ShownCase{"plain text", "Ana Maria, 3", "Ana Maria, 3", "Ana Maria, 3"},
        ShownCase{"a backslash", "a\\b", "a\\\\b", "a\\b"},
        ShownCase{"a raw C1 CSI byte", "a\x9b" "31m", "a\\x9B31m", "a?31m"},
        ShownCase{"C1 CSI in UTF-8", "a\xc2\x9b" "31m", "a\\u{009B}31m", "a?31m"},
        ShownCase{"the first and last C1", "\xc2\x80\xc2\x9f", "\\u{0080}\\u{009F}", "??"},
        ShownCase{"no-break space after C1 is kept", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
        ShownCase{"OSC 52 sets the clipboard", "\x1b]52;c;ZXZpbA==\x07", "\\x1B]52;c;ZXZpbA==\\x07", "?]52;c;ZXZpbA==?"},
        ShownCase{"NUL and DEL", std::string("\0\x7f", 2), "\\x00\\x7F", "??"},
        ShownCase{"bytes that are not UTF-8", "a\xff\xfe" "b", "a\\xFF\\xFEb", "a??b"},
        ShownCase{"a lone continuation byte", "\x80", "\\x80", "?"},
        ShownCase{"a sequence cut short at the end", "\xe2\x82", "\\xE2\\x82", "??"},
        ShownCase{"an overlong slash", "\xc0\xaf", "\\xC0\\xAF", "??"},
        ShownCase{"an overlong of three bytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF", "???"},
        ShownCase{"an overlong of four bytes", "\xf0\x80\x80\xaf", "\\xF0\\x80\\x80\\xAF", "????"},
        ShownCase{"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80", "???"},
        ShownCase{"the last surrogate", "\xed\xbf\xbf", "\\xED\\xBF\\xBF", "???"},
        ShownCase{"past U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "????"},
        ShownCase{"U+10FFFF itself is kept", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        ShownCase{"a right-to-left override", "abc\xe2\x80\xae" "fed", "abc\\u{202E}fed", "abc?fed"},
        ShownCase{"a left-to-right embedding", "\xe2\x80\xaa" "x", "\\u{202A}x", "?x"},
        ShownCase{"a first strong isolate and its pop", "\xe2\x81\xa8x\xe2\x81\xa9", "\\u{2068}x\\u{2069}", "?x?"},
        ShownCase{"a line separator", "a\xe2\x80\xa8" "b", "a\\u{2028}b", "a?b"},
        ShownCase{"a tag character", "\xf3\xa0\x80\x81", "\\u{E0001}", "?"},
        ShownCase{"CR LF kept by the relay", "a\r\nb", "a\\x0D\\x0Ab", "a\r\nb"},
        ShownCase{"a CR alone", "a\rb", "a\\x0Db", "a?b"},
        ShownCase{"a CR at the end", "ok\r", "ok\\x0D", "ok?"},
        ShownCase{"two CRs before an LF", "a\r\r\n", "a\\x0D\\x0D\\x0A", "a?\r\n"},
        ShownCase{"a tab kept by the relay", "a\tb", "a\\x09b", "a\tb"},
        ShownCase{"Romanian letters", "\xc8\x98tefan \xc4\x83\xc3\xae", "\xc8\x98tefan \xc4\x83\xc3\xae",
                  "\xc8\x98tefan \xc4\x83\xc3\xae"},
        ShownCase{"an emoji", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        ShownCase{"the empty text", "", "", ""}),
    [](const testing::TestParamInfo<ShownCase>& info) { return "Case" + std::to_string(info.index); });

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Both ends of every range of Unicode's default-ignorable code points, and the code points just
// outside them (where those are not of the set for another reason).
TEST(Shown, EveryEdgeOfTheDefaultIgnorableRanges) {
    const char32_t hidden[] = {0x00AD, 0x034F, 0x061C, 0x115F, 0x1160, 0x17B4, 0x17B5, 0x180B, 0x180F,
                               0x200B, 0x200F, 0x202A, 0x202E, 0x2060, 0x206F, 0x3164, 0xFE00, 0xFE0F,
                               0xFEFF, 0xFFA0, 0xFFF0, 0xFFF8, 0x1BCA0, 0x1BCA3, 0x1D173, 0x1D17A,
                               0xE0000, 0xE0FFF};
    const char32_t shown[] = {0x00AC, 0x00AE, 0x034E, 0x0350, 0x061B, 0x061D, 0x115E, 0x1161, 0x17B3,
                              0x17B6, 0x180A, 0x1810, 0x200A, 0x2010, 0x2027, 0x202F, 0x205F, 0x2070,
                              0x3163, 0x3165, 0xFDFF, 0xFE10, 0xFEFE, 0xFF00, 0xFF9F, 0xFFA1, 0xFFEF,
                              0xFFF9, 0x1BC9F, 0x1BCA4, 0x1D172, 0x1D17B, 0xDFFFF, 0xE1000};
    for (char32_t c : hidden) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned long>(c));
        EXPECT_TRUE(kit::isDefaultIgnorable(c));
        EXPECT_EQ("?", kit::relayedText(utf8(c)));
        std::string escaped = kit::escapedText(utf8(c));
        EXPECT_TRUE(escaped.starts_with("\\u{") && escaped.ends_with("}")) << escaped;
    }
    for (char32_t c : shown) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned long>(c));
        EXPECT_FALSE(kit::isDefaultIgnorable(c));
        EXPECT_EQ(utf8(c), kit::relayedText(utf8(c)));
        EXPECT_EQ(utf8(c), kit::escapedText(utf8(c)));
    }
}

// Whatever the bytes, the escaped form holds none of the set and reads back as them.
TEST(Shown, EveryByteEscapesAndReadsBack) {
    std::string every;
    for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
    every += every + utf8(0x9B) + utf8(0x202E) + utf8(0xFEFF);
    std::string escaped = kit::escapedText(every);
    EXPECT_EQ(escaped, kit::validUtf8(escaped));
    for (unsigned char c : escaped) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
    std::string back;
    ASSERT_TRUE(kit::unescapedText(escaped, back));
    EXPECT_EQ(every, back);
}

TEST(Shown, MalformedEscapesAreRefused) {
    for (const char* text : {"\\", "\\q", "\\x4", "\\xG0", "\\u{}", "\\u{12", "\\u{110000}", "\\u{D800}",
                             "\\u{000000041}", "\\u{4G}"}) {
        std::string back;
        EXPECT_FALSE(kit::unescapedText(text, back)) << text;
    }
    std::string back;
    ASSERT_TRUE(kit::unescapedText("\\u{41}\\x42\\u{0010FFFF}", back));
    EXPECT_EQ("AB" + utf8(0x10FFFF), back);
}

TEST(ValidUtf8, InvalidBytesBecomeTheirEscapeAndTheRestStays) {
    EXPECT_EQ("a\\xFFb \\xC0\\xAF \xc8\x98 \x1b\t\\x", kit::validUtf8("a\xff" "b \xc0\xaf \xc8\x98 \x1b\t\\x"));
}

TEST(LookalikeKey, InvisibleCharactersAndCaseAreSetAside) {
    std::string key = kit::lookalikeKey("ana");
    for (char32_t invisible : {0x200B, 0x2060, 0xFEFF, 0x00AD, 0x3164, 0x202E, 0xE0041}) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned long>(invisible));
        EXPECT_EQ(key, kit::lookalikeKey("A" + utf8(invisible) + "na"));
    }
    EXPECT_EQ(key, kit::lookalikeKey("ANA"));
    EXPECT_EQ(kit::lookalikeKey("\xc8\x99tefan \xc4\x83"), kit::lookalikeKey("\xc8\x98TEFAN \xc4\x82"));
    EXPECT_EQ(kit::lookalikeKey("\xd0\xb0\xd0\xbd\xd0\xb0"), kit::lookalikeKey("\xd0\x90\xd0\x9d\xd0\x90"));
    for (const char* other : {"anna", "ana ", "an", "ana\xff"}) EXPECT_NE(key, kit::lookalikeKey(other)) << other;
    // A byte that is not UTF-8 and the text results.csv writes for it.
    EXPECT_EQ(kit::lookalikeKey("Ana\xff"), kit::lookalikeKey("ana\\xFF"));
}

}  // namespace
