// results.csv: one row per run, and the CSV fields of both CSV files, written and read back.
//
// Columns: contestant, task, test, verdict, points, ticks, wall_ms, cpu_ms, wait_ms, memory_kib,
// ended_by, confirmed_alone, reason, first_difference, group, score, team_message, judge_message.
// The text fields are always in double quotes (RFC 4180, a quote doubled), so a name or a
// difference holding commas, quotes or line ends reads back as it was; the numbers are plain
// decimal, within 32 bits as every integer the kit reads; wait_ms is empty when the runner did not
// say it; confirmed_alone is yes, no or unconfirmed. Rows end with LF.
//
// A kit task's row has its test's digit in test and the last four fields empty. A package's row
// has its test case's name in test ("secret/group1/01", a text, so in quotes), its group (never
// empty: "sample", "secret", "secret/group1"), its score with six decimals ("33.333333") and its
// validator's messages; its test number is its place among its cell's rows, from 1, as the rows
// are in running order. The verdict words are one set for both.
//
// Files of the older columns read as the same rows with the missing fields empty: the columns
// before packages (the first fourteen), and those before wait_ms and reason.
//
// Every text field is valid UTF-8 (a byte that is not part of it is written as the text \xHH) and
// in the safe form of spreadsheets: one that begins with = + - @ TAB CR or ' gets one ' before it,
// so that it is taken as text, never as a formula. Reading takes one ' away where it stands before
// one of those, which also reads a file written before the safe form the same way (but for a
// text that then began with ' and one of them).
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <span>
#include <unistd.h>

#include "display.h"
#include "files.h"
#include "numbers.h"
#include "standings.h"
#include "standings_parts.h"
#include "stop.h"

namespace contest {

namespace {

constexpr std::array<std::pair<Verdict, std::string_view>, 16> VerdictWords{{
    {Verdict::Correct, "correct"},
    {Verdict::Wrong, "wrong"},
    {Verdict::Absent, "absent"},
    {Verdict::TimeOut, "time-out"},
    {Verdict::NotSubmitted, "not-submitted"},
    {Verdict::NotStarted, "not-started"},
    {Verdict::KitFailure, "kit-failure"},
    {Verdict::NotGraded, "not-graded"},
    {Verdict::CompileError, "compile-error"},
    {Verdict::Accepted, "accepted"},
    {Verdict::WrongAnswer, "wrong-answer"},
    {Verdict::TimeLimit, "time-limit"},
    {Verdict::RunTimeError, "run-time-error"},
    {Verdict::MemoryLimit, "memory-limit"},
    {Verdict::OutputLimit, "output-limit"},
    {Verdict::JudgeError, "judge-error"},
}};

constexpr std::array<std::string_view, 18> Columns{
    "contestant", "task",     "test",     "verdict",         "points", "ticks",           "wall_ms",
    "cpu_ms",     "wait_ms",  "memory_kib", "ended_by",      "confirmed_alone", "reason", "first_difference",
    "group",      "score",    "team_message", "judge_message",
};

// Where each column stands in Columns.
enum Column : size_t {
    Contestant, Task, Test, VerdictColumn, Points, Ticks, WallMs, CpuMs, WaitMs, MemoryKib, EndedBy,
    ConfirmedAlone, Reason, FirstDifference, Group, Score, TeamMessage, JudgeMessage,
};

// A spreadsheet takes a cell that begins so as a formula (or, for "'", as the mark of text).
bool isFormulaLead(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r' || c == '\'';
}

// The columns of a results.csv written before wait_ms and reason were recorded.
constexpr std::array<std::string_view, 12> BeforeWait{
    "contestant", "task",   "test",       "verdict",  "points",          "ticks",
    "wall_ms",    "cpu_ms", "memory_kib", "ended_by", "confirmed_alone", "first_difference",
};
// The headers read: today's; the columns before package tasks were graded (today's up to
// first_difference); and those before wait_ms and reason. An older one reads as the same rows
// with the missing fields empty, so that --compare takes an older grading too.
constexpr std::array<std::span<const std::string_view>, 3> Layouts{
    std::span<const std::string_view>(Columns), std::span<const std::string_view>(Columns).first(FirstDifference + 1),
    std::span<const std::string_view>(BeforeWait)};

// "correct, wrong, ..., judge-error", for the line that refuses another word.
std::string verdictWords() {
    std::string words;
    for (const auto& [verdict, word] : VerdictWords) words += (words.empty() ? "" : ", ") + std::string(word);
    return words;
}

// A score as the kit writes it: whole digits without a leading zero, a point, six decimals.
bool isSixDecimals(std::string_view text) {
    size_t point = text.find('.');
    if (point == std::string_view::npos || point == 0 || text.size() - point != 7) return false;
    if (text[0] == '0' && point != 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != point && (text[i] < '0' || text[i] > '9')) return false;
    }
    return true;
}

std::string_view aloneWord(const RunResult& run) {
    return run.unconfirmed ? "unconfirmed" : run.confirmedAlone ? "yes" : "no";
}

std::string headerLine() {
    std::string line;
    for (size_t i = 0; i < Columns.size(); ++i) {
        if (i > 0) line += ',';
        line += Columns[i];
    }
    return line;
}

void appendRow(std::string& out, const RunResult& run) {
    auto number = [&out](long long value) { out += ',' + kit::formatInteger(value); };
    auto text = [&out](std::string_view value) { out += ',' + csvQuoted(value); };
    out += csvQuoted(run.contestant);
    out += ',';
    out += csvQuoted(run.task);
    if (isPackageRun(run)) text(run.testName);
    else number(run.test);
    out += ',';
    out += verdictWord(run.verdict);
    number(run.points);
    number(run.ticks);
    number(run.wallMs);
    number(run.cpuMs);
    out += ',';
    if (run.waitMs >= 0) out += kit::formatInteger(run.waitMs);
    number(run.memoryKib);
    out += ',';
    out += csvQuoted(run.endedBy);
    out += ',';
    out += aloneWord(run);
    out += ',';
    out += csvQuoted(run.reason);
    out += ',';
    out += csvQuoted(run.firstDifference);
    text(run.group);
    out += ',';
    // Six decimals, bare; any other text quoted, so that the row stays whole (and is refused on reading).
    if (!run.score.empty()) out += csvField(run.score);
    text(run.teamMessage);
    text(run.judgeMessage);
    out += '\n';
}

// Splits CSV text into records of fields, noting the line each record starts on.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return position_ >= text_.size(); }
    int line() const { return recordLine_; }
    const std::string& error() const { return error_; }

