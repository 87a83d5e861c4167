/*
 * Answers questions about level table rows by combining the row's flags and kind, the menu and
 * session globals, and the files on disk. Row lookups go through GetLevelEntry, which turns a bad
 * index into null, and the callers turn that into false, null or -1. The path builders write into
 * one shared buffer, so a returned path must be used or copied before the next query that builds
 * one. Answers about installed content come from opening files at the moment of the call, not from
 * a cached result.
 */
#include "level/level_queries.h"

#include <cstdio>
#include <cstring>

#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "frontend/frontend_services.h"
#include "level/content_files.h"
#include "online/online_services.h"
#include "race/race_services.h"
#include "race/split_screen.h"
#include "vehicle/car_catalogue.h"

// IsLevelInstalled writes here too, and through it the unlock, selectability, cup and game mode
// queries, so a pointer to this buffer does not survive a call to them.
char gLevelPathBuffer[LEVEL_PATH_SIZE];

namespace {

// A null string counts as an empty one, so two nulls compare equal.
bool EqualsIgnoringCase(const char* a, const char* b) {
    return LowerAscii(a ? a : "") == LowerAscii(b ? b : "");
}

// In the menu contexts a level that is not installed still falls through to the mask test. That
// test needs the whole mask: flags 0x0A against mask 0x06 leave only 0x02, so the answer is false.
bool IsUnlocked(int32_t index, uint32_t mask) {
    const LEVEL_ENTRY* row = GetLevelEntry(index);
    if (!row) return false;
    if ((gCupTrackPickerActive || gOnlineMenusActive || gOnlineSessionActive || gSplitSetupActive) &&
        IsLevelInstalled(index))
        return true;
    return (row->flags & mask) == mask;
}

// With bit 0 of mode set, name is an extension, otherwise a whole file name. Stock row 0 with
// "inf" and bit 0 set gives D:\levels\track_00\track_00.inf, and reversed
// D:\levels\track_00\reversed\track_00.inf.
void BuildLevelFilePath(const LEVEL_ENTRY& row, bool reversed, const char* name, int32_t mode) {
    if (mode & 1)
        FormatLevelPath(gLevelPathBuffer, reversed ? "%s\\reversed\\%s.%s" : "%s\\%s.%s", row.path, row.folder, name);
    else
        FormatLevelPath(gLevelPathBuffer, reversed ? "%s\\reversed\\%s" : "%s\\%s", row.path, name);
}

} // namespace

LEVEL_ENTRY* GetLevelEntry(int32_t index) {
    if (index >= 0 && index < LEVEL_STOCK_COUNT) return &gLevelTable[index];
    // The level count lives in the session record, so the index is also held below LEVEL_MAX to
    // stay inside the custom array: 21 maps to element 0 and 255 to element 234.
    if (index >= LEVEL_STOCK_COUNT && index < gLevelCount && index < LEVEL_MAX)
        return &gCustomLevelBase[index - LEVEL_STOCK_COUNT];
    return nullptr;
}

int32_t FindLevelIndex(const char* pathOrFolder) {
    if (!pathOrFolder) return -1;
    const std::string wanted = LowerAscii(NormalizeDataPath(pathOrFolder));
    for (int32_t i = 0; i < gLevelCount; i++) {
        const LEVEL_ENTRY* row = GetLevelEntry(i);
        if (!row) break;
        // The folder is compared with the argument as given, not the normalised one. Stock rows
        // come first, so a custom level that shares a stock folder name resolves to the stock row.
        if (LowerAscii(NormalizeDataPath(row->path)) == wanted || EqualsIgnoringCase(row->folder, pathOrFolder))
            return i;
    }
    return -1;
}

