/*
 * Builds wide text from a format and an array of typed arguments, and turns wide text into UTF-8.
 * FormatWideText walks the format, has ParseConversion read each conversion into a Conversion
 * record, and hands the matching argument to the Put function for its type. All output goes
 * through one Writer, which drops what does not fit, so the Put functions need no bounds checks of
 * their own. Only real numbers reach snprintf, with a format rebuilt from the parsed flags.
 */
#include "platform/text_format.h"

#include <algorithm>
#include <cstdio>

namespace {

struct Writer {
    wchar_t* out;
    size_t capacity;
    size_t length = 0;
    void Put(wchar_t c)
    {
        // One place is kept for the terminating 0: with capacity 4 at most 3 characters are
        // stored. Dropped characters are not counted in length.
        if (length + 1 < capacity) out[length++] = c;
    }
    void Repeat(wchar_t c, int count)
    {
        for (int k = 0; k < count; ++k) Put(c);
    }
};

// One code point of UTF-8 text; a byte that starts no valid sequence stands
// for itself.
const char* NextCodePoint(const char* s, uint32_t& cp)
{
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    int extra = 0;
    if (u[0] >= 0xF0 && u[0] < 0xF5) { cp = u[0] & 0x07; extra = 3; }
    else if (u[0] >= 0xE0 && u[0] < 0xF0) { cp = u[0] & 0x0F; extra = 2; }
    else if (u[0] >= 0xC2 && u[0] < 0xE0) { cp = u[0] & 0x1F; extra = 1; }
    // A 0 byte fails this test and ends the loop at once, so a sequence cut off by the end of the
    // text is not read past its terminator.
    for (int k = 1; k <= extra; ++k)
        if ((u[k] & 0xC0) != 0x80) extra = 0;
    if (extra == 0) {
        cp = u[0];
        return s + 1;
    }
    // The bytes C3 A9 start with cp = 3 and give (3 << 6) | 0x29 = 0xE9.
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (u[k] & 0x3F);
    return s + 1 + extra;
}

enum Length { LENGTH_16, LENGTH_32, LENGTH_64 };

struct Conversion {
    bool left = false, zero = false, plus = false, space = false;
    int width = 0;
    int precision = -1;   // none
    Length length = LENGTH_32;
    wchar_t type = 0;
};

constexpr int kMaxWidth = 99;
constexpr int kMaxPrecision = 4096;

int ReadCount(const wchar_t*& f, int limit)
{
    // The limit is applied at every digit, so a long run of digits cannot overflow: with limit 99,
    // "250" goes 2, 25, 99. No digits give 0, which makes "%.f" a precision of 0.
    int value = 0;
    while (*f >= L'0' && *f <= L'9') value = std::min(limit, value * 10 + int(*f++ - L'0'));
    return value;
}

// Parses the conversion after '%'; false when it is not one this formatter knows.
bool ParseConversion(const wchar_t*& f, Conversion& c)
{
    for (;; ++f) {
        if (*f == L'-') c.left = true;
        else if (*f == L'0') c.zero = true;
        else if (*f == L'+') c.plus = true;
        else if (*f == L' ') c.space = true;
        else break;
    }
    c.width = ReadCount(f, kMaxWidth);
    if (*f == L'.') {
        ++f;
        c.precision = ReadCount(f, kMaxPrecision);
    }
    if (*f == L'h') {
        c.length = LENGTH_16;
        ++f;
    } else if (f[0] == L'l' && f[1] == L'l') {
        c.length = LENGTH_64;
        f += 2;
    } else if (*f == L'l') {
        ++f;
    } else if (f[0] == L'I' && f[1] == L'6' && f[2] == L'4') {
        c.length = LENGTH_64;
        f += 3;
    }
    // f stays on the type character; the loop in FormatWideText steps past it.
    c.type = *f;
    switch (c.type) {
    case L's': case L'S': case L'c': case L'd': case L'i': case L'u':
    case L'x': case L'X': case L'f': case L'e': case L'g':
        return true;
    default:
        return false;
    }
}

// A field of `length` characters written by `body`, padded to the width.
template <typename Body>
void PutField(Writer& w, const Conversion& c, int length, Body body)
{
    // `length` must be the number of characters `body` puts, or the padding is wrong. Text longer
    // than the width is not cut.
    const int pad = std::max(0, c.width - length);
    if (!c.left) w.Repeat(L' ', pad);
    body();
    if (c.left) w.Repeat(L' ', pad);
}

void PutWideText(Writer& w, const Conversion& c, const wchar_t* s)
{
    int n = 0;
    while (s[n] && (c.precision < 0 || n < c.precision)) ++n;
    PutField(w, c, n, [&] {
        for (int k = 0; k < n; ++k) w.Put(s[k]);
    });
}

void PutNarrowText(Writer& w, const Conversion& c, const char* s)
{
    int n = 0;
    uint32_t cp;
    // Width and precision count code points, not bytes, so a first pass counts them and a second
    // one writes them.
    for (const char* p = s; *p && (c.precision < 0 || n < c.precision); ++n) p = NextCodePoint(p, cp);
    PutField(w, c, n, [&] {
        const char* p = s;
        for (int k = 0; k < n; ++k) {
            p = NextCodePoint(p, cp);
            w.Put(wchar_t(cp));
        }
    });
}

void PutInteger(Writer& w, const Conversion& c, int64_t raw)
{
    // Cut to the conversion's width, as the format's own platform did.
    bool negative = false;
    uint64_t magnitude;
    const bool isSigned = c.type == L'd' || c.type == L'i';
    if (isSigned) {
        // The narrowing cast also sets the sign: %hd of 65535 prints -1.
        const int64_t v = c.length == LENGTH_16 ? int64_t(int16_t(raw))
                        : c.length == LENGTH_32 ? int64_t(int32_t(raw))
                                                : raw;
        negative = v < 0;
        // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude no
        // int64_t can hold.
        magnitude = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    } else {
        magnitude = c.length == LENGTH_16 ? uint64_t(uint16_t(raw))
                  : c.length == LENGTH_32 ? uint64_t(uint32_t(raw))
                                          : uint64_t(raw);
    }
    const unsigned base = (c.type == L'x' || c.type == L'X') ? 16 : 10;
    const wchar_t* digitSet = c.type == L'X' ? L"0123456789ABCDEF" : L"0123456789abcdef";
    // The longest value, a 64-bit one in decimal, has 20 digits.
    wchar_t digits[24];
    int n = 0;
    // A precision of 0 prints the value 0 with no digits; otherwise the loop runs at least once
    // and gives "0".
    if (magnitude != 0 || c.precision != 0) {
        do {
            digits[n++] = digitSet[magnitude % base];
            magnitude /= base;
        } while (magnitude);
    }
    // "%.3d" of 7 has one digit and gets two zeros: "007". Without a precision the difference is
    // negative and no zeros are added.
    const int zeros = std::max(0, std::min(c.precision, kMaxWidth) - n);
    const wchar_t sign = negative ? L'-' : (isSigned && c.plus) ? L'+' : (isSigned && c.space) ? L' ' : 0;
    const int length = n + zeros + (sign ? 1 : 0);
    const int pad = std::max(0, c.width - length);
    // A precision or left-justifying turns the 0 flag off. Padding zeros go after the sign: "%05d"
    // of -42 has length 3 and pad 2, and prints "-0042".
    const bool zeroPad = c.zero && !c.left && c.precision < 0;
    if (!c.left && !zeroPad) w.Repeat(L' ', pad);
    if (sign) w.Put(sign);
    if (zeroPad) w.Repeat(L'0', pad);
    w.Repeat(L'0', zeros);
    while (n) w.Put(digits[--n]);
    if (c.left) w.Repeat(L' ', pad);
}

void PutReal(Writer& w, const Conversion& c, double v)
{
    char format[16];
    int k = 0;
    format[k++] = '%';
    if (c.left) format[k++] = '-';
    if (c.zero) format[k++] = '0';
    if (c.plus) format[k++] = '+';
    if (c.space) format[k++] = ' ';
    // Width and precision are passed as arguments, so the format takes at most nine characters and
    // its 0.
    format[k++] = '*';
    format[k++] = '.';
    format[k++] = '*';
    format[k++] = char(c.type);
    format[k] = 0;
    char text[512];
    // The cap keeps the number within the buffer: the largest double in f form has 309 digits
    // before the point, which with a sign, the point and 40 decimals makes 351 characters.
    const int precision = std::min(c.precision < 0 ? 6 : c.precision, 40);
    const int n = std::snprintf(text, sizeof text, format, c.width, precision, v);
    for (int i = 0; i < n && i < int(sizeof text) - 1; ++i) w.Put(wchar_t(text[i]));
}

}  // namespace

