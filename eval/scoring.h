// What the kit's checkers share: the test named on the command line, the two score files of the
// contest directory, and the verdict written to the screen, the sheet and the points file.
//
// Every checker takes the same command line: argument 1 is the test, whose first character names
// the reference "<c>.OUT" and gives the test number (0 when it is not a digit); argument 2 is the
// contestant's name, shown on a correct answer. Each verdict writes its lines in one fixed order:
//   absent     screen "Fisierul de iesire A ABSENT! - 0 puncte", sheet "Test t " and the same, 0
//   incorrect  screen "Test t INCORECT 0 puncte", sheet the same, screen the two lines of the
//              difference ("<what>" padded to 17 characters, "Tu:" and the answer; 17 blanks,
//              "OK:" and the reference), then 0
//   correct    screen "CONCURENT: name" and "TESTUL t CORECT - p puncte", sheet the same, then p
#pragma once

#include <string>
#include <string_view>

#include "textout.h"

namespace scoring {

struct Test {
    int number = 0;             // 0..9
    std::string referenceName;  // "<c>.OUT"
};

// The test of argument 1. An empty argument, or one that starts with "/" (a reference outside
// the contest directory), is refused (exit status 64) before any file is touched.
Test testOf(const std::string& argument);

// The points of a correct answer to the test: 10 for every test.
int testPoints(int testNumber);

// "PUNCTAJ.TXT" and "borderou.rez", appended to; each is created only when no entry of its name
// stands in the directory in any spelling, and a new sheet appears already holding its header
// line. An entry that exists but cannot be appended to (a directory: error 5) stops the run with
// its run-time error line, so a score file of the contest is never emptied or replaced. Checkers
// run side by side in one directory lose and mix no line: each holds a lock on a file from its
// cut to its close (see textout.h).
class ScoreFiles {
public:
    // The points file first, then the sheet, which gets the header when it is new.
    void open(std::string_view header);
    // Writes out both files, the points first; a failure stops the run.
    void close();

    kit::TextOut points;
    kit::TextOut sheet;
};

// What the incorrect verdict shows: where the answer differs, what it holds there, what the
// reference holds.
struct Difference {
    std::string where;     // at most 17 characters: "Numar obtinut", "Linia 3"
    std::string answer;    // after "Tu:"
    std::string expected;  // after "OK:"
};

// The outcome of comparing an answer that is there with the reference.
struct Marking {
    bool correct = false;
    Difference difference;  // shown when it is not correct
};

void recordAbsent(ScoreFiles& files, const Test& test, std::string_view answerName);
// The correct or the incorrect verdict, as the marking says.
void recordMarking(ScoreFiles& files, const Test& test, const Marking& marking,
                   const std::string& contestant);

}  // namespace scoring
