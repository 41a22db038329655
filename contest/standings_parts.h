// What the files of the standings share: the words of the verdicts, the ranking, CSV fields and
// the safe display of hostile text. Not for use outside contest_standings and its tests.
#pragma once

#include <gmpxx.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results.h"
#include "standings.h"
#include "stop.h"

namespace contest {

// The verdict's word in results.csv: correct, wrong, absent, time-out, not-submitted, not-started,
// ..., and a package's accepted, wrong-answer, ..., judge-error: one set for every task.
std::string_view verdictWord(Verdict verdict);
std::optional<Verdict> verdictFromWord(std::string_view word);

// A run of a package's test: it belongs to a test group (sample, secret or one below), which
// no run of the kit's own tasks has.
inline bool isPackageRun(const RunResult& run) { return !run.group.empty(); }

// One contestant's line of the standings.
struct Standing {
    int rank = 0;                 // 1 + the number of contestants with a greater total
    std::string name;
    std::vector<mpq_class> taskPoints;  // in the order of Table::tasks
    std::vector<bool> taskNotGraded;    // the task's cell has no record (a kit task's runs are
                                        // not-graded; a package task's cell has no score)
    mpq_class total;                    // exact: the kit tasks' points and the package scores
};

struct Table {
    std::vector<std::string> tasks;  // job, zumbarel, expresie (those present), then others by name
    std::vector<bool> packageTasks;  // as tasks: the task is a package's
    std::vector<Standing> rows;      // by total, greatest first; ties by name in byte order
    size_t notGradedCells = 0;       // (contestant, task) cells without a record
    std::vector<const RunResult*> unconfirmed;  // the runs no run alone could confirm cleanly
    std::map<std::pair<std::string, std::string>, PackageScore> packageScores;  // by (contestant, task)
};

// A package task's points in a contestant's row are its cell's PackageScore::total; a kit task's
// the sum of its runs' points.
Table rankContestants(const Results& results, const PackageScores& packages = {});

// The score of the package cell (contestant, task), or none.
const PackageScore* packageScoreOf(const Table& table, const std::string& contestant, const std::string& task);

// A decimal number as the kit writes points and scores ("33.333333", "20", "-1.5") as the exact
// rational it writes; none for any other text.
std::optional<mpq_class> decimalPoints(std::string_view text);
// Points as every file of the standings shows them: rounded half up to six decimals, trailing
// zeros and a bare point dropped ("33.333333", "50", "0.5").
std::string pointsText(const mpq_class& points);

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
// jury.html: every run of every package cell with its judge message, each package cell's judge
// errors, the kit tasks' runs that have a reason, and each task's limits. For the jury only.
std::string juryHtml(const Table& table, const Results& results, const GradingFacts& facts = {});

// What both pages share: the head of a page that runs nothing and fetches nothing, a text made
// safe for it, a text of many lines as lines of a <pre>, and the limits of each task.
std::string pageHead(const std::string& title, std::string_view style);
std::string pageSafe(std::string_view text);
std::string linesCell(std::string_view text);
std::string limitsFacts(const Table& table, const GradingFacts& facts);

}  // namespace contest
