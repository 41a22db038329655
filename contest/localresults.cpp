#include "localresults.h"

#include "cellfile.h"
#include "files.h"
#include "numbers.h"

namespace contest {

namespace {

// A field as CSV has it: in quotes, inner quotes doubled, when it holds a comma, a quote or a
// line end.
std::string field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

void writeResults(const std::string& resultsDir, const Results& results) {
    std::string text = "contestant,task,test,verdict,points,ticks,wall_ms,cpu_ms,memory_kib,ended_by,confirmed_alone\r\n";
    for (const auto& r : results) {
        text += field(r.contestant) + "," + field(r.task) + "," + kit::formatInteger(r.test) + "," +
                verdictWord(r.verdict) + "," + kit::formatInteger(r.points) + "," + kit::formatInteger(r.ticks) + "," +
                kit::formatInteger(r.wallMs) + "," + kit::formatInteger(r.cpuMs) + "," +
                kit::formatInteger(r.memoryKib) + "," + field(r.endedBy) + "," + (r.confirmedAlone ? "yes" : "no") +
                "\r\n";
    }
    writeWhole(resultsDir + "/results.csv", text);
}

}  // namespace contest
