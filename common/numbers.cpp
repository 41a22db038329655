/*
 * Converts between text and numbers by hand, so the accepted syntax and the rounding are fixed
 * here. The parsers walk the text once with an index and return nullopt unless the whole text fits
 * the syntax. parseReal gathers all digits as one whole number and scales it once at the end.
 * formatFixed goes the other way through a string of 18 digits and rounds on those characters, not
 * on the binary value.
 */
#include "numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "stop.h"

namespace kit {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 10^k for k >= 0 in working precision, by repeated squaring; large k give infinity.
long double powerOfTen(int k) {
    // For k = 5, binary 101, result becomes 10, base goes through 100 to 10^4, and result ends as
    // 10^5.
    long double result = 1.0L;
    long double base = 10.0L;
    while (k > 0) {
        if (k & 1) result *= base;
        base *= base;
        k >>= 1;
    }
    return result;
}

// The first exponent magnitude refused; 4998 is still accepted.
constexpr int ExponentLimit = 4999;

}  // namespace

std::optional<int32_t> parseInteger(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size()) return std::nullopt;
    if (text[i] == '$') {
        ++i;
        if (i >= text.size()) return std::nullopt;
        uint64_t value = 0;
        for (; i < text.size(); ++i) {
            int digit = hexDigitValue(text[i]);
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<uint64_t>(digit);
            // Tested after each digit, so the 64-bit value cannot overflow however long the text
            // is; leading zeros cost nothing.
            if (value > 0xFFFFFFFFull) return std::nullopt;
        }
        uint32_t bits = static_cast<uint32_t>(value);
        // Unsigned negation wraps: "-$1F" gives 0 - 31 = $FFFFFFE1, which is -31 as a signed
        // value.
        if (negative) bits = 0u - bits;
        return static_cast<int32_t>(bits);
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // One more than the largest positive value is let through here, because "-2147483648"
        // needs it; the test after the sign is applied refuses it when positive.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<long double> parseReal(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !(isDigit(text[i]) || text[i] == '.')) return std::nullopt;
    long double digits = 0.0L;
    int fractionDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) digits = digits * 10.0L + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            digits = digits * 10.0L + (text[i] - '0');
            ++fractionDigits;
        }
    }
    int exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool exponentNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            ++i;
        }
        if (i >= text.size()) return std::nullopt;
        for (; i < text.size(); ++i) {
            if (!isDigit(text[i])) return std::nullopt;
            exponent = exponent * 10 + (text[i] - '0');
            // Checked inside the loop, which also keeps the int from overflowing on a long
            // exponent.
            if (exponent >= ExponentLimit) return std::nullopt;
        }
        if (exponentNegative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;
    long double value = digits;
    // "12.5E1" has digits 125, one fraction digit and exponent 1, so scale is 0 and 125 stays as
    // it is. "3.14159" has scale -5 and is divided by 10^5.
    int scale = exponent - fractionDigits;
    // Zero is not scaled: zero times an infinite power of ten would be a NaN.
    if (value != 0.0L) {
        if (scale > 0) value = value * powerOfTen(scale);
        if (scale < 0) value = value / powerOfTen(-scale);
    }
    return negative ? -value : value;
}

std::string formatInteger(long long value, int width) {
    std::string digits = std::to_string(value);
    // The size is cast to int so that the comparison is signed; a width of zero or less then adds
    // no padding.
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
    }
    return digits;
}

std::string formatFixed(long double value, int decimals) {
    if (!std::isfinite(value)) kitFault("Eroare interna: formatFixed primeste o valoare care nu este finita");
    constexpr int Significant = 18;
    bool negative = value < 0.0L;
    long double magnitude = std::fabs(value);
    std::string digits(Significant, '0');
    int exponent = 0;  // the weight of digits[0] is 10^exponent
    if (magnitude != 0.0L) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*Le", Significant - 1, magnitude);
        digits[0] = text[0];
        for (int k = 1; k < Significant; ++k) digits[static_cast<size_t>(k)] = text[k + 1];
        // The text is one digit, the point, 17 digits at indexes 2 to 18 and "e" at 19, so the
        // signed exponent starts at 20.
        exponent = std::atoi(text + Significant + 2);
    }
    if (exponent >= 36) {
        char tail[16];
        std::snprintf(tail, sizeof tail, "E%c%04d", '+', exponent);
        std::string scientific(1, negative ? '-' : ' ');
        scientific.push_back(digits[0]);
        scientific.push_back('.');
        scientific.append(digits, 1, std::string::npos);
        scientific.append(tail);
        return scientific;
    }
    // The digit of weight 10^p, for any p: zero outside the 18 significant ones.
    auto digitAt = [&](int p) -> int {
        // For 12.5 the exponent is 1, so the digit of weight 10^-1 is at index 2, the "5".
        int index = exponent - p;
        if (magnitude == 0.0L || index < 0 || index >= Significant) return 0;
        return digits[static_cast<size_t>(index)] - '0';
    };
    // Below 1 the kept digits still start at the units place, so the whole part has a digit.
    int highest = exponent > 0 ? exponent : 0;
    // Kept digits from weight 10^highest down to 10^-decimals, with one more place in front for
    // a carry out of the rounding.
    std::string kept;
    kept.push_back('0');
    for (int p = highest; p >= -decimals; --p) kept.push_back(static_cast<char>('0' + digitAt(p)));
    // 999.5 without decimals keeps "0999"; the next digit is 5, and the carry makes it "1000". The
    // loop ends at the leading "0" at the latest.
    if (digitAt(-decimals - 1) >= 5) {
        size_t k = kept.size() - 1;
        while (kept[k] == '9') {
            kept[k] = '0';
            --k;
        }
        kept[k] = static_cast<char>(kept[k] + 1);
    }
    // 1/18.19 = 0.05497... with three decimals keeps "00054", rounded to "00055"; the point falls
    // after two characters, and the whole part "00" is cut to "0".
    size_t pointAt = kept.size() - static_cast<size_t>(decimals);
    std::string whole = kept.substr(0, pointAt);
    size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);
    std::string result;
    // Taken from the value before rounding, so -0.3 gives "-0"; a negative zero is not below 0 and
    // gets no sign.
    if (negative) result.push_back('-');
    result.append(whole);
    if (decimals > 0) {
        result.push_back('.');
        result.append(kept, pointAt, std::string::npos);
    }
    return result;
}

}  // namespace kit
