/*
 * Splits car parameter text into words, braces and numbers. A stream is first filled from a file
 * or a string, which also rewinds it; the readers then share its one position and move it forward.
 * ReadParamNumber takes a word from ReadCarToken and hands it to ParseParamNumber, while
 * ScanParamInt reads the text directly and so stops at a comma or comment that ReadCarToken would
 * skip.
 */
#include "vehicle/parameter_tokenizer.h"

#include "platform/file_access.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdlib.h>

bool LoadParamStream(PARAM_STREAM* stream, FILE* file) {
    stream->text.clear();
    stream->pos = 0;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) stream->text.append(chunk, got);
    // fread returns 0 both at the end and on an error, so the error flag is what tells a complete
    // text from a truncated one.
    return !std::ferror(file);
}

void SetParamStreamText(PARAM_STREAM* stream, std::string_view text) {
    stream->text.assign(text);
    stream->pos = 0;
}

static bool IsTokenEnd(int c) {
    return c == PARAM_END || IsParamBlank(c) || c == ',' || c == ';' || c == '{' || c == '}';
}

int ReadCarToken(char buffer[PARAM_TOKEN_SIZE], PARAM_STREAM* stream) {
    buffer[0] = '\0';
    for (;;) {
        int c = ParamPeek(stream);
        if (IsParamBlank(c) || c == ',') {
            stream->pos++;
        } else if (c == ';') {
            if (stream->pos + 1 < stream->text.size() && stream->text[stream->pos + 1] == ')') {
                stream->pos += 2;  // ";)": text that older readers ignore
                continue;
            }
            while (c != PARAM_END && c != '\n') c = ParamGet(stream);
        } else {
            break;
        }
    }
    int c = ParamPeek(stream);
    if (c == PARAM_END) return 0;
    if (c == '{' || c == '}') {
        buffer[0] = (char)ParamGet(stream);
        buffer[1] = '\0';
        return 1;
    }
    int length = 0;
    while (!IsTokenEnd(ParamPeek(stream))) {
        // One slot stays free for the terminator: a 255-character token still fits and the next
        // character throws.
        if (length == PARAM_TOKEN_SIZE - 1)
            ThrowAssetError("Initialisation Error", "Car parameter token is too long");
        buffer[length++] = (char)ParamGet(stream);
    }
    buffer[length] = '\0';
    return 1;
}

static int UpperAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

int CarTokenEquals(const char* a, const char* b) {
    size_t n = std::strlen(a);
    if (n != std::strlen(b)) return 0;
    for (size_t i = 0; i < n; i++)
        if (UpperAscii((unsigned char)a[i]) != UpperAscii((unsigned char)b[i])) return 0;
    return 1;
}

bool ScanParamInt(PARAM_STREAM* stream, int32_t* out) {
    while (IsParamBlank(ParamPeek(stream))) stream->pos++;
    bool negative = false;
    int c = ParamPeek(stream);
    if (c == '+' || c == '-') {
        negative = c == '-';
        stream->pos++;
    }
    int64_t value = 0;
    bool digits = false, overflow = false;
    while ((c = ParamPeek(stream)) >= '0' && c <= '9') {
        stream->pos++;
        digits = true;
        // Digits after an overflow are still consumed but no longer added, so the 64-bit value
        // cannot wrap. The limit is one above INT32_MAX to let -2147483648 through; the same
        // digits without the minus fail further down.
        if (!overflow) {
            value = value * 10 + (c - '0');
            if (value > (int64_t)INT32_MAX + 1) overflow = true;
        }
    }
    if (!digits || overflow) return false;
    if (negative) value = -value;
    if (value > INT32_MAX) return false;
    *out = (int32_t)value;
    return true;
}

// strtod in the C locale, for the rare prefixes std::from_chars reports as out of range.
static double StrtodC(const std::string& text) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

double ParseParamNumber(const char* token) {
    const char* begin = token;
    const char* end = token + std::strlen(token);
    // from_chars takes a leading minus but no plus, so the plus is dropped here. A second sign
    // must then be refused, or +-5 would parse as -5.
    if (*begin == '+') {
        begin++;
        if (*begin == '+' || *begin == '-') return 0.0;
    }
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return 0.0;
    // from_chars leaves value untouched in this case, so strtod decides over the same prefix:
    // 1e999 becomes infinity and 1e-999 becomes 0.
    if (ec == std::errc::result_out_of_range) return StrtodC(std::string(begin, ptr));
    return value;
}

bool ReadParamNumber(PARAM_STREAM* stream, float* out, const char* label) {
    *out = 0.0f;
    char token[PARAM_TOKEN_SIZE];
    if (!ReadCarToken(token, stream)) return false;
    double value = ParseParamNumber(token);
    // Doubles from FLT_MAX plus half a step upward round to infinity as floats.
    constexpr double kFloatOverflow = 0x1.ffffffp127;
    // 1e39 is a finite double but lies above the largest float, so it fails here too.
    if (!std::isfinite(value) || std::fabs(value) >= kFloatOverflow) {
        std::fprintf(stderr, "%s: invalid numeric value %s\n", label, token);
        return false;
    }
    *out = (float)value;
    return true;
}
