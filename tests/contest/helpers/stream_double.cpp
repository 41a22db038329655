// A stand-in for the runner's stream run, for grade-contest's tests of package tasks on a machine
// whose runner has none: it takes the same settings and writes the same run record, but builds no
// box. So it runs only the tests' own plain scripts (echo, cat, exit), never a program that
// fights its limits: a program holding the line "# ended-by: WORD" is not run at all, and its
// record says it ended by WORD (cpu-time, memory, output ...), as the runner would say of one
// that reached that limit.
//
//   KIT_RUN_INPUT, KIT_RUN_OUTPUT, KIT_RUN_FILES, KIT_RUN_FEEDBACK, KIT_RUN_RECORD   as the runner
//   stream_double PROGRAM [ARGUMENTS...]
//
// The program runs in a fresh folder holding the entries of KIT_RUN_FILES and an empty
// "feedback", its standard input the input file, its standard output the output file; the
// regular files of "feedback" are copied into KIT_RUN_FEEDBACK after it. Anything that is not a
// stream run (a kit task's test, a compile) is the kit's own runner's: it is started in its place.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

std::string wholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The word of a "# ended-by: WORD" line of the program, or "".
std::string endedByMark(const std::string& program) {
    std::istringstream lines(wholeFile(program));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# ended-by: ", 0) == 0) return line.substr(12);
    }
    return {};
}

void writeRecord(long wallMs, long cpuMs, const std::string& exit, const std::string& endedBy) {
    std::string path = setting("KIT_RUN_RECORD");
    if (path.empty()) return;
    std::ofstream record(path);
    record << "ticks: " << wallMs * 1193182 / 65536 / 1000 << "\nwall-ms: " << wallMs << "\ncpu-ms: " << cpuMs
           << "\nwait-ms: 0\nmemory-kib: 1024\n" << exit << "\nended-by: " << endedBy
           << "\nanswer: brought-back\nconfinement: none (test double)\n";
}

[[noreturn]] void kitRunner(char** argv) {
    std::string runner = std::string(KIT_BIN_DIR) + "/runner";
    ::execv(runner.c_str(), argv);
    std::perror(runner.c_str());
    std::exit(71);
}

}  // namespace

int main(int argc, char** argv) {
    if (setting("KIT_RUN_INPUT").empty()) kitRunner(argv);
    if (argc < 2 || setting("KIT_RUN_OUTPUT").empty()) {
        std::fputs("stream_double: not a stream run\n", stderr);
        return 64;
    }
    std::string program = fs::absolute(argv[1]).string();
    std::string output = setting("KIT_RUN_OUTPUT");
    { std::ofstream emptied(output, std::ios::trunc); }
    if (!fs::exists(program)) {
        writeRecord(0, 0, "exit-status: 2", "not-started");
        return 2;
    }
    std::string mark = endedByMark(program);
    if (!mark.empty()) {
        writeRecord(10, 10, "exit-signal: 9", mark);
        return 0;
    }
    fs::path work = fs::temp_directory_path() / ("stream-double-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "feedback");
    if (!setting("KIT_RUN_FILES").empty()) fs::copy(setting("KIT_RUN_FILES"), work, fs::copy_options::recursive);
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        int in = ::open(setting("KIT_RUN_INPUT").c_str(), O_RDONLY);
        int out = ::open(output.c_str(), O_WRONLY | O_TRUNC);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::chdir(work.c_str()) != 0) _exit(127);
        ::execv(program.c_str(), argv + 1);
        _exit(126);
    }
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    long wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    long cpuMs = usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000 + usage.ru_stime.tv_sec * 1000 +
                 usage.ru_stime.tv_usec / 1000;
    std::string exit = WIFSIGNALED(status) ? "exit-signal: " + std::to_string(WTERMSIG(status))
                                           : "exit-status: " + std::to_string(WEXITSTATUS(status));
    if (!setting("KIT_RUN_FEEDBACK").empty()) {
        for (const auto& entry : fs::directory_iterator(work / "feedback")) {
            if (entry.is_regular_file()) fs::copy_file(entry.path(), fs::path(setting("KIT_RUN_FEEDBACK")) / entry.path().filename());
        }
    }
    fs::remove_all(work);
    writeRecord(wallMs, cpuMs, exit, "itself");
    return 0;
}
