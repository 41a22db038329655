// zumbarel-rand: a random answer for every test of the game task.
//
// Files (current directory): reads only the first line of "zumbarel.in" (N and T, kept in 16
// bits); creates "zumbarel.out" before reading it, one line per test: with an odd N "1" or "2",
// with an even N "0" or "1" (with an odd N the players never own equally many cells), one
// draw per test. The random source is seeded from the time of day; two runs need not agree.
//
// Messages and exit statuses:
//   0    normal run (T of 0 or less gives an empty "zumbarel.out")
//   2    "Runtime error 002 at 0001:0000." no "zumbarel.in" (nothing is created)
//   106  "Runtime error 106 at 0002:0000." a malformed number ("zumbarel.out" stays empty)
//   65   "Numarul de teste T = 40000 nu este intre -32768 si 32767" ("zumbarel.out" stays
//        empty); a T outside 16 bits would otherwise answer a different number of tests
//   and the run-time error line of any other failing file operation.
#include <cstdint>
#include <string_view>

#include "random.h"
#include "startup.h"
#include "testinput.h"
#include "textin.h"
#include "textout.h"

int main() {
    kit::prepareStandardStreams();
    kit::Random random = kit::Random::seededFromTimeOfDay();
    kit::TextIn in;
    kit::TextOut out;
    in.open("zumbarel.in");
    out.create("zumbarel.out");
    const int32_t cellsRead = in.readIntegerOrStop();
    const int32_t testsRead = in.readIntegerOrStop();
    in.skipLine();
    zumbarel::checkTestCount(testsRead);
    const int16_t oddCells = static_cast<int16_t>(cellsRead) & 1;
    const int16_t tests = static_cast<int16_t>(testsRead);

    // Each answer is one of three whole lines, written as it stands.
    static constexpr std::string_view Lines[] = {"0\r\n", "1\r\n", "2\r\n"};
    for (int test = 1; test <= tests; ++test) out.write(Lines[random.draw(2) + oddCells]);

    in.close();
    out.close();
    return 0;
}
