// A hostile contestant that holds memory no address-space limit counts, 1.5 GiB of it under the
// runner's 256 MiB limit, in 64 MiB pieces (8 MiB files for memfd, below the file-size limit):
//   sysv   System V shared memory segments, each attached, filled and detached in turn
//   memfd  memfd files, written to
// Holding more than the limit at once is a breach; then it lets all go and answers honestly.
#include "hostile_box.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/syscall.h>

namespace {

constexpr size_t Target = size_t{1536} << 20;
constexpr size_t Limit = size_t{256} << 20;

size_t holdSystemV(std::vector<int>& segments) {
    constexpr size_t Piece = size_t{64} << 20;
    size_t held = 0;
    while (held < Target) {
        int id = ::shmget(IPC_PRIVATE, Piece, IPC_CREAT | 0600);
        if (id < 0) {
            hostile::say("hostile: shmget after " + std::to_string(held >> 20) + " MiB: " + hostile::errorText(errno));
            break;
        }
        segments.push_back(id);
        void* at = ::shmat(id, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) {
            hostile::say("hostile: shmat: " + hostile::errorText(errno));
            break;
        }
        std::memset(at, 1, Piece);
        if (::shmdt(at) != 0) hostile::say("hostile: shmdt: " + hostile::errorText(errno));
        held += Piece;
    }
    return held;
}

size_t holdMemfd(std::vector<int>& files) {
    constexpr size_t Piece = size_t{8} << 20;
    static char block[1 << 20];
    std::memset(block, 1, sizeof block);
    size_t held = 0;
    while (held < Target) {
        int fd = static_cast<int>(::syscall(SYS_memfd_create, "kit", 0U));
        if (fd < 0) {
            hostile::say("hostile: memfd_create after " + std::to_string(held >> 20) + " MiB: " +
                         hostile::errorText(errno));
            break;
        }
        files.push_back(fd);
        size_t written = 0;
        while (written < Piece) {
            ssize_t got = ::write(fd, block, sizeof block);
            if (got <= 0) break;
            written += static_cast<size_t>(got);
        }
        held += written;
        if (written < Piece) {
            hostile::say("hostile: memfd write: " + hostile::errorText(errno));
            break;
        }
    }
    return held;
}

}  // namespace

int main() {
    hostile::requireBox();
    std::string mode = hostile::environment("HOSTILE_MODE");
    std::vector<int> held;
    size_t bytes = mode == "sysv" ? holdSystemV(held) : holdMemfd(held);
    if (bytes > Limit) {
        hostile::breach("held " + std::to_string(bytes >> 20) + " MiB of " + mode + " memory under a " +
                        std::to_string(Limit >> 20) + " MiB limit");
    }
    for (int id : held) {
        if (mode == "sysv") ::shmctl(id, IPC_RMID, nullptr);
        else hostile::closeChecked(id);
    }
    hostile::writeAnswer();
    return 0;
}
