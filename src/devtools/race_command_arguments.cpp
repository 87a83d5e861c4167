/*
 * Parses into locals first and writes the outputs only on success, so a refused text leaves the
 * caller's values untouched.
 */
#include "devtools/race_command_arguments.h"

#include <cmath>
#include <cstdio>

bool ReadCommandInteger(const char* text, int32_t* value)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // The magnitude is kept below 2^31 + 1: any digit beyond that is out of range.
    constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is.
        if (magnitude > kLimit) return false;
    }
    // The limit itself fits only as a negative: -2147483648 is accepted, 2147483648 refused.
    if (!negative && magnitude == kLimit) return false;
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

bool ReadCommandCamera(const char* text, VECTOR3* eye, VECTOR3* target)
{
    float v[6];
    if (std::sscanf(text, "%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return false;
    // sscanf also converts words such as "nan" and "inf".
    for (float f : v)
        if (!std::isfinite(f)) return false;
    if (v[0] == v[3] && v[1] == v[4] && v[2] == v[5]) return false;
    *eye = {v[0], v[1], v[2]};
    *target = {v[3], v[4], v[5]};
    return true;
}
