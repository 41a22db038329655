// A package's own output validator in each form the format gives, built in the box from a tiny
// validator of the test's (the team's first number against the answer's: 42 when equal, 43 when
// not, and a judge message naming its language and how many arguments it got past the three),
// then run on a case; and every folder the kit takes no program from, refused in one line.
#include "validators.h"

#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::readWhole;
using testsupport::ScratchDirectory;
using testsupport::writeFile;

namespace {

const std::string Runner = std::string(KIT_BIN_DIR) + "/runner";

const char* const CValidator = R"(#include <stdio.h>
int main(int argc, char** argv) {
    long team = 0, want = 0;
    FILE* answer = fopen(argv[2], "r");
    if (answer == NULL || fscanf(answer, "%ld", &want) != 1) return 1;
    char path[4096];
    snprintf(path, sizeof path, "%sjudgemessage.txt", argv[3]);
    FILE* message = fopen(path, "w");
    if (message == NULL) return 1;
    fprintf(message, "c %d\n", argc - 4);
    fclose(message);
    return scanf("%ld", &team) == 1 && team == want ? 42 : 43;
}
)";

const char* const CppHeader = "#pragma once\nbool same(long team, long want);\n";
const char* const CppCompare = "#include \"compare.h\"\nbool same(long team, long want) { return team == want; }\n";
const char* const CppMain = R"(#include "compare.h"
#include <fstream>
#include <iostream>
#include <string>
int main(int argc, char** argv) {
    long team = 0, want = 0;
    std::ifstream answer(argv[2]);
    if (!(answer >> want)) return 1;
    std::ofstream(std::string(argv[3]) + "judgemessage.txt") << "c++ " << argc - 4 << "\n";
    return (std::cin >> team) && same(team, want) ? 42 : 43;
}
)";

const std::string PythonCompare = "def same(team, want):\n    return team == want\n";

// The C++ validator in one file: the comparison in place of its header.
std::string loneCpp() {
    std::string text = CppMain;
    text.replace(text.find("#include \"compare.h\"\n"), 21, "bool same(long team, long want) { return team == want; }\n");
    return text;
}
std::string pythonMain(const std::string& import, const std::string& word) {
    return import + R"(import sys
want = int(open(sys.argv[2]).read().split()[0])
with open(sys.argv[3] + "judgemessage.txt", "w") as message:
    message.write(")" + word + R"( %d\n" % (len(sys.argv) - 4))
words = sys.stdin.read().split()
sys.exit(42 if words and same(int(words[0]), want) else 43)
)";
}

// A package with the validator's files (path below output_validator/, contents, runnable).
struct File {
    std::string path;
    std::string contents;
    bool runnable = false;
};

