#include "floats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kitpackage {
namespace {

struct FloatRow {
    const char* token;
    bool number;            // a token of the grammar
    bool readsAsFloat;      // readFloat gives a value
    long double value;      // that value, when it does
};

const FloatRow FloatRows[] = {
    {"5", true, true, 5},
    {"5.", true, true, 5},
    {".5", true, true, 0.5},
    {"-5.25", true, true, -5.25},
    {"+1e3", true, true, 1000},
    {"1E-3", true, true, 0.001L},
    {"-0", true, true, 0},
    {"1e400", true, true, 1e400L},
    {"-1e400", true, true, -1e400L},
    {"1e5000", true, false, 0},
    {"inf", false, false, 0},
    {"-inf", false, false, 0},
    {"nan", false, false, 0},
    {"infinity", false, false, 0},
    {"0x10", false, false, 0},
    {"1e", false, false, 0},
    {"1e+", false, false, 0},
    {".", false, false, 0},
    {"+", false, false, 0},
    {"", false, false, 0},
    {"1.2.3", false, false, 0},
    {"1,5", false, false, 0},
    {" 1", false, false, 0},
    {"1 ", false, false, 0},
    {"--1", false, false, 0},
};

TEST(Floats, GrammarAndLongDoubleReading) {
    for (const FloatRow& row : FloatRows) {
        SCOPED_TRACE(row.token);
        EXPECT_EQ(isFloatToken(row.token), row.number);
        std::optional<long double> value = readFloat(row.token);
        ASSERT_EQ(value.has_value(), row.readsAsFloat);
        if (value) {
            EXPECT_EQ(*value, row.value);
        }
    }
}

TEST(Floats, MinusZeroReadsAsZeroWithItsSign) {
    std::optional<long double> value = readFloat("-0.0");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 0.0L);
    EXPECT_TRUE(std::signbit(*value));
}

TEST(Floats, ThirtyDigitsOnEitherSideOfThePoint) {
    std::optional<long double> value = readFloat("123456789012345678901234567890.123456789012345678901234567890");
    ASSERT_TRUE(value);
    EXPECT_NEAR(static_cast<double>(*value / 1.2345678901234567890e29L), 1.0, 1e-15);
}

TEST(Floats, ExactReadingIsTheRationalOfTheText) {
    EXPECT_EQ(*readExact("0.1"), mpq_class(1, 10));
    EXPECT_EQ(*readExact("-2.5e-3"), mpq_class(-1, 400));
    EXPECT_EQ(*readExact("12e2"), mpq_class(1200));
    EXPECT_EQ(*readExact("."
                         "333333333333333333333333333333"),
              mpq_class(mpz_class("333333333333333333333333333333"), mpz_class("1000000000000000000000000000000")));
    EXPECT_EQ(*readExact("1e1000"), mpq_class(mpz_class("1" + std::string(1000, '0'))));
    EXPECT_FALSE(readExact("1e1001"));
    EXPECT_FALSE(readExact("nan"));
    EXPECT_FALSE(readExact("1/3"));
}

}  // namespace
}  // namespace kitpackage
