// The player's progress: the three save files that keep it ("progress.dat",
// the custom arenas' stunt records and "custom-progress.txt"), the star
// record of the arena being raced, and the rules that turn progress into
// selectable cars and unlocked track variants. The progress bits and tier
// tests are in race/progress_flags.h; LoadProgress, SaveProgress,
// SelectStuntArenaProgress and RestoreParkedStarProgress are declared with
// the race services (race/race_services.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "race/race_services.h"

constexpr int32_t STOCK_ARENA_LEVEL = 15;
constexpr size_t PROGRESS_FILE_SIZE = 136;   // "KTP1", GAME_PROGRESS, STAR_PROGRESS

// While a custom arena is current: its level index, and the stock arena's
// record parked until it is put back. -1 otherwise.
extern int32_t gCustomArenaLevel;
extern STAR_PROGRESS gParkedStarProgress;
// The counts LoadStuntArenaProgress last filled for a menu.
extern int32_t gArenaStarTotal;
extern int32_t gArenaStarsCollected;

// collected <= total <= 64 (unsigned), and the first `collected` ids are
// unique and below both 128 and total. The CRC is not looked at.
bool ValidateStarProgress(const STAR_PROGRESS& record);
// The stock arena's record (current or parked) is complete: total at least
// 1, collected equal to total, and valid.
bool IsStockArenaComplete();

// Recomputes every car's SELECTABLE flag, then the level unlocks, and takes
// the variant bits from every level that is not installed.
void RefreshCarAvailability();
// The level unlock bits from the cup tiers' progress (or all of them in the
// all-tracks mode).
void RefreshLevelUnlocks();

// Fills gArenaStarTotal and gArenaStarsCollected for the level's arena.
void LoadStuntArenaProgress(int32_t level);
// "<save folder>/stunts/<level folder>.dat"; empty for an invalid index.
std::string GetStuntRecordPath(int32_t level);
const char* CustomProgressFileName();   // "custom-progress.txt"

// The CRC words of the two records: of everything after their own crc field.
uint32_t StarProgressCrc(const STAR_PROGRESS& record);
uint32_t GameProgressCrc(const GAME_PROGRESS& progress);

// The files' images. The readers take any bytes: a wrong size, magic, CRC or
// an invalid star record gives false and leaves the outputs untouched.
std::string BuildProgressImage(const GAME_PROGRESS& game, const STAR_PROGRESS& stars);
bool ReadProgressImage(std::string_view bytes, GAME_PROGRESS* game, STAR_PROGRESS* stars);
bool ReadStuntRecordImage(std::string_view bytes, STAR_PROGRESS* record);
// One line per level index from 20 to the last level: the normalised path
// quoted with '"' and '\' escapes, a space, the progress bits.
std::string BuildCustomProgressText();
// Reads quoted-path and number pairs until one fails; a path that names a
// level above 19 sets its progress bits to the number's low 7 bits.
void ReadCustomProgressText(std::string_view text);
