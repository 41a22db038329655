// The number syntaxes of the kit's text files, and the writing of numbers.
//
// Integer: an optional "+" or "-", then decimal digits, or "$" and hexadecimal digits (either
// case). A decimal value must lie in -2147483648..2147483647; a hexadecimal one in 32 bits,
// taken as two's complement ($FFFFFFFF is -1).
//
// Real: an optional "+" or "-", then decimal digits, then optionally "." and more digits (a digit
// or the point must follow the sign), then optionally "E" or "e" and an exponent: an optional
// sign and decimal digits, of magnitude below 4999. The digits are taken as a whole number in
// working precision, which is then multiplied or divided once by the power of ten that the
// exponent and the number of fraction digits give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

std::optional<int32_t> parseInteger(std::string_view text);
std::optional<long double> parseReal(std::string_view text);

// Decimal, "-" when negative; padded with blanks on the left up to width when one is given.
std::string formatInteger(long long value, int width = 0);

// Fixed-point with the given number of decimals: the value is first taken to 18 significant
// digits (rounded to nearest), then rounded on those digits to the decimals wanted, a next digit
// of 5 or more raising the last one (so halves go away from zero). A negative value that rounds
// to zero keeps its "-". From 10^36 up (after the 18-digit rounding) the scientific form is used
// instead: a blank or "-", one digit, ".", 17 digits, "E", the sign and four exponent digits.
// The value must be finite: an infinity or a NaN stops the program as a fault of the kit.
std::string formatFixed(long double value, int decimals);

}  // namespace kit
