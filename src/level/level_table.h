// The level table: 21 stock rows (indices 0..20) and up to 235 custom rows
// (indices 21..255) found under levels/ at start-up. Everything else names a
// level by its index into this table (see level/level_queries.h).
#pragma once
#include <cstdarg>
#include <cstdint>

constexpr int32_t LEVEL_STOCK_COUNT = 21;
constexpr int32_t LEVEL_CUSTOM_MAX = 235;
constexpr int32_t LEVEL_MAX = LEVEL_STOCK_COUNT + LEVEL_CUSTOM_MAX;  // 256
constexpr int32_t LEVEL_PATH_SIZE = 260;
constexpr int32_t LEVEL_FOLDER_SIZE = 16;      // 15 characters and the terminator
constexpr int32_t LEVEL_NAME_SIZE = 64;

enum LEVEL_KIND : int32_t {
    LEVEL_KIND_INTRO = -1,
    LEVEL_KIND_RACE = 0,          // stock race track
    LEVEL_KIND_BATTLE = 1,
    LEVEL_KIND_STUNT = 2,
    LEVEL_KIND_CUSTOM_RACE = 3,
    LEVEL_KIND_FRONTEND = 4,
};

// Row flags. Progress rewrites the unlock bits at run time.
enum : uint32_t {
    LEVEL_OPEN = 0x01,                   // selectable without progress
    LEVEL_NORMAL_UNLOCKED = 0x02,
    LEVEL_MIRROR_UNLOCKED = 0x04,
    LEVEL_REVERSED_UNLOCKED = 0x08,
    LEVEL_REVERSED_MIRROR_UNLOCKED = 0x10,
    LEVEL_HIDDEN_WHEN_ORDERED = 0x20,    // the track selection clears 0x01 on these rows
};

struct LEVEL_ENTRY {
    char folder[LEVEL_FOLDER_SIZE];
    char path[LEVEL_PATH_SIZE];          // "D:\levels\<folder>"
    wchar_t displayName[LEVEL_NAME_SIZE];
    float lapLength;                     // position-node lap length / 200; 0 unknown
    uint32_t flags;
    int32_t cupTier;                     // 1..4 for the stock cup levels, -1 otherwise
    LEVEL_KIND kind;
    int32_t challengeMs;
    int32_t challengeReversedMs;
};

extern LEVEL_ENTRY gLevelTable[LEVEL_STOCK_COUNT];
extern LEVEL_ENTRY gCustomLevels[LEVEL_CUSTOM_MAX];
extern LEVEL_ENTRY* gCustomLevelBase;    // the row of index 21
// 21 plus the number of custom levels; the level count of the session record.
extern int32_t& gLevelCount;
// 1 when the complete stock content is installed: progression locks content
// only then, and treats everything installed as available otherwise.
extern int32_t gFullInstallation;
// The same flag as the progress code reads it: progress bits are earned and
// saved only while it is set.
extern int32_t& gStockProgressActive;

// Puts the stock rows back to their initial values, empties the custom rows and
// sets the level count to 21.
void ResetLevelTable();

// vsnprintf into a 260-byte buffer, truncating.
void FormatLevelPath(char (&buffer)[LEVEL_PATH_SIZE], const char* format, ...)
    __attribute__((format(printf, 2, 3)));
