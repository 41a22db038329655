// chain_measure: what a test's whole run costs through the runner, its checker included.
//
//   chain_measure <bin folder> <other runner> [triples]
//
// Three ways of running one test of the job task (3 jobs, a correct answer) are timed in turn,
// each in a contest folder of its own: the runner of <bin folder> with its `job` as the
// contestant and its `eval` as the checker; <other runner> (an earlier build, say) the same way;
// and `job` then `eval` started directly. One triple after another, after five not counted;
// prints the medians and the medians of the differences within a triple, in microseconds.
#include "timing.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using timing::contestFolder;
using timing::medianOf;
using timing::microsecondsOfRun;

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
        double thisRunner = microsecondsOfRun({runner, "job", "1", "Ana", "1"}, boxed);
        double otherRunner = microsecondsOfRun({other, "job", "1", "Ana", "1"}, earlier);
        double bothDirectly = microsecondsOfRun({(direct / "job").string()}, direct) +
                              microsecondsOfRun({(direct / "eval").string(), "1", "Ana", "1"}, direct);
        if (i < 0) continue;
        a.push_back(thisRunner);
        b.push_back(otherRunner);
        d.push_back(bothDirectly);
        aMinusB.push_back(a.back() - b.back());
        aMinusD.push_back(a.back() - d.back());
    }
    std::printf("medians of %d triples: this runner %.0f us, the other runner %.0f us, job and eval directly %.0f us; "
                "this runner less the other %.0f us, less the two directly %.0f us\n",
                triples, medianOf(a), medianOf(b), medianOf(d), medianOf(aMinusB), medianOf(aMinusD));
    fs::remove_all(root);
    return 0;
}
