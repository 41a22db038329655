// Numbers as the package format writes them, in one place for every reader of a package: the
// default output validator's tokens, problem.yaml's limits, score.txt and score_multiplier.txt.
//
// The grammar: an optional sign, then digits with at most one point and at least one digit
// ("5", "5.", ".5", "5.5"), then optionally E or e, an optional sign and digits. Nothing else is a
// number: "inf", "nan", "0x10", "1e", "+" are words.
//
// Two readings of such a token:
//   readFloat   the nearest long double (64 bits of mantissa, more than the 52 the format asks
//               for; at least 30 digits on either side of the point are read). A value beyond the
//               long double range (about 1.19e4932) or so small that it has no normal long double
//               (below about 3.4e-4932, not zero) gives no value: the token is then a word like any
//               other. 1e400, beyond the double range, is read as the finite number it is.
//   readExact   the exact rational the decimal text denotes, for scores and limits; exponents
//               beyond +-ExactExponentLimit give no value (their numbers would be millions of
//               digits long, and no score or limit needs them).
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string_view>

namespace kitpackage {

inline constexpr long ExactExponentLimit = 1000;

bool isFloatToken(std::string_view token);
std::optional<long double> readFloat(std::string_view token);
std::optional<mpq_class> readExact(std::string_view token);

}  // namespace kitpackage
