// The championship level set: the stock race levels 0..12, and level 20 (the
// console edition's extra track) while it is installed.
#pragma once
#include <cstdint>

// Level 20 is installed; set with the cup tables (InitCupTables).
extern int32_t gLevel20Installed;

bool IsCupLevelIndex(int32_t level);

// The stock cups 1..4 as the stock tables give them, with the console
// edition's routes when level 20 is installed. Cups 2..4 are restored from
// their first copies on every call, so repeated calls give the same routes.
// InitCupTables is declared with the race services (race/race_services.h).