    // The next record; false (with error() set) when it is malformed.
    bool next(std::vector<std::string>& fields) {
        fields.clear();
        recordLine_ = line_;
        for (;;) {
            std::string field;
            if (!readField(field)) return false;
            fields.push_back(fromCsvSafe(field));
            if (atEnd()) return true;
            char c = text_[position_++];
            if (c == ',') continue;
            if (c == '\n') {
                ++line_;
                return true;
            }
            return fail("a field goes on after its closing quote");
        }
    }

private:
    // Returns false so that a caller can set the error and give up in one statement.
    bool fail(std::string text) {
        error_ = std::move(text);
        return false;
    }

    // Leaves position_ on the separator for next() to take. A field is quoted only when the quote
    // is its very first character, and an empty field is valid.
    bool readField(std::string& field) {
        if (!atEnd() && text_[position_] == '"') return readQuoted(field);
        while (!atEnd()) {
            char c = text_[position_];
            if (c == ',' || c == '\n') break;
            if (c == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n') {
                ++position_;  // a CR LF line end, as a spreadsheet may save it
                break;
            }
            if (c == '"') return fail("a quote inside a field that does not begin with one");
            if (c == '\r') return fail("a CR outside quotes");
            field += c;
            ++position_;
        }
        return true;
    }

    // Takes everything up to the closing quote as it stands, commas and line ends included; "a""b"
    // gives a"b.
    bool readQuoted(std::string& field) {
        ++position_;
        for (;;) {
            if (atEnd()) return fail("a quoted field is never closed");
            char c = text_[position_++];
            if (c == '"') {
                if (!atEnd() && text_[position_] == '"') {
                    field += '"';
                    ++position_;
                    continue;
                }
                // A CR LF after the closing quote is a line end: the CR is passed over so that
                // next() finds the LF.
                if (position_ + 1 < text_.size() && text_[position_] == '\r' &&
                    text_[position_ + 1] == '\n') {
                    ++position_;
                }
                return true;
            }
            if (c == '\n') ++line_;
            field += c;
        }
    }

