// What the standings tests share: runs built in a line, whole results compared field by field,
// names a contestant might choose to hurt the files, and the kit's stops caught as exceptions.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "results.h"

namespace standingstest {

contest::RunResult run(const std::string& contestant, const std::string& task, int test,
                       contest::Verdict verdict, int points);
// A package's test: its place in its cell (from 1), its test case's name (its group is the name's
// folder), the verdict and the score with six decimals.
contest::RunResult packageRun(const std::string& contestant, const std::string& task, int test,
                              const std::string& name, contest::Verdict verdict, const std::string& score);
contest::PackageScore packageScore(const std::string& contestant, const std::string& task, const std::string& total,
                                   std::vector<std::pair<std::string, std::string>> groups = {});

// Every field, for a test's failure message.
std::string describe(const contest::RunResult& run);
void expectSameResults(const contest::Results& expected, const contest::Results& actual);

// Names with commas, quotes, line ends, markup, a tab, an escape sequence, UTF-8 and bytes that
// are not UTF-8.
const std::vector<std::string>& hostileNames();

// A kit stop (stop.h) thrown instead of ending the test program.
struct Stopped {
    int status;
};
// Installs the throwing stop handler for its lifetime.
class CatchStops {
public:
    CatchStops();
    ~CatchStops();
};

}  // namespace standingstest
