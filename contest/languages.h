// The languages a contestant may hand in sources in: each one's source endings, its compile
// command and its run command, as words (never a shell's line). Built in:
//
//   c       .c                 gcc -std=gnu17 -O2 -pipe -static -o PROG SRC -lm
//   c++     .cpp .cc .cxx      g++ -std=gnu++20 -O2 -pipe -static -o PROG SRC
//   python  .py                python3 -m py_compile SRC          run: python3 SRC
//
// SRC and PROG stand for the source's and the program's names in the box: "<task>" and the
// language's box ending ("job.cpp"), and "<task>" ("job"). A language with a run command compiles
// only to check the source; its program is the source behind a "#!" line naming the interpreter
// (found in /usr/local/bin, /usr/bin or /bin) and the run command's other word, if any.
//
// A "languages.yaml" in the contest folder changes entries and adds languages, a map by name:
//
//   c++:
//     compile: [g++, -std=gnu++17, -O2, -pipe, -static, -o, PROG, SRC]
//   c++17:
//     extensions: [.cpp17]
//     box-ending: .cpp
//     compile: [g++, -std=gnu++17, -O2, -pipe, -static, -o, PROG, SRC]
//
// Keys: extensions, box-ending (the first extension when not given), compile, run (empty: the
// program itself). A key left out of a built-in language keeps its built-in value.
#pragma once

#include <string>
#include <vector>

namespace contest {

struct Language {
    std::string name;
    std::vector<std::string> extensions;  // with the dot, matched without regard to case
    std::string boxEnding;                // the source's ending in the box
    std::vector<std::string> compile;
    std::vector<std::string> run;         // empty: the compiled program runs

    bool interpreted() const { return !run.empty(); }
    // The compile's words with SRC and PROG put in, for the task.
    std::vector<std::string> compileWords(const std::string& task) const;
};

using Languages = std::vector<Language>;

const Languages& builtInLanguages();

// The built-in languages with the contest folder's languages.yaml over them; a file that cannot
// be read, or an entry that is not as above, is described in problem.
Languages languagesOf(const std::string& contestFolder, std::string& problem);

// The language whose extension ends the file's name (without regard to case), or nullptr.
const Language* languageOfSource(const Languages& languages, const std::string& path);

// The interpreter's "#!" line of an interpreted language, LF-ended.
std::string interpreterLine(const Language& language);

}  // namespace contest
