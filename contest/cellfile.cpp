#include "cellfile.h"

#include "escape.h"
#include "files.h"
#include "numbers.h"
#include "standings_parts.h"
#include "verdict.h"

namespace contest {

namespace {

const std::string FirstLine = "kit-cell 3";
const std::string FormerFirstLine = "kit-cell 2";
constexpr size_t KitFieldCount = 20;
constexpr size_t FieldCount = 32;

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
    auto known = verdictFromWord(word);
    if (known) verdict = *known;
    return known.has_value();
}

std::string optionalText(const std::optional<std::string>& text) {
    if (!text) return "-";
    std::string field(1, '=');
    field.append(escaped(*text));
    return field;
}

bool optionalOf(const std::string& field, std::optional<std::string>& text) {
    if (field == "-") {
        text.reset();
        return true;
    }
    std::string original;
    if (field.empty() || field[0] != '=' || !unescaped(field.substr(1), original)) return false;
    text = original;
    return true;
}

const char* aloneMark(const RunResult& r) { return r.unconfirmed ? "u" : r.confirmedAlone ? "1" : "0"; }

std::string lineOf(const GradedTest& t) {
    const RunResult& r = t.result;
    std::vector<std::string> fields = {
        kit::formatInteger(r.test), std::string(verdictWord(r.verdict)), kit::formatInteger(r.points),
        kit::formatInteger(r.ticks), kit::formatInteger(r.wallMs), kit::formatInteger(r.cpuMs),
        kit::formatInteger(r.waitMs), kit::formatInteger(r.memoryKib), escaped(r.endedBy), aloneMark(r),
        kit::formatInteger(t.sheet.start), kit::formatInteger(t.sheet.end),
        kit::formatInteger(t.points.start), kit::formatInteger(t.points.end),
        kit::formatInteger(t.log.start), kit::formatInteger(t.log.end),
        t.kitFailed ? "1" : "0", escaped(t.kitProblem), escaped(r.reason), escaped(r.firstDifference),
        escaped(r.testName), escaped(r.group), escaped(r.score), escaped(r.teamMessage), escaped(r.judgeMessage),
        t.package.run ? "1" : "0", std::string(kitpackage::verdictWord(t.package.verdict)),
        optionalText(t.package.scoreText), optionalText(t.package.multiplierText), escaped(t.package.judgeError),
        kit::formatInteger(t.package.cpuLimitMs), t.package.withoutGroup ? "1" : "0"};
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : "\t") + fields[i];
    return line + "\n";
}

// A package's fields of the line, after the kit's.
bool packageOf(const std::vector<std::string>& f, GradedTest& t) {
    RunResult& r = t.result;
    long limit = 0;
    auto verdict = kitpackage::verdictOfWord(f[26]);
    if (!verdict || !number(f[30], limit) || (f[25] != "0" && f[25] != "1") || (f[31] != "0" && f[31] != "1"))
        return false;
    t.package.withoutGroup = f[31] == "1";
    t.package.run = f[25] == "1";
    t.package.verdict = *verdict;
    t.package.cpuLimitMs = limit;
    return unescaped(f[20], r.testName) && unescaped(f[21], r.group) && unescaped(f[22], r.score) &&
           unescaped(f[23], r.teamMessage) && unescaped(f[24], r.judgeMessage) &&
           optionalOf(f[27], t.package.scoreText) && optionalOf(f[28], t.package.multiplierText) &&
           unescaped(f[29], t.package.judgeError);
}

bool testOf(const std::string& line, size_t fieldCount, GradedTest& t) {
    auto f = fieldsOf(line);
    if (f.size() != fieldCount) return false;
    if (fieldCount == FieldCount && !packageOf(f, t)) return false;
    long n[KitFieldCount] = {};
    for (size_t i : {0, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15}) {
        if (!number(f[i], n[i])) return false;
    }
    RunResult& r = t.result;
    r.test = static_cast<int>(n[0]);
    r.points = static_cast<int>(n[2]);
    r.ticks = static_cast<int>(n[3]);
    r.wallMs = n[4];
    r.cpuMs = n[5];
    r.waitMs = n[6];
    r.memoryKib = n[7];
    r.confirmedAlone = f[9] == "1";
    r.unconfirmed = f[9] == "u";
    t.sheet = {n[10], n[11]};
    t.points = {n[12], n[13]};
    t.log = {n[14], n[15]};
    t.kitFailed = f[16] == "1";
    return verdictOf(f[1], r.verdict) && unescaped(f[8], r.endedBy) && unescaped(f[17], t.kitProblem) &&
           unescaped(f[18], r.reason) && unescaped(f[19], r.firstDifference);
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
    std::vector<std::string> lines;
    size_t fieldCount = FieldCount;
    if (!linesAfterHeader(path, FirstLine, lines)) {
        if (!linesAfterHeader(path, FormerFirstLine, lines)) return false;
        fieldCount = KitFieldCount;
    }
    for (const std::string& line : lines) {
        GradedTest t;
        if (!testOf(line, fieldCount, t)) return false;
        tests.push_back(t);
    }
    return true;
}

}  // namespace contest