    std::string_view text_;
    size_t position_ = 0;
    int line_ = 1;
    int recordLine_ = 1;
    std::string error_;
};

// A number as formatInteger writes it: no sign but "-", no leading zero, nothing else.
std::optional<long long> canonicalNumber(const std::string& text) {
    auto value = kit::parseInteger(text);
    // Formatting the value back must give the same text, so "007", "+7" and "-0" are refused even
    // if parseInteger takes them.
    if (!value || kit::formatInteger(*value) != text) return std::nullopt;
    return *value;
}

std::string lineError(int line, std::string_view what) {
    return "line " + kit::formatInteger(line) + ": " + std::string(what);
}

// The run of one record of every column, or the reason it is not one. A package's run is left
// with test 0: its number is its place in its cell, which only the whole file tells.
std::optional<RunResult> runFromFields(const std::vector<std::string>& fields, std::string& why) {
    RunResult run;
    run.contestant = fields[Contestant];
    run.task = fields[Task];
    run.group = fields[Group];
    auto verdict = verdictFromWord(fields[VerdictColumn]);
    if (!verdict) {
        why = "the verdict is not one of " + verdictWords();
        return std::nullopt;
    }
    run.verdict = *verdict;
    struct NumberColumn {
        size_t column;
        long long* value;
    };
    long long test = 0, points = 0, ticks = 0;
    long long wall = 0, cpu = 0, memory = 0;
    std::vector<NumberColumn> numbers{{Points, &points}, {Ticks, &ticks}, {WallMs, &wall}, {CpuMs, &cpu},
                                      {MemoryKib, &memory}};
    if (isPackageRun(run)) run.testName = fields[Test];
    else numbers.insert(numbers.begin(), NumberColumn{Test, &test});
    for (NumberColumn number : numbers) {
        auto value = canonicalNumber(fields[number.column]);
        if (!value) {
            why = std::string(Columns[number.column]) + " is not a decimal integer";
            return std::nullopt;
        }
        *number.value = *value;
    }
    run.test = static_cast<int>(test);
    run.points = static_cast<int>(points);
    run.ticks = static_cast<int>(ticks);
    run.wallMs = static_cast<long>(wall);
    run.cpuMs = static_cast<long>(cpu);
    run.memoryKib = static_cast<long>(memory);
    if (!fields[WaitMs].empty()) {
        auto wait = canonicalNumber(fields[WaitMs]);
        if (!wait || *wait < 0) {
            why = "wait_ms is neither empty nor a decimal integer";
            return std::nullopt;
        }
        run.waitMs = static_cast<long>(*wait);
    }
    run.endedBy = fields[EndedBy];
    const std::string& alone = fields[ConfirmedAlone];
    if (alone != "yes" && alone != "no" && alone != "unconfirmed") {
        why = "confirmed_alone is not one of yes, no, unconfirmed";
        return std::nullopt;
    }
    run.confirmedAlone = alone == "yes";
    run.unconfirmed = alone == "unconfirmed";
    run.reason = fields[Reason];
    run.firstDifference = fields[FirstDifference];
    if (!fields[Score].empty() && !isSixDecimals(fields[Score])) {
        why = "score is neither empty nor a number with six decimals";
        return std::nullopt;
    }
    run.score = fields[Score];
    run.teamMessage = fields[TeamMessage];
    run.judgeMessage = fields[JudgeMessage];
    return run;
}

// The layout whose header the fields are, or none.
std::optional<std::span<const std::string_view>> layoutOf(const std::vector<std::string>& header) {
    for (std::span<const std::string_view> layout : Layouts) {
        if (std::equal(layout.begin(), layout.end(), header.begin(), header.end())) return layout;
    }
    return std::nullopt;
}

