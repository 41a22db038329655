// grade-job: grades one contestant's program on every test of a folder of job tests, the one-cell
// case of grade-contest.
//
//   grade-job [-d DIR] <contestant program> <tests folder> <contestant name>
//
// The tests are the digits k (0..9) for which the folder holds both k.in and its reference k.OUT,
// names in any case. The contest directory is DIR (made when missing; it must be empty) or else
// a new temporary folder; it is kept and named on the last line. It starts with the kit's checker
// as "eval.exe", "borderou.rez" holding its header line "Problema JOB", an empty "log.txt" and
// the program as "job.exe", a symbolic link, so that any path reaches the runner whole. For each
// test the directory gets "job.in" and only that test's reference "k.OUT", loses every spelling
// of an old "job.out", and `runner job.exe k <name> k` runs there; what runner and eval print is
// shown as it is. A test whose program could not be started is shown as not run, 0 points. At
// the end come the score sheet and the total of "PUNCTAJ.TXT".
//
// A program whose name ends as a source of a built-in language (languages.h: ".c", ".cpp", ".py"
// ...) is compiled first, in the box, as grade-contest compiles it (compile.h, its KIT_COMPILE_*
// limits); one that gives no program gets the line "Eroare de compilare: <reason>" with the
// compiler's first lines, and every test is compile-error, 0 points.
//
// A tests folder holding problem.yaml is a problem package (packagetask.h): the program (or the
// source, compiled as above and held to the package's code and languages) runs on each of its
// test cases as grade-contest runs a package's (packagecell.h), what the runner relays shown as
// it comes; then one line a case, "<case>: <verdict>, <CPU> ms, scor <score>" (with the reason
// and the validator's message to the contestant when there are), each group's score, and
// "Total: <score> puncte". A package the kit will not grade is refused (64) with its line.
//
// runner and eval are taken from the folder that holds this program (build/bin).
//
// Exit status: 0 when every test was graded (a program that could not be started included);
// 1 when the kit itself failed on some test (the runner stopped with an error of its own, or
// was killed); 64 for a command line that names nothing usable.
#include "startup.h"
#include "cell.h"
#include "escape.h"
#include "files.h"
#include "layout.h"
#include "scores.h"
#include "numbers.h"
#include "packagecell.h"
#include "validate.h"
#include "validators.h"
#include "refusal.h"
#include "standings_parts.h"
#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace contest;

namespace {

const char Synopsis[] =
    "folosire: grade-job [-d DIRECTOR] <programul concurentului> <folderul testelor> <numele concurentului>\n";

[[noreturn]] void refuse(const std::string& why) {
    std::fputs(("grade-job: " + why + "\n" + Synopsis).c_str(), stderr);
    kit::stopProgram(kit::ExitUsage);
}

struct Request {
    std::string directory;
    std::string program;
    std::string tests;
    std::string name;
};

Request readCommandLine(int argc, char** argv) {
    Request request;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        std::string option = argv[i];
        if (option == "--") {
            ++i;
            break;
        }
        if (option == "-h" || option == "--help") {
            kit::say(Synopsis);
            kit::stopProgram(0);
        }
        if (option == "-d" && i + 1 < argc) {
            request.directory = argv[++i];
            continue;
        }
        if (option.compare(0, 2, "-d") == 0 && option.size() > 2) {
            request.directory = option.substr(2);
            continue;
        }
        refuse("optiune necunoscuta: " + option);
    }
    if (argc - i != 3) refuse("sunt necesare trei argumente");
    request.program = argv[i];
    request.tests = argv[i + 1];
    request.name = argv[i + 2];
    return request;
}

bool hasBlank(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= 32) return true;
    }
    return false;
}

std::string contestDirectory(const std::string& named) {
    if (named.empty()) return newTemporaryFolder("grade-job");
    if (exists(named) && !isEmptyDirectory(named)) refuse("directorul concursului nu este gol: " + named);
    makeDirectory(named);
    return absolute(named);
}

void showTest(const TestFiles& test) { kit::say("=== Testul " + kit::formatInteger(test.digit) + " ===\n"); }

// The reason on its line, then each of the compiler's first lines, every one escaped.
void showCompileError(const RunResult& run) {
    kit::say("Eroare de compilare: " + escaped(run.reason) + "\n");
    const std::string& lines = run.firstDifference;
    for (size_t start = 0; start < lines.size();) {
        size_t end = std::min(lines.find('\n', start), lines.size());
        kit::say("  " + escaped(lines.substr(start, end - start)) + "\n");
        start = end + 1;
    }
}

void showOutcome(const GradedTest& graded, int firstTest, bool& kitFailed) {
    std::string digit = kit::formatInteger(graded.result.test);
    if (graded.kitFailed) {
        kit::say("Testul " + digit + ": eroare a trusei, " + escaped(graded.kitProblem) + "\n");
        kitFailed = true;
    } else if (graded.result.verdict == Verdict::CompileError) {
        if (graded.result.test == firstTest) showCompileError(graded.result);
        kit::say("Testul " + digit + ": eroare de compilare - 0 puncte\n");
    } else if (graded.result.verdict == Verdict::NotStarted) {
        kit::say("Testul " + digit + ": nerulat, programul nu a putut fi pornit - 0 puncte\n");
    }
}

