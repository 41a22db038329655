/*
 * Reduces lines to one-character codes and compares an answer with its reference. The reference is
 * read whole first, giving a string with one character per line; the answer is then read against
 * that string and left at the first difference. Both files pass through the same line test, so
 * blanks around a code are accepted alike in each.
 */
#include "codelines.h"

#include "numbers.h"
#include "stop.h"

namespace codelines {

namespace {

// Without the cast, bytes above 127 would be negative where char is signed and would pass for
// blanks.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string lineNumber(size_t number) { return "Linia " + kit::formatInteger(static_cast<long long>(number)); }

std::string codeText(char code) { return std::string(1, code); }

}  // namespace

char codeOf(const kit::LineRead& line, std::string_view codes) {
    // A cut line is refused before its text is looked at, since the part that was kept could be
    // blanks around one valid code.
    if (line.ended || line.cut) return 0;
    size_t first = 0;
    size_t last = line.text.size();
    while (first < last && isBlank(line.text[first])) ++first;
    while (last > first && isBlank(line.text[last - 1])) --last;
    if (last - first != 1) return 0;
    const char c = line.text[first];
    return codes.find(c) != std::string_view::npos ? c : 0;
}

std::string shownLine(const kit::LineRead& line) {
    if (line.text.empty() && !line.cut) return "(linie goala)";
    std::string shown;
    const size_t kept = std::min(line.text.size(), ShownLimit);
    for (size_t i = 0; i < kept; ++i) {
        const unsigned char c = static_cast<unsigned char>(line.text[i]);
        if (c < 32 || c == 127) {
            shown.push_back('^');
            // Adding 64 turns 9 into "I" and 0 into "@"; 127 needs its own case because 191 is not
            // ASCII.
            shown.push_back(c == 127 ? '?' : static_cast<char>(c + 64));
        } else {
            shown.push_back(static_cast<char>(c));
        }
    }
    if (line.cut || line.text.size() > ShownLimit) shown += "...";
    return shown;
}

std::string readReference(kit::TextIn& reference, std::string_view codes) {
    std::string expected;
    for (;;) {
        const kit::LineRead line = reference.readLine(LineLimit);
        if (line.ended) return expected;
        const char code = codeOf(line, codes);
        if (code == 0) kit::runtimeError(kit::ErrorInvalidNumber, kit::Place::Read);
        expected.push_back(code);
    }
}

scoring::Marking markAnswer(kit::TextIn& answer, const std::string& expected, std::string_view codes) {
    scoring::Marking marking;
    for (size_t index = 0; index < expected.size(); ++index) {
        const kit::LineRead line = answer.readLine(LineLimit);
        if (line.ended) {
            marking.difference = {lineNumber(index + 1), std::string(ShownEnd), codeText(expected[index])};
            return marking;
        }
        if (codeOf(line, codes) != expected[index]) {
            marking.difference = {lineNumber(index + 1), shownLine(line), codeText(expected[index])};
            return marking;
        }
    }
    // One read past the expected codes finds a surplus line. With no codes expected the loop is
    // skipped, and the first line of the answer is already surplus.
    const kit::LineRead extra = answer.readLine(LineLimit);
    if (!extra.ended) {
        marking.difference = {lineNumber(expected.size() + 1), shownLine(extra), std::string(ShownEnd)};
        return marking;
    }
    marking.correct = true;
    return marking;
}

}  // namespace codelines
