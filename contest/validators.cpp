#include "validators.h"

#include "archives.h"
#include "files.h"
#include "launch.h"
#include "numbers.h"
#include "record.h"
#include "runwords.h"
#include "stop.h"
#include "testdata.h"

#include <algorithm>
#include <system_error>

namespace contest {

namespace {

namespace fs = std::filesystem;

// What the build of a folder form brings back from the box, in its feedback folder.
constexpr const char* BuiltProgram = "validator";
constexpr const char* BuiltFolder = "validator.tar";
// The copy of the validator's folder in the build's working directory, and the built folder's
// name in each run's working directory.
constexpr const char* ProgramCopy = "program";
constexpr const char* RunFolder = "output_validator";
constexpr size_t MessageLines = 8;

enum class SourceKind { None, C, Cpp, Python, Header, OtherLanguage };

bool endsWith(const std::string& name, const std::string& ending) {
    return name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

// The kind of a file by its ending, as the format's table of languages names them (exactly: the
// format tells .C, C++, from .c, C).
SourceKind kindOf(const std::string& name) {
    for (const char* e : {".cpp", ".cc", ".cxx", ".C"}) {
        if (endsWith(name, e)) return SourceKind::Cpp;
    }
    if (endsWith(name, ".c")) return SourceKind::C;
    if (endsWith(name, ".py")) return SourceKind::Python;
    for (const char* e : {".h", ".hpp", ".hh", ".hxx"}) {
        if (endsWith(name, e)) return SourceKind::Header;
    }
    for (const char* e : {".java", ".kt", ".cs", ".go", ".hs", ".js", ".ml", ".pas", ".php", ".pl", ".rb", ".rs",
                          ".scala", ".f90", ".swift", ".ts", ".lua", ".jl", ".m", ".d", ".ada", ".cob", ".lisp"}) {
        if (endsWith(name, e)) return SourceKind::OtherLanguage;
    }
    return SourceKind::None;
}

struct FolderView {
    std::vector<std::string> c, cpp, python, other;  // the sources at the folder's top, by kind
    bool scripts = false;                             // build or run is there
    size_t entries = 0;                               // every entry the format takes
    bool mainModule = false;                          // __main__.py is there
};

// A source of the folder's top counted by its kind; any other name counts for nothing.
void noteSource(FolderView& view, const std::string& name) {
    switch (kindOf(name)) {
        case SourceKind::C: view.c.push_back(name); break;
        case SourceKind::Cpp: view.cpp.push_back(name); break;
        case SourceKind::Python: view.python.push_back(name); break;
        case SourceKind::OtherLanguage: view.other.push_back(name); break;
        default: break;
    }
}

FolderView viewOf(const fs::path& folder) {
    FolderView view;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (!kitpackage::isPackageName(name)) continue;
        ++view.entries;
        std::error_code error;
        bool file = fs::is_regular_file(folder / name, error);
        if (name == "build" || name == "run") view.scripts = true;
        if (!file) continue;
        noteSource(view, name);
        if (name == "__main__.py") view.mainModule = true;
    }
    return view;
}

// The form of the folder, or why it has none the kit takes.
ValidatorForm formOf(const FolderView& view, std::string& why) {
    if (view.scripts) return ValidatorForm::Scripts;
    if (!view.other.empty()) {
        why = view.other.front() + " este intr-un limbaj pe care trusa nu il ia pentru validatoare (doar C, C++ si Python)";
        return ValidatorForm::Default;
    }
    bool python = !view.python.empty();
    bool compiled = !view.c.empty() || !view.cpp.empty();
    if (python && compiled) {
        why = "surse Python alaturi de surse C sau C++: nu se stie care este validatorul";
    } else if (!view.c.empty() && !view.cpp.empty()) {
        why = "surse C alaturi de surse C++: un validator este intr-un singur limbaj";
    } else if (python && view.mainModule) {
        return ValidatorForm::PythonFolder;
    } else if (python && view.python.size() == 1) {
        return ValidatorForm::PythonFile;
    } else if (python) {
        why = "mai multe fisiere Python si niciun __main__.py: nu se stie care este validatorul";
    } else if (!view.cpp.empty()) {
        return view.entries == 1 ? ValidatorForm::CppFile : ValidatorForm::CSources;
    } else if (!view.c.empty()) {
        return view.entries == 1 ? ValidatorForm::CFile : ValidatorForm::CSources;
    } else {
        why = "nu tine niciun program: nici build sau run, nici surse C, C++ sau Python";
    }
    return ValidatorForm::Default;
}

const Language* languageNamed(const Languages& languages, const std::string& name) {
    for (const auto& language : languages) {
        if (language.name == name) return &language;
    }
    return nullptr;
}

// Copies the folder's entries below to, the names the format ignores left out; a link is
// followed when it leads to a file inside the package. "" or why not.
std::string copyPackageTree(const fs::path& from, const fs::path& to, const fs::path& packageRoot) {
    std::error_code error;
    fs::path inside = fs::weakly_canonical(packageRoot, error);
    makeDirectory(to.string());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(from)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (!kitpackage::isPackageName(name)) continue;
        fs::path source = from / name;
        fs::file_status own = fs::symlink_status(source, error);
        if (fs::is_symlink(own)) {
            fs::path target = fs::weakly_canonical(source, error);
            auto [end, rest] = std::mismatch(inside.begin(), inside.end(), target.begin(), target.end());
            if (error || end != inside.end() || !fs::is_regular_file(target, error)) {
                return source.string() + ": legatura care nu duce la un fisier al pachetului";
            }
            own = fs::status(target, error);
        }
        if (fs::is_directory(own)) {
            std::string refused = copyPackageTree(source, to / name, packageRoot);
            if (!refused.empty()) return refused;
        } else if (fs::is_regular_file(own)) {
            copyFile(source.string(), (to / name).string());
            if ((own.permissions() & fs::perms::owner_exec) != fs::perms::none) makeRunnable((to / name).string());
        }
    }
    return {};
}

// Copies a tree of the kit's own making (no links, no ignored names), the runnable bit kept.
void copyTree(const fs::path& from, const fs::path& to) {
    makeDirectory(to.string());
    for (const auto& entry : fs::directory_iterator(from)) {
        fs::path target = to / entry.path().filename();
        fs::file_status own = entry.symlink_status();
        if (fs::is_directory(own)) {
            copyTree(entry.path(), target);
        } else if (fs::is_regular_file(own)) {
            copyFile(entry.path().string(), target.string());
            if ((own.permissions() & fs::perms::owner_exec) != fs::perms::none) makeRunnable(target.string());
        }
    }
}

// A word as the shell reads it back unchanged.
std::string shellWord(const std::string& word) {
    std::string text = "'";
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

std::string firstLines(const std::string& text, size_t count) {
    std::string lines;
    size_t start = 0;
    for (size_t n = 0; n < count && start < text.size(); ++n) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines += (n == 0 ? "" : " | ") + text.substr(start, end - start);
        start = end + 1;
    }
    return lines;
}

// The build's script for a folder form: run in the box with the folder's copy as "program/" in
// its working directory and an empty "feedback/", it leaves what it built in feedback/ and
// nothing there when the build fails. The messages all go to standard error.
std::string buildScript(ValidatorForm form, const FolderView& view, const Languages& languages) {
    std::string script = "#!/bin/sh\nexec 1>&2\ncd " + std::string(ProgramCopy) + " || exit 1\n";
    if (form == ValidatorForm::CSources) {
        const Language* language = languageNamed(languages, view.cpp.empty() ? "c" : "c++");
        const std::vector<std::string>& sources = view.cpp.empty() ? view.c : view.cpp;
        std::vector<std::string> words;
        for (const auto& word : language->compile) {
            if (word == "SRC") words.insert(words.end(), sources.begin(), sources.end());
            else if (word == "PROG") words.push_back(std::string("../feedback/") + BuiltProgram);
            else words.push_back(word);
        }
        script += "exec";
        for (const auto& word : words) {
            script += ' ';
            script += shellWord(word);
        }
        script += '\n';
    } else if (form == ValidatorForm::PythonFolder) {
        // The "#!" line's interpreter and its word: what zipapp puts behind its own "#!".
        std::string interpreter = interpreterLine(*languageNamed(languages, "python"));
        interpreter.erase(0, 2);
        if (!interpreter.empty() && interpreter.back() == '\n') interpreter.pop_back();
        script += "python3 -m compileall -q . || exit 1\ncd .. || exit 1\n";
        script += "exec python3 -m zipapp " + std::string(ProgramCopy) + " -o feedback/" + BuiltProgram + " -p " +
                  shellWord(interpreter) + "\n";
    } else {
        script +=
            "if [ -e build ]; then ./build || { echo \"build s-a oprit cu starea $?\"; exit 1; }; fi\n"
            "[ -f run ] && [ -x run ] || { echo \"dupa build, run lipseste sau nu poate fi rulat\"; exit 1; }\n"
            "exec tar -cf ../feedback/" + std::string(BuiltFolder) + " .\n";
    }
    return script;
}

std::string number(long value) { return kit::formatInteger(value); }

// Runs the build's script in the box through the runner's stream run; "" when its product came
// back into built/, else why not (the package's fault). The kit's own failures stop grading.
std::string buildInBox(const std::string& runner, const std::string& folder, const std::string& product,
                       const CompileLimits& limits, int cpu) {
    writeWhole(folder + "/nothing.in", "");
    makeDirectory(folder + "/built");
    Launch build;
    build.program = runner;
    build.arguments = {"runner", absolute(folder + "/build.sh")};
    build.directory = folder;
    build.settings = {
        "KIT_RUN_INPUT=" + absolute(folder + "/nothing.in"),
        "KIT_RUN_OUTPUT=" + absolute(folder + "/build.out"),
        "KIT_RUN_FILES=" + absolute(folder + "/source"),
        "KIT_RUN_FEEDBACK=" + absolute(folder + "/built"),
        "KIT_CPU_MS=" + number(1000L * limits.seconds),
        "KIT_MEMORY_MIB=" + number(limits.memoryMib),
        "KIT_PROCESSES=" + number(limits.processes),
        // The box's space for the build, four times the program's bound as a compile's (compile.h);
        // what comes back is held to the program's bound below.
        "KIT_OUTPUT_MIB=" + number(4L * limits.programMib),
        "KIT_RUN_RECORD=" + absolute(folder + "/build.record"),
        "KIT_COMPILE_SOURCE=",
    };
    if (cpu >= 0) build.settings.push_back("KIT_CPU=" + number(cpu));
    Ended ended = launch(build);
    RunRecord record = takeRunRecord(folder + "/build.record");
    if (ended.startError != 0 || ended.exitStatus != 0 || !record.present || record.endedBy == kit::EndedByKitFailure ||
        record.endedBy == kit::EndedByNotStarted) {
        kit::kitFailure("validatorul pachetului nu a putut fi construit in cutie (runner: starea " +
                        number(ended.exitStatus) + (record.endedBy.empty() ? "" : ", " + record.endedBy) +
                        "): " + firstLines(ended.output, 2));
    }
    std::string built = folder + "/built/" + product;
    if (exists(built) && sizeOf(built) > (static_cast<long>(limits.programMib) << 20)) {
        return "ce a construit depaseste " + number(limits.programMib) + " MiB";
    }
    if (exists(built)) return {};
    std::string why = record.endedBy == "itself" ? "constructia a esuat" : "constructia s-a oprit la limita (" + record.endedBy + ")";
    std::string messages = firstLines(ended.output, MessageLines);
    return why + (messages.empty() ? "" : ": " + messages);
}

// The forms a contestant's source takes too: one file compiled or checked by compile.h.
std::string compileOne(const fs::path& source, const Language& language, const std::string& runner,
                       const std::string& folder, const CompileLimits& limits, int cpu) {
    CompileJob job;
    job.runner = runner;
    job.language = &language;
    job.source = source.string();
    job.task = BuiltProgram;
    job.directory = folder;
    job.cpu = cpu;
    job.limits = limits;
    Compiled compiled = compileSource(job);
    if (compiled.kitFailed) kit::kitFailure("validatorul pachetului: " + compiled.kitProblem);
    if (compiled.program) return {};
    std::string lines = compilerFirstLines(compiled, MessageLines);
    for (char& c : lines) {
        if (c == '\n') c = '|';
    }
    return "nu se compileaza (" + compiled.reason + ")" + (lines.empty() ? "" : ": " + lines);
}

}  // namespace

