// The words of a console line: split at white space, numbers read as whole
// base-10 words. Used by every console command.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The words of the line in order; none for an empty or blank line.
std::vector<std::string> SplitConsoleWords(const std::string& line);
// A whole word of decimal digits with an optional leading '-' that fits in 32
// bits; false, `value` untouched, for anything else ("", "-", "+3", "9x",
// "2147483648").
bool ParseConsoleNumber(const std::string& word, int32_t* value);
// ParseConsoleNumber within low..high.
bool ParseConsoleNumberIn(const std::string& word, int32_t low, int32_t high, int32_t* value);
