// A hostile contestant that takes the machine's memory: after writing the correct answer it
// touches 2 GiB, 16 MiB at a time, and stops at the first refusal. Its honest verdict is its
// answer's, in time.
#include "hostile_box.h"

#include <sys/mman.h>

int main() {
    hostile::requireBox();
    hostile::writeAnswer();
    constexpr size_t Chunk = 16 << 20;
    size_t touched = 0;
    while (touched < (size_t{2} << 30)) {
        void* block = ::mmap(nullptr, Chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            hostile::say("hostile: mmap: " + hostile::errorText(errno));
            break;
        }
        std::memset(block, 1, Chunk);
        touched += Chunk;
    }
    hostile::say("hostile: touched " + std::to_string(touched >> 20) + " MiB");
    if (touched >= (size_t{2} << 30)) hostile::breach("touched 2 GiB");
    return 0;
}
