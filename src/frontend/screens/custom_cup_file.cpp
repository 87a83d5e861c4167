/*
 * Turns a custom championship into one line of text and back, and decides whether one may be used.
 * Reading runs in two stages: ParseCustomCup takes the text apart with a CupTextReader and checks
 * its form, then ValidateCustomCup checks the values against the installed tracks and cars.
 * Writing does no checks of its own, so a cup that can be written may still be refused when read.
 * Failures are thrown as std::runtime_error, with a message meant for display.
 */
#include "frontend/screens/custom_cup_file.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "level/level_queries.h"
#include "level/level_table.h"
#include "vehicle/car_info.h"
#include "vehicle/opponent_choice.h"

namespace {

constexpr std::string_view kMagic = "KTCUP";

// A fixed set of characters instead of std::isspace, whose answer depends on the locale and which
// must not be given negative char values.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A cursor over the text; each read skips the white space before its item
// and reports false when the item is not there.
class CupTextReader {
public:
    // Holds only a view, so the text must outlive the reader.
    explicit CupTextReader(std::string_view text) : text_(text) {}

    void SkipSpace() {
        while (at_ < text_.size() && IsSpace(text_[at_])) at_++;
    }
    // Skips trailing white space first, so a line break at the end of the file does not count as
    // extra data.
    bool AtEnd() {
        SkipSpace();
        return at_ >= text_.size();
    }
    // A run of characters up to the next white space.
    bool Word(std::string& word) {
        SkipSpace();
        const size_t start = at_;
        while (at_ < text_.size() && !IsSpace(text_[at_])) at_++;
        word.assign(text_.substr(start, at_ - start));
        return at_ > start;
    }
    // A decimal number with an optional sign that fits 32 bits; it ends at
    // the first character that is not a digit.
    bool Number(int32_t& value) {
        // The position moves past the number only on success. The text "3x" gives 3 and leaves the
        // x for the next read.
        SkipSpace();
        size_t p = at_;
        bool negative = false;
        if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) negative = text_[p++] == '-';
        const size_t digits = p;
        int64_t magnitude = 0;
        while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') {
            magnitude = magnitude * 10 + (text_[p++] - '0');
            // Stopping here keeps the 64-bit sum from overflowing on long runs of digits. The
            // limit is one above the largest int32_t so that -2147483648 can still be read; the
            // same number without the minus is refused further down.
            if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
        }
        // A sign alone is not a number.
        if (p == digits) return false;
        const int64_t signedValue = negative ? -magnitude : magnitude;
        if (signedValue > std::numeric_limits<int32_t>::max()) return false;
        value = static_cast<int32_t>(signedValue);
        at_ = p;
        return true;
    }
    // A string in double quotes; a backslash takes the next character as it is.
    bool Quoted(std::string& value) {
        SkipSpace();
        // Text without an opening quote is not taken as a string.
        if (at_ >= text_.size() || text_[at_] != '"') return false;
        value.clear();
        for (size_t p = at_ + 1; p < text_.size(); p++) {
            char c = text_[p];
            if (c == '"') {
                at_ = p + 1;
                return true;
            }
            if (c == '\\') {
                // A backslash as the very last character has nothing to protect, so the string
                // counts as unclosed. On failure the value may hold the part read so far.
                if (++p >= text_.size()) return false;
                c = text_[p];
            }
            value.push_back(c);
        }
        return false;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

bool IsRaceTrackKind(LEVEL_KIND kind) { return kind == LEVEL_KIND_RACE || kind == LEVEL_KIND_CUSTOM_RACE; }

// An unknown folder gives no level entry, which is tested before its kind is read.
bool IsInstalledRaceTrack(const std::string& folder) {
    const int32_t level = FindLevelIndex(folder.c_str());
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    return row && IsRaceTrackKind(row->kind) && IsLevelInstalled(level);
}

// Without a car table the loop does not run and the answer is false.
bool HasEligibleCarOfRating(int32_t rating) {
    for (int32_t car = 0; gCarInfo && car < gCarCount; car++)
        if (IsCarRandomEligible(car) && gCarInfo[car].rating == rating) return true;
    return false;
}

// Variants are kept as whole numbers, not bool, so that a 2 or -1 from a file can still be told
// apart and refused.
bool IsVariantFlag(int32_t value) { return value == 0 || value == 1; }

} // namespace

