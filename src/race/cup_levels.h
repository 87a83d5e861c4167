// The championship level set: the stock race levels 0..12, and level 20 (the
// console edition's extra track) while it is installed.
#pragma once
#include <cstdint>

// Level 20 is installed; set with the cup tables (InitCupTables).
extern int32_t gLevel20Installed;

bool IsCupLevelIndex(int32_t level);
