#include "compile.h"

#include "files.h"
#include "launch.h"
#include "numbers.h"
#include "stop.h"

#include <cstdlib>

namespace contest {

namespace {

int settingOf(const char* name, int fallback, int high) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    std::optional<int32_t> value = kit::parseInteger(text);
    if (!value || *value < 1 || *value > high) {
        kit::refuseUsage(std::string("Valoare nepermisa pentru ") + name + ": \"" + text + "\"");
    }
    return *value;
}

std::string number(long value) { return kit::formatInteger(value); }

// The lines of the runner's output, CR LF or LF ended, without their ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The compiler's messages as the runner kept them: the first 64 KiB, whatever the flood after.
std::string messagesPath(const CompileJob& job) { return job.directory + "/" + job.task + ".compile.txt"; }

std::vector<std::string> settingsOf(const CompileJob& job, bool bringsProgram) {
    const CompileLimits& l = job.limits;
    std::vector<std::string> settings = {
        "KIT_COMPILE_SOURCE=" + absolute(job.source),
        "KIT_COMPILE_AS=" + job.task + job.language->boxEnding,
        "KIT_COMPILE_OUTPUT=" + (bringsProgram ? job.task : std::string()),
        "KIT_COMPILE_PROGRAM=" + (bringsProgram ? absolute(job.directory + "/" + job.task + ".exe") : std::string()),
        "KIT_COMPILE_SECONDS=" + number(l.seconds),
        "KIT_PROGRAM_MIB=" + number(l.programMib),
        "KIT_MEMORY_MIB=" + number(l.memoryMib),
        "KIT_PROCESSES=" + number(l.processes),
        "KIT_FILE_SIZE_MIB=" + number(l.programMib + 1),
        "KIT_PRIVATE_MIB=" + number(4L * l.programMib + (job.besideBytes >> 20) + 1),
        "KIT_COMPILE_FILES=" + (job.besideSource.empty() ? std::string() : absolute(job.besideSource)),
        "KIT_RUN_RECORD=",
        "KIT_COMPILE_MESSAGES=" + absolute(messagesPath(job)),
    };
    return settings;
}

// The interpreted program: the "#!" line, then the source as handed in.
void writeScript(const CompileJob& job) {
    std::string path = job.directory + "/" + job.task + ".exe";
    removeAll(path);
    writeWhole(path, interpreterLine(*job.language) + readWhole(job.source));
    makeRunnable(path);
}

}  // namespace

CompileLimits compileLimitsFromEnvironment() {
    CompileLimits limits;
    limits.seconds = settingOf("KIT_COMPILE_TIME", limits.seconds, 3600);
    limits.memoryMib = settingOf("KIT_COMPILE_MEMORY_MIB", limits.memoryMib, 1 << 20);
    limits.processes = settingOf("KIT_COMPILE_PROCESSES", limits.processes, 1 << 16);
    limits.programMib = settingOf("KIT_COMPILE_PROGRAM_MIB", limits.programMib, 1 << 12);
    return limits;
}

Compiled compileSource(const CompileJob& job) {
    Compiled compiled;
    bool bringsProgram = !job.language->interpreted();
    Launch compile;
    compile.program = job.runner;
    compile.arguments = {"runner"};
    for (const auto& word : job.language->compileWords(job.task)) compile.arguments.push_back(word);
    compile.directory = job.directory;
    compile.settings = settingsOf(job, bringsProgram);
    compile.cpu = job.cpu;
    Ended ended = launch(compile);
    std::vector<std::string> lines = linesOf(ended.output);
    std::string last = lines.empty() ? std::string() : lines.back();
    compiled.messages = readWhole(messagesPath(job));
    const std::string failed = "Compilare esuata: ";
    if (ended.startError == 0 && ended.exitStatus == 0 && last == "Compilare reusita.") {
        if (!bringsProgram) writeScript(job);
        compiled.program = true;
    } else if (ended.startError == 0 && ended.exitStatus == 1 && last.rfind(failed, 0) == 0) {
        compiled.reason = last.substr(failed.size());
        if (!compiled.reason.empty() && compiled.reason.back() == '.') compiled.reason.pop_back();
    } else {
        compiled.kitFailed = true;
        std::string command;
        for (const auto& word : job.language->compileWords(job.task)) command += (command.empty() ? "" : " ") + word;
        compiled.kitProblem = "compilatorul limbajului " + job.language->name + " nu a putut fi folosit (" + command +
                              "): " + (last.empty() ? "starea " + number(ended.exitStatus) : last);
    }
    return compiled;
}

std::string compilerFirstLines(const Compiled& compiled, size_t lines) {
    std::string text;
    std::vector<std::string> messages = linesOf(compiled.messages);
    for (size_t i = 0; i < messages.size() && i < lines; ++i) text += (i == 0 ? "" : "\n") + messages[i];
    return text;
}

std::string compilerVersion(const std::string& runner, const Language& language, const std::string& directory) {
    std::string probe = directory + "/version.txt";
    writeWhole(probe, "");
    Launch version;
    version.program = runner;
    version.arguments = {"runner", language.compile.front(), "--version"};
    version.directory = directory;
    version.settings = {"KIT_COMPILE_SOURCE=" + absolute(probe), "KIT_COMPILE_AS=version.txt", "KIT_COMPILE_OUTPUT=",
                        "KIT_RUN_RECORD="};
    Ended ended = launch(version);
    removeAll(probe);
    std::vector<std::string> lines = linesOf(ended.output);
    if (ended.startError != 0 || ended.exitStatus != 0 || lines.size() < 2) return {};
    return lines.front();
}

std::string probeCompilers(const std::string& runner, const std::vector<const Language*>& languages,
                           const std::string& directory) {
    std::string lines;
    for (const Language* language : languages) {
        std::string version = compilerVersion(runner, *language, directory);
        if (version.empty()) {
            std::string command;
            for (const auto& word : language->compile) command += (command.empty() ? "" : " ") + word;
            kit::kitFailure("compilatorul limbajului " + language->name + " nu poate fi pornit in cutie: " + command);
        }
        lines += language->name + ": " + version + "\n";
    }
    return lines;
}

}  // namespace contest
