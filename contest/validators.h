// A package's own output validator made ready to run, once per grading: the folder
// output_validator/ of the package in one of the forms the format gives, turned into one program
// that the runner's stream run starts in the box (the team's output on its standard input, the
// case's files beside it). The forms, told apart by what the folder holds (only names the format
// takes are looked at):
//
//   build and/or run   the scripts: a copy of the folder gets "build" run in the box, its working
//                      directory that copy (python3, cc and c++ on its path); then "run", which
//                      must be there and runnable, is the validator. The built folder comes back
//                      (as a tar archive, unpacked by archives.h's rules: no links) and goes into
//                      the validator's working directory as "output_validator/"; the program is a
//                      "#!/bin/sh" line that starts "./output_validator/run" with the arguments.
//   one C or C++ file, alone in the folder  compiled in the box by the runner's compile mode, as
//                      a contestant's source (compile.h), by the contest's c or c++ language
//                      (languages.h): .c is C; .cpp, .cc, .cxx and .C are C++ (the format takes
//                      no name holding "+").
//   C or C++ files with others beside them  compiled together in the box (a stream run of the
//                      folder's copy), by the language's compile command with every source of
//                      the folder's top in place of SRC; headers and any other files there to
//                      include. C and C++ sources together are refused.
//   one Python file    checked in the box (the python language's compile command), then the
//                      source behind the python language's "#!" line is the program.
//   Python files with __main__.py  made into one program in the box: python3 -m zipapp of the
//                      folder's copy, behind a "#!" line naming python3, so that the folder travels
//                      as the program file itself and its modules import from it.
//
// Every build runs in the box with the kit's compile limits (compile.h), never with the validation
// limits, which are those of each validator's run: a lone file's exactly as a contestant's source;
// a stream run's KIT_COMPILE_TIME as its CPU time (the wall time twice that plus a second),
// KIT_COMPILE_MEMORY_MIB, KIT_COMPILE_PROCESSES, four times KIT_COMPILE_PROGRAM_MIB as its space
// and KIT_COMPILE_PROGRAM_MIB as the bound of what comes back. Refused in one line naming the
// folder and why: an empty folder, several Python files without __main__.py, Python beside C or
// C++, C beside C++, a source of a language the format knows but the kit does not take for
// validators (Java, Kotlin, ...), no source at all, "run" missing or not runnable after "build".
// A build that fails is the package's fault: the refusal holds the compiler's first lines. A
// compiler or box that cannot be started is the kit's failure (exit status 71).
#pragma once

#include "compile.h"
#include "languages.h"

#include <filesystem>
#include <string>
#include <vector>

namespace contest {

enum class ValidatorForm { Default, Scripts, CFile, CppFile, CSources, PythonFile, PythonFolder };

struct OutputValidator {
    ValidatorForm form = ValidatorForm::Default;  // Default: no output_validator/, the kit's own judges
    std::string refusal;  // not empty: the package is refused with this line, before grading
    std::string program;  // the absolute path of the program the stream run starts
    std::string files;    // "" or a folder whose entries the run needs in its working directory
};

// The folder's form and the program built from it into buildFolder (made afresh); the
// languages give the compile commands of c, c++ and python, limits and cpu the build's box.
OutputValidator prepareOutputValidator(const std::filesystem::path& packageRoot, const std::string& shownRoot,
                                       const std::string& runner, const std::string& buildFolder,
                                       const Languages& languages, const CompileLimits& limits, int cpu);

// The same builder for any program of the package in those forms: entry is a folder, or one C,
// C++ or Python file (input_validators/check.cpp); shown names it in a refusal.
OutputValidator preparePackageProgram(const std::filesystem::path& packageRoot, const std::filesystem::path& entry,
                                      const std::string& shown, const std::string& runner,
                                      const std::string& buildFolder, const Languages& languages,
                                      const CompileLimits& limits, int cpu);

// Copies the entries of the validator's files (when it has any) into the folder that becomes the
// working directory of one of its runs, beside testcase.in and testcase.ans.
void addValidatorFiles(const OutputValidator& validator, const std::string& runFiles);

// The name of the form as the README and the messages give it.
const char* formName(ValidatorForm form);

}  // namespace contest
