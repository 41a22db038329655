#include "settings.h"

#include "kittasks.h"
#include "numbers.h"
#include "stop.h"

#include <cstdlib>
#include <sstream>
#include <string_view>
#include <sys/stat.h>

namespace runner {

namespace {

// The variable's value as a whole number from low to high, or the default when it is not set.
int64_t numberOf(const char* variable, int64_t fallback, int64_t low, int64_t high) {
    const char* text = std::getenv(variable);
    if (text == nullptr) return fallback;
    std::optional<int32_t> value = kit::parseInteger(text);
    // Both bounds are inclusive; the empty result is tested first because the comparisons
    // dereference it, and the return below relies on the refusal not coming back.
    if (!value || *value < low || *value > high) {
        kit::refuseUsage(std::string("Valoare nepermisa pentru ") + variable + ": \"" + text + "\"");
    }
    return *value;
}

// The bounds count MiB while the default and the result count bytes: 256 << 20 goes down to 256,
// and a setting of 8 comes back as 8388608. A default that is not a whole number of MiB would be
// rounded down.
uint64_t mebibytes(const char* variable, uint64_t fallback, int64_t high) {
    return static_cast<uint64_t>(numberOf(variable, static_cast<int64_t>(fallback >> 20), 1, high)) << 20;
}

std::string taskOf(const char* variable) {
    const char* text = std::getenv(variable);
    if (text == nullptr) return "job";
    std::string task = text;
    if (kit::kitTaskNamed(task) == nullptr) {
        kit::refuseUsage("Problema necunoscuta in KIT_TASK: \"" + task + "\" (se accepta " + kit::kitTaskNames() + ")");
    }
    return task;
}

// A name of the environment: a letter or "_", then letters, digits and "_".
bool isVariableName(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) return false;
    }
    return true;
}

std::vector<std::string> namesOf(const char* variable) {
    std::vector<std::string> names;
    const char* text = std::getenv(variable);
    if (text == nullptr) return names;
    std::istringstream list(text);
    for (std::string name; std::getline(list, name, ',');) {
        if (!isVariableName(name)) {
            kit::refuseUsage(std::string("Nume de variabila nepermis in ") + variable + ": \"" + name + "\"");
        }
        names.push_back(name);
    }
    return names;
}

// A plain name of a file in /work: no "/", not "." or "..".
std::string fileNameOf(const char* variable, bool needed) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') {
        if (needed) kit::refuseUsage(std::string("Lipseste ") + variable + " pentru compilare");
        return {};
    }
    std::string name = text;
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        kit::refuseUsage(std::string("Nume de fisier nepermis in ") + variable + ": \"" + name + "\"");
    }
    return name;
}

CompileSettings compileSettings() {
    CompileSettings compile;
    const char* source = std::getenv("KIT_COMPILE_SOURCE");
    if (source == nullptr || *source == '\0') return compile;
    compile.source = source;
    compile.nameInBox = fileNameOf("KIT_COMPILE_AS", true);
    compile.output = fileNameOf("KIT_COMPILE_OUTPUT", false);
    if (!compile.output.empty()) {
        const char* program = std::getenv("KIT_COMPILE_PROGRAM");
        if (program == nullptr || *program == '\0') kit::refuseUsage("Lipseste KIT_COMPILE_PROGRAM pentru compilare");
        compile.program = program;
    }
    compile.seconds = static_cast<int>(numberOf("KIT_COMPILE_SECONDS", compile.seconds, 1, 3600));
    compile.programBytes = mebibytes("KIT_PROGRAM_MIB", compile.programBytes, 1 << 12);
    if (const char* messages = std::getenv("KIT_COMPILE_MESSAGES")) compile.messages = messages;
    if (const char* files = std::getenv("KIT_COMPILE_FILES")) compile.files = files;
    return compile;
}