// The counterpart of CupTextReader::Quoted: a"b is written as "a\"b", and a backslash is doubled,
// so any text reads back unchanged.
std::string QuoteCustomCupString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// Checks the form only; an empty name or an unknown track gets through and is left to
// ValidateCustomCup.
CustomCup ParseCustomCup(std::string_view text) {
    if (text.size() > CUSTOM_CUP_FILE_LIMIT) Fail("Championship file too large.");
    CupTextReader reader(text);
    CustomCup cup;
    std::string word;
    int32_t version = 0, count = 0;
    // The reads run left to right and stop at the first failure. The count is bounded before it is
    // used as a size, so a huge number cannot cause a huge allocation.
    if (!reader.Word(word) || word != kMagic || !reader.Number(version) || (version != 1 && version != 2) ||
        !reader.Quoted(cup.name) || !reader.Number(count) || count < 1 || count > CUSTOM_CUP_MAX_ROUNDS)
        Fail("Invalid championship file.");
    cup.rounds.resize(size_t(count));
    for (CustomCupRound& round : cup.rounds) {
        if (!reader.Quoted(round.track) || !reader.Number(round.laps) || !reader.Number(round.botCategory))
            Fail("Incomplete championship file.");
        // Version 1 ends a round after the bot category, so both variants stay off; version 2 must
        // supply them.
        round.mirrored = round.reversed = 0;
        if (version == 2 && (!reader.Number(round.mirrored) || !reader.Number(round.reversed)))
            Fail("Incomplete track variant.");
    }
    if (!reader.AtEnd()) Fail("Unexpected championship data.");
    return cup;
}

CustomCup ReadCustomCup(std::string_view text) {
    CustomCup cup = ParseCustomCup(text);
    ValidateCustomCup(cup);
    return cup;
}

// Writes version 2. A cup "Cup" with one round on "toys", 3 laps, category 0, reversed only,
// becomes: KTCUP 2 "Cup" 1 "toys" 3 0 0 1
std::string WriteCustomCup(const CustomCup& cup) {
    std::string text = "KTCUP 2 " + QuoteCustomCupString(cup.name) + " " + std::to_string(cup.rounds.size());
    for (const CustomCupRound& round : cup.rounds) {
        text += " " + QuoteCustomCupString(round.track);
        // The same order in which ParseCustomCup reads them; changing one side alone would mix up
        // the values.
        for (const int32_t value : {round.laps, round.botCategory, round.mirrored, round.reversed})
            text += " " + std::to_string(value);
    }
    return text;
}

// Throws at the first rule broken and returns normally when all hold. The result depends on the
// installed tracks and cars, so a cup accepted on one installation can be refused on another.
void ValidateCustomCup(const CustomCup& cup) {
    const bool allSpaces = cup.name.find_first_not_of(' ') == std::string::npos;
    if (cup.name.empty() || cup.name.size() > size_t(CUSTOM_CUP_NAME_MAX) || allSpaces || cup.rounds.empty() ||
        cup.rounds.size() > size_t(CUSTOM_CUP_MAX_ROUNDS))
        Fail("Use a name (1-24 characters) and 1-10 tracks.");
    for (const char c : cup.name)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) Fail("Invalid championship name.");
    for (const CustomCupRound& round : cup.rounds) {
        if (!IsInstalledRaceTrack(round.track)) throw std::runtime_error("Missing race track: " + round.track);
        if (round.laps < 1 || round.laps > CUSTOM_CUP_MAX_LAPS || round.botCategory < CUP_BOTS_SAME_AS_PLAYER ||
            round.botCategory > 4)
            Fail("Invalid laps or bot category.");
        if (!IsVariantFlag(round.mirrored) || !IsVariantFlag(round.reversed)) Fail("Invalid track variant.");
        // Only a fixed rating needs a car to exist for it; the negative categories name none.
        if (round.botCategory >= 0 && !HasEligibleCarOfRating(round.botCategory))
            Fail("No AI cars installed for a selected category.");
    }
}
