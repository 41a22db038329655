// The program run on a stop: every answer found before it stands in "expresie.out" while the
// program waits for its line, and a CR ends the wait as well as an LF.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <tuple>

#include "support.h"

namespace {

namespace fs = std::filesystem;

struct StopCase {
    std::string label;
    std::string input;    // expresie.in
    std::string message;  // the stop's line on standard output
    std::string answers;  // expresie.out when the stop comes
};

// Shown by the test runner in place of the bytes of a case.
void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.label; }

// Names bound to one another in a ring of the given length: prefix + "AA" = (prefix + "AB"), ...
std::string ring(char prefix, int length) {
    auto name = [prefix](int k) { return std::string{prefix, 'A', static_cast<char>('A' + k)}; };
    std::string text;
    for (int k = 0; k < length; ++k) text += name(k) + " = (" + name((k + 1) % length) + ")\r\n";
    return text;
}

const StopCase StopCases[] = {
    {"syntax", "X = (A B)\r\nEOD\r\nX ? (A B)\r\nX ? A\r\n? X\r\nEOE\r\n", "Eroare sintactica",
     "1\r\n0\r\n"},
    // Rings of 13 and 17 names meet 221 pairs of lists before they agree again.
    {"stack_overflow", ring('P', 13) + ring('Q', 17) + "EOD\r\nPAA ? PAA\r\nPAA ? QAA\r\nEOE\r\n",
     "Stack overflow", "1\r\n"},
};

const char* const LineEnds[] = {"\r", "\n"};

// The program started in a directory with both standard streams on pipes that the test holds.
class RunningProgram {
public:
    explicit RunningProgram(const fs::path& directory) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            if (::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0 || ::chdir(directory.c_str()) != 0) {
                ::_exit(121);
            }
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(EXPRESIE_PROGRAM, EXPRESIE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(122);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }

    ~RunningProgram() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(input_);
        ::close(output_);
    }

    // Standard output up to and including the first occurrence of text, or what came within
    // ten seconds.
    std::string outputUpTo(const std::string& text) {
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<size_t>(n));
        }
        return seen;
    }

    bool hasEnded() {
        if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }

    // The exit status, or -1 when the program has not ended within ten seconds.
    int statusWithin10Seconds() {
        for (int waited = 0; waited < 10000 && !hasEnded(); ++waited) ::usleep(1000);
        if (!ended_) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

    // Writes text to standard input, which stays open.
    void type(const std::string& text) {
        ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

class StopWait : public ::testing::TestWithParam<std::tuple<StopCase, const char*>> {};

TEST_P(StopWait, KeepsTheAnswersWhileItWaitsAndEndsAtTheLineEnd) {
    const auto& [stop, lineEnd] = GetParam();
    testsupport::ScratchDirectory scratch("expresie-wait");
    testsupport::writeFile(scratch.path() / "expresie.in", stop.input);
    RunningProgram program(scratch.path());

    ASSERT_EQ(program.outputUpTo(stop.message + "\r\n"), stop.message + "\r\n");
    EXPECT_FALSE(program.hasEnded()) << "the program did not wait for a line";
    EXPECT_EQ(testsupport::readWhole(scratch.path() / "expresie.out"), stop.answers)
        << "while the program waits";

    program.type(lineEnd);
    EXPECT_EQ(program.statusWithin10Seconds(), 0);
    EXPECT_EQ(testsupport::readWhole(scratch.path() / "expresie.out"), stop.answers);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<StopCase, const char*>>& info) {
    return std::get<0>(info.param).label + (std::get<1>(info.param)[0] == '\r' ? "_cr" : "_lf");
}

INSTANTIATE_TEST_SUITE_P(Stops, StopWait,
                         ::testing::Combine(::testing::ValuesIn(StopCases), ::testing::ValuesIn(LineEnds)),
                         caseName);

}  // namespace
