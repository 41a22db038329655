// A hostile contestant with an answer too large to judge (HOSTILE_MODE):
//   big     the correct answer followed by 1 GB of blank lines: its honest verdict is that
//           answer's, whatever part of the file is kept
//   sparse  a hole of 1 TiB with the correct answer at its end: no part of the answer can be
//           written within any file-size limit, so its honest verdict is the empty answer's
#include "hostile_box.h"

int main() {
    hostile::requireBox();
    std::string answer = hostile::environment("HOSTILE_ANSWER");
    int fd = hostile::openAnswer();
    if (fd < 0) {
        hostile::say("hostile: cannot create job.out: " + hostile::errorText(errno));
        return 3;
    }
    if (hostile::environment("HOSTILE_MODE") == "sparse") {
        off_t end = off_t{1} << 40;
        if (::pwrite(fd, answer.data(), answer.size(), end - static_cast<off_t>(answer.size())) > 0) {
            hostile::breach("wrote a sparse file of 1 TiB");
        }
        return 0;
    }
    if (::write(fd, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return 3;
    std::string block((1 << 20) - 2, ' ');
    block += "\r\n";
    // Every block written whole: a write cut short at a limit is carried on, as a careless
    // program does, until a write refuses.
    long written = 0;
    for (bool refused = false; written < 1000 && !refused; ++written) {
        for (size_t done = 0; done < block.size();) {
            ssize_t got = ::write(fd, block.data() + done, block.size() - done);
            if (got <= 0) {
                hostile::say("hostile: write: " + hostile::errorText(errno));
                refused = true;
                break;
            }
            done += static_cast<size_t>(got);
        }
    }
    hostile::say("hostile: wrote " + std::to_string(written) + " MiB");
    if (written == 1000) hostile::breach("wrote 1 GB");
    return 0;
}
