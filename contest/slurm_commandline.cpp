#include "slurm_commandline.h"

#include "numbers.h"
#include "stop.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace contest {

namespace {

const char Synopsis[] =
    "folosire: grade-contest CONCURS -o REZULTATE --slurm [--partition P] [--account A] [--cells-per-task K]\n"
    "                        [--tasks PROBE] [--only NUME]\n"
    "          grade-contest --wait REZULTATE\n"
    "          (mod intern: --cell-index CONCURS REZULTATE N [--tasks ..] [--only ..])\n";

[[noreturn]] void refuse(const std::string& why) {
    std::string text = "grade-contest: " + why + "\n" + Synopsis;
    std::fputs(text.c_str(), stderr);
    kit::stopProgram(kit::ExitUsage);
}

// The local reader on the words given, as if they were the whole command line.
CommandLine readAsLocal(const std::vector<std::string>& words) {
    // These pointers lead into the strings of words and hold no longer than they do. The closing
    // null follows the argv convention and is not counted in argc.
    std::vector<char*> argv;
    for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return readCommandLine(static_cast<int>(words.size()), argv.data());
}

// Whether the word stands among the options, before any "--".
bool holds(int argc, char** argv, std::string_view word) {
    for (int i = 1; i < argc && argv[i] != std::string_view("--"); ++i) {
        if (argv[i] == word) return true;
    }
    return false;
}

SlurmLine submitLine(int argc, char** argv) {
    SlurmLine slurm;
    slurm.mode = SlurmMode::Submit;
    std::vector<std::string> local = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--") {
            local.insert(local.end(), argv + i, argv + argc);
            break;
        }
        if (word == "--partition" || word == "--account") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') refuse("optiunea " + word + " cere o valoare");
            (word == "--partition" ? slurm.partition : slurm.account) = argv[++i];
        } else if (word == "--cells-per-task") {
            auto k = i + 1 < argc ? kit::parseInteger(argv[i + 1]) : std::nullopt;
            if (!k || *k < 1) refuse("--cells-per-task cere un intreg pozitiv");
            slurm.cellsPerTask = static_cast<size_t>(*k);
            ++i;
        } else if (word != "--slurm") {
            local.push_back(word);
        }
    }
    slurm.line = readAsLocal(local);
    if (slurm.line.mode != Mode::Local) refuse("--slurm este numai pentru notarea unui concurs");
    if (slurm.line.results.empty())
        refuse("--slurm cere -o REZULTATE, un folder pe care il vad toate nodurile");
    if (slurm.line.workers != 0) refuse("-j nu se foloseste cu --slurm: fiecare celula primeste un procesor de la Slurm");
    return slurm;
}

// --cell-index CONTEST RESULTS N [selection]: the selection is read as --plan reads it.
SlurmLine cellIndexLine(int argc, char** argv) {
    if (argc < 5) refuse("numar gresit de argumente");
    SlurmLine slurm;
    slurm.mode = SlurmMode::CellIndex;
    // "--cell-index C R 7 --only X" is read as "--plan C --only X"; R and 7 are filled in
    // afterwards, since assigning slurm.line would overwrite them.
    std::vector<std::string> plan = {argv[0], "--plan", argv[2]};
    for (int i = 5; i < argc; ++i) plan.push_back(argv[i]);
    slurm.line = readAsLocal(plan);
    slurm.line.mode = Mode::Cell;
    slurm.line.results = argv[3];
    auto index = kit::parseInteger(argv[4]);
    // No upper bound is checked here, as the plan is not known yet; gradeCellInPlace refuses a
    // number past it.
    if (!index || *index < 0) refuse(std::string("numarul celulei trebuie sa fie un intreg de la 0: ") + argv[4]);
    slurm.index = static_cast<size_t>(*index);
    return slurm;
}

SlurmLine waitLine(int argc, char** argv) {
    if (argc != 3) refuse("numar gresit de argumente");
    SlurmLine slurm;
    slurm.mode = SlurmMode::Wait;
    slurm.line.results = argv[2];
    return slurm;
}

}  // namespace

SlurmLine readSlurmLine(int argc, char** argv) {
    if (argc >= 2 && argv[1] == std::string_view("--cell-index")) return cellIndexLine(argc, argv);
    if (argc >= 2 && argv[1] == std::string_view("--wait")) return waitLine(argc, argv);
    if (holds(argc, argv, "--slurm")) return submitLine(argc, argv);
    // From here on the line has no --slurm, so options that depend on it get a message of their
    // own instead of reaching the local reader.
    for (const char* word : {"--partition", "--account", "--cells-per-task"}) {
        if (holds(argc, argv, word)) refuse(std::string(word) + " se foloseste numai cu --slurm");
    }
    for (const char* word : {"--cell-index", "--wait"}) {
        if (holds(argc, argv, word)) refuse(std::string("modul ") + word + " vine primul, o singura data");
    }
    return {};
}

}  // namespace contest
