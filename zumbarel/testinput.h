// What the answerers of "zumbarel.in" share: the reading of one test's values as numbers, and
// the refusal of a file that breaks the rules of the game.
//
// Each check looks at the numbers as read, before a program keeps fewer bits of them, and
// refuses with one Romanian line that names the test and the reason (exit status 65; answers
// already written stay in "zumbarel.out"):
//   N outside 1..30          "Numarul de celule N = 31 nu este intre 1 si 30"
//   T outside 16 bits        "Numarul de teste T = 40000 nu este intre -32768 si 32767"
//   the file ended in a test "Testul 2: fisierul s-a terminat inainte de valorile testului
//                             (are mai putine teste decat T sau liniile nu se termina cu CR LF)"
//   a value outside 0..4     "Testul 2: valoarea 258 a celulei 1 nu este intre 0 si 4"
//   a sum other than 2N      "Testul 4: suma valorilor nu este 2N (este 7 in loc de 6)"
#pragma once

#include <cstdint>

#include "positions.h"
#include "textin.h"

namespace zumbarel {

// The values of one test in file order, at cells 1..N, as read.
struct TestValues {
    int32_t cell[MaxCells + 1] = {};
    bool ended = false;  // the file ended before the N-th value; the missing ones are 0
};

void checkCellCount(int32_t cells);
// For the answerers that keep T in 16 bits.
void checkTestCount(int32_t tests);

// The next N numbers of the file, wherever the lines break; nothing after the N-th is read.
// A malformed number stops the program with run-time error 106.
TestValues readTestValues(kit::TextIn& in, int cells);

void checkTest(int64_t test, const TestValues& values, int cells);

}  // namespace zumbarel
