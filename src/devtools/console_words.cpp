/*
 * Splits a console line into words at white space and reads a word strictly as a 32-bit decimal
 * number, answering false for a word that does not fit.
 */
#include "devtools/console_words.h"

#include <limits>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

std::vector<std::string> SplitConsoleWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsSpace(line[i])) ++i;
        if (i > start) words.emplace_back(line, start, i - start);
    }
    return words;
}

bool ParseConsoleNumber(const std::string& word, int32_t* value)
{
    size_t i = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (negative) i = 1;
    if (i == word.size()) return false;
    int64_t magnitude = 0;
    // Negative words may reach one further: "-2147483648" passes, "2147483648" does not.
    const int64_t limit =
        negative ? -int64_t(std::numeric_limits<int32_t>::min()) : int64_t(std::numeric_limits<int32_t>::max());
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value stays near ten times the limit at most and
        // cannot overflow, however long the word is.
        if (magnitude > limit) return false;
    }
    *value = int32_t(negative ? -magnitude : magnitude);
    return true;
}

bool ParseConsoleNumberIn(const std::string& word, int32_t low, int32_t high, int32_t* value)
{
    // Read into a local first, so the caller's value stays untouched when the number is out of
    // range.
    int32_t read = 0;
    if (!ParseConsoleNumber(word, &read) || read < low || read > high) return false;
    *value = read;
    return true;
}