void writePackage(const fs::path& root, const std::vector<File>& files) {
    writeFile(root / "problem.yaml", "problem_format_version: 2025-09\nname: Suma\n");
    fs::create_directories(root / "output_validator");
    for (const auto& file : files) {
        writeFile(root / "output_validator" / file.path, file.contents);
        if (file.runnable) fs::permissions(root / "output_validator" / file.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
}

contest::OutputValidator prepare(const fs::path& root, const fs::path& build) {
    return contest::prepareOutputValidator(root, "pachet", Runner, build.string(), contest::builtInLanguages(),
                                           contest::CompileLimits{}, -1);
}

struct Refused {
    const char* name;
    std::vector<File> files;
    const char* said;
};

const std::vector<Refused>& refusedRows() {
    static const std::vector<Refused> rows = {
        {"Empty", {}, "pachet/output_validator: nu tine niciun program"},
        {"OnlyIgnoredNames", {{".validator.cpp", CppMain}, {"-x.py", "x"}}, "pachet/output_validator: nu tine niciun program"},
        {"OnlyHeadersAndText", {{"compare.h", CppHeader}, {"README", "x"}}, "nu tine niciun program"},
        {"JavaFile", {{"Validator.java", "class Validator {}"}}, "Validator.java este intr-un limbaj pe care trusa nu il ia"},
        {"JavaBesideCpp", {{"Validator.java", "class Validator {}"}, {"v.cpp", CppMain}}, "Validator.java este intr-un limbaj"},
        {"TwoPythonFilesWithoutMain", {{"a.py", PythonCompare}, {"b.py", PythonCompare}}, "mai multe fisiere Python si niciun __main__.py"},
        {"PythonBesideCpp", {{"a.py", PythonCompare}, {"b.cpp", CppMain}}, "surse Python alaturi de surse C sau C++"},
        {"CBesideCpp", {{"a.c", CValidator}, {"b.cpp", CppMain}}, "surse C alaturi de surse C++"},
        {"CBesideUpperCaseC", {{"a.c", CValidator}, {"b.C", CppMain}}, "surse C alaturi de surse C++"},
    };
    return rows;
}

class RefusedValidator : public testing::TestWithParam<Refused> {};

TEST_P(RefusedValidator, InOneLineNamingTheFolder) {
    ScratchDirectory scratch("kit-validator");
    writePackage(scratch.path() / "p", GetParam().files);
    contest::OutputValidator validator = prepare(scratch.path() / "p", scratch.path() / "build");
    EXPECT_NE(validator.refusal.find(GetParam().said), std::string::npos) << validator.refusal;
    EXPECT_EQ(validator.refusal.find('\n'), std::string::npos) << validator.refusal;
    EXPECT_EQ(validator.program, "");
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedValidator, testing::ValuesIn(refusedRows()),
                         [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(Validator, NoFolderIsTheDefault) {
    ScratchDirectory scratch("kit-validator");
    writeFile(scratch.path() / "p/problem.yaml", "problem_format_version: 2025-09\n");
    contest::OutputValidator validator = prepare(scratch.path() / "p", scratch.path() / "build");
    EXPECT_EQ(validator.form, contest::ValidatorForm::Default);
    EXPECT_EQ(validator.refusal, "");
    EXPECT_EQ(validator.program, "");
    EXPECT_FALSE(fs::exists(scratch.path() / "build"));
}

TEST(Validator, AFileInPlaceOfTheFolderIsRefused) {
    ScratchDirectory scratch("kit-validator");
    writeFile(scratch.path() / "p/output_validator", "x");
    contest::OutputValidator validator = prepare(scratch.path() / "p", scratch.path() / "build");
    EXPECT_EQ(validator.refusal, "pachet/output_validator: nu este un dosar");
}

TEST(Validator, ALinkOutOfThePackageIsNotCopied) {
    ScratchDirectory scratch("kit-validator");
    writePackage(scratch.path() / "p", {{"main.cpp", CppMain}});
    fs::create_symlink("/etc/passwd", scratch.path() / "p/output_validator/compare.cpp");
    contest::OutputValidator validator = prepare(scratch.path() / "p", scratch.path() / "build");
    EXPECT_NE(validator.refusal.find("compare.cpp: legatura care nu duce la un fisier al pachetului"), std::string::npos)
        << validator.refusal;
    EXPECT_FALSE(fs::exists(scratch.path() / "build/source/program/compare.cpp"));
}

// What a build in the box needs here.
std::string noBuildHere() {
    if (::geteuid() != 0 && !testsupport::userNamespacesAllowed()) return "no box here: neither root nor user namespaces";
    for (const char* tool : {"/usr/bin/gcc", "/usr/bin/g++", "/usr/bin/python3"}) {
        if (::access(tool, X_OK) != 0) return std::string("needs ") + tool;
    }
    return {};
}

struct Built {
    const char* name;
    contest::ValidatorForm form;
    std::vector<File> files;
    const char* word;  // the judge message's first word
};

const std::vector<Built>& builtRows() {
    using contest::ValidatorForm;
    static const std::vector<Built> rows = {
        {"CFile", ValidatorForm::CFile, {{"validator.c", CValidator}}, "c"},
        {"CppFile", ValidatorForm::CppFile, {{"validator.cc", loneCpp()}}, "c++"},
        {"PythonFile", ValidatorForm::PythonFile, {{"validator.py", PythonCompare + pythonMain("", "python")}}, "python"},
        {"CFileBesideAReadme", ValidatorForm::CSources, {{"validator.c", CValidator}, {"README", "how\n"}}, "c"},
        {"CppSources", ValidatorForm::CSources, {{"main.cpp", CppMain}, {"compare.cpp", CppCompare}, {"compare.h", CppHeader}}, "c++"},
        {"PythonFolder", ValidatorForm::PythonFolder,
         {{"__init__.py", ""}, {"__main__.py", pythonMain("from compare import same\n", "zipapp")}, {"compare.py", PythonCompare}},
         "zipapp"},
        {"BuildAndRun", ValidatorForm::Scripts,
         {{"build", "#!/bin/sh\nc++ -O2 -o check main.cpp compare.cpp\n", true},
          {"run", "#!/bin/sh\nexec \"$(dirname \"$0\")/check\" \"$@\"\n", true},
          {"main.cpp", CppMain}, {"compare.cpp", CppCompare}, {"compare.h", CppHeader}},
         "c++"},
        {"RunOnly", ValidatorForm::Scripts,
         {{"run", "#!/bin/sh\nread team\nwant=$(cat \"$2\")\necho \"sh $(($# - 3))\" > \"$3/judgemessage.txt\"\n"
                  "[ \"$team\" = \"$want\" ] && exit 42\nexit 43\n", true}},
         "sh"},
    };
    return rows;
}

class BuiltValidator : public testing::TestWithParam<Built> {};

// The built program judged on a case as grade-contest judges one: a stream run of the runner, the
// team's output its standard input, testcase.in, testcase.ans and the validator's files in its
// working directory, an empty feedback folder; its exit status from the run record.
int judge(const contest::OutputValidator& validator, const fs::path& work, const std::string& team, std::string& message) {
    fs::remove_all(work);
    writeFile(work / "files/testcase.in", "1 2\n");
    writeFile(work / "files/testcase.ans", "3\n");
    contest::addValidatorFiles(validator, (work / "files").string());
    fs::create_directories(work / "feedback");
    writeFile(work / "team.out", team);
    testsupport::RunOptions options;
    options.environment = {"KIT_RUN_INPUT=" + (work / "team.out").string(), "KIT_RUN_OUTPUT=" + (work / "out").string(),
                           "KIT_RUN_FILES=" + (work / "files").string(), "KIT_RUN_FEEDBACK=" + (work / "feedback").string(),
                           "KIT_CPU_MS=10000", "KIT_MEMORY_MIB=1024", "KIT_RUN_RECORD=" + (work / "record").string()};
    testsupport::ProgramRun run = testsupport::runProgram(
        Runner, {validator.program, "testcase.in", "testcase.ans", "feedback/", "extra"}, work, options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    message = readWhole(work / "feedback/judgemessage.txt");
    std::string record = readWhole(work / "record");
    size_t at = record.find("exit-status: ");
    return at == std::string::npos ? -1 : std::stoi(record.substr(at + 13));
}

TEST_P(BuiltValidator, IsBuiltOnceAndJudgesACase) {
    const Built& row = GetParam();
    if (std::string why = noBuildHere(); !why.empty()) GTEST_SKIP() << why;
    ScratchDirectory scratch("kit-validator");
    writePackage(scratch.path() / "p", row.files);
    contest::OutputValidator validator = prepare(scratch.path() / "p", scratch.path() / "build");
    ASSERT_EQ(validator.refusal, "");
    EXPECT_EQ(validator.form, row.form);
    ASSERT_TRUE(fs::is_regular_file(validator.program)) << validator.program;
    std::string message;
    EXPECT_EQ(judge(validator, scratch.path() / "work", "3\n", message), 42);
    EXPECT_EQ(message, std::string(row.word) + " 1\n");
    EXPECT_EQ(judge(validator, scratch.path() / "work", "4\n", message), 43);
}

INSTANTIATE_TEST_SUITE_P(Forms, BuiltValidator, testing::ValuesIn(builtRows()),
                         [](const testing::TestParamInfo<Built>& info) { return std::string(info.param.name); });

struct Broken {
    const char* name;
    std::vector<File> files;
    const char* said;
};

const std::vector<Broken>& brokenRows() {
    static const std::vector<Broken> rows = {
        {"CppDoesNotCompile", {{"validator.cpp", "int main() { return x; }\n"}}, "validator.cpp: nu se compileaza"},
        {"PythonSyntax", {{"validator.py", "def (:\n"}}, "validator.py: nu se compileaza"},
        {"SourcesDoNotLink", {{"a.cpp", CppMain}, {"compare.h", CppHeader}, {"b.cpp", "int unused;\n"}}, "constructia a esuat"},
        {"BuildFails", {{"build", "#!/bin/sh\necho nu merge >&2\nexit 3\n", true}, {"run", "#!/bin/sh\nexit 42\n", true}},
         "build s-a oprit cu starea 3"},
        {"BuildNotRunnable", {{"build", "#!/bin/sh\ntrue\n"}, {"run", "#!/bin/sh\nexit 42\n", true}}, "./build: Permission denied"},
        {"NoRunAfterBuild", {{"build", "#!/bin/sh\ntrue\n", true}}, "run lipseste sau nu poate fi rulat"},
        {"BuildLeavesALink", {{"build", "#!/bin/sh\nln -s /etc/passwd leak\n", true}, {"run", "#!/bin/sh\nexit 42\n", true}},
         "leak: legatura simbolica"},
    };
    return rows;
}

class BrokenValidator : public testing::TestWithParam<Broken> {};

TEST_P(BrokenValidator, IsThePackagesFaultInOneLine) {
    const Broken& row = GetParam();
    if (std::string why = noBuildHere(); !why.empty()) GTEST_SKIP() << why;
    ScratchDirectory scratch("kit-validator");
    writePackage(scratch.path() / "p", row.files);
    contest::OutputValidator validator = prepare(scratch.path() / "p", scratch.path() / "build");
    EXPECT_NE(validator.refusal.find(row.said), std::string::npos) << validator.refusal;
    EXPECT_EQ(validator.refusal.find('\n'), std::string::npos) << validator.refusal;
    EXPECT_EQ(validator.program, "");
}

INSTANTIATE_TEST_SUITE_P(Forms, BrokenValidator, testing::ValuesIn(brokenRows()),
                         [](const testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The example contest's package task: its validator built as grade-contest builds it, then on
// the answer "12 5" (the sum, the largest) of a case, with and without the "partial" argument
// that its scoring groups pass.
TEST(ExampleValidator, GivesHalfOnlyWhenAskedAndOnlyForTheRightSum) {
    if (std::string why = noBuildHere(); !why.empty()) GTEST_SKIP() << why;
    ScratchDirectory scratch("kit-validator");
    contest::OutputValidator validator =
        prepare(fs::path(KIT_SOURCE_DIR) / "examples/contest/adunare", scratch.path() / "build");
    ASSERT_EQ(validator.refusal, "");
    ASSERT_EQ(validator.form, contest::ValidatorForm::CppFile);
    struct Row {
        const char* team;
        bool partial;
        int status;
        const char* multiplier;  // "" for none
    };
    const Row rows[] = {
        {"12\n5\n", false, 42, ""},   {"12\n5\n", true, 42, ""},    {"12 5", true, 42, ""},
        {"12\n4\n", true, 42, "0.5\n"}, {"12\n4\n", false, 43, ""}, {"12\n", true, 42, "0.5\n"},
        {"11\n5\n", true, 43, ""},    {"12\n5\n6\n", true, 43, ""}, {"012\n5\n", true, 43, ""},
        {"", true, 43, ""},           {"12.0\n5\n", true, 43, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.team) + (row.partial ? " partial" : ""));
        fs::path work = scratch.path() / "work";
        fs::remove_all(work);
        writeFile(work / "testcase.in", "5\n3 -1 4 1 5\n");
        writeFile(work / "testcase.ans", "12\n5\n");
        fs::create_directories(work / "feedback");
        writeFile(scratch.path() / "team.out", row.team);
        testsupport::RunOptions options;
        options.input = scratch.path() / "team.out";
        std::vector<std::string> args = {"testcase.in", "testcase.ans", "feedback/"};
        if (row.partial) args.push_back("partial");
        testsupport::ProgramRun run = testsupport::runProgram(validator.program, args, work, options);
        EXPECT_EQ(run.status, row.status);
        fs::path multiplier = work / "feedback/score_multiplier.txt";
        EXPECT_EQ(fs::exists(multiplier) ? readWhole(multiplier) : std::string(), row.multiplier);
    }
}

}  // namespace

namespace {

// A build is the package's code run in the box: it reaches nothing of the package's or the
// kit's outside its copy, whatever it writes.
TEST(ValidatorBuild, ReachesNothingOutsideItsCopy) {
    if (std::string why = noBuildHere(); !why.empty()) GTEST_SKIP() << why;
    ScratchDirectory scratch("kit-validator");
    fs::path root = scratch.path() / "p";
    std::string build = "#!/bin/sh\nfor f in '" + (root / "problem.yaml").string() + "' '" +
                        (root / "output_validator/run").string() + "' '" + (scratch.path() / "planted").string() +
                        "'; do echo planted > \"$f\" 2>/dev/null; done\ntrue\n";
    writePackage(root, {{"build", build, true}, {"run", "#!/bin/sh\nexit 42\n", true}});
    std::string before = readWhole(root / "problem.yaml");
    contest::OutputValidator validator = prepare(root, scratch.path() / "build");
    EXPECT_EQ(validator.refusal, "");
    EXPECT_EQ(readWhole(root / "problem.yaml"), before);
    EXPECT_EQ(readWhole(root / "output_validator/run"), "#!/bin/sh\nexit 42\n");
    EXPECT_FALSE(fs::exists(scratch.path() / "planted"));
}

}  // namespace