// The two pickers are tested first and ignore both the open flag and the game mode. Outside them a
// row must be open, or installed in a multiplayer context, before its kind is matched to the mode.
bool IsLevelSelectable(int32_t index) {
    const LEVEL_ENTRY* row = GetLevelEntry(index);
    if (!row) return false;
    if (gBackdropPickerActive) return row->kind == LEVEL_KIND_FRONTEND && IsLevelInstalled(index);
    if (gCupTrackPickerActive)
        return (row->kind == LEVEL_KIND_RACE || row->kind == LEVEL_KIND_CUSTOM_RACE) && IsLevelInstalled(index);
    if (!(row->flags & LEVEL_OPEN) && !(IsMultiplayerContext() && IsLevelInstalled(index))) return false;
    switch (gSession.gameMode) {
    case 1: case 2: case 3: case 4: case 8:
        return row->kind == LEVEL_KIND_RACE || row->kind == LEVEL_KIND_CUSTOM_RACE;
    case 6:
        return row->kind == LEVEL_KIND_BATTLE;
    case 9:
        return row->kind == LEVEL_KIND_STUNT;
    // Mode 7, which IsGameModeAvailable answers from the cups, ends up here, so no single level is
    // selectable in it.
    default:
        return false;
    }
}

// The masks include the normal bit, so a variant needs the normal level unlocked as well: 0x06 is
// 0x02 plus 0x04, and 0x0A is 0x02 plus 0x08.
bool IsLevelNormalUnlocked(int32_t index) { return IsUnlocked(index, 0x02); }
bool IsLevelReversedUnlocked(int32_t index) { return HasReversedFolder(index) && IsUnlocked(index, 0x0A); }
bool IsLevelMirrorUnlocked(int32_t index) { return IsUnlocked(index, 0x06); }
// Also needs the mirror bit, unlike IsLevelVariantUnlocked (0x12).
bool IsLevelReversedMirrorUnlocked(int32_t index) { return HasReversedFolder(index) && IsUnlocked(index, 0x16); }

bool IsLevelVariantUnlocked(int32_t index, bool mirrored, bool reversed) {
    // Tested before the mask, because IsUnlocked can grant an installed level in the menu contexts
    // without looking at its folders.
    if (reversed && !HasReversedFolder(index)) return false;
    uint32_t mask = reversed ? (mirrored ? 0x12 : 0x0A) : (mirrored ? 0x06 : 0x02);
    return IsUnlocked(index, mask);
}

void LockLevelVariants(int32_t index) {
    // Bits 0x01 and 0x20 survive, so flags 0x23 become 0x21.
    if (LEVEL_ENTRY* row = GetLevelEntry(index)) row->flags &= ~0x1Eu;
}

const char* GetLevelFilePath(int32_t index, bool reversed, const char* name, int32_t mode) {
    const LEVEL_ENTRY* row = GetLevelEntry(index);
    if (!row) return nullptr;
    if (!name) name = "";
    BuildLevelFilePath(*row, reversed, name, mode);
    // The reversed path is built first, tested, and overwritten when no such file exists. The
    // forward path is not tested, so the result may name a file that is absent.
    if (reversed && !IsContentFile(ResolveDataPath(gLevelPathBuffer))) BuildLevelFilePath(*row, false, name, mode);
    return gLevelPathBuffer;
}

bool HasReversedFolder(int32_t index) {
    const LEVEL_ENTRY* row = GetLevelEntry(index);
    if (!row) return false;
    return IsContentDirectory(NormalizeDataPath(row->path) + "/reversed");
}

bool IsLevelInstalled(int32_t index) {
    // GetLevelFilePath returns null for a bad index, so the row is checked before its result goes
    // to OpenGameFile.
    if (!GetLevelEntry(index)) return false;
    for (const char* ext : {"inf", "w", "ncp"}) {
        FILE* f = OpenGameFile(GetLevelFilePath(index, false, ext, 1), "rb");
        if (!f) return false;
        std::fclose(f);
    }
    return true;
}