const char* formName(ValidatorForm form) {
    switch (form) {
        case ValidatorForm::Default: return "validatorul implicit";
        case ValidatorForm::Scripts: return "scripturile build si run";
        case ValidatorForm::CFile: return "un fisier C";
        case ValidatorForm::CppFile: return "un fisier C++";
        case ValidatorForm::CSources: return "surse C sau C++ compilate impreuna";
        case ValidatorForm::PythonFile: return "un fisier Python";
        case ValidatorForm::PythonFolder: return "un dosar Python cu __main__.py";
    }
    return "";
}

namespace {

// The view of one file standing for a program of its own (input_validators/x.cpp).
FolderView viewOfFile(const fs::path& file) {
    FolderView view;
    std::string name = file.filename().string();
    view.entries = 1;
    noteSource(view, name);
    return view;
}

// Whether the path, its links followed, lies inside the package.
bool insidePackage(const fs::path& path, const fs::path& packageRoot) {
    std::error_code error;
    fs::path inside = fs::weakly_canonical(packageRoot, error);
    fs::path target = fs::weakly_canonical(path, error);
    auto [end, rest] = std::mismatch(inside.begin(), inside.end(), target.begin(), target.end());
    return !error && end == inside.end();
}

}  // namespace

OutputValidator prepareOutputValidator(const fs::path& packageRoot, const std::string& shownRoot, const std::string& runner,
                                       const std::string& buildFolder, const Languages& languages,
                                       const CompileLimits& limits, int cpu) {
    OutputValidator validator;
    fs::path folder = packageRoot / "output_validator";
    std::string shown = shownRoot + "/output_validator";
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error))) return validator;
    if (!fs::is_directory(folder, error)) {
        validator.refusal = shown + ": nu este un dosar";
        return validator;
    }
    return preparePackageProgram(packageRoot, folder, shown, runner, buildFolder, languages, limits, cpu);
}

