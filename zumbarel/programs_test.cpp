// The programs whose output is random, run in a temporary directory and checked for the
// properties their output must have.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "positions.h"
#include "support.h"

namespace fs = std::filesystem;

namespace zumbarel {
namespace {

class Programs : public ::testing::Test {
protected:
    // The exit status of the program run in the directory.
    int run(const std::string& program) {
        return testsupport::runProgram(std::string(KIT_BIN_DIR) + "/" + program, {}, directory_).status;
    }

    void write(const std::string& name, const std::string& bytes) {
        testsupport::writeFile(directory_ / name, bytes);
    }

    // The generator run in a directory with KIT_SEED set to the seed; its "a.in".
    static std::string generated(const fs::path& directory, const std::string& seed) {
        testsupport::RunOptions options;
        options.environment = {"KIT_SEED=" + seed};
        testsupport::ProgramRun run =
            testsupport::runProgram(std::string(KIT_BIN_DIR) + "/zumbarel-gen", {}, directory, options);
        EXPECT_EQ(run.status, 0) << "KIT_SEED=" << seed << ": " << run.out;
        return testsupport::readWhole(directory / "a.in");
    }

    // The lines of a file, each of which must end in CR LF.
    std::vector<std::string> lines(const std::string& name) { return linesOf(testsupport::readWhole(directory_ / name), name); }

    static std::vector<std::string> linesOf(const std::string& text, const std::string& name) {
        std::vector<std::string> result;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "a line without CR LF in " << name;
            if (end == std::string::npos) break;
            result.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return result;
    }

