/*
 * Turns the graded tests of a cell into a text record and back. Writing goes through lineOf, one
 * line a test below FirstLine; reading cuts the text at line ends and hands each line to testOf,
 * which takes the fields by position. The two functions describe one layout, so a field added,
 * dropped or moved in one must be changed in the other. Reading stops with false at the first line
 * out of shape, and the caller's vector may then hold the tests read before it.
 */
#include "cellfile.h"

#include "escape.h"
#include "files.h"
#include "numbers.h"

namespace contest {

namespace {

// Compared whole on reading, so a changed number here makes records of another layout refused
// instead of misread.
const std::string FirstLine = "kit-cell 1";
// Must equal the number of entries in lineOf's list: testOf refuses a line with any other count.
constexpr size_t FieldCount = 18;

// verdictOf searches this list, so a verdict left out here could be written but not read back.
const Verdict AllVerdicts[] = {Verdict::Correct, Verdict::Wrong, Verdict::Absent,
                               Verdict::TimeOut, Verdict::NotSubmitted, Verdict::NotStarted};

const char* wordOf(Verdict verdict) {
    switch (verdict) {
    case Verdict::Correct: return "correct";
    case Verdict::Wrong: return "wrong";
    case Verdict::Absent: return "absent";
    case Verdict::TimeOut: return "time-out";
    case Verdict::NotSubmitted: return "not-submitted";
    case Verdict::NotStarted: return "not-started";
    }
    return "wrong";
}

// Empty fields are kept, so "a\t\tb" gives three. An empty kit problem or ended-by text must still
// hold its place, or the fields after it would shift.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

bool number(const std::string& text, long& value) {
    auto parsed = kit::parseInteger(text);
    if (!parsed) return false;
    value = *parsed;
    return true;
}

bool verdictOf(const std::string& word, Verdict& verdict) {
    for (Verdict v : AllVerdicts) {
        if (word == wordOf(v)) {
            verdict = v;
            return true;
        }
    }
    return false;
}

// The free texts go through escaped, which turns a tab or a line end inside them into "\x09" or
// "\x0A"; a raw one would break the split into fields or lines.
std::string lineOf(const GradedTest& t) {
    const RunResult& r = t.result;
    std::vector<std::string> fields = {
        kit::formatInteger(r.test), wordOf(r.verdict), kit::formatInteger(r.points),
        kit::formatInteger(r.ticks), kit::formatInteger(r.wallMs), kit::formatInteger(r.cpuMs),
        kit::formatInteger(r.memoryKib), escaped(r.endedBy), r.confirmedAlone ? "1" : "0",
        kit::formatInteger(t.sheet.start), kit::formatInteger(t.sheet.end),
        kit::formatInteger(t.points.start), kit::formatInteger(t.points.end),
        kit::formatInteger(t.log.start), kit::formatInteger(t.log.end),
        t.kitFailed ? "1" : "0", escaped(t.kitProblem), escaped(r.firstDifference)};
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : "\t") + fields[i];
    return line + "\n";
}

bool testOf(const std::string& line, GradedTest& t) {
    auto f = fieldsOf(line);
    if (f.size() != FieldCount) return false;
    long n[FieldCount] = {};
    // The positions that hold numbers; 1 is the verdict word, 8 and 15 are flags, and 7, 16 and 17
    // are texts. Values are stored under their field's own position, so n keeps unused zeros in
    // the gaps.
    for (size_t i : {0, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14}) {
        if (!number(f[i], n[i])) return false;
    }
    RunResult& r = t.result;
    r.test = static_cast<int>(n[0]);
    r.points = static_cast<int>(n[2]);
    r.ticks = static_cast<int>(n[3]);
    r.wallMs = n[4];
    r.cpuMs = n[5];
    r.memoryKib = n[6];
    r.confirmedAlone = f[8] == "1";
    t.sheet = {n[9], n[10]};
    t.points = {n[11], n[12]};
    t.log = {n[13], n[14]};
    t.kitFailed = f[15] == "1";
    // Stops at the first field that fails, leaving the later ones unset; readCellRecord then drops
    // the whole test.
    return verdictOf(f[1], r.verdict) && unescaped(f[7], r.endedBy) && unescaped(f[16], t.kitProblem) &&
           unescaped(f[17], r.firstDifference);
}

}  // namespace

void writeCellRecord(const std::string& path, const std::vector<GradedTest>& tests) {
    std::string text = FirstLine + "\n";
    for (const auto& t : tests) text += lineOf(t);
    // Written whole under another name and then put in place: a record is either all there or
    // not there at all, however the grading ends.
    writeWhole(path + ".new", text);
    // The temporary name lies beside the record, so the rename stays within one file system. One
    // left by an interrupted run is emptied by the next writeWhole.
    renameOver(path + ".new", path);
}

bool readCellRecord(const std::string& path, std::vector<GradedTest>& tests) {
    tests.clear();
    if (!exists(path)) return false;
    std::string text = readWhole(path);
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line needs its line end too: a text cut in mid-line is refused.
        if (end == std::string::npos) return false;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != FirstLine) return false;
            first = false;
            continue;
        }
        GradedTest t;
        if (!testOf(line, t)) return false;
        tests.push_back(t);
    }
    // Still true when the text was empty, which is no record. The first line alone is a valid
    // record of no tests.
    return !first;
}

}  // namespace contest
