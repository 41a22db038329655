/*
 * Pins down the accepted number syntax and the exact text of written numbers. The parser tests
 * pair tables of accepted texts with tables of refused ones, and the formatting tests compare
 * whole strings. Real values are compared for exact equality, so a change in how parseReal scales
 * its digits can fail them even when the result is very close.
 */
#include "numbers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "stop.h"

namespace kit {
namespace {

TEST(ParseInteger, AcceptsTheKitSyntax) {
    // "$0000000001" has more than eight digits but a small value: the limit is on the value, not
    // on the length.
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},           {"+0", 0},         {"-0", 0},          {"000", 0},
        {"110", 110},       {"-17", -17},      {"+42", 42},        {"$1F", 31},
        {"$1f", 31},        {"-$1F", -31},     {"$FFFFFFFF", -1},  {"$80000000", INT32_MIN},
        {"$0000000001", 1}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
    };
    for (const auto& [text, value] : cases) {
        auto parsed = parseInteger(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, value) << text;
    }
}

TEST(ParseInteger, RefusesMalformedAndOutOfRange) {
    // A valid beginning is not enough: "110abc" and "1.5" fail because the whole text must be an
    // integer. The decimal limits are each passed by one.
    for (const char* text : {"", "+", "-", "$", "-$", "7x", "110abc", "1.5", "2147483648",
                             "-2147483649", "3000000000", "$100000000", "$G", "--1", "+-1", " 1",
                             "1e3", "$"}) {
        EXPECT_FALSE(parseInteger(text).has_value()) << text;
    }
}

TEST(ParseReal, ReadsDigitsPointAndExponent) {
    // Digits may be absent on one side of the point, as in "5." and "+.5". "0E4000" stays zero
    // because zero is never scaled.
    const std::pair<const char*, long double> cases[] = {
        {"0", 0.0L},       {"10", 10.0L},   {"-2.5", -2.5L},  {"+.5", 0.5L},
        {"5.", 5.0L},      {"1E3", 1000.0L}, {"1e-2", 1.0L / 100.0L}, {"12.5E1", 125.0L},
        {"0E4000", 0.0L},  {"1E+2", 100.0L},
    };
    for (const auto& [text, value] : cases) {
        auto parsed = parseReal(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, value) << text;
    }
}

TEST(ParseReal, DividesOnceByThePowerOfTen) {
    // 0.1 is 1 divided by 10 in working precision, not a literal double.
    EXPECT_EQ(*parseReal("0.1"), 1.0L / 10.0L);
    // The digits 314159 are exact, so the single division is the only rounding step on both sides.
    EXPECT_EQ(*parseReal("3.14159"), 314159.0L / 100000.0L);
    // 10^4940 is beyond the range of long double and becomes infinite; an overflow is a value
    // here, not a refusal.
    EXPECT_TRUE(std::isinf(*parseReal("1E4940")));
    // The divisor 10^4998 is infinite, so the quotient is exactly zero.
    EXPECT_EQ(*parseReal("1E-4998"), 0.0L);
}

TEST(ParseReal, RefusesMalformed) {
    // "1E-4999" is refused like "1E4999", since the limit is tested before the sign of the
    // exponent is applied.
    for (const char* text : {"", "+", "-", "E5", "1E", "1E+", "1E4999", "1E-4999", "1.2.3", "1,5",
                             "7x", "$1F", "1e2.5", "--1"}) {
        EXPECT_FALSE(parseReal(text).has_value()) << text;
    }
}

TEST(FormatInteger, PadsOnlyUpToTheWidth) {
    EXPECT_EQ(formatInteger(0), "0");
    EXPECT_EQ(formatInteger(-12), "-12");
    EXPECT_EQ(formatInteger(7, 2), " 7");
    // The width is a minimum: a longer number is written in full.
    EXPECT_EQ(formatInteger(123, 2), "123");
    EXPECT_EQ(formatInteger(-5, 4), "  -5");
}

TEST(FormatFixed, RoundsHalvesAwayFromZeroOnEighteenDigits) {
    // 2.4999 stays at 2 because only the next digit, 4, decides. 10/18.19 = 0.5497... shows a
    // carry: 549 becomes 550. In the last row the 18 digits end in 01 followed by a 9, so they
    // round to 02 and the lower places are filled with zeros.
    const std::tuple<long double, int, const char*> cases[] = {
        {0.0L, 0, "0"},
        {110.0L, 0, "110"},
        {12.5L, 0, "13"},
        {-2.5L, 0, "-3"},
        {2.4999L, 0, "2"},
        {-0.3L, 0, "-0"},
        {0.3L, 0, "0"},
        {999.5L, 0, "1000"},
        {1.0L / 18.19L, 3, "0.055"},
        {10.0L / 18.19L, 3, "0.550"},
        {21.0L / 18.19L, 3, "1.154"},
        {36.0L / 18.19L, 3, "1.979"},
        {0.0L / 18.19L, 3, "0.000"},
        // 0.49999999999999999999 has 18 significant digits 500000000000000000: it rounds up.
        {0.4999999999999999999999L, 0, "1"},
        {1e35L, 0, "100000000000000000000000000000000000"},
        {1000000000000000019884624838656.0L, 0, "1000000000000000020000000000000"},
    };
    for (const auto& [value, decimals, text] : cases) {
        EXPECT_EQ(formatFixed(value, decimals), text) << static_cast<double>(value);
    }
}

TEST(FormatFixed, UsesScientificFormFromTenToTheThirtySix) {
    // The blank stands where a negative value has its "-".
    EXPECT_EQ(formatFixed(1e36L, 0), " 1.00000000000000000E+0036");
    EXPECT_EQ(formatFixed(-1.5e37L, 0), "-1.50000000000000000E+0037");
    // Just below 10^36, but 10^36 once taken to 18 digits.
    EXPECT_EQ(formatFixed(999999999999999999999999999999999999.0L, 0), " 1.00000000000000000E+0036");
}

// No caller may give it anything but a finite value: it stops rather than write a text.
TEST(FormatFixedDeathTest, StopsOnAnInfinityOrANaN) {
    // isfinite refuses all three values. EXPECT_EXIT runs the call in a child process, so the exit
    // does not end the test program.
    for (long double value : {static_cast<long double>(INFINITY), -static_cast<long double>(INFINITY),
                              static_cast<long double>(NAN)}) {
        EXPECT_EXIT(formatFixed(value, 0), testing::ExitedWithCode(ExitKitFault), "")
            << static_cast<double>(value);
    }
}

}  // namespace
}  // namespace kit