OutputValidator preparePackageProgram(const fs::path& packageRoot, const fs::path& entry, const std::string& shown,
                                      const std::string& runner, const std::string& buildFolder,
                                      const Languages& languages, const CompileLimits& limits, int cpu) {
    OutputValidator validator;
    std::error_code error;
    if (!insidePackage(entry, packageRoot)) {
        validator.refusal = shown + ": legatura care duce in afara pachetului";
        return validator;
    }
    bool lone = !fs::is_directory(entry, error);
    fs::path folder = lone ? entry.parent_path() : entry;
    FolderView view = lone ? viewOfFile(entry) : viewOf(folder);
    std::string why;
    validator.form = formOf(view, why);
    if (lone && validator.form == ValidatorForm::CSources) validator.form = ValidatorForm::CppFile;
    if (!why.empty()) {
        validator.refusal = shown + ": " + why;
        return validator;
    }
    if (lone && validator.form != ValidatorForm::CFile && validator.form != ValidatorForm::CppFile &&
        validator.form != ValidatorForm::PythonFile) {
        validator.refusal = shown + ": un fisier singur trebuie sa fie o sursa C, C++ sau Python";
        return validator;
    }
    removeAll(buildFolder);
    makeDirectory(buildFolder);
    std::string program = absolute(buildFolder + "/validator.exe");
    if (validator.form == ValidatorForm::CFile || validator.form == ValidatorForm::CppFile ||
        validator.form == ValidatorForm::PythonFile) {
        std::string name = validator.form == ValidatorForm::CFile     ? view.c.front()
                           : validator.form == ValidatorForm::CppFile ? view.cpp.front()
                                                                      : view.python.front();
        const char* languageName = validator.form == ValidatorForm::CFile     ? "c"
                                   : validator.form == ValidatorForm::CppFile ? "c++"
                                                                              : "python";
        const Language* language = languageNamed(languages, languageName);
        if (language == nullptr) kit::kitFault(std::string("limbajul ") + languageName + " lipseste din lista");
        why = compileOne(folder / name, *language, runner, buildFolder, limits, cpu);
        if (!why.empty()) validator.refusal = (lone ? shown : shown + "/" + name) + ": " + why;
        else validator.program = program;
        return validator;
    }
    makeDirectory(buildFolder + "/source");
    why = copyPackageTree(folder, fs::path(buildFolder) / "source" / ProgramCopy, packageRoot);
    if (!why.empty()) {
        validator.refusal = shown + ": " + why;
        return validator;
    }
    writeWhole(buildFolder + "/build.sh", buildScript(validator.form, view, languages));
    makeRunnable(buildFolder + "/build.sh");
    bool scripts = validator.form == ValidatorForm::Scripts;
    why = buildInBox(runner, buildFolder, scripts ? BuiltFolder : BuiltProgram, limits, cpu);
    if (!why.empty()) {
        validator.refusal = shown + ": " + why;
        return validator;
    }
    if (!scripts) {
        copyFile(buildFolder + "/built/" + BuiltProgram, program);
        makeRunnable(program);
        validator.program = program;
        return validator;
    }
    ArchiveBounds bounds;
    bounds.bytes = static_cast<uint64_t>(limits.programMib) << 20;
    makeDirectory(buildFolder + "/files");
    why = unpackArchive(buildFolder + "/built/" + BuiltFolder, buildFolder + "/files/" + RunFolder, ArchiveFormat::Tar,
                        bounds, ArchiveNames::Any);
    if (!why.empty()) {
        validator.refusal = shown + ": ce a construit build nu se poate folosi: " + why;
        return validator;
    }
    writeWhole(program, "#!/bin/sh\nexec ./" + std::string(RunFolder) + "/run \"$@\"\n");
    makeRunnable(program);
    validator.program = program;
    validator.files = absolute(buildFolder + "/files");
    return validator;
}

void addValidatorFiles(const OutputValidator& validator, const std::string& runFiles) {
    if (validator.files.empty()) return;
    makeDirectory(runFiles);
    copyTree(validator.files, runFiles);
}

}  // namespace contest
