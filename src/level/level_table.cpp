/*
 * Holds the storage of the level table and fills it with its starting contents. ResetLevelTable
 * copies the constant stock rows into the writable table, so flags changed at run time are undone,
 * and then clears the custom rows. The level count is a field of the session record reached
 * through a reference, so code that writes either name changes the same value.
 */
#include "level/level_table.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "race/race_services.h"

LEVEL_ENTRY gLevelTable[LEVEL_STOCK_COUNT];
LEVEL_ENTRY gCustomLevels[LEVEL_CUSTOM_MAX];
LEVEL_ENTRY* gCustomLevelBase = gCustomLevels;
int32_t& gLevelCount = gSession.levelCount;
int32_t gFullInstallation = 0;
// Another name for the same integer, so the two flags cannot differ.
int32_t& gStockProgressActive = gFullInstallation;

namespace {

struct STOCK_LEVEL_ROW {
    const char* folder;
    const wchar_t* displayName;   // empty: taken from the level's information file
    uint32_t flags;
    int32_t cupTier;
    LEVEL_KIND kind;
    int32_t challengeMs;
    int32_t challengeReversedMs;
    float lapLength;
};

// A row's position is its level index, and progress is stored by that index, so inserting or
// reordering rows would attach saved progress to other levels. Flags 0x03 mean open and normal
// unlocked; 0x22 means normal unlocked and hidden when ordered, but not open.
const STOCK_LEVEL_ROW kStockLevels[LEVEL_STOCK_COUNT] = {
    {"track_00", L"", 0x03, 1, LEVEL_KIND_RACE, 54000, 54000, 0.0f},
    {"track_01", L"", 0x00, 1, LEVEL_KIND_RACE, 24000, 24000, 0.0f},
    {"track_02", L"", 0x03, 1, LEVEL_KIND_RACE, 45000, 45000, 0.0f},
    {"track_03", L"", 0x03, 1, LEVEL_KIND_RACE, 29000, 29000, 0.0f},
    {"track_04", L"", 0x03, 2, LEVEL_KIND_RACE, 27000, 34000, 0.0f},
    {"track_05", L"", 0x00, 2, LEVEL_KIND_RACE, 30000, 30000, 0.0f},
    {"track_06", L"", 0x00, 2, LEVEL_KIND_RACE, 37000, 37000, 0.0f},
    {"track_07", L"", 0x22, 3, LEVEL_KIND_RACE, 45000, 48000, 0.0f},
    {"track_08", L"", 0x22, 3, LEVEL_KIND_RACE, 55000, 55000, 0.0f},
    {"track_09", L"", 0x00, 3, LEVEL_KIND_RACE, 61000, 59000, 0.0f},
    {"track_10", L"", 0x22, 4, LEVEL_KIND_RACE, 39000, 39000, 0.0f},
    {"track_11", L"", 0x00, 4, LEVEL_KIND_RACE, 38000, 38000, 0.0f},
    {"track_12", L"", 0x22, 4, LEVEL_KIND_RACE, 52000, 52000, 0.0f},
    {"frontend", L"FrontEnd", 0x00, -1, LEVEL_KIND_INTRO, 0, 0, 0.0f},  // kind 4 after discovery
    {"Intro", L"Intro Sequence", 0x00, -1, LEVEL_KIND_INTRO, 0, 0, 0.0f},
    {"stunts", L"", 0x00, -1, LEVEL_KIND_STUNT, 0, 0, 0.0f},
    {"track_16", L"", 0x00, -1, LEVEL_KIND_BATTLE, 0, 0, 0.0f},
    {"track_17", L"", 0x00, -1, LEVEL_KIND_BATTLE, 0, 0, 0.0f},
    {"track_18", L"", 0x00, -1, LEVEL_KIND_BATTLE, 0, 0, 0.0f},
    {"track_19", L"", 0x00, -1, LEVEL_KIND_BATTLE, 0, 0, 0.0f},
    {"track_20", L"Glimvale", 0x01, 2, LEVEL_KIND_RACE, 54000, 54000, 588.0f},
};

} // namespace

// Taking the array by reference makes the compiler reject a buffer of another size. A longer
// result is cut to 259 characters and still terminated.
void FormatLevelPath(char (&buffer)[LEVEL_PATH_SIZE], const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, LEVEL_PATH_SIZE, format, args);
    va_end(args);
}

void ResetLevelTable() {
    for (int32_t i = 0; i < LEVEL_STOCK_COUNT; i++) {
        const STOCK_LEVEL_ROW& s = kStockLevels[i];
        LEVEL_ENTRY& row = gLevelTable[i];
        // Clearing the row first also supplies the terminator for displayName: wcsncpy below
        // copies at most 63 characters and adds none when the source fills that limit.
        row = LEVEL_ENTRY{};
        std::snprintf(row.folder, sizeof row.folder, "%s", s.folder);
        FormatLevelPath(row.path, "D:\\levels\\%s", s.folder);
        std::wcsncpy(row.displayName, s.displayName, LEVEL_NAME_SIZE - 1);
        row.lapLength = s.lapLength;
        row.flags = s.flags;
        row.cupTier = s.cupTier;
        row.kind = s.kind;
        row.challengeMs = s.challengeMs;
        row.challengeReversedMs = s.challengeReversedMs;
    }
    for (LEVEL_ENTRY& row : gCustomLevels) row = LEVEL_ENTRY{};
    // GetLevelEntry reaches custom rows through this pointer, so it is aimed back at the array
    // just cleared.
    gCustomLevelBase = gCustomLevels;
    gLevelCount = LEVEL_STOCK_COUNT;
}
