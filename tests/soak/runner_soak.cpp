// 200 runs of the whole grading chain in one contest directory: the runner, a contestant whose
// run straddles the limit or ends at once, and the kit's own checker as "eval.exe". Each run
// must add exactly one line to "borderou.rez" (a verdict or a time-out), one points line to
// "PUNCTAJ.TXT" per verdict and one "log.txt" line per time-out, and change nothing else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string Runner = std::string(KIT_BIN_DIR) + "/runner";
const std::string Contestant = std::string(KIT_HELPERS_DIR) + "/runner_answer";
constexpr int Runs = 200;

using testsupport::readWhole;
void writeWhole(const fs::path& path, const std::string& text) { testsupport::writeFile(path, text); }

struct RunResult {
    int status = -1;
    std::string out;
};

RunResult runOnce(const fs::path& dir, int sleepMs, const std::string& answer, const std::string& label) {
    fs::path outPath = dir.string() + ".stdout";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(dir.c_str()) != 0 || out < 0) _exit(122);
        dup2(out, 1);
        setenv("RUNNER_SLEEP_MS", std::to_string(sleepMs).c_str(), 1);
        setenv("RUNNER_ANSWER", answer.c_str(), 1);
        // The program gets only the variables named to be passed on.
        setenv("KIT_PASS_ENV", "RUNNER_SLEEP_MS,RUNNER_ANSWER", 1);
        execl(Runner.c_str(), Runner.c_str(), Contestant.c_str(), "3", "ana", label.c_str(), nullptr);
        _exit(123);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readWhole(outPath)};
}

size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Every fourth run ends at once; the others sleep from 1.8 to 2.3 seconds, spread over the span.
int sleepOfRun(int run) { return run % 4 == 0 ? 0 : 1800 + (run * 37) % 501; }

TEST(RunnerSoak, EveryRunLeavesExactlyItsLines) {
    char pattern[] = "/tmp/kit-soak-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path dir = fs::path(pattern) / "contest";
    fs::create_directory(dir);
    writeWhole(dir / "borderou.rez", "Problema JOB\r\n");
    writeWhole(dir / "log.txt", "");
    writeWhole(dir / "job.in", "2\r\n1 1\r\n2 1\r\n");
    writeWhole(dir / "3.OUT", "110\r\n");
    fs::copy_file(std::string(KIT_BIN_DIR) + "/eval", dir / "eval.exe");

    std::string sheet = readWhole(dir / "borderou.rez");
    std::string points;
    std::string log;
    int verdicts = 0, timeOuts = 0;
    const std::regex timeLine("[01]\\.[0-9]{3} secunde!\r\n");
    for (int run = 0; run < Runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + ", sleeping " + std::to_string(sleepOfRun(run)) + " ms");
        bool correct = run % 3 != 0;
        RunResult result = runOnce(dir, sleepOfRun(run), correct ? "110" : "7", "3");
        if (result.status == 1) {
            ++verdicts;
            // The limit is at most 37 tick periods (2.033 s) after the start.
            EXPECT_LT(sleepOfRun(run), 2034);
            std::smatch shown;
            ASSERT_TRUE(std::regex_search(result.out, shown, timeLine) && shown.position(0) == 0) << result.out;
            sheet += correct ? "TESTUL 3 CORECT - 10 puncte\r\n" : "Test 3 INCORECT 0 puncte\r\n";
            points += correct ? "10\r\n" : "0\r\n";
        } else {
            ASSERT_EQ(result.status, 0) << result.out;
            ++timeOuts;
            // Only a contestant that sleeps may run into the limit, on a busy machine even one of
            // 1.8 seconds.
            EXPECT_GT(sleepOfRun(run), 0);
            EXPECT_EQ(result.out, "Time Limit Exceeded !!\r\n");
            sheet += "Testul  3  Timp depasit 0 puncte\r\n";
            log += "T 3 : 0\r\n";
        }
        ASSERT_EQ(readWhole(dir / "borderou.rez"), sheet);
        ASSERT_EQ(readWhole(dir / "PUNCTAJ.TXT"), points);
        ASSERT_EQ(readWhole(dir / "log.txt"), log);
    }
    EXPECT_EQ(lineCount(sheet), 1u + Runs);
    EXPECT_EQ(lineCount(points), static_cast<size_t>(verdicts));
    EXPECT_EQ(lineCount(log), static_cast<size_t>(timeOuts));
    EXPECT_GT(verdicts, Runs / 4);
    EXPECT_GT(timeOuts, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The contestant's last answer stays when its run ended in time.
    if (fs::exists(dir / "job.out")) names.erase(std::find(names.begin(), names.end(), "job.out"));
    EXPECT_EQ(names, (std::vector<std::string>{"3.OUT", "PUNCTAJ.TXT", "borderou.rez", "eval.exe", "job.in", "log.txt"}));
    EXPECT_EQ(readWhole(dir / "3.OUT"), "110\r\n");
    EXPECT_EQ(readWhole(dir / "job.in"), "2\r\n1 1\r\n2 1\r\n");
    fs::remove_all(pattern);
}

}  // namespace
