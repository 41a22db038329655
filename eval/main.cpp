// eval: scores one test of the job task and records the verdict.
//
// Arguments (the kit's command-line rule): 1 the test, whose first character names the reference
// file "<c>.OUT" and gives the test number (0 when it is not a digit); 2 the contestant's name,
// shown on a correct answer; the rest is not used.
//
// Files of the current directory, names matched without regard to case:
//   "<c>.OUT"      read: the reference answer, the first number of its first line
//   "job.OUT"      read: the contestant's answer, likewise; a file that cannot be opened is absent
//   "PUNCTAJ.TXT"  appended: the points of the test, a bare number
//   "borderou.rez" appended: the verdict line; a new sheet first gets "Problema JOB"
// A score file is created only when no entry of its name exists in any spelling. Runs started side
// by side in one directory share the score files: a new sheet appears holding its header, and
// each run cuts, appends and closes a file while holding a lock on it, so no line is lost or
// mixed.
//
// Verdicts (standard output, then the sheet line, then the points):
//   absent     "Fisierul de iesire job.OUT ABSENT! - 0 puncte" / "Test t Fisierul ..." / 0
//   incorrect  "Test t INCORECT 0 puncte", "Numar obtinut    Tu:x", "                 OK:r" / 0
//              (an answer that is not a 32-bit integer is incorrect; Tu: shows the text taken)
//   correct    "CONCURENT: name", "TESTUL t CORECT - p puncte" / p
//
// Exit status: 0 after a verdict; 64 when argument 1 is empty or starts with "/" (no file is
// touched); otherwise the run-time error line and its number: 2 (or the error of the open) for
// the reference file, before any other file is touched; the error of a score file that exists
// but cannot be appended to (5 for a directory); 106 for a reference that is not a 32-bit
// integer, before any line of the test is written.
#include <cstdint>
#include <string>

#include "args.h"
#include "numbers.h"
#include "scoring.h"
#include "startup.h"
#include "stop.h"
#include "textin.h"

namespace {

void openReference(kit::TextIn& reference, const std::string& name) {
    int error = reference.tryOpen(name);
    if (error != 0) kit::runtimeError(error, kit::Place::Open);
}

// The contestant's number, or the text taken when it is malformed, against the reference's.
// The reference is read second and stops the run when it is malformed (the jury's fault),
// before any line of this test is written.
scoring::Marking markAnswer(kit::TextIn& answerFile, kit::TextIn& reference) {
    kit::IntegerRead answer = answerFile.readInteger();
    answerFile.skipLine();
    const int32_t expected = reference.readIntegerOrStop();
    reference.skipLine();
    scoring::Marking marking;
    marking.correct = !answer.malformed && answer.value == expected;
    marking.difference.where = "Numar obtinut";
    marking.difference.answer = answer.malformed ? answer.text : kit::formatInteger(answer.value);
    marking.difference.expected = kit::formatInteger(expected);
    return marking;
}

}  // namespace

int main(int argc, char** argv) {
    kit::prepareStandardStreams();
    kit::Arguments arguments(argc, argv);
    const scoring::Test test = scoring::testOf(arguments.at(1));
    const std::string& contestant = arguments.at(2);

    kit::TextIn reference;
    openReference(reference, test.referenceName);
    scoring::ScoreFiles files;
    files.open("Problema JOB");

    kit::TextIn answerFile;
    if (answerFile.tryOpen("job.OUT") != 0) {
        scoring::recordAbsent(files, test, "job.OUT");
    } else {
        scoring::recordMarking(files, test, markAnswer(answerFile, reference), contestant);
    }

    files.close();
    return 0;
}
