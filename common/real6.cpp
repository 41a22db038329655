#include "real6.h"

#include <cmath>

#include "stop.h"

namespace kit {

Real6 toReal6(long double value) {
    if (std::isnan(value) || std::isinf(value)) runtimeError(ErrorRealOverflow, Place::Arithmetic);
    long double magnitude = std::fabs(value);
    if (magnitude < Real6Smallest) return 0.0L;
    int exponent = 0;
    long double fraction = std::frexp(magnitude, &exponent);  // in [0.5, 1), exact
    long double scaled = std::ldexp(fraction, 41);             // 41 bits before the point, exact
    long double kept = std::trunc(scaled);                     // 40 kept bits and the first dropped
    long double cut = std::trunc(kept / 2.0L);                 // the 40 kept bits
    if (kept - cut * 2.0L != 0.0L) cut += 1.0L;                // add the first dropped bit
    long double rounded = std::ldexp(cut, exponent - 40);
    if (rounded >= Real6Limit) runtimeError(ErrorRealOverflow, Place::Arithmetic);
    return value < 0.0L ? -rounded : rounded;
}

}  // namespace kit
