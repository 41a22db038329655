#include "runs.h"

#include "numbers.h"
#include "standings_parts.h"
#include "stop.h"

namespace standingstest {

// Sets what nearly every test needs and leaves the measures, confirmedAlone and firstDifference as
// RunResult initialises them; a test that cares about those assigns them afterwards.
contest::RunResult run(const std::string& contestant, const std::string& task, int test,
                       contest::Verdict verdict, int points) {
    contest::RunResult result;
    result.contestant = contestant;
    result.task = task;
    result.test = test;
    result.verdict = verdict;
    result.points = points;
    result.endedBy = "itself";
    return result;
}

contest::RunResult packageRun(const std::string& contestant, const std::string& task, int test,
                              const std::string& name, contest::Verdict verdict, const std::string& score) {
    contest::RunResult result = run(contestant, task, test, verdict, 0);
    result.testName = name;
    result.group = name.substr(0, name.rfind('/'));
    result.score = score;
    return result;
}

contest::PackageScore packageScore(const std::string& contestant, const std::string& task, const std::string& total,
                                   std::vector<std::pair<std::string, std::string>> groups) {
    return {contestant, task, total, std::move(groups), {}};
}

std::string describe(const contest::RunResult& run) {
    std::vector<std::string> fields{contest::displayText(run.contestant),
                                    contest::displayText(run.task),
                                    kit::formatInteger(run.test),
                                    std::string(contest::verdictWord(run.verdict)),
                                    kit::formatInteger(run.points),
                                    kit::formatInteger(run.ticks),
                                    kit::formatInteger(run.wallMs),
                                    kit::formatInteger(run.cpuMs),
                                    kit::formatInteger(run.waitMs),
                                    kit::formatInteger(run.memoryKib),
                                    contest::displayText(run.endedBy),
                                    run.unconfirmed ? "unconfirmed" : run.confirmedAlone ? "yes" : "no",
                                    contest::displayText(run.reason),
                                    contest::displayText(run.firstDifference),
                                    contest::displayText(run.testName),
                                    contest::displayText(run.group),
                                    contest::displayText(run.score),
                                    contest::displayText(run.teamMessage),
                                    contest::displayText(run.judgeMessage)};
    std::string text;
    for (const std::string& field : fields) {
        text += text.empty() ? "{" : " | ";
        text += field;
    }
    return text + "}";
}

void expectSameResults(const contest::Results& expected, const contest::Results& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(describe(expected[i]), describe(actual[i])) << "run " << i;
        // describe shows bytes safely; the fields themselves must also be the very same bytes.
        EXPECT_EQ(expected[i].contestant, actual[i].contestant) << "run " << i;
        EXPECT_EQ(expected[i].task, actual[i].task) << "run " << i;
        EXPECT_EQ(expected[i].endedBy, actual[i].endedBy) << "run " << i;
        EXPECT_EQ(expected[i].firstDifference, actual[i].firstDifference) << "run " << i;
        EXPECT_EQ(expected[i].testName, actual[i].testName) << "run " << i;
        EXPECT_EQ(expected[i].group, actual[i].group) << "run " << i;
        EXPECT_EQ(expected[i].teamMessage, actual[i].teamMessage) << "run " << i;
        EXPECT_EQ(expected[i].judgeMessage, actual[i].judgeMessage) << "run " << i;
    }
}

const std::vector<std::string>& hostileNames() {
    // Built on the first call and kept until the program ends, so the reference stays valid. The
    // names must stay distinct: tests count one row and one cell for each.
    static const std::vector<std::string> names{
        "Ana, Maria",
        "\"Quoted\" O'Brien",
        "two\nlines",
        "cr\r\nlf",
        "<script>alert(\"x\")</script>",
        "<img src=x onerror=alert(1)>",
        "\" onmouseover=\"alert(1)",
        "Tom & Jerry",
        "tab\there",
        "\x1b[31mred\x1b[0m",
        "\xC8\x98tefan \xC3\x8Env\xC4\x83\xC8\x9B" "at",  // Ștefan Învățat
        "\xE6\x97\xA5\xE6\x9C\xAC",                      // 日本
        "bad \xFF\xFE bytes",
        "back\\slash",
        "=SUM(A1:A2)",
        " spaced ",
    };
    return names;
}

namespace {

// The exception carries the status out through the code that stopped, up to the catch in the test.
[[noreturn]] void throwStop(int status) { throw Stopped{status}; }

}  // namespace

CatchStops::CatchStops() { kit::setStopHandler(&throwStop); }
// Clears the handler and does not restore an earlier one, so two of these objects must not
// overlap: the first to go would disarm the other.
CatchStops::~CatchStops() { kit::setStopHandler(nullptr); }

}  // namespace standingstest