// The case's line once the cell is scored: its name, verdict, CPU time and score.
void showCaseLine(const GradedTest& graded) {
    const RunResult& run = graded.result;
    std::string line = escaped(run.testName) + ": " + std::string(verdictWord(run.verdict)) + ", " +
                       kit::formatInteger(run.cpuMs) + " ms, scor " + run.score;
    if (!run.reason.empty()) line += " (" + escaped(run.reason) + ")";
    if (!run.teamMessage.empty()) line += " - " + escaped(run.teamMessage);
    kit::say(line + "\n");
}

// A tests folder that is a problem package: its cases through the stream run, then a line a
// case and the task's score.
int gradePackage(const KitPrograms& kit, const Request& request) {
    std::shared_ptr<const PackageTask> package;
    try {
        package = readPackageTask(absolute(request.tests), packageKitLimits(compileLimitsFromEnvironment()));
    } catch (const kitpackage::PackageRefusal& refusal) {
        refuse(std::string("pachetul nu poate fi notat: ") + escaped(refusal.what()));
    }
    // Its limit is inferred from its own submissions by grade-contest, never here.
    if (!package->config.limits.timeLimitGiven)
        refuse("pachetul nu da limits.time_limit: grade-job nu o deduce (grade-contest --check o deduce din solutiile juriului)");
    CellJob job;
    job.package = package.get();
    job.name = "program";
    std::string validatorFolder;
    if (package->customValidator) {
        validatorFolder = newTemporaryFolder("grade-job-validator");
        markScratch(validatorFolder);
        OutputValidator built = prepareOutputValidator(package->root, request.tests, kit.runner(),
                                                       validatorFolder + "/validator", builtInLanguages(),
                                                       compileLimitsFromEnvironment(), -1);
        if (!built.refusal.empty()) refuse("pachetul nu poate fi notat: " + escaped(built.refusal));
        job.validator = ValidatorProgram{built.program, built.files};
    }
    job.sheetName = request.name;
    job.program = request.program;
    job.language = languageOfSource(builtInLanguages(), request.program);
    job.compileLimits = compileLimitsFromEnvironment();
    job.directory = contestDirectory(request.directory);
    std::string records = newTemporaryFolder("grade-job-record");
    job.recordPath = records + "/run-record";
    job.showOutput = true;
    CellHooks hooks;
    hooks.beforeCase = [&](size_t i) { kit::say("=== Testul " + escaped(package->data.cases[i].name) + " ===\n"); };
    std::vector<GradedTest> tests = gradeCell(kit, job, hooks);
    removeAll(records);
    if (!validatorFolder.empty()) removeAll(validatorFolder);
    bool kitFailed = false;
    kit::say("=== Rezultatele ===\n");
    for (const auto& graded : tests) {
        if (graded.result.verdict == Verdict::CompileError && &graded == &tests.front()) showCompileError(graded.result);
        if (graded.kitFailed) kitFailed = true;
        showCaseLine(graded);
    }
    PackageScore score = scorePackageCell(*package, tests, request.name, job.name);
    for (const auto& [group, points] : score.groups) kit::say("Grupa " + escaped(group) + ": " + points + "\n");
    for (const auto& error : score.judgeErrors) kit::say("Eroare a juriului: " + escaped(error) + "\n");
    kit::say("Total: " + score.total + " puncte\n");
    kit::say("Directorul concursului: " + job.directory + "\n");
    return kitFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    kit::prepareStandardStreams();
    kit::setProgramName("grade-job");
    Request request = readCommandLine(argc, argv);
    if (request.program.empty()) refuse("lipseste programul concurentului");
    if (!isDirectory(request.tests)) refuse("folderul testelor nu exista: " + request.tests);
    if (request.name.empty()) refuse("lipseste numele concurentului");
    if (hasBlank(request.name))
        refuse("numele concurentului nu poate contine spatii sau caractere de control: \"" + request.name + "\"");
    KitPrograms kit{programFolder(), ""};
    if (isPackageFolder(request.tests)) {
        if (::access(kit.runner().c_str(), X_OK) != 0) refuse("lipseste " + kit.runner() + " (construiti trusa intai)");
        return gradePackage(kit, request);
    }
    for (const std::string& program : {kit.runner(), kit.checker(*taskNamed("job"))}) {
        if (::access(program.c_str(), X_OK) != 0) refuse("lipseste " + program + " (construiti trusa intai)");
    }
    std::vector<TestFiles> tests = findTests(request.tests);
    if (tests.empty()) refuse("niciun test in " + request.tests + " (se cauta perechi k.in si k.OUT)");

    CellJob job;
    job.task = taskNamed("job");
    job.sheetName = request.name;
    job.program = request.program;
    job.language = languageOfSource(builtInLanguages(), request.program);
    job.compileLimits = compileLimitsFromEnvironment();
    job.tests = tests;
    job.directory = contestDirectory(request.directory);
    std::string records = newTemporaryFolder("grade-job-record");
    job.recordPath = records + "/run-record";
    job.showOutput = true;
    bool kitFailed = false;
    CellHooks hooks{showTest, [&](const GradedTest& graded) { showOutcome(graded, tests.front().digit, kitFailed); }, {}};
    gradeCell(kit, job, hooks);
    removeAll(records);

    kit::say("=== Borderoul (borderou.rez) ===\n");
    kit::say(readWhole(scoreFile(job.directory, "borderou.rez")));
    int total = 0;
    pointsIn(readWhole(scoreFile(job.directory, "PUNCTAJ.TXT")), total);
    kit::say("Total PUNCTAJ.TXT: " + kit::formatInteger(total) + " puncte\n");
    kit::say("Directorul concursului: " + job.directory + "\n");
    return kitFailed ? 1 : 0;
}