    testsupport::ScratchDirectory scratch_{"zumbarel-programs"};
    const fs::path& directory_ = scratch_.path();
};

// A file of the generator: "21 T" with T in 181..361, then T sorted tests of 21 cells adding up
// to 42, each value followed by one blank, drawn from far more than a few positions.
void expectGeneratedFile(const std::vector<std::string>& file) {
    ASSERT_FALSE(file.empty());
    // "21", one blank, T, and nothing after it.
    const std::string& first = file[0];
    ASSERT_TRUE(first.size() > 3 && first.compare(0, 3, "21 ") == 0 &&
                first.find_first_not_of("0123456789", 3) == std::string::npos)
        << first;
    const int tests = std::stoi(first.substr(3));
    EXPECT_GE(tests, 181);
    EXPECT_LE(tests, 361);
    ASSERT_EQ(static_cast<int>(file.size()), tests + 1);

    buildCountTable(21);
    std::set<int32_t> ranks;
    for (int test = 1; test <= tests; ++test) {
        const std::string& line = file[test];
        // 21 digits 0..4, each followed by one blank.
        ASSERT_EQ(line.size(), 42u) << "test " << test << ": " << line;
        for (size_t at = 0; at < line.size(); at += 2) {
            ASSERT_TRUE(line[at] >= '0' && line[at] <= '4' && line[at + 1] == ' ') << "test " << test << ": " << line;
        }
        Position position {};
        int sum = 0;
        for (int cell = 1; cell <= 21; ++cell) {
            position[cell] = static_cast<uint8_t>(line[2 * (cell - 1)] - '0');
            sum += position[cell];
            EXPECT_LE(position[cell - 1], position[cell]) << "test " << test << " is not sorted";
        }
        EXPECT_EQ(sum, 42) << "test " << test;
        ranks.insert(rankPosition(position));
    }
    EXPECT_GE(*ranks.begin(), 1);
    EXPECT_LE(*ranks.rbegin(), 362);
    // Drawn uniformly from 362 positions, 181 or more tests hit far more than a few of them.
    EXPECT_GT(ranks.size(), 60u);
}

TEST_F(Programs, GeneratorWritesSortedValidTestsOfTwentyOneCells) {
    ASSERT_EQ(run("zumbarel-gen"), 0);
    std::vector<std::string> file = lines("a.in");
    expectGeneratedFile(file);
    if (HasFatalFailure()) return;
    const int tests = std::stoi(file[0].substr(3));

    // The file is a valid input of the solver.
    fs::copy_file(directory_ / "a.in", directory_ / "zumbarel.in");
    ASSERT_EQ(run("zumbarel"), 0);
    std::vector<std::string> answers = lines("zumbarel.out");
    ASSERT_EQ(static_cast<int>(answers.size()), tests);
    for (const std::string& answer : answers) EXPECT_TRUE(answer == "1" || answer == "2" || answer == "0");
}

TEST_F(Programs, GeneratorWritesTheSameBytesForTheSameSeedInAnySpelling) {
    testsupport::ScratchDirectory other("zumbarel-programs");
    const std::string file = generated(directory_, "12345");
    expectGeneratedFile(linesOf(file, "a.in"));
    // Run again, elsewhere and over the old file, and with the same integer written otherwise.
    EXPECT_EQ(generated(other.path(), "12345"), file);
    EXPECT_EQ(generated(directory_, "12345"), file);
    EXPECT_EQ(generated(other.path(), "+12345"), file);
    EXPECT_EQ(generated(other.path(), "$3039"), file);
    EXPECT_EQ(generated(other.path(), "$FFFFFFFF"), generated(directory_, "-1"));
}

TEST_F(Programs, GeneratorWritesDifferentFilesForDifferentSeeds) {
    std::set<std::string> files;
    const std::string seeds[] = {"0", "1", "2", "-1", "2147483647", "-2147483648"};
    for (const std::string& seed : seeds) {
        const std::string file = generated(directory_, seed);
        expectGeneratedFile(linesOf(file, "a.in"));
        files.insert(file);
    }
    EXPECT_EQ(files.size(), std::size(seeds));
}

// Copies started in the same hundredth of a second without KIT_SEED take the same seed from the
// time of day; each with a seed of its own they write files of their own.
TEST_F(Programs, FifteenGeneratorsStartedAtOnceWithTheirOwnSeedsWriteFifteenFiles) {
    constexpr int Copies = 15;
    std::vector<std::unique_ptr<testsupport::ScratchDirectory>> directories;
    for (int copy = 0; copy < Copies; ++copy) {
        directories.push_back(std::make_unique<testsupport::ScratchDirectory>("zumbarel-gen-copy"));
    }
    std::vector<std::string> files(Copies);
    std::latch start(Copies);
    std::vector<std::thread> threads;
    for (int copy = 0; copy < Copies; ++copy) {
        threads.emplace_back([&, copy] {
            start.arrive_and_wait();
            files[copy] = generated(directories[copy]->path(), std::to_string(1000 + copy));
        });
    }
    for (auto& thread : threads) thread.join();
    for (const std::string& file : files) expectGeneratedFile(linesOf(file, "a.in"));
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), static_cast<size_t>(Copies));
    // Each file is the one its seed gives when run alone.
    EXPECT_EQ(files[7], generated(directory_, "1007"));
}

TEST_F(Programs, RandomAnswererGivesTwoCodesByTheParityOfNAndReadsNoTest) {
    struct Case {
        std::string firstLine;
        std::set<std::string> codes;
    };
    const Case cases[] = {{"3 200", {"1", "2"}}, {"30 200", {"0", "1"}}, {"-7 200 more", {"1", "2"}}};
    for (const Case& c : cases) {
        // Only the first line: the answerer reads no test, so the missing tests do not matter.
        write("zumbarel.in", c.firstLine + "\r\n");
        ASSERT_EQ(run("zumbarel-rand"), 0);
        std::vector<std::string> answers = lines("zumbarel.out");
        ASSERT_EQ(answers.size(), 200u) << c.firstLine;
        std::set<std::string> seen(answers.begin(), answers.end());
        // 200 fair draws show both codes, and nothing else.
        EXPECT_EQ(seen, c.codes) << c.firstLine;
    }
}

}  // namespace
}  // namespace zumbarel
