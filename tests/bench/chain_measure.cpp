// chain_measure: what a test's whole run costs through the runner, its checker included.
//
//   chain_measure <bin folder> <other runner> [triples]
//
// Three ways of running one test of the job task (3 jobs, a correct answer) are timed in turn,
// each in a contest folder of its own: the runner of <bin folder> with its `job` as the
// contestant and its `eval` as the checker; <other runner> (an earlier build, say) the same way;
// and `job` then `eval` started directly. One triple after another, after five not counted;
// prints the medians and the medians of the differences within a triple, in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void runIn(const fs::path& folder, const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(folder.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) >= 126) {
        std::fprintf(stderr, "chain_measure: %s did not run in %s\n", words[0].c_str(), folder.c_str());
        std::exit(1);
    }
}

double microsecondsOf(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

fs::path contestFolder(const fs::path& root, const char* name, const fs::path& bin) {
    fs::path folder = root / name;
    fs::create_directory(folder);
    std::ofstream(folder / "job.in", std::ios::binary) << "3 2\r\n1 5\r\n2 3\r\n4 1\r\n";
    std::ofstream(folder / "1.OUT", std::ios::binary) << "9\r\n";
    fs::copy_file(bin / "eval", folder / "eval");
    fs::copy_file(bin / "job", folder / "job");
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: chain_measure <bin folder> <other runner> [triples]\n");
        return 64;
    }
    fs::path bin = fs::absolute(argv[1]);
    std::string other = fs::absolute(argv[2]).string();
    int triples = argc > 3 ? std::atoi(argv[3]) : 300;
    char pattern[] = "/tmp/kit-chain-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path root = pattern;
    fs::path boxed = contestFolder(root, "boxed", bin);
    fs::path earlier = contestFolder(root, "other", bin);
    fs::path direct = contestFolder(root, "direct", bin);
    std::string runner = (bin / "runner").string();
    std::vector<double> a, b, d, aMinusB, aMinusD;
    for (int i = -5; i < triples; ++i) {
        auto t0 = Clock::now();
        runIn(boxed, {runner, "job", "1", "Ana", "1"});
        auto t1 = Clock::now();
        runIn(earlier, {other, "job", "1", "Ana", "1"});
        auto t2 = Clock::now();
        runIn(direct, {(direct / "job").string()});
        runIn(direct, {(direct / "eval").string(), "1", "Ana", "1"});
        auto t3 = Clock::now();
        if (i < 0) continue;
        a.push_back(microsecondsOf(t1 - t0));
        b.push_back(microsecondsOf(t2 - t1));
        d.push_back(microsecondsOf(t3 - t2));
        aMinusB.push_back(a.back() - b.back());
        aMinusD.push_back(a.back() - d.back());
    }
    std::printf("medians of %d triples: this runner %.0f us, the other runner %.0f us, job and eval directly %.0f us; "
                "this runner less the other %.0f us, less the two directly %.0f us\n",
                triples, median(a), median(b), median(d), median(aMinusB), median(aMinusD));
    fs::remove_all(root);
    return 0;
}
