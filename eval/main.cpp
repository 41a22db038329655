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
#include <string_view>

#include "args.h"
#include "names.h"
#include "numbers.h"
#include "startup.h"
#include "stop.h"
#include "textin.h"
#include "textout.h"

namespace {

// Every test is worth the same; kept as a table so one test can be weighted differently.
constexpr int testPoints[10] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10};

enum class Verdict { Absent, Incorrect, Correct };

std::string checkedTest(const std::string& test) {
    if (test.empty()) {
        kit::refuseUsage("Lipseste testul: primul argument trebuie sa inceapa cu cifra testului.");
    }
    // A leading "/" would name a reference file outside the contest directory.
    if (test[0] == '/') {
        kit::refuseUsage("Testul nu poate incepe cu \"/\": primul argument trebuie sa inceapa "
                         "cu cifra testului.");
    }
    return test;
}

int testNumberOf(char first) { return (first >= '0' && first <= '9') ? first - '0' : 0; }

void openReference(kit::TextIn& reference, const std::string& name) {
    int error = reference.tryOpen(name);
    if (error != 0) kit::runtimeError(error, kit::Place::Open);
}

// Appends to the score file, or creates it holding firstText when nothing of that name stands in
// the directory. Any other failure stops the run: creating over an entry that exists but cannot
// be appended to would empty a score file of the contest. Another run may create the file between
// a try to append and a try to create: the second round then appends to it.
void openScoreFile(kit::TextOut& file, const std::string& name, std::string_view firstText = "") {
    int error = 0;
    for (int round = 1; round <= 2; ++round) {
        error = file.tryAppend(name);
        if (error == 0) return;
        if (kit::anyEntryNamed(name)) continue;
        error = file.tryCreateNew(name, firstText);
        if (error == 0) return;
        if (error != kit::TextOut::NameTaken) break;
        error = kit::ErrorAccessDenied;
    }
    kit::runtimeError(error, kit::Place::Open);
}

struct Marking {
    Verdict verdict = Verdict::Absent;
    std::string answer;  // the contestant's number, or the text taken when it is malformed
    int32_t expected = 0;
};

// Reads both numbers: the contestant's first, then the reference, which stops the run when it
// is malformed (the jury's fault), before any line of this test is written.
Marking markAnswer(kit::TextIn& answerFile, kit::TextIn& reference) {
    Marking marking;
    kit::IntegerRead answer = answerFile.readInteger();
    answerFile.skipLine();
    marking.expected = reference.readIntegerOrStop();
    reference.skipLine();
    marking.answer = answer.malformed ? answer.text : kit::formatInteger(answer.value);
    marking.verdict = (!answer.malformed && answer.value == marking.expected) ? Verdict::Correct
                                                                              : Verdict::Incorrect;
    return marking;
}

// The verdict's lines, interleaved between the screen and the sheet in their fixed order.
void writeVerdict(const Marking& marking, const std::string& t, int earned,
                  const std::string& contestant, kit::TextOut& sheet) {
    switch (marking.verdict) {
    case Verdict::Absent:
        kit::sayLine("Fisierul de iesire job.OUT ABSENT! - 0 puncte");
        sheet.writeLine("Test " + t + " Fisierul de iesire job.OUT ABSENT! - 0 puncte");
        break;
    case Verdict::Incorrect:
        kit::sayLine("Test " + t + " INCORECT 0 puncte");
        sheet.writeLine("Test " + t + " INCORECT 0 puncte");
        kit::sayLine("Numar obtinut    Tu:" + marking.answer);
        kit::sayLine("                 OK:" + kit::formatInteger(marking.expected));
        break;
    case Verdict::Correct: {
        const std::string line = "TESTUL " + t + " CORECT - " + kit::formatInteger(earned) + " puncte";
        kit::sayLine("CONCURENT: " + contestant);
        kit::sayLine(line);
        sheet.writeLine(line);
        break;
    }
    }
}

}  // namespace

int main(int argc, char** argv) {
    kit::prepareStandardStreams();
    kit::Arguments arguments(argc, argv);
    const std::string test = checkedTest(arguments.at(1));
    const std::string& contestant = arguments.at(2);
    const int testNumber = testNumberOf(test[0]);

    kit::TextIn reference;
    openReference(reference, std::string(1, test[0]) + ".OUT");
    kit::TextOut points;
    openScoreFile(points, "PUNCTAJ.TXT");
    kit::TextOut sheet;
    openScoreFile(sheet, "borderou.rez", "Problema JOB\r\n");

    Marking marking;
    kit::TextIn answerFile;
    if (answerFile.tryOpen("job.OUT") == 0) marking = markAnswer(answerFile, reference);

    const int earned = marking.verdict == Verdict::Correct ? testPoints[testNumber] : 0;
    writeVerdict(marking, kit::formatInteger(testNumber), earned, contestant, sheet);
    points.writeInteger(earned);
    points.endLine();

    points.close();
    sheet.close();
    return 0;
}
