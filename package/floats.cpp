#include "floats.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kitpackage {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The parts of a token of the grammar; false when the token is not one.
struct FloatParts {
    bool negative = false;
    std::string_view whole;     // digits before the point
    std::string_view fraction;  // digits after it
    bool exponentNegative = false;
    std::string_view exponent;  // digits of the exponent, empty when there is none
};

bool splitFloat(std::string_view token, FloatParts& parts) {
    size_t at = 0;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
        parts.negative = token[at] == '-';
        ++at;
    }
    size_t start = at;
    while (at < token.size() && isDigit(token[at])) ++at;
    parts.whole = token.substr(start, at - start);
    if (at < token.size() && token[at] == '.') {
        ++at;
        start = at;
        while (at < token.size() && isDigit(token[at])) ++at;
        parts.fraction = token.substr(start, at - start);
    }
    if (parts.whole.empty() && parts.fraction.empty()) return false;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
            parts.exponentNegative = token[at] == '-';
            ++at;
        }
        start = at;
        while (at < token.size() && isDigit(token[at])) ++at;
        parts.exponent = token.substr(start, at - start);
        if (parts.exponent.empty()) return false;
    }
    return at == token.size();
}

}  // namespace

bool isFloatToken(std::string_view token) {
    FloatParts parts;
    return splitFloat(token, parts);
}

std::optional<long double> readFloat(std::string_view token) {
    FloatParts parts;
    if (!splitFloat(token, parts)) return std::nullopt;
    // The grammar is a subset of what strtold reads in the C locale, and strtold rounds to the
    // nearest; the copy ends the text, which a token of a larger buffer does not.
    std::string text(token);
    errno = 0;
    char* end = nullptr;
    long double value = std::strtold(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    if (errno == ERANGE) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<mpq_class> readExact(std::string_view token) {
    FloatParts parts;
    if (!splitFloat(token, parts)) return std::nullopt;
    long exponent = 0;
    for (char c : parts.exponent) {
        exponent = exponent * 10 + (c - '0');
        if (exponent > ExactExponentLimit) return std::nullopt;
    }
    if (parts.exponentNegative) exponent = -exponent;
    std::string digits(parts.whole);
    digits += parts.fraction;
    mpz_class numerator(digits.empty() ? std::string("0") : digits, 10);
    long scale = exponent - static_cast<long>(parts.fraction.size());
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
    mpq_class value = scale < 0 ? mpq_class(numerator, power) : mpq_class(numerator * power);
    value.canonicalize();
    return parts.negative ? mpq_class(-value) : value;
}

}  // namespace kitpackage
