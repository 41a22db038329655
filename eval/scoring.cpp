#include "scoring.h"

#include "display.h"
#include "names.h"
#include "numbers.h"
#include "stop.h"

namespace scoring {

namespace {

// Every test is worth the same; kept as a table so one test can be weighted differently.
constexpr int pointsTable[10] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10};

// The place of the difference and "Tu:" start in column 18, under the 17 blanks before "OK:".
constexpr size_t DifferenceColumn = 17;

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

void recordPoints(ScoreFiles& files, int earned) {
    files.points.writeInteger(earned);
    files.points.endLine();
}

}  // namespace

Test testOf(const std::string& argument) {
    if (argument.empty()) {
        kit::refuseUsage("Lipseste testul: primul argument trebuie sa inceapa cu cifra testului.");
    }
    // A leading "/" would name a reference file outside the contest directory.
    if (argument[0] == '/') {
        kit::refuseUsage("Testul nu poate incepe cu \"/\": primul argument trebuie sa inceapa "
                         "cu cifra testului.");
    }
    const char first = argument[0];
    Test test;
    test.number = (first >= '0' && first <= '9') ? first - '0' : 0;
    test.referenceName = std::string(1, first) + ".OUT";
    return test;
}

int testPoints(int testNumber) { return pointsTable[testNumber]; }

void ScoreFiles::open(std::string_view header) {
    openScoreFile(points, "PUNCTAJ.TXT");
    openScoreFile(sheet, "borderou.rez", std::string(header) + "\r\n");
}

void ScoreFiles::close() {
    points.close();
    sheet.close();
}

void recordAbsent(ScoreFiles& files, const Test& test, std::string_view answerName) {
    const std::string message = "Fisierul de iesire " + std::string(answerName) + " ABSENT! - 0 puncte";
    kit::sayLine(message);
    files.sheet.writeLine("Test " + kit::formatInteger(test.number) + " " + message);
    recordPoints(files, 0);
}

namespace {

void recordIncorrect(ScoreFiles& files, const Test& test, const Difference& difference) {
    const std::string line = "Test " + kit::formatInteger(test.number) + " INCORECT 0 puncte";
    kit::sayLine(line);
    files.sheet.writeLine(line);
    std::string where = difference.where;
    if (where.size() < DifferenceColumn) where.resize(DifferenceColumn, ' ');
    kit::sayLine(where + "Tu:" + kit::relayedText(difference.answer));  // the answer's text, made safe
    kit::sayLine(std::string(DifferenceColumn, ' ') + "OK:" + difference.expected);
    recordPoints(files, 0);
}

void recordCorrect(ScoreFiles& files, const Test& test, const std::string& contestant) {
    const int earned = testPoints(test.number);
    const std::string line =
        "TESTUL " + kit::formatInteger(test.number) + " CORECT - " + kit::formatInteger(earned) + " puncte";
    kit::sayLine("CONCURENT: " + kit::relayedText(contestant));
    kit::sayLine(line);
    files.sheet.writeLine(line);
    recordPoints(files, earned);
}

}  // namespace

void recordMarking(ScoreFiles& files, const Test& test, const Marking& marking,
                   const std::string& contestant) {
    if (marking.correct) {
        recordCorrect(files, test, contestant);
    } else {
        recordIncorrect(files, test, marking.difference);
    }
}

}  // namespace scoring
