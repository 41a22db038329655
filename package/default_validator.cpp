#include "default_validator.h"

#include "floats.h"

#include <cmath>
#include <stdexcept>

namespace kitpackage {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\v';
}

long double readTolerance(const std::vector<std::string>& arguments, size_t& at) {
    const std::string& name = arguments[at];
    if (at + 1 >= arguments.size())
        throw std::invalid_argument(name + ": lipseste toleranta de dupa argument");
    const std::string& text = arguments[++at];
    std::optional<long double> value = readFloat(text);
    if (!value || *value < 0)
        throw std::invalid_argument(name + ": toleranta \"" + text + "\" nu este un numar nenegativ");
    return *value;
}

// Reads the text token by token; keeps the run of whitespace before each token, and the one at
// the end.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}
    // The next run of whitespace (possibly empty), and the token after it (empty at the end).
    std::string_view nextSpace() {
        size_t start = at_;
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
        return text_.substr(start, at_ - start);
    }
    std::string_view nextToken() {
        size_t start = at_;
        while (at_ < text_.size() && !isSpace(text_[at_])) ++at_;
        return text_.substr(start, at_ - start);
    }
    size_t count() const { return count_; }
    void counted() { ++count_; }

private:
    std::string_view text_;
    size_t at_ = 0;
    size_t count_ = 0;
};

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameWords(std::string_view a, std::string_view b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    if (caseSensitive) return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowered(a[i]) != lowered(b[i])) return false;
    return true;
}

bool withinTolerance(long double answer, long double output, const ValidatorOptions& options) {
    long double difference = std::fabs(output - answer);
    if (options.absoluteTolerance && difference <= *options.absoluteTolerance) return true;
    if (options.relativeTolerance && difference <= *options.relativeTolerance * std::fabs(answer))
        return true;
    return false;
}

std::string shown(std::string_view token) {
    constexpr size_t Longest = 60;
    std::string quoted(1, '"');
    quoted.append(token.substr(0, Longest));
    if (token.size() > Longest) quoted += "...";
    quoted += '"';
    return quoted;
}

// Why the two tokens (the answer's first) disagree; empty when they agree.
std::string tokenDifference(std::string_view answer, std::string_view output,
                            const ValidatorOptions& options) {
    bool tolerant = options.absoluteTolerance || options.relativeTolerance;
    if (tolerant) {
        if (std::optional<long double> a = readFloat(answer)) {
            std::optional<long double> s = readFloat(output);
            if (!s) return "se astepta un numar, s-a gasit " + shown(output);
            if (withinTolerance(*a, *s, options)) return {};
            return "numarul " + shown(output) + " nu este in toleranta fata de " + shown(answer);
        }
    }
    if (sameWords(answer, output, options.caseSensitive)) return {};
    return "se astepta " + shown(answer) + ", s-a gasit " + shown(output);
}

}  // namespace

ValidatorOptions readValidatorArguments(const std::vector<std::string>& arguments) {
    ValidatorOptions options;
    bool absoluteGiven = false, relativeGiven = false, bothGiven = false;
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& name = arguments[at];
        if (name == "case_sensitive") {
            options.caseSensitive = true;
        } else if (name == "space_change_sensitive") {
            options.spaceChangeSensitive = true;
        } else if (name == "float_absolute_tolerance" || name == "float_relative_tolerance" ||
                   name == "float_tolerance") {
            bool& given = name == "float_absolute_tolerance"   ? absoluteGiven
                          : name == "float_relative_tolerance" ? relativeGiven
                                                               : bothGiven;
            if (given) throw std::invalid_argument(name + ": dat de doua ori");
            given = true;
            if (bothGiven && (absoluteGiven || relativeGiven))
                throw std::invalid_argument(
                    name + ": float_tolerance nu se da impreuna cu float_absolute_tolerance sau "
                           "float_relative_tolerance");
            long double tolerance = readTolerance(arguments, at);
            if (name != "float_relative_tolerance") options.absoluteTolerance = tolerance;
            if (name != "float_absolute_tolerance") options.relativeTolerance = tolerance;
        } else {
            throw std::invalid_argument(name + ": argument necunoscut");
        }
    }
    return options;
}

Judgement judgeOutput(std::string_view answer, std::string_view output, const ValidatorOptions& options) {
    Tokens expected(answer), got(output);
    for (;;) {
        std::string_view expectedSpace = expected.nextSpace();
        std::string_view gotSpace = got.nextSpace();
        std::string_view expectedToken = expected.nextToken();
        std::string_view gotToken = got.nextToken();
        size_t position = expected.count() + 1;
        if (options.spaceChangeSensitive && expectedSpace != gotSpace)
            return {false, "spatiile dinaintea cuvantului " + std::to_string(position) +
                               " difera de cele din raspuns"};
        if (expectedToken.empty() && gotToken.empty()) return {true, {}};
        if (gotToken.empty())
            return {false, "iesirea are " + std::to_string(position - 1) +
                               " cuvinte, raspunsul mai are: " + shown(expectedToken)};
        if (expectedToken.empty())
            return {false, "raspunsul are " + std::to_string(position - 1) +
                               " cuvinte, iesirea mai are: " + shown(gotToken)};
        std::string difference = tokenDifference(expectedToken, gotToken, options);
        if (!difference.empty())
            return {false, "cuvantul " + std::to_string(position) + ": " + difference};
        expected.counted();
        got.counted();
    }
}

}  // namespace kitpackage
