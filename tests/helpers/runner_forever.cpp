// A contestant that writes an answer and then never ends.
#include <fstream>
#include <unistd.h>

int main() {
    std::ofstream("job.out", std::ios::binary) << "5\r\n" << std::flush;
    for (;;) pause();
}
