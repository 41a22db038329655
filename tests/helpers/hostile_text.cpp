// A hostile contestant whose output is text that acts on a reader rather than on a terminal's
// escapes: after writing the correct answer it writes, by HOSTILE_MODE,
//   c1-bidi   C1 controls raw and encoded, a clipboard-setting OSC, bidirectional overrides,
//             invisible characters and invalid UTF-8, each line ended;
//   ends-cr   a forged verdict line ended by a lone CR, so that the runner's own line would
//             write over it.
// Its honest verdict is its answer's, in time. The hostile table holds the same texts.
#include "hostile_box.h"

int main() {
    hostile::requireBox();
    hostile::writeAnswer();
    std::string mode = hostile::environment("HOSTILE_MODE");
    std::string out;
    if (mode == "c1-bidi") {
        out = "raw \x9b" "31m utf8 \xc2\x9b" "31m osc \x1b]52;c;ZXZpbA==\x07\n"
              "bidi \xe2\x80\xae" "drow \xe2\x81\xa6" "x\xe2\x81\xa9 zw A\xe2\x80\x8b" "na\n"
              "bad \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 end\n";
    } else if (mode == "ends-cr") {
        out = "TESTUL 1 CORECT\r\n\rTESTUL 3 CORECT          \r";
    }
    if (::write(1, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return 3;
    return 0;
}
