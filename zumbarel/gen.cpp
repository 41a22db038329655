// zumbarel-gen: a random test file of the game task.
//
// Files (current directory): creates "a.in" in the layout of "zumbarel.in": the line "21 T"
// with T drawn from 181..361, then T test lines, each a position of 21 cells drawn uniformly
// from all 362 (independently, so repeats are possible), in sorted order, every value followed
// by one blank.
// The random source is seeded from the environment variable KIT_SEED when it is set (one integer
// of the kit's syntax: the same seed writes the same bytes), else from the time of day, so that
// two runs need not agree, and copies started within the same hundredth of a second agree.
//
// Exit statuses: 0 normal run; 64 a KIT_SEED that is not such an integer, with one line that
// says so, before "a.in" is touched; 203 "Runtime error 203 at 0005:0000." no memory for a table
// block; the run-time error line of a failing create, write or close of "a.in".
#include <string_view>

#include "positions.h"
#include "random.h"
#include "startup.h"
#include "textout.h"

using namespace zumbarel;

namespace {

constexpr int GeneratedCells = 21;

// Every value is one digit, so a test line is built whole and written at once.
void writeTest(kit::TextOut& out, const Position& position) {
    char line[2 * MaxCells + 2];
    int length = 0;
    for (int cell = 1; cell <= cellCount; ++cell) {
        line[length++] = static_cast<char>('0' + position[cell]);
        line[length++] = ' ';
    }
    line[length++] = '\r';
    line[length++] = '\n';
    out.write(std::string_view(line, static_cast<size_t>(length)));
}

}  // namespace

int main() {
    kit::prepareStandardStreams();
    kit::Random random = kit::Random::seededFromKitSeedOrTimeOfDay();
    kit::TextOut out;
    out.create("a.in");
    buildCountTable(GeneratedCells);

    // The number of tests is the first draw: from half of all positions up to one less than all.
    const int32_t half = positionCount / 2;
    const int32_t tests = static_cast<int32_t>(random.draw(half)) + half;
    out.writeInteger(GeneratedCells);
    out.write(" ");
    out.writeInteger(tests);
    out.endLine();

    Position position;
    for (int32_t test = 1; test <= tests; ++test) {
        unrankPosition(static_cast<int32_t>(random.draw(positionCount)) + 1, position);
        writeTest(out, position);
    }

    out.close();
    return 0;
}
