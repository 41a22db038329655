// A contestant that answers 1 and then writes to a pipe whose reading end it has closed, which
// ends it by SIGPIPE; were the signal ignored, the write would fail and it would answer 2.
#include <fstream>
#include <unistd.h>

int main() {
    std::ofstream("job.out", std::ios::binary) << "1\r\n" << std::flush;
    int ends[2];
    if (pipe(ends) != 0) return 1;
    close(ends[0]);
    [[maybe_unused]] ssize_t written = write(ends[1], "x", 1);
    std::ofstream("job.out", std::ios::binary) << "2\r\n";
    return 0;
}
