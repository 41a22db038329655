#include "testinput.h"

#include <string>

#include "numbers.h"
#include "stop.h"

namespace zumbarel {

namespace {

std::string number(long long value) { return kit::formatInteger(value); }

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
    for (int cell = 1; cell <= cells; ++cell) {
        kit::IntegerRead read = in.readInteger();
        if (read.malformed) kit::runtimeError(kit::ErrorInvalidNumber, kit::Place::Read);
        // A number that the end of the file cut off altogether has no text at all.
        if (read.text.empty()) values.ended = true;
        values.cell[cell] = read.value;
    }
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
