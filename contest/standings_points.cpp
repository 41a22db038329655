// The points of the standings: a kit task's whole points and a package task's score added
// exactly, as rationals (GMP's mpq_class), and shown with at most six decimals.
//
// A package's score arrives as the six-decimal text of its aggregation ("33.333333"), which is an
// exact decimal fraction: read as one, three such scores add up to exactly 99.999999 and a sum of
// any number of them drifts nowhere. Only the text shown is rounded (half up, at the sixth
// decimal), and it drops its trailing zeros and a bare point ("50", "0.5").
#include <cctype>

#include "standings_parts.h"

namespace contest {

std::optional<mpq_class> decimalPoints(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digits = [](std::string_view part) {
        for (char c : part) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        }
        return true;
    };
    if (whole.empty() || !digits(whole) || !digits(fraction)) return std::nullopt;
    if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
    mpz_class numerator(std::string(whole) + std::string(fraction), 10);
    mpz_class denominator;
    mpz_ui_pow_ui(denominator.get_mpz_t(), 10, fraction.size());
    mpq_class value(numerator, denominator);
    value.canonicalize();
    return negative ? mpq_class(-value) : value;
}

std::string pointsText(const mpq_class& points) {
    bool negative = points < 0;
    mpq_class scaled = abs(points) * 1000000 + mpq_class(1, 2);
    mpz_class units = scaled.get_num() / scaled.get_den();
    mpz_class whole = units / 1000000, fraction = units % 1000000;
    std::string text = negative && units != 0 ? "-" : "";
    text += whole.get_str();
    if (fraction != 0) {
        std::string digits = fraction.get_str();
        digits.insert(0, 6 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        text += '.' + digits;
    }
    return text;
}

}  // namespace contest
