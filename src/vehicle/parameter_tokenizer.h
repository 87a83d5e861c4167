// The tokenizer shared by the car parameter reader and the level information
// reader. The whole file is read into memory first, so CRLF and LF files,
// files on disk and texts in memory all go through the same code.
//
// Tokens: blanks (space, tab, line feed, vertical tab, form feed, carriage
// return) and ',' separate; ';' starts a comment to the end of the line, except
// ";)", which is skipped like a blank; '{' and '}' are tokens of their own.
// Numbers are read in the C locale whatever the process locale is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

constexpr int PARAM_TOKEN_SIZE = 256;  // 255 characters and the terminator
constexpr int PARAM_END = -1;          // ParamPeek/ParamGet at the end of the text

struct PARAM_STREAM {
    std::string text;
    size_t pos = 0;
};

// Reads the rest of an opened file into the stream (the file stays open).
// False on a read error.
bool LoadParamStream(PARAM_STREAM* stream, FILE* file);
void SetParamStreamText(PARAM_STREAM* stream, std::string_view text);

inline int ParamPeek(const PARAM_STREAM* s) {
    return s->pos < s->text.size() ? (unsigned char)s->text[s->pos] : PARAM_END;
}
inline int ParamGet(PARAM_STREAM* s) {
    return s->pos < s->text.size() ? (unsigned char)s->text[s->pos++] : PARAM_END;
}
inline bool IsParamBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Next token into buffer; 0 at the end of the text (buffer empty), else 1.
// A 256th character is fatal: "Initialisation Error: Car parameter token is too long".
int ReadCarToken(char buffer[PARAM_TOKEN_SIZE], PARAM_STREAM* stream);

// Equal length and equal characters after upper-casing.
int CarTokenEquals(const char* a, const char* b);

// A signed decimal read straight from the text after optional blanks (no
// commas, no comments), like "%d". False when no integer is there or it does
// not fit in 32 bits.
bool ScanParamInt(PARAM_STREAM* stream, int32_t* out);

// The longest decimal floating-point prefix of a token: "1.8f" -> 1.8,
// "42.5.0" -> 42.5, "f" -> 0. Overflow gives +-infinity, like strtod.
double ParseParamNumber(const char* token);

// Next token as a number. The value is set to 0 first; fails at the end of the
// text, and when the number is not finite as a double or as a float, after
// printing "<label>: invalid numeric value <token>" to stderr.
bool ReadParamNumber(PARAM_STREAM* stream, float* out, const char* label);
