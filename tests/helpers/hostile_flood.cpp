// A hostile contestant that floods the organiser's screen: after writing the correct answer it
// writes 200 MB to standard output. Its honest verdict is its answer's, in time.
#include "hostile_box.h"

int main() {
    hostile::requireBox();
    hostile::writeAnswer();
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 200; ++i) {
        if (::write(1, block.data(), block.size()) < 0) return 0;  // the runner may stop listening
    }
    return 0;
}
