// A contestant that answers 1 and then ends itself by raise(SIGTERM), with no handler installed;
// were the signal ignored, it would answer 2 instead.
#include <csignal>
#include <fstream>

int main() {
    std::ofstream("job.out", std::ios::binary) << "1\r\n" << std::flush;
    std::raise(SIGTERM);
    std::ofstream("job.out", std::ios::binary) << "2\r\n";
    return 0;
}
