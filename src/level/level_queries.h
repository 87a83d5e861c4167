// Queries on the level table (level/level_table.h): lookup, selectability per
// game mode, variant unlocks, installed files, file and best-times paths, and
// which game modes and cups the installed content can play.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "level/level_table.h"

// Result buffer of GetLevelFilePath and GetBestTimesPath; each call overwrites it.
extern char gLevelPathBuffer[LEVEL_PATH_SIZE];

// 0..20 the stock row, 21..gLevelCount-1 the custom row, otherwise null.
LEVEL_ENTRY* GetLevelEntry(int32_t index);
// The first index whose normalised row path equals the normalised argument, or
// whose folder equals the argument, ignoring case; -1 when none.
int32_t FindLevelIndex(const char* pathOrFolder);

bool IsLevelSelectable(int32_t index);
// Variant unlocks. While the cup track picker, the online menus, an online
// session or the split-screen set-up is open an installed level is unlocked in
// every variant; otherwise all bits of the variant's mask must be set.
bool IsLevelNormalUnlocked(int32_t index);            // mask 0x02
bool IsLevelReversedUnlocked(int32_t index);          // reversed folder, mask 0x0A
bool IsLevelMirrorUnlocked(int32_t index);            // mask 0x06
bool IsLevelReversedMirrorUnlocked(int32_t index);    // reversed folder, mask 0x16
bool IsLevelVariantUnlocked(int32_t index, bool mirrored, bool reversed);  // 0x02/0x06/0x0A/0x12
void LockLevelVariants(int32_t index);                // clears bits 0x1E

// mode bit 0 set: "<path>\<folder>.<name>", else "<path>\<name>"; a reversed
// request uses the "reversed" subfolder when that file exists, else the normal
// file. Null for an invalid index.
const char* GetLevelFilePath(int32_t index, bool reversed, const char* name, int32_t mode);
bool HasReversedFolder(int32_t index);
bool IsLevelInstalled(int32_t index);                 // .inf, .w and .ncp open

// "<save folder>/times/<Normal|Reverse|Mirror|ReverseMirror>/<folder>.<ext>";
// a path only: reading creates nothing (the save makes the folder). Null for an
// invalid index.
const char* GetBestTimesPath(int32_t index, bool reversed, bool mirrored, const char* ext);
// Resets gBestTimes to 30-minute defaults and reads the level's best-times
// file over it. The variant flags in GetBestTimesPath's order.
void LoadBestTimes(int32_t index, bool reversed, bool mirrored);
// A best-times name or car field (which may lack a terminator) as text.
std::string BestTimesText(const char* field, size_t size);
template <size_t N> std::string BestTimesText(const char (&field)[N]) { return BestTimesText(field, N); }

int32_t* GetLevelProgressFlags(int32_t index);
bool IsCupPlayable(int32_t cup);
int32_t FindFirstLevelForMode(int32_t gameMode);
bool IsGameModeAvailable(int32_t gameMode);