size_t FormatWideText(wchar_t* out, size_t capacity, const wchar_t* format, const TEXT_ARG* args, size_t argCount)
{
    if (!out || capacity == 0) return 0;
    Writer w{out, capacity};
    size_t next = 0;
    for (const wchar_t* f = format ? format : L""; *f; ++f) {
        if (*f != L'%') {
            w.Put(*f);
            continue;
        }
        const wchar_t* start = f++;
        if (*f == L'%') {
            w.Put(L'%');
            continue;
        }
        Conversion c;
        if (!ParseConversion(f, c)) {
            // Not a conversion this formatter knows: copy it as it stands.
            for (const wchar_t* k = start; k <= f && *k; ++k) w.Put(*k);
            // The loop's own step would otherwise pass the terminating 0 of a format that ends
            // inside a conversion.
            if (!*f) break;
            continue;
        }
        const TEXT_ARG* a = next < argCount ? &args[next] : nullptr;
        // Counted even when the argument turns out to be of the wrong kind, so that later
        // conversions still meet their own arguments.
        ++next;
        if (!a) continue;
        switch (c.type) {
        case L's':
            if (a->kind == TEXT_ARG::WIDE && a->wide) PutWideText(w, c, a->wide);
            break;
        case L'S':
            if (a->kind == TEXT_ARG::NARROW && a->narrow) PutNarrowText(w, c, a->narrow);
            break;
        case L'c':
            if (a->kind == TEXT_ARG::INT) {
                const wchar_t ch[2] = {wchar_t(uint32_t(a->number)), 0};
                // Printed as a one-character text with the width kept; character 0 is an empty
                // text and leaves just the padding.
                PutWideText(w, Conversion{c.left, false, false, false, c.width, -1, LENGTH_32, L's'}, ch);
            }
            break;
        case L'f': case L'e': case L'g':
            if (a->kind == TEXT_ARG::FLOAT) PutReal(w, c, a->real);
            break;
        default:
            if (a->kind == TEXT_ARG::INT) PutInteger(w, c, a->number);
            break;
        }
    }
    out[w.length] = 0;
    return w.length;
}

std::string WideToUtf8(const wchar_t* text, size_t maxBytes)
{
    std::string out;
    for (const wchar_t* p = text; p && *p; ++p) {
        uint32_t cp = static_cast<uint32_t>(*p);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        char bytes[4];
        size_t n = 0;
        if (cp < 0x80) {
            bytes[n++] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            bytes[n++] = static_cast<char>(0xC0 | (cp >> 6));
            bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // U+20AC takes this branch and becomes E2 82 AC.
            bytes[n++] = static_cast<char>(0xE0 | (cp >> 12));
            bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            bytes[n++] = static_cast<char>(0xF0 | (cp >> 18));
            bytes[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        if (out.size() + n > maxBytes) break;
        out.append(bytes, n);
    }
    return out;
}
