#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "stop.h"

namespace fuzz {

namespace {

[[noreturn]] void throwStop(int status) { throw StoppedRun{status}; }

char scratch[] = "/tmp/kit-fuzz-XXXXXX";

// At a normal end of the fuzzer; after a crash the directory stays, with the run's files.
void removeScratch() {
    freshDirectory();
    if (chdir("/") == 0) rmdir(scratch);
}

}  // namespace

void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    kit::setStopHandler(&throwStop);
    if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) {
        std::perror("fuzz scratch directory");
        std::abort();
    }
    std::atexit(removeScratch);
}

void putFile(const std::string& name, const uint8_t* data, size_t size) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void putFile(const std::string& name, std::string_view bytes) {
    putFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool readFile(const std::string& name, std::string& bytes) {
    bytes.clear();
    int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0) return false;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

void freshDirectory() {
    DIR* directory = opendir(".");
    if (directory == nullptr) std::abort();
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    for (const auto& name : names) {
        if (unlink(name.c_str()) != 0 && rmdir(name.c_str()) != 0) std::abort();
    }
}

void silenceStandardOutput() {
    static bool done = false;
    if (done) return;
    done = true;
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
}

void emptyStandardInput() {
    static bool done = false;
    if (done) return;
    done = true;
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
}

std::vector<std::string_view> splitParts(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    for (;;) {
        size_t at = all.find("\x1e\x1f");
        if (at == std::string_view::npos) break;
        parts.push_back(all.substr(0, at));
        all.remove_prefix(at + 2);
    }
    parts.push_back(all);
    return parts;
}

std::bitset<DescriptorLimit> openDescriptors() {
    std::bitset<DescriptorLimit> open;
    for (int fd = 0; fd < DescriptorLimit; ++fd) open[fd] = fcntl(fd, F_GETFD) != -1;
    return open;
}

void closeDescriptorsNotIn(const std::bitset<DescriptorLimit>& before) {
    for (int fd = 0; fd < DescriptorLimit; ++fd) {
        if (!before[fd] && fcntl(fd, F_GETFD) != -1) close(fd);
    }
}

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
