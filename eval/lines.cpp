// eval-zumbarel and eval-expresie: score one test of the game or the expression task and record
// the verdict, with eval's command line, score files and verdicts. One source, built once per
// task (EVAL_TASK_EXPRESIE picks the expression task).
//
// Arguments (the kit's command-line rule): 1 the test, whose first character names the reference
// file "<c>.OUT" and gives the test number (0 when it is not a digit); 2 the contestant's name,
// shown on a correct answer; the rest is not used.
//
// Files of the current directory, names matched without regard to case:
//   "<c>.OUT"       read whole first: one result code a line ("0", "1" or "2" for the game,
//                   "1" or "0" for the expressions), the lines as codelines.h says
//   "zumbarel.OUT"  or "expresie.OUT": the contestant's answer, read line by line up to the
//                   first difference; a file that cannot be opened is absent
//   "PUNCTAJ.TXT"   appended: the points of the test, a bare number
//   "borderou.rez"  appended: the verdict line; a new sheet first gets "Problema ZUMBAREL" or
//                   "Problema EXPRESIE"
//
// Verdicts (standard output, then the sheet line, then the points):
//   absent     "Fisierul de iesire zumbarel.OUT ABSENT! - 0 puncte" / "Test t Fisierul ..." / 0
//   incorrect  "Test t INCORECT 0 puncte", "Linia k          Tu:a", "                 OK:r" / 0
//              for the first line k that is missing (a "(sfarsitul fisierului)"), holds no code
//              or another one, or comes after the last line of the reference (r is then
//              "(sfarsitul fisierului)")
//   correct    "CONCURENT: name", "TESTUL t CORECT - 10 puncte" / 10
//
// Exit status: 0 after a verdict; 64 when argument 1 is empty or starts with "/" (no file is
// touched); otherwise the run-time error line and its number: 2 (or the error of the open) for
// the reference file, and 106 for a reference line that holds no code, both before any other
// file is touched; the error of a score file that exists but cannot be appended to (5 for a
// directory).
#include <string>
#include <string_view>

#include "args.h"
#include "codelines.h"
#include "scoring.h"
#include "startup.h"
#include "textin.h"

namespace {

struct Task {
    std::string_view header;
    std::string_view answerName;
    std::string_view codes;
};

#if EVAL_TASK_EXPRESIE
constexpr Task task = {"Problema EXPRESIE", "expresie.OUT", "01"};
#else
constexpr Task task = {"Problema ZUMBAREL", "zumbarel.OUT", "012"};
#endif

}  // namespace

int main(int argc, char** argv) {
    kit::prepareStandardStreams();
    kit::Arguments arguments(argc, argv);
    const scoring::Test test = scoring::testOf(arguments.at(1));
    const std::string& contestant = arguments.at(2);

    kit::TextIn reference;
    reference.open(test.referenceName);
    const std::string expected = codelines::readReference(reference, task.codes);
    reference.close();
    scoring::ScoreFiles files;
    files.open(task.header);

    kit::TextIn answerFile;
    if (answerFile.tryOpen(std::string(task.answerName)) != 0) {
        scoring::recordAbsent(files, test, task.answerName);
    } else {
        scoring::recordMarking(files, test, codelines::markAnswer(answerFile, expected, task.codes),
                               contestant);
    }

    files.close();
    return 0;
}
