// standings.txt, the table a person reads in a terminal, and the safe display of hostile text.
#include <algorithm>

#include "display.h"
#include "numbers.h"
#include "standings_parts.h"

namespace contest {

namespace {

// Halfwidth forms from U+FF61 on stay outside these ranges and so count as one column.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool isCombining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

// Pads by columns, not bytes, so that accented or East Asian names line up. Both pads compare
// before subtracting, as the unsigned difference would wrap to a huge count for text wider than
// the column.
std::string padRight(const std::string& displayed, size_t width) {
    size_t used = displayWidth(displayed);
    return displayed + std::string(width > used ? width - used : 0, ' ');
}

std::string padLeft(const std::string& displayed, size_t width) {
    size_t used = displayWidth(displayed);
    return std::string(width > used ? width - used : 0, ' ') + displayed;
}

}  // namespace

std::string displayText(std::string_view text) { return kit::escapedText(text); }

size_t displayWidth(std::string_view displayed) {
    size_t width = 0;
    size_t position = 0;
    while (position < displayed.size()) {
        kit::CodePoint point = kit::decodeUtf8At(displayed, position);
        if (point.length == 0) {  // not displayText's result; count the byte as one column
            ++width;
            ++position;
            continue;
        }
        width += isCombining(point.value) ? 0 : isWide(point.value) ? 2 : 1;
        position += point.length;
    }
    return width;
}

// rank, contestant, one column per task, total; numbers to the right, names to the left, two
// blanks between columns, a rule under the header, no blank at the end of a line.
std::string standingsTextTable(const Table& table) {
    std::vector<std::string> header{"rank", "contestant"};
    for (const std::string& task : table.tasks) header.push_back(displayText(task));
    header.push_back("total");
    std::vector<std::vector<std::string>> lines{header};
    for (const Standing& row : table.rows) {
        std::vector<std::string> cells{kit::formatInteger(row.rank), displayText(row.name)};
        for (size_t t = 0; t < row.taskPoints.size(); ++t)
            cells.push_back(t < row.taskNotGraded.size() && row.taskNotGraded[t] ? std::string("?") : pointsText(row.taskPoints[t]));
        cells.push_back(pointsText(row.total));
        lines.push_back(std::move(cells));
    }
    std::vector<size_t> widths(header.size(), 0);
    for (const auto& cells : lines) {
        for (size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], displayWidth(cells[i]));
    }
    std::vector<std::string> rule;
    for (size_t width : widths) rule.push_back(std::string(width, '-'));
    lines.insert(lines.begin() + 1, rule);

    std::string out;
    for (const auto& cells : lines) {
        std::string line;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) line += "  ";
            bool name = i == 1;
            line += name ? padRight(cells[i], widths[i]) : padLeft(cells[i], widths[i]);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    for (const RunResult* run : table.unconfirmed) {
        out += "\nNeconfirmata: " + displayText(run->contestant) + ", " + displayText(run->task) + ", testul " +
               (isPackageRun(*run) ? displayText(run->testName) : kit::formatInteger(run->test)) +
               " (si singura a asteptat dupa procesorul ei)";
    }
    if (!table.unconfirmed.empty()) out += '\n';
    if (table.notGradedCells > 0) {
        out += "\nClasament incomplet: " + kit::formatInteger(static_cast<long long>(table.notGradedCells)) +
               " celule (concurent, proba) nu au fost notate, aratate cu \"?\".\n";
    }
    return out;
}

}  // namespace contest
