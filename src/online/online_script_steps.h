// The arguments of the "ONLINE:" menu-script steps, read apart from the
// session so that the script reader's fuzz target can feed them too.
#pragma once
#include <cstdint>
#include <string>

struct RoomRulesArgument {
    int32_t players = 0, laps = 0, seconds = 0, rating = 0;
};

// "8:3:120:0": every ':' and '-' becomes a space and four integers are read
// (so "8:3:120:-1" reads rating 1). False when four cannot be read.
bool ParseRoomRulesArgument(const std::string& text, RoomRulesArgument& rules);
// The bot count of "ONLINE:CHECK:BOTS:n" (std::stoi: a text that is no number
// raises std::invalid_argument, one out of range std::out_of_range).
int32_t ParseBotCountArgument(const std::string& text);
