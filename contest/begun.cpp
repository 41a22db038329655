#include "begun.h"

#include "escape.h"
#include "files.h"
#include "numbers.h"

#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace contest {

namespace {

const std::string FirstLine = "kit-grading 1";

std::string fileName(const std::string& results) { return results + "/.grading"; }

class Fnv {
public:
    void add(const std::string& bytes) {
        mix(bytes.data(), bytes.size());
        // The length too, so that the pieces cannot slide into one another.
        std::string length = kit::formatInteger(static_cast<long long>(bytes.size())) + ";";
        mix(length.data(), length.size());
    }
    // The bytes of a regular file, read a block at a time; for anything else (a folder, a pipe
    // that would never end, a file that cannot be opened) a word saying what it is, so that the
    // digest changes when it does.
    void addFile(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            add(fd < 0 ? "cannot be opened: " + kit::formatInteger(errno) : "not a file");
            if (fd >= 0) ::close(fd);
            return;
        }
        char block[65536];
        long long size = 0;
        for (;;) {
            ssize_t got = ::read(fd, block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) kit::systemError(errno, kit::Operation::Read);
            if (got == 0) break;
            mix(block, static_cast<size_t>(got));
            size += got;
        }
        ::close(fd);
        add(kit::formatInteger(size));
    }
    std::string hex() const {
        const char digits[] = "0123456789abcdef";
        std::string text(16, '0');
        for (int i = 0; i < 16; ++i) text[15 - i] = digits[(hash_ >> (4 * i)) & 15];
        return text;
    }

private:
    void mix(const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            hash_ ^= static_cast<unsigned char>(bytes[i]);
            hash_ *= 1099511628211ULL;
        }
    }

    uint64_t hash_ = 14695981039346656037ULL;
};

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += ',';
        text += escaped(item);
    }
    return text;
}

bool splitList(const std::string& text, std::vector<std::string>& items) {
    items.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item;
        if (!unescaped(text.substr(start, comma - start), item)) return false;
        items.push_back(item);
        start = comma + 1;
    }
    return true;
}

// Every entry of a package, by path in byte order: its configuration, test data and validator.
void addPackage(Fnv& fnv, const std::string& root) {
    std::vector<std::string> paths;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error))
        paths.push_back(entry->path().string());
    if (error) fnv.add("cannot be read: " + kit::formatInteger(error.value()));
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        fnv.add(path.substr(root.size()));
        fnv.addFile(path);
    }
}

}  // namespace

std::string digestOf(const Contest& contest) {
    Fnv fnv;
    for (const auto& task : contest.tasks) {
        fnv.add(task.name);
        for (const auto& test : task.tests) {
            fnv.add(kit::formatInteger(test.digit));
            fnv.addFile(test.input);
            fnv.addFile(test.reference);
        }
        if (task.package) addPackage(fnv, task.package->root);
    }
    for (const auto& contestant : contest.contestants) {
        fnv.add(contestant.name);
        for (const auto& program : contestant.programs) {
            fnv.add(program.empty() ? std::string("-") : std::string("+"));
            if (!program.empty()) fnv.addFile(program);
        }
    }
    return fnv.hex();
}

void writeBegun(const std::string& results, const Begun& begun) {
    std::string text = FirstLine;
    text += "\ncommand";
    for (const auto& word : begun.command) {
        text += '\t';
        text += escaped(word);
    }
    text += "\ncontest\t";
    text += escaped(begun.contest);
    text += '\n';
    text += "tasks\t" + joined(begun.tasks) + "\n";
    text += "only\t" + joined(begun.only) + "\n";
    text += "max-wait\t" + kit::formatInteger(begun.maxWaitPercent) + "\n";
    text += "digest\t" + begun.digest + "\n";
    writeWhole(fileName(results) + ".new", text);
    renameOver(fileName(results) + ".new", fileName(results));
}

bool readBegun(const std::string& results, Begun& begun) {
    begun = {};
    std::vector<std::string> lines;
    if (!linesAfterHeader(fileName(results), FirstLine, lines)) return false;
    int seen = 0;
    for (const std::string& line : lines) {
        size_t tab = line.find('\t');
        std::string key = line.substr(0, tab);
        std::string value = tab == std::string::npos ? "" : line.substr(tab + 1);
        bool good = true;
        if (key == "command") {
            std::vector<std::string> words;
            size_t at = 0;
            while (tab != std::string::npos && at <= value.size()) {
                size_t next = value.find('\t', at);
                if (next == std::string::npos) next = value.size();
                std::string word;
                good = good && unescaped(value.substr(at, next - at), word);
                words.push_back(word);
                at = next + 1;
            }
            begun.command = words;
        } else if (key == "contest") {
            good = unescaped(value, begun.contest);
        } else if (key == "tasks") {
            good = splitList(value, begun.tasks);
        } else if (key == "only") {
            good = splitList(value, begun.only);
        } else if (key == "max-wait") {
            auto n = kit::parseInteger(value);
            good = n.has_value();
            if (good) begun.maxWaitPercent = static_cast<int>(*n);
        } else if (key == "digest") {
            begun.digest = value;
        } else {
            good = false;
        }
        if (!good) return false;
        ++seen;
    }
    return seen == 6 && !begun.contest.empty() && !begun.digest.empty();
}

}  // namespace contest
