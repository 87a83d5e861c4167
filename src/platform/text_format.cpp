#include "platform/text_format.h"

namespace {

struct Writer {
    wchar_t* out;
    size_t capacity;
    size_t length = 0;
    void Put(wchar_t c)
    {
        if (length + 1 < capacity) out[length++] = c;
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
    for (int k = 1; k <= extra; ++k)
        if ((u[k] & 0xC0) != 0x80) extra = 0;
    if (extra == 0) {
        cp = u[0];
        return s + 1;
    }
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (u[k] & 0x3F);
    return s + 1 + extra;
}

void PutNumber(Writer& w, int64_t v, bool zeroPad, int width)
{
    wchar_t digits[24];
    int n = 0;
    const bool negative = v < 0;
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    do {
        digits[n++] = wchar_t(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    int used = n + (negative ? 1 : 0);
    if (!zeroPad)
        for (; used < width; ++used) w.Put(L' ');
    if (negative) w.Put(L'-');
    if (zeroPad)
        for (; used < width; ++used) w.Put(L'0');
    while (n) w.Put(digits[--n]);
}

} // namespace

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
        bool zeroPad = false;
        int width = 0;
        if (*f == L'0') {
            zeroPad = true;
            ++f;
        }
        while (*f >= L'0' && *f <= L'9' && width < 100) width = width * 10 + int(*f++ - L'0');
        const TEXT_ARG* a = next < argCount ? &args[next] : nullptr;
        if (*f == L's' || *f == L'S' || *f == L'd') {
            ++next;
            if (*f == L's' && a && a->kind == TEXT_ARG::WIDE && a->wide) {
                for (const wchar_t* s = a->wide; *s; ++s) w.Put(*s);
            } else if (*f == L'S' && a && a->kind == TEXT_ARG::NARROW && a->narrow) {
                for (const char* s = a->narrow; *s;) {
                    uint32_t cp;
                    s = NextCodePoint(s, cp);
                    w.Put(wchar_t(cp));
                }
            } else if (*f == L'd' && a && a->kind == TEXT_ARG::INT) {
                PutNumber(w, a->number, zeroPad, width);
            }
            continue;
        }
        // Not a conversion this formatter knows: copy it as it stands.
        for (const wchar_t* c = start; c <= f && *c; ++c) w.Put(*c);
        if (!*f) break;
    }
    out[w.length] = 0;
    return w.length;
}
