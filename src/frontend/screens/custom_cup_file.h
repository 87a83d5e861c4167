// Custom championships and their one-line text file: a name and one to ten
// rounds, each a race track with its laps, the CPU drivers' car rating and
// the mirrored and reversed variants.
//
//   KTCUP 2 "Autumn Series" 2 "track_00" 3 -2 0 1 "marlowisk" 5 1 0 0
//
// Items are separated by single spaces when written and by any white space
// when read; a double quote or a backslash inside a quoted string is preceded
// by a backslash. Version 1 files have no variant numbers (both read as 0).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t CUSTOM_CUP_FILE_LIMIT = 4096;   // bytes of a championship file
constexpr int32_t CUSTOM_CUP_NAME_MAX = 24;
constexpr int32_t CUSTOM_CUP_MAX_ROUNDS = 10;
constexpr int32_t CUSTOM_CUP_MAX_LAPS = 20;

// The bot category of a round: the rating of the player's car, any rating,
// or one rating 0 (Rookie) .. 4 (Pro).
constexpr int32_t CUP_BOTS_SAME_AS_PLAYER = -2;
constexpr int32_t CUP_BOTS_ANY = -1;

struct CustomCupRound {
    std::string track;                   // the level's folder name
    int32_t laps = 3;                    // 1..20
    int32_t botCategory = CUP_BOTS_SAME_AS_PLAYER;   // -2..4
    int32_t mirrored = 0;                // 0 or 1
    int32_t reversed = 0;                // 0 or 1
};

struct CustomCup {
    std::string name;                    // 1..24 printable characters, not all spaces
    std::vector<CustomCupRound> rounds;  // 1..10
    std::string filePath;                // the file it was read from or last saved to; empty when never saved
};

// The championship of a file's text (its file path empty). Throws
// runtime_error "Championship file too large.", "Invalid championship file.",
// "Incomplete championship file.", "Incomplete track variant.",
// "Unexpected championship data." or a message of ValidateCustomCup.
CustomCup ReadCustomCup(std::string_view text);
// The text only, without validating: the throws of ReadCustomCup but the last.
// (ReadCustomCup is this and ValidateCustomCup.)
CustomCup ParseCustomCup(std::string_view text);
// Version 2 text without a line feed: "KTCUP 2 " first.
std::string WriteCustomCup(const CustomCup& cup);
// Throws runtime_error with the first failing rule's message:
//   "Use a name (1-24 characters) and 1-10 tracks."
//   "Invalid championship name."
//   per round: "Missing race track: <folder>" (no installed race track of
//   that folder), "Invalid laps or bot category.", "Invalid track variant.",
//   "No AI cars installed for a selected category." (a rating 0..4 with no
//   car that may race as a CPU car).
void ValidateCustomCup(const CustomCup& cup);
// The text of a string as the writer quotes it.
std::string QuoteCustomCupString(std::string_view text);
