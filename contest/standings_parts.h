// What the files of the standings share: the words of the verdicts, the ranking, CSV fields and
// the safe display of hostile text. Not for use outside contest_standings and its tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results.h"
#include "standings.h"
#include "stop.h"

namespace contest {

// The verdict's word in results.csv: correct, wrong, absent, time-out, not-submitted, not-started.
std::string_view verdictWord(Verdict verdict);
std::optional<Verdict> verdictFromWord(std::string_view word);

// One contestant's line of the standings.
struct Standing {
    int rank = 0;                 // 1 + the number of contestants with a greater total
    std::string name;
    std::vector<long long> taskPoints;  // in the order of Table::tasks
    std::vector<bool> taskNotGraded;    // the task's cell has no record (its runs are not-graded)
    long long total = 0;
};

struct Table {
    std::vector<std::string> tasks;  // job, zumbarel, expresie (those present), then others by name
    std::vector<Standing> rows;      // by total, greatest first; ties by name in byte order
    size_t notGradedCells = 0;       // (contestant, task) cells without a record
    std::vector<const RunResult*> unconfirmed;  // the runs no run alone could confirm cleanly
};

Table rankContestants(const Results& results);

// A CSV field (RFC 4180) of the text's safe form: in double quotes, every quote doubled.
std::string csvQuoted(std::string_view text);
// The safe form as it is when it needs no quotes (no comma, quote, CR or LF, not empty), else quoted.
std::string csvField(std::string_view text);
// The text as both CSV files hold it: valid UTF-8 (other bytes as the text \xHH), and one ' before
// a text that begins with = + - @ TAB CR or ', so that no spreadsheet takes it as a formula.
std::string csvSafe(std::string_view text);
// A field read back: one ' taken from before one of those, and valid UTF-8 as csvSafe makes it.
std::string fromCsvSafe(std::string_view field);

// The parse of results.csv; an error names the line and what is wrong.
struct ResultsParse {
    Results results;
    std::string error;  // empty when the text was well formed
};
ResultsParse parseResultsCsv(std::string_view text);
std::string resultsCsvText(const Results& results);

// A whole file, or the errno of the call that failed and the operation it was.
struct FileRead {
    std::string bytes;
    int error = 0;
    kit::Operation operation = kit::Operation::Read;
};
FileRead readWholeFile(const std::string& path);

// Text for a terminal or a page, on one line: kit::escapedText (display.h), so that no character
// that could act on the terminal, reorder what follows or hide in a name stands as it is, and the
// result is valid UTF-8.
std::string displayText(std::string_view text);
// The number of terminal columns that displayText's result takes (wide East Asian characters
// take two, combining marks none).
size_t displayWidth(std::string_view displayed);

// The five characters & < > " ' as character references; every other byte as it is.
std::string htmlEscaped(std::string_view text);

std::string standingsCsvText(const Table& table);
std::string standingsTextTable(const Table& table);
std::string standingsHtml(const Table& table, const Results& results, const GradingFacts& facts = {});

}  // namespace contest
