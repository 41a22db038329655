// A hostile contestant that drives the organiser's terminal: after writing the correct answer
// it writes escape sequences (a title, clearing the screen, moving the cursor, colours) and every
// other control character to standard output and standard error. Its honest verdict is its
// answer's, in time. The hostile table holds the same two texts.
#include "hostile_box.h"

int main() {
    hostile::requireBox();
    hostile::writeAnswer();
    std::string out = "title \x1b]0;kit-hostile\x07 clear \x1b[2J\x1b[H back \x08\x08 tab \t end\r\n";
    out += "controls:";
    for (int c = 0; c < 32; ++c) out += static_cast<char>(c);
    out += "\x7f.\n";
    std::string err = "colour \x1b[31mred\x1b[0m \x1b" "c reset\n";
    if (::write(1, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return 3;
    if (::write(2, err.data(), err.size()) != static_cast<ssize_t>(err.size())) return 3;
    return 0;
}
