// Watching the Battle Tag bots: the overlay's switches that "/botdebug" sets,
// one debug line per bot and the test runs' print of those lines with the
// BOT_STATS counters. The overlay itself is drawn by the race's developer
// tools (devtools/battle_bot_overlay.h). Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "ai/battle_bots.h"

// Bit 0 draws the navigation links, bit 1 the bots.
constexpr int32_t BOT_DEBUG_OFF = 0;
constexpr int32_t BOT_DEBUG_NAV = 1;
constexpr int32_t BOT_DEBUG_PATHS = 2;
constexpr int32_t BOT_DEBUG_ALL = 3;

extern int32_t gBotDebugMode;   // BOT_DEBUG_*; 0 at start, kept across races
extern int32_t gBotDebugSlot;   // -1 all bots, else only the bot of that player slot

// "Bot <slot> pos <x y z> node <n> component <c> aim <x y z> path <cursor>/<length>"
// (with a newline) for the battle bot in player slot `slot`: its nearest
// navigation node of any component (-1 and -1 without one) and its stored aim
// even while it has none. "" when the slot holds no battle bot.
std::string FormatBotDebugLine(int32_t slot);

// In test runs (an online test role is set) prints the line of every battle
// bot on the player list, in list order, to standard error. Returns a copy of
// gBotStats in every run.
BOT_STATS PrintBotDebug();

// The three "/botdebug" lines KESTRUNE_TEST_BOT_DEBUG exercises in test runs
// once the navigation graph is built; they leave the overlay on for all bots.
void RunTestBotDebugCommands();
