#include "commandline.h"

#include "numbers.h"
#include "stop.h"

#include <cstdio>

namespace contest {

namespace {

const char Synopsis[] =
    "folosire: grade-contest CONCURS [-o REZULTATE] [-j LUCRATORI] [--max-wait PROCENT] [--tasks PROBE] [--only NUME]\n"
    "          grade-contest --resume REZULTATE [-j LUCRATORI]\n"
    "          grade-contest --regrade REZULTATE [-j LUCRATORI] [--tasks PROBE] [--only NUME]\n"
    "          (moduri interne: --plan CONCURS [--tasks ..] [--only ..] | --cell CONCURS REZULTATE CONCURENT PROBA\n"
    "           | --finish CONCURS REZULTATE [--tasks ..] [--only ..])\n"
    "       grade-contest --compare REZULTATE-VECHI REZULTATE-NOI\n"
    "       grade-contest --languages [CONCURS]\n"
    "       grade-contest --check CONCURS [-o FOLDER] [--tasks PROBE]\n"
    "       (dupa -- toate cuvintele sunt foldere, nu optiuni)\n";

[[noreturn]] void refuse(const std::string& why) {
    std::string text = "grade-contest: " + why + "\n" + Synopsis;
    std::fputs(text.c_str(), stderr);
    kit::stopProgram(kit::ExitUsage);
}

// Empty items are dropped: "job,,expresie," gives two. A text of commas alone gives an empty list,
// which is the same as not giving the option.
std::vector<std::string> listOf(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) items.push_back(item);
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

size_t positionalsOf(Mode mode) {
    switch (mode) {
    case Mode::Local: return 1;
    case Mode::Plan: return 1;
    case Mode::Cell: return 4;
    case Mode::Finish: return 2;
    case Mode::Compare: return 2;
    case Mode::Resume: return 1;
    case Mode::Regrade: return 1;
    case Mode::Languages: return 1;  // or none
    case Mode::Check: return 1;
    }
    return 1;
}

}  // namespace

CommandLine readCommandLine(int argc, char** argv) {
    CommandLine line;
    std::vector<std::string> positionals;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (optionsEnded) {
            positionals.push_back(word);
            continue;
        }
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) refuse("optiunea " + word + " cere o valoare");
            return argv[++i];
        };
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "-h" || word == "--help") {
            kit::say(Synopsis);
            kit::stopProgram(0);
        } else if (word == "--plan" || word == "--cell" || word == "--finish" || word == "--compare" ||
                   word == "--resume" || word == "--regrade" || word == "--languages" || word == "--check") {
            if (line.mode != Mode::Local || i != 1) refuse("modul " + word + " vine primul, o singura data");
            line.mode = word == "--plan"      ? Mode::Plan
                        : word == "--cell"    ? Mode::Cell
                        : word == "--finish"  ? Mode::Finish
                        : word == "--resume"  ? Mode::Resume
                        : word == "--regrade" ? Mode::Regrade
                        : word == "--languages" ? Mode::Languages
                        : word == "--check" ? Mode::Check
                                              : Mode::Compare;
        } else if (word == "-o") {
            line.results = value();
        } else if (word == "-j") {
            std::string text = value();
            auto n = kit::parseInteger(text);
            if (!n || *n < 1) refuse("numarul de lucratori trebuie sa fie un intreg pozitiv: " + text);
            line.workers = *n;
        } else if (word == "--max-wait") {
            std::string text = value();
            auto n = kit::parseInteger(text);
            if (!n || *n < 0 || *n > 100) refuse("--max-wait cere un procent intreg intre 0 si 100: " + text);
            line.maxWaitPercent = static_cast<int>(*n);
        } else if (word == "--tasks") {
            line.tasks = listOf(value());
        } else if (word == "--only") {
            line.only = listOf(value());
        } else if (word.size() > 1 && word[0] == '-') {
            refuse("optiune necunoscuta: " + word);
        } else {
            positionals.push_back(word);
        }
    }
    // The languages of a contest folder, or the built-in ones.
    if (line.mode == Mode::Languages) {
        if (positionals.size() > 1 || !line.results.empty() || line.workers != 0 || line.maxWaitPercent >= 0 ||
            !line.tasks.empty() || !line.only.empty())
            refuse("--languages ia cel mult folderul concursului");
        if (!positionals.empty()) line.contest = positionals[0];
        return line;
    }
    if (positionals.size() != positionalsOf(line.mode)) refuse("numar gresit de argumente");
    // A contest checked before it is graded: its report printed, and written into -o's folder.
    if (line.mode == Mode::Check) {
        if (line.workers != 0 || line.maxWaitPercent >= 0 || !line.only.empty())
            refuse("--check ia numai folderul concursului, -o si --tasks");
        line.contest = positionals[0];
        return line;
    }
    bool local = line.mode == Mode::Local;
    bool again = line.mode == Mode::Resume || line.mode == Mode::Regrade;
    if (!local && !line.results.empty()) refuse("-o este numai pentru notarea locala");
    if (!local && !again && line.workers != 0) refuse("-j este numai pentru notarea locala, --resume si --regrade");
    if (!local && line.maxWaitPercent >= 0 && line.mode != Mode::Finish)
        refuse("--max-wait este numai pentru notarea locala si --finish");
    if ((line.mode == Mode::Cell || line.mode == Mode::Compare || line.mode == Mode::Resume) &&
        (!line.tasks.empty() || !line.only.empty()))
        refuse("--cell, --compare si --resume nu iau --tasks si --only");
    if (again) {
        line.results = positionals[0];
        return line;
    }
    line.contest = positionals[0];
    if (line.mode != Mode::Local && line.mode != Mode::Plan) line.results = positionals[1];
    if (line.mode == Mode::Cell) {
        line.contestant = positionals[2];
        line.task = positionals[3];
    }
    return line;
}

}  // namespace contest
