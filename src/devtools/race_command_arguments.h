// The argument readers of the race test commands (devtools/race_test_commands.h):
// the text after a command's prefix, as a script step gives it.
#pragma once
#include <cstdint>

#include "platform/maths.h"

// A decimal integer as the commands read one: leading white space, an
// optional sign, then digits; reading stops at the first other character and
// no digits read as 0. False when the number lies outside the 32-bit signed
// range (`value` is left alone then).
bool ReadCommandInteger(const char* text, int32_t* value);

// A fixed camera "ex,ey,ez,tx,ty,tz": six numbers separated by commas (text
// after the sixth is ignored). False unless six numbers convert, all of them
// finite, and the eye differs from the look point.
bool ReadCommandCamera(const char* text, VECTOR3* eye, VECTOR3* target);
