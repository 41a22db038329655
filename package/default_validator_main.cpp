// default-validator: the package format's default output validator as a program, invoked as an
// output validator of a package is:
//
//   default-validator INPUT ANSWER FEEDBACK_DIR [ARGUMENTS...] < team_output
//
// ARGUMENTS are the validator's words (default_validator.h). The input is not read. When the
// output is wrong the reason goes to FEEDBACK_DIR/judgemessage.txt, one line.
//
// Exit status:
//   42  the output is accepted
//   43  the output is wrong
//   64  the command line cannot be taken (a judge error for whoever runs the validator)
//   other  a file that could not be read or written: the path and the cause on standard error
#include "default_validator.h"

#include "startup.h"
#include "stop.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ExitAccepted = 42;
constexpr int ExitWrongAnswer = 43;

std::string readDescriptor(int fd, const std::string& shownPath) {
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            kit::fileError(shownPath, errno, kit::Operation::Read);
        }
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

std::string readFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) kit::fileError(path, errno, kit::Operation::Open);
    std::string bytes = readDescriptor(fd, path);
    if (close(fd) != 0) kit::fileError(path, errno, kit::Operation::Close);
    return bytes;
}

void writeJudgeMessage(const std::string& feedbackDir, const std::string& message) {
    std::string path = feedbackDir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += "judgemessage.txt";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) kit::fileError(path, errno, kit::Operation::Open);
    std::string line = message + "\n";
    size_t done = 0;
    while (done < line.size()) {
        ssize_t wrote = write(fd, line.data() + done, line.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            kit::fileError(path, errno, kit::Operation::Write);
        }
        done += static_cast<size_t>(wrote);
    }
    if (close(fd) != 0) kit::fileError(path, errno, kit::Operation::Close);
}

kitpackage::ValidatorOptions optionsOf(const std::vector<std::string>& arguments) {
    try {
        return kitpackage::readValidatorArguments(arguments);
    } catch (const std::invalid_argument& wrong) {
        kit::refuseUsage(wrong.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    kit::prepareStandardStreams();
    kit::setProgramName("default-validator");
    if (argc < 4)
        kit::refuseUsage("folosire: default-validator INTRARE RASPUNS DOSAR_MESAJE [ARGUMENTE...] < iesire");
    std::vector<std::string> arguments(argv + 4, argv + argc);
    kitpackage::ValidatorOptions options = optionsOf(arguments);
    std::string answer = readFile(argv[2]);
    std::string output = readDescriptor(0, "intrarea standard");
    kitpackage::Judgement judgement = kitpackage::judgeOutput(answer, output, options);
    if (judgement.accepted) return ExitAccepted;
    writeJudgeMessage(argv[3], judgement.message);
    return ExitWrongAnswer;
}
