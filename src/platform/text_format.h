// Wide text from a format of the text table: the one formatter of every
// formatted menu, HUD and overlay text. The formats come from the text table,
// so they are never handed to the C library's printf family, and they mean
// what they meant where they were written: %s takes a wide text, %S a narrow
// (UTF-8) text, and int and long are both 32 bits.
//
// A conversion is %[flags][width][.precision][length]type:
//   flags      '-' left-justify, '0' pad numbers with zeros, '+' and ' ' sign
//   width      a minimum field width (at most 99)
//   precision  for s and S the most characters taken from the text; for f, e
//              and g the digits (default 6); for integers the fewest digits
//   length     h (16 bits), l (32 bits, the same as none), ll or I64 (64 bits)
//   type       s S c d i u x X f e g, and %% for a percent sign
// Integers are cut to their width as on that platform: %d and %ld of
// 4294967297 print 1. Each conversion takes the next argument; one of the
// wrong kind, or none left, prints nothing. Anything else is copied as it
// stands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct TEXT_ARG {
    enum Kind { WIDE, NARROW, INT, FLOAT } kind;
    const wchar_t* wide;
    const char* narrow;
    int64_t number;
    double real;

    static TEXT_ARG Wide(const wchar_t* s) { return {WIDE, s, nullptr, 0, 0.0}; }
    static TEXT_ARG Narrow(const char* s) { return {NARROW, nullptr, s, 0, 0.0}; }
    static TEXT_ARG Int(int64_t v) { return {INT, nullptr, nullptr, v, 0.0}; }
    static TEXT_ARG Float(double v) { return {FLOAT, nullptr, nullptr, 0, v}; }
};

// Writes at most capacity - 1 characters and a terminating 0 (nothing when
// capacity is 0). Returns the characters written.
size_t FormatWideText(wchar_t* out, size_t capacity, const wchar_t* format, const TEXT_ARG* args, size_t argCount);

// Wide text as UTF-8 of at most maxBytes bytes, cut before a character that
// would not fit; surrogates and codes beyond Unicode become U+FFFD. "" for null.
std::string WideToUtf8(const wchar_t* text, size_t maxBytes);