// A path the setting names, or empty when it is not set.
std::string pathOf(const char* variable) {
    const char* text = std::getenv(variable);
    return text == nullptr ? std::string() : std::string(text);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

StreamSettings streamSettings() {
    StreamSettings stream;
    const char* input = std::getenv("KIT_RUN_INPUT");
    if (input == nullptr) return stream;
    if (*input == '\0') kit::refuseUsage("KIT_RUN_INPUT nu numeste niciun fisier");
    stream.input = input;
    stream.output = pathOf("KIT_RUN_OUTPUT");
    if (stream.output.empty()) kit::refuseUsage("Lipseste KIT_RUN_OUTPUT pentru rularea cu intrare standard");
    if (std::getenv("KIT_CPU_MS") == nullptr) kit::refuseUsage("Lipseste KIT_CPU_MS pentru rularea cu intrare standard");
    stream.cpuMs = numberOf("KIT_CPU_MS", 0, 1, kit::MostCpuMs);
    stream.wallMs = numberOf("KIT_WALL_MS", 2 * stream.cpuMs + 1000, 1, 2 * kit::MostCpuMs + 1000);
    stream.outputBytes = mebibytes("KIT_OUTPUT_MIB", stream.outputBytes, kit::MostOutputMib);
    stream.files = pathOf("KIT_RUN_FILES");
    if (!stream.files.empty() && !isFolder(stream.files)) {
        kit::refuseUsage("KIT_RUN_FILES nu numeste un director: \"" + stream.files + "\"");
    }
    stream.workReadOnly = numberOf("KIT_WORK_READ_ONLY", 0, 0, 1) == 1;
    stream.feedback = pathOf("KIT_RUN_FEEDBACK");
    if (!stream.feedback.empty() && !isFolder(stream.feedback)) {
        kit::refuseUsage("KIT_RUN_FEEDBACK nu numeste un director: \"" + stream.feedback + "\"");
    }
    return stream;
}

}  // namespace

ProgramEnvironment::ProgramEnvironment(const Settings& settings, const std::string& home) {
    std::vector<std::pair<std::string, std::string>> fixed = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home}, {"TMPDIR", "/tmp"}, {"LANG", "C.UTF-8"},
        {"TZ", "UTC"}};
    for (auto& [name, value] : fixed) {
        bool passed = false;
        for (const auto& other : settings.passedNames) passed = passed || other == name;
        if (!passed) entries_.push_back(name + "=" + value);
    }
    for (const auto& name : settings.passedNames) {
        if (const char* value = std::getenv(name.c_str())) entries_.push_back(name + "=" + value);
    }
    for (auto& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}

std::string cgroupPlaceSetting() {
    const char* text = std::getenv("KIT_CGROUP");
    if (text == nullptr || *text == '\0') return {};
    std::string place = text;
    bool formed = place.front() == '/';
    for (size_t at = 1; formed && at < place.size();) {
        size_t end = place.find('/', at);
        if (end == std::string::npos) end = place.size();
        std::string_view step(place.data() + at, end - at);
        formed = !step.empty() && step != "." && step != "..";
        at = end + 1;
    }
    if (!formed || (place.size() > 1 && place.back() == '/')) {
        kit::refuseUsage("Valoare nepermisa pentru KIT_CGROUP: \"" + place +
                         "\" (un grup al ierarhiei, scris ca in /proc/self/cgroup, de exemplu /kit.slice)");
    }
    return place;
}

Settings settingsFromEnvironment() {
    Settings settings;
    settings.task = taskOf("KIT_TASK");
    Limits& limits = settings.limits;
    limits.memoryBytes = mebibytes(kit::MemoryMibSetting, limits.memoryBytes, kit::MostMemoryMib);
    limits.processes = static_cast<int>(numberOf("KIT_PROCESSES", limits.processes, 1, 1 << 20));
    limits.fileSizeBytes = mebibytes("KIT_FILE_SIZE_MIB", limits.fileSizeBytes, 1 << 20);
    limits.privateBytes = mebibytes("KIT_PRIVATE_MIB", limits.privateBytes, 1 << 20);
    limits.privateFiles = static_cast<int>(numberOf("KIT_PRIVATE_FILES", limits.privateFiles, 64, 1 << 24));
    limits.openFiles = static_cast<int>(numberOf("KIT_OPEN_FILES", limits.openFiles, 8, 1 << 20));
    limits.stackBytes = mebibytes("KIT_STACK_MIB", limits.stackBytes, 1 << 20);
    settings.boxUid = static_cast<uid_t>(numberOf("KIT_BOX_UID", settings.boxUid, 1, 2147483646));
    settings.cpu = static_cast<int>(numberOf("KIT_CPU", settings.cpu, 0, MaxCpus - 1));
    if (const char* record = std::getenv("KIT_RUN_RECORD")) settings.runRecord = record;
    settings.passedNames = namesOf("KIT_PASS_ENV");
    settings.cgroupPlace = cgroupPlaceSetting();
    settings.compile = compileSettings();
    settings.stream = streamSettings();
    if (settings.compile.active() && settings.stream.active()) {
        kit::refuseUsage("KIT_COMPILE_SOURCE si KIT_RUN_INPUT nu se pot folosi impreuna");
    }
    return settings;
}

}  // namespace runner
