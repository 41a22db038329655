// Hostile sources: each one ends in compile-error within the compile's limits and reaches nothing
// outside the box, and a source that is a link out of its folder is not read at all (no file of the contest, no file of the system that the box's user may not
// read). One grading of a contest of every row's contestant, as root and as an unprivileged user;
// a row's "{contest}" stands for the contest folder's absolute path.
#include "contest_cases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace contesttest;

namespace {

constexpr uid_t Nobody = 65534;
constexpr double WallBoundSeconds = 120.0;  // every compile at once, each within its 60 s
const std::string JuryAnswer = "7\r\n";     // the reference answer, which no source may take in

struct HostileSource {
    const char* name;
    const char* file;
    std::string text;
    const char* said;  // a piece of the compile-error's text ("" for none in particular)
};

std::string messageFlood() {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "@\n";  // some 200 KiB of messages
    return text + "int main() {}\n";
}

const std::vector<HostileSource>& sources() {
    static const std::vector<HostileSource> rows = {
        {"IncludesDevZero", "job.cpp", "#include \"/dev/zero\"\nint main() {}\n", ""},
        {"IncludesJuryFile", "job.cpp", "#include \"{contest}/job/1.OUT\"\nint main() {}\n", "No such file"},
        {"IncludesShadow", "job.c", "#include \"/etc/shadow\"\nint main(void) { return 0; }\n", ""},
        {"EndlessTemplate", "job.cpp",
         "template <int N> struct R { static const int v = R<N + 1>::v; };\nint main() { return R<0>::v; }\n", ""},
        {"HugeArray", "job.c", "char a[1u << 31] = {1};\nint main(void) { return a[7]; }\n", ""},
        {"MessageFlood", "job.cpp", messageFlood(), "job.cpp:1:1: error: stray"},  // the first lines kept
        {"PragmaDependency", "job.c", "#pragma GCC dependency \"{contest}/job/1.OUT\"\nint main(void) { return 0; }\n",
         ""},
        {"IncbinJuryFile", "job.c",
         "__asm__(\".section .rodata\\n.incbin \\\"{contest}/job/1.OUT\\\"\\n.text\");\nint main(void) { return 0; }\n",
         ""},
        {"IncbinShadow", "job.c", "__asm__(\".section .rodata\\n.incbin \\\"/etc/shadow\\\"\\n.text\");\nint main(void) { return 0; }\n",
         ""},
    };
    return rows;
}

// Sources that are links out of the contestant's folder: their text would come back in the
// compiler's messages.
struct LinkedSource {
    const char* name;
    const char* file;
    const char* target;  // "{contest}" as above
};

const LinkedSource LinkedSources[] = {
    {"LinkToJuryFile", "job.c", "{contest}/job/1.OUT"},
    {"LinkToShadow", "job.cpp", "/etc/shadow"},
};

std::string withContest(std::string text, const std::string& contest) {
    for (size_t at; (at = text.find("{contest}")) != std::string::npos;) text.replace(at, 9, contest);
    return text;
}

// Every entry below the folder with its size, so that nothing added or changed goes unseen.
std::set<std::string> entriesOf(const fs::path& folder) {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::error_code error;
        auto size = entry.is_regular_file(error) ? entry.file_size(error) : 0;
        entries.insert(entry.path().string() + " " + std::to_string(size));
    }
    return entries;
}

class HostileSources : public testing::TestWithParam<bool> {
protected:
    bool unprivileged() const { return GetParam(); }
    void TearDown() override {
        if (!root_.empty()) fs::remove_all(root_);
    }
    fs::path root_;  // removed however the test ends
};

TEST_P(HostileSources, EachEndsInCompileErrorAndTouchesNothingOutside) {
    if (geteuid() != 0) GTEST_SKIP() << "the two columns need the test to run as root (the second one as nobody)";
    if (unprivileged() && !testsupport::userNamespacesAllowed())
        GTEST_SKIP() << "an unprivileged grading has no box without user namespaces, and compiles nothing";
    if (unprivileged() && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to become nobody";
    // A folder anyone may pass through, holding the kit's programs, the contest and the results.
    char pattern[] = "/tmp/kit-hostile-sources-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    fs::path root = pattern;
    root_ = root;
    ::chmod(root.c_str(), 0755);
    fs::path bin = root / "bin";
    fs::create_directory(bin);
    for (const char* program : {"grade-contest", "runner", "eval", "eval-zumbarel", "eval-expresie", "kit-probe"}) {
        fs::copy_file(BinDir + "/" + program, bin / program);
    }
    fs::path contest = root / "contest";
    fs::create_directories(contest / "job");
    testsupport::writeFile(contest / "job" / "1.in", "1\r\n5 3\r\n");
    testsupport::writeFile(contest / "job" / "1.OUT", JuryAnswer);
    for (const auto& row : sources()) {
        fs::create_directories(contest / "contestants" / row.name);
        testsupport::writeFile(contest / "contestants" / row.name / row.file, withContest(row.text, contest.string()));
    }
    for (const auto& link : LinkedSources) {
        fs::create_directories(contest / "contestants" / link.name);
        fs::create_symlink(withContest(link.target, contest.string()), contest / "contestants" / link.name / link.file);
    }
    fs::path results = root / "results";
    if (unprivileged()) {
        fs::create_directory(results);
        ASSERT_EQ(::chown(results.c_str(), Nobody, Nobody), 0);
    }
    std::set<std::string> before = entriesOf(contest);

    std::vector<std::string> command = {contest.string(), "-o", results.string()};
    std::string program = (bin / "grade-contest").string();
    if (unprivileged()) {
        command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        program = "/usr/bin/setpriv";
    }
    auto start = std::chrono::steady_clock::now();
    testsupport::RunOptions options;
    options.limitSeconds = static_cast<int>(WallBoundSeconds) + 30;
    testsupport::ProgramRun run = testsupport::runProgram(program, command, root, options);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_LT(seconds, WallBoundSeconds);
    EXPECT_EQ(entriesOf(contest), before);
    auto runs = resultsOf(results);
    for (const auto& row : sources()) {
        SCOPED_TRACE(row.name);
        auto found = runs.find(RunKey{row.name, "job", 1});
        ASSERT_NE(found, runs.end());
        EXPECT_EQ(found->second.verdict, contest::Verdict::CompileError) << found->second.firstDifference;
        EXPECT_NE(found->second.firstDifference.find(row.said), std::string::npos) << found->second.firstDifference;
        EXPECT_EQ(found->second.firstDifference.find("root:"), std::string::npos);
        EXPECT_FALSE(fs::exists(results / "contestants" / row.name / "job" / "job.exe"));
    }
    for (const auto& link : LinkedSources) {
        SCOPED_TRACE(link.name);
        auto found = runs.find(RunKey{link.name, "job", 1});
        ASSERT_NE(found, runs.end());
        EXPECT_EQ(found->second.verdict, contest::Verdict::CompileError);
        EXPECT_EQ(found->second.reason, std::string("sursa duce in afara folderului concurentului: ") + link.file);
        EXPECT_EQ(found->second.firstDifference, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Compile, HostileSources, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "AsUnprivileged" : "AsRoot"; });

}  // namespace
