#include "testinput.h"

#include <optional>
#include <string>

#include "numbers.h"
#include "stop.h"

namespace zumbarel {

namespace {

std::string number(long long value) { return kit::formatInteger(value); }

// The next number of the file by the common rule (blanks and control characters before it
// skipped, at most 32 characters, 106 when malformed); ended when the file ended before it
// began. A value of one digit, as a valid test writes every value, is taken without building its
// text, which is most of the cost of reading a test.
int32_t readValue(kit::TextIn& in, bool& ended) {
    char c = in.peek();
    while (c != kit::EndOfText && static_cast<unsigned char>(c) <= 32) {
        in.next();
        c = in.peek();
    }
    std::string text;
    if (c >= '0' && c <= '9') {
        in.next();
        const char after = in.peek();
        if (after == kit::EndOfText || static_cast<unsigned char>(after) <= 32) return c - '0';
        text.push_back(c);
    }
    const kit::NumberText rest = in.readNumberText(kit::IntegerTextLimit - text.size());
    if (rest.ended) {
        ended = true;
        return 0;
    }
    text += rest.text;
    const std::optional<int32_t> value = kit::parseInteger(text);
    if (!value) kit::runtimeError(kit::ErrorInvalidNumber, kit::Place::Read);
    return *value;
}

[[noreturn]] void refuseTest(int64_t test, const std::string& reason) {
    kit::refuseData("Testul " + number(test) + ": " + reason);
}

}  // namespace

void checkCellCount(int32_t cells) {
    if (cells < 1 || cells > MaxCells) {
        kit::refuseData("Numarul de celule N = " + number(cells) + " nu este intre 1 si " + number(MaxCells));
    }
}

void checkTestCount(int32_t tests) {
    if (tests < INT16_MIN || tests > INT16_MAX) {
        kit::refuseData("Numarul de teste T = " + number(tests) + " nu este intre " + number(INT16_MIN) +
                        " si " + number(INT16_MAX));
    }
}

TestValues readTestValues(kit::TextIn& in, int cells) {
    TestValues values;
    for (int cell = 1; cell <= cells; ++cell) values.cell[cell] = readValue(in, values.ended);
    return values;
}

void checkTest(int64_t test, const TestValues& values, int cells) {
    // A file that ended early, or whose lines end in a bare LF (so that skipping the first line
    // ran to its end), reads as zeros: say so rather than blame the sum.
    if (values.ended) {
        refuseTest(test, "fisierul s-a terminat inainte de valorile testului (are mai putine teste "
                         "decat T sau liniile nu se termina cu CR LF)");
    }
    int64_t sum = 0;
    for (int cell = 1; cell <= cells; ++cell) {
        const int32_t value = values.cell[cell];
        if (value < 0 || value > MaxValue) {
            refuseTest(test, "valoarea " + number(value) + " a celulei " + number(cell) +
                                 " nu este intre 0 si " + number(MaxValue));
        }
        sum += value;
    }
    if (sum != 2 * cells) {
        refuseTest(test, "suma valorilor nu este 2N (este " + number(sum) + " in loc de " + number(2 * cells) + ")");
    }
}

}  // namespace zumbarel