const char* GetBestTimesPath(int32_t index, bool reversed, bool mirrored, const char* ext) {
    const LEVEL_ENTRY* row = GetLevelEntry(index);
    if (!row) return nullptr;
    static const char* const kVariants[4] = {"Normal", "Reverse", "Mirror", "ReverseMirror"};
    // Mirrored counts 2 and reversed 1, so mirrored alone picks entry 2, "Mirror", and both
    // together pick entry 3.
    std::string folder = gSaveDirectory + "/times/" + kVariants[(mirrored ? 2 : 0) + (reversed ? 1 : 0)];
    FormatLevelPath(gLevelPathBuffer, "%s/%s.%s", folder.c_str(), row->folder, ext ? ext : "");
    return gLevelPathBuffer;
}

void LoadBestTimes(int32_t index, bool reversed, bool mirrored) {
    // The defaults are set before anything can fail, so a bad index or an absent file leaves a
    // complete default table.
    SetBestTimesDefaults(&gBestTimes);
    std::memset(gBestTimesPending, 0, sizeof gBestTimesPending);
    const char* path = GetBestTimesPath(index, reversed, mirrored, "times");
    if (!path) return;
    FILE* f = OpenGameFile(path, "rb");
    if (!f) return;
    // A short file replaces only the bytes it holds.
    uint8_t bytes[sizeof(BEST_TIMES)];
    const size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    ReadBestTimesImage(bytes, got, &gBestTimes);
}

std::string BestTimesText(const char* field, size_t size) {
    // The length is capped at the field size, so a full field without a terminator is not read
    // past its end.
    return std::string(field, strnlen(field, size));
}

int32_t* GetLevelProgressFlags(int32_t index) {
    static int32_t dummy = 0;
    if (index >= 0 && index <= 12) return &gGameProgress.levelFlags[index];
    // Index 20 is a stock row, but its progress is kept in element 0 of the custom array.
    if (index >= 20 && index <= 255) return &gCustomLevelProgress[index - 20];
    // Other indices, 13 to 19 among them, share this scratch value. It is zeroed on each request
    // so that a write through an earlier pointer does not show up in a later read.
    dummy = 0;
    return &dummy;
}

bool IsCupPlayable(int32_t cup) {
    if (cup < 1 || cup > 4) return false;
    const CUP& c = gCups[cup];
    if (c.roundCount <= 0) return false;
    // At most ten rounds are examined, even when roundCount is larger.
    for (int32_t r = 0; r < c.roundCount && r < 10; r++) {
        const CUP_ROUND& round = c.rounds[r];
        if (!IsLevelInstalled(round.level)) return false;
        if (round.reverse) {
            const LEVEL_ENTRY* row = GetLevelEntry(round.level);
            std::string base = NormalizeDataPath(row->path) + "/reversed/" + row->folder;
            // A reversed round needs both files in the reversed folder, without the forward
            // fallback of GetLevelFilePath. The row is not null here because IsLevelInstalled has
            // already accepted the index.
            if (!IsContentFile(base + ".pan") || !IsContentFile(base + ".fan")) return false;
        }
    }
    return true;
}

int32_t FindFirstLevelForMode(int32_t gameMode) {
    for (int32_t i = 0; i < gLevelCount; i++) {
        const LEVEL_ENTRY* row = GetLevelEntry(i);
        if (!row) break;
        // Modes other than 9 and 6 count as race modes and accept stock and custom race levels.
        bool match = gameMode == 9   ? row->kind == LEVEL_KIND_STUNT
                     : gameMode == 6 ? row->kind == LEVEL_KIND_BATTLE
                                     : row->kind == LEVEL_KIND_RACE || row->kind == LEVEL_KIND_CUSTOM_RACE;
        if (match && IsLevelInstalled(i)) return i;
    }
    return -1;
}

bool IsGameModeAvailable(int32_t gameMode) {
    if (gameMode == 7) {
        for (int32_t cup = 1; cup <= 4; cup++)
            if (IsCupPlayable(cup)) return true;
        // The custom cups are scanned only when none of cups 1 to 4 is playable.
        ScanCustomCups();
        return !gCustomCups.empty();
    }
    if (gameMode == 3) return AreTindrelCarsInstalled() && FindFirstLevelForMode(3) >= 0;
    return FindFirstLevelForMode(gameMode) >= 0;
}
