// Wide text from a format of the text table. The formats come from language
// files, so they are never handed to the C library's printf family: this
// formatter knows %s (a wide text), %S (a narrow UTF-8 text), %d with an
// optional 0 flag and width (%02d, %03d) and %%. Each conversion takes the
// next argument; one of the wrong kind, or none left, prints nothing. Anything
// else is copied as it stands.
#pragma once
#include <cstddef>
#include <cstdint>

struct TEXT_ARG {
    enum Kind { WIDE, NARROW, INT } kind;
    const wchar_t* wide;
    const char* narrow;
    int64_t number;

    static TEXT_ARG Wide(const wchar_t* s) { return {WIDE, s, nullptr, 0}; }
    static TEXT_ARG Narrow(const char* s) { return {NARROW, nullptr, s, 0}; }
    static TEXT_ARG Int(int64_t v) { return {INT, nullptr, nullptr, v}; }
};

// Writes at most capacity - 1 characters and a terminating 0 (nothing when
// capacity is 0). Returns the characters written.
size_t FormatWideText(wchar_t* out, size_t capacity, const wchar_t* format, const TEXT_ARG* args, size_t argCount);
