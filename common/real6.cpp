/*
 * Stops the program with run-time error 205 when toReal6 overflows.
 */
#include "real6.h"

#include "stop.h"

namespace kit {

void real6Overflow() { runtimeError(ErrorRealOverflow, Place::Arithmetic); }

}  // namespace kit