// The fields of a record of an older layout in the places of the columns of today, the missing
// ones empty.
std::vector<std::string> inColumns(std::span<const std::string_view> layout, std::vector<std::string>& fields) {
    if (layout.size() == Columns.size()) return std::move(fields);
    std::vector<std::string> placed(Columns.size());
    for (size_t i = 0; i < layout.size(); ++i) {
        size_t column = static_cast<size_t>(std::find(Columns.begin(), Columns.end(), layout[i]) - Columns.begin());
        placed[column] = std::move(fields[i]);
    }
    return placed;
}

}  // namespace

std::string_view verdictWord(Verdict verdict) {
    for (const auto& [value, word] : VerdictWords) {
        if (value == verdict) return word;
    }
    // Not in the table, so a row written with this word is refused on reading.
    return "unknown";
}

std::optional<Verdict> verdictFromWord(std::string_view word) {
    for (const auto& [value, known] : VerdictWords) {
        if (known == word) return value;
    }
    return std::nullopt;
}

std::string csvQuoted(std::string_view text) {
    std::string field = "\"";
    for (char c : csvSafe(text)) {
        if (c == '"') field += '"';
        field += c;
    }
    field += '"';
    return field;
}

std::string csvField(std::string_view text) {
    std::string safe = csvSafe(text);
    if (safe.empty() || safe.find_first_of(",\"\r\n") != std::string::npos) return csvQuoted(text);
    return safe;
}

std::string csvSafe(std::string_view text) {
    std::string safe = kit::validUtf8(text);
    if (!safe.empty() && isFormulaLead(safe[0])) safe.insert(safe.begin(), '\'');
    return safe;
}

std::string fromCsvSafe(std::string_view field) {
    if (field.size() >= 2 && field[0] == '\'' && isFormulaLead(field[1])) field.remove_prefix(1);
    return kit::validUtf8(field);
}

// Reports a failure in the result instead of stopping; bytes may then hold what was read before
// the error, so test error first.
FileRead readWholeFile(const std::string& path) {
    FileRead file;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file.error = errno;
        file.operation = kit::Operation::Open;
        return file;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            file.error = errno;
            ::close(fd);
            return file;
        }
        if (n == 0) break;
        file.bytes.append(buffer, static_cast<size_t>(n));
    }
    if (::close(fd) != 0) {
        file.error = errno;
        file.operation = kit::Operation::Close;
    }
    return file;
}

std::string resultsCsvText(const Results& results) {
    std::string out = headerLine() + '\n';
    for (const RunResult& run : results) appendRow(out, run);
    return out;
}

ResultsParse parseResultsCsv(std::string_view text) {
    ResultsParse parse;
    CsvReader reader(text);
    std::vector<std::string> fields;
    if (reader.atEnd()) {
        parse.error = "empty, not even the header line";
        return parse;
    }
    if (!reader.next(fields)) {
        parse.error = lineError(reader.line(), reader.error());
        return parse;
    }
    auto layout = layoutOf(fields);
    if (!layout) {
        parse.error = lineError(1, "the header is not " + headerLine());
        return parse;
    }
    std::map<std::pair<std::string, std::string>, int> packageRunsOfCell;
    while (!reader.atEnd()) {
        if (!reader.next(fields)) {
            parse.error = lineError(reader.line(), reader.error());
            return parse;
        }
        if (fields.size() != layout->size()) {
            parse.error = lineError(reader.line(), kit::formatInteger(static_cast<long long>(fields.size())) +
                                                       " fields, " +
                                                       kit::formatInteger(static_cast<long long>(layout->size())) +
                                                       " expected");
            return parse;
        }
        std::string why;
        auto run = runFromFields(inColumns(*layout, fields), why);
        if (!run) {
            parse.error = lineError(reader.line(), why);
            return parse;
        }
        if (isPackageRun(*run)) run->test = ++packageRunsOfCell[{run->contestant, run->task}];
        parse.results.push_back(std::move(*run));
    }
    return parse;
}

Results readResults(const std::string& resultsCsv) {
    FileRead file = readWholeFile(resultsCsv);
    if (file.error != 0) fileFailed(resultsCsv, file.error, file.operation);
    ResultsParse parse = parseResultsCsv(file.bytes);
    if (!parse.error.empty()) kit::refuseData(displayText(resultsCsv) + ": " + parse.error);
    return std::move(parse.results);
}

}  // namespace contest
