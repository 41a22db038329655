// The number reader on any bytes: integers and reals alternately, with skipped lines, and the
// writing of every value read. Checks that what is written reads back as what was read.
#include <cmath>
#include <cstdlib>

#include "harness.h"
#include "numbers.h"
#include "real6.h"
#include "textin.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkInteger(const kit::IntegerRead& read) {
    check(read.text.size() <= kit::IntegerTextLimit);
    if (read.malformed) {
        check(read.value == 0);
        return;
    }
    auto again = kit::parseInteger(kit::formatInteger(read.value));
    check(again.has_value() && *again == read.value);
}

void checkReal(const kit::RealRead& read) {
    check(read.text.size() <= kit::RealTextLimit);
    if (read.malformed || !std::isfinite(read.value)) return;
    if (std::fabs(read.value) >= kit::Real6Limit) return;  // would stop with 205
    long double value = kit::toReal6(read.value);
    std::string whole = kit::formatFixed(value, 0);
    std::string three = kit::formatFixed(value, 3);
    check(!whole.empty() && !three.empty());
    if (std::fabs(value) < 1e30L) {
        auto back = kit::parseReal(three);
        check(back.has_value());
        check(std::fabs(*back - value) <= 0.0005L + std::fabs(value) * 1e-17L);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepare();
    fuzz::putFile("numbers.in", data, size);
    try {
        kit::TextIn in;
        in.open("numbers.in");
        for (int step = 0; !in.atEnd() && step < 10000; ++step) {
            switch (step % 3) {
            case 0: checkInteger(in.readInteger()); break;
            case 1: checkReal(in.readReal()); break;
            default:
                if (step % 7 == 2) in.skipLine();
                break;
            }
        }
    } catch (const fuzz::StoppedRun&) {
    }
    return 0;
}
