/*
 * Puts catalogue entries in order by display name and then path, and decodes the narrow text of
 * content files into the wide text this ordering works on. The comparison folds both names one
 * character at a time as it walks them, so no folded copies are built. None of the functions keeps
 * state, and the fold uses fixed ranges in place of the locale's rules.
 */
#include "level/catalogue_names.h"

#include <cstdint>
#include <cstring>

wchar_t FoldCatalogueChar(wchar_t c) {
    if (c >= L'A' && c <= L'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 32;                     // Latin-1 capitals
    if (c >= 0x100 && c <= 0x137) return c | 1;                        // Latin Extended-A pairs
    // From 0x139 to 0x148 the capitals are the odd codes, so 0x139 becomes 0x13A; c | 1 would
    // leave it unchanged.
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1;
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;         // Greek capitals
    if (c >= 0x410 && c <= 0x42F) return c + 32;                       // Cyrillic capitals
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

bool CompareCatalogueNames(const wchar_t* nameA, const char* pathA, const wchar_t* nameB, const char* pathB) {
    const wchar_t* a = nameA ? nameA : L"";
    const wchar_t* b = nameB ? nameB : L"";
    for (;; a++, b++) {
        wchar_t ca = FoldCatalogueChar(*a), cb = FoldCatalogueChar(*b);
        if (ca != cb) return static_cast<uint32_t>(ca) < static_cast<uint32_t>(cb);
        // A name that is a prefix of the other has already returned above, since its 0 is less
        // than any character. Reaching 0 here means the names are equal.
        if (ca == 0) break;
    }
    // Same name: the paths decide, byte by byte as unsigned values.
    return std::strcmp(pathA ? pathA : "", pathB ? pathB : "") < 0;
}

std::wstring CodePageToWide(const std::string& text) {
    std::wstring out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (c < 0x80 || extra == 0 || i + extra >= n) {
            out.push_back(static_cast<wchar_t>(c));
            i++;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: C3 89 has extra 1, so C3 & 0x1F gives
        // 3, and (3 << 6) | 9 gives 0xC9.
        uint32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; k++) {
            if ((s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(static_cast<wchar_t>(c));
            i++;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return out;
}
