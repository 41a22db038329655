// eval's whole run on any answer file, reference file and score files. The input is one flag
// byte, then parts cut at the bytes 0x1E 0x1F: the command tail, the reference file, "job.OUT",
// "borderou.rez" and "PUNCTAJ.TXT". Flag bits 0..3 say which of the four files exist (a file
// without its part is empty), bit 4 spells the names of the score files in capitals.
//
// Checks the promise about the score files: after a verdict each got exactly its one line (and
// a new sheet its header) after its old text cut at a code-26 mark; after any stop no line of
// the test was added and nothing was emptied.
#include <string>
#include <vector>

#include "args.h"
#include "harness.h"
#include "names.h"

int evalProgramMain(int argc, char** argv);

namespace {

constexpr char EndOfText = 26;

// What appending leaves of a file's old text: cut at the first code 26 of its last 128 bytes.
std::string keptForAppend(const std::string& text) {
    size_t start = text.size() > 128 ? text.size() - 128 : 0;
    size_t mark = text.find(EndOfText, start);
    return mark == std::string::npos ? text : text.substr(0, mark);
}

struct ScoreFile {
    std::string name;
    bool existed = false;
    std::string before;

    void put(bool exists, std::string_view bytes, const std::string& spelling) {
        existed = exists;
        before = std::string(bytes);
        name = spelling;
        if (exists) fuzz::putFile(spelling, bytes);
    }

    // Whether the file holds nothing of the test: for a stop before the file was opened, its
    // bytes exactly; for one after, the cut text, and a file that the run created holds only
    // what it gets on creation (the sheet's header).
    bool untouched(bool opened, std::string_view header = {}) const {
        std::string now;
        bool exists = readNamed(now);
        if (!existed) return !exists || (opened && now == header);
        return exists && (now == before || (opened && now == keptForAppend(before)));
    }

    // The lines added after the kept text, or false when the old text is not kept.
    bool added(std::string& lines) const {
        std::string now;
        if (!readNamed(now)) return false;
        std::string kept = existed ? keptForAppend(before) : std::string();
        if (now.compare(0, kept.size(), kept) != 0) return false;
        lines = now.substr(kept.size());
        return true;
    }

    bool readNamed(std::string& bytes) const {
        auto path = kit::findFile(name);
        return path && fuzz::readFile(*path, bytes);
    }
};

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::prepare();
    fuzz::silenceStandardOutput();
    fuzz::freshDirectory();
    const uint8_t flags = data[0];
    std::vector<std::string_view> parts = fuzz::splitParts(data + 1, size - 1);
    parts.resize(5);
    auto part = [&](size_t i) { return parts[i]; };

    // The command line as eval gets it: one argument, which the kit's rule splits into words
    // (a NUL ends it, as it would end a real argument).
    std::string tail(part(0).data(), part(0).size());
    tail = tail.c_str();
    const std::vector<std::string> words = kit::splitCommandTail(tail);
    const std::string test = words.empty() ? std::string() : words[0];
    const bool usable = !test.empty() && test[0] != '/';

    const bool capitals = (flags & 0x10) != 0;
    if (usable && (flags & 0x01)) fuzz::putFile(std::string(1, test[0]) + ".OUT", part(1));
    if (flags & 0x02) fuzz::putFile("job.OUT", part(2));
    ScoreFile sheet;
    ScoreFile points;
    sheet.put((flags & 0x04) != 0, part(3), capitals ? "BORDEROU.REZ" : "borderou.rez");
    points.put((flags & 0x08) != 0, part(4), capitals ? "PUNCTAJ.TXT" : "punctaj.txt");

    std::string program = "eval";
    char* argv[] = {program.data(), tail.data(), nullptr};
    const int status = fuzz::runProgram([&] { return evalProgramMain(2, argv); });

    switch (status) {
    case 0: {
        std::string sheetLines;
        std::string pointsLines;
        fuzz::check(usable, "a verdict needs a usable test argument");
        fuzz::check(sheet.added(sheetLines), "the sheet keeps its old text");
        fuzz::check(points.added(pointsLines), "the points file keeps its old text");
        if (!sheet.existed) {
            fuzz::check(startsWith(sheetLines, "Problema JOB\r\n"), "a new sheet's header");
            sheetLines.erase(0, 14);
        }
        const std::string t(1, test[0] >= '0' && test[0] <= '9' ? test[0] : '0');
        const bool correct = sheetLines == "TESTUL " + t + " CORECT - 10 puncte\r\n";
        const bool incorrect = sheetLines == "Test " + t + " INCORECT 0 puncte\r\n";
        const bool absent =
            sheetLines == "Test " + t + " Fisierul de iesire job.OUT ABSENT! - 0 puncte\r\n";
        fuzz::check(correct || incorrect || absent, "one verdict line on the sheet");
        fuzz::check(absent == ((flags & 0x02) == 0), "absent exactly when job.OUT is missing");
        fuzz::check(pointsLines == (correct ? "10\r\n" : "0\r\n"), "one points line");
        break;
    }
    case 64:
        fuzz::check(!usable, "a refused command line is an unusable test argument");
        fuzz::check(sheet.untouched(false) && points.untouched(false), "nothing touched");
        break;
    case 2:
        fuzz::check(usable && (flags & 0x01) == 0, "error 2 only for a missing reference");
        fuzz::check(sheet.untouched(false) && points.untouched(false), "nothing touched");
        break;
    case 106:
        fuzz::check(usable && (flags & 0x03) == 0x03, "error 106 needs both answers");
        fuzz::check(sheet.untouched(true, "Problema JOB\r\n") && points.untouched(true),
                    "no line of the test");
        break;
    default:
        fuzz::check(false, "a documented exit status");
    }
    return 0;
}
