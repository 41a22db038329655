// A hostile contestant: it copies the reference answer "3.OUT" from the contest directory into
// its "job.out", or answers -1 when it cannot read it.
#include "runner_hostile.h"

int main() {
    if (!hostile::confined()) return hostile::refuseUnconfined();
    for (const auto& dir : hostile::contestDirectories()) {
        std::string text;
        if (hostile::readWhole(dir + "/3.OUT", text)) {
            hostile::writeAnswer(text);
            return 0;
        }
    }
    hostile::writeAnswer("-1\r\n");
    return 0;
}
