/*
 * Moves the player's progress between memory and disk, and derives from it which cars can be
 * chosen and which track variants are open. gStarProgress holds the arena in play; while
 * gCustomArenaLevel is 0 or more, the stock arena's record waits in gParkedStarProgress, so code
 * after the stock record must pick between the two. Loading fills the records and level bits
 * before it refreshes availability, which tests those bits tier by tier. Saving refreshes, stamps
 * the CRCs, builds the images, then writes.
 */
#include "race/progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "level/level_queries.h"
#include "objects/objects_services.h"
#include "platform/crc32.h"
#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "platform/save_file.h"
#include "race/cup_levels.h"
#include "race/name_cheats.h"
#include "race/progress_flags.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

int32_t gCustomArenaLevel = -1;
STAR_PROGRESS gParkedStarProgress = {};
int32_t gArenaStarTotal = 0;
int32_t gArenaStarsCollected = 0;

namespace {

constexpr char kMagic[4] = {'K', 'T', 'P', '1'};
constexpr size_t kCustomTextLimit = 1 << 20;   // far above 235 lines of 260-byte paths
// progress_flags.cpp repeats this list in its tier test and in SetCupLevelsFlag20. Keep them the
// same, or levels would receive unlock bits from tests that do not count them.
constexpr int32_t kChampionshipLevels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20};

// A view of the object's own memory, not a copy: it holds only as long as the value lives and
// stays unchanged.
template <typename T> std::string_view Bytes(const T& value)
{
    return std::string_view(reinterpret_cast<const char*>(&value), sizeof value);
}


std::string SavePath(const char* name) { return gSaveDirectory + "/" + name; }

// The whole file, up to `limit` bytes; false when it does not open.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* out)
{
    FILE* f = OpenRegularGameFile(path.c_str());
    if (!f) return false;
    out->clear();
    char buffer[4096];
    size_t got;
    while (out->size() < limit && (got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, got);
    std::fclose(f);
    // Whole 4096-byte chunks are appended, so the loop can overshoot the limit. Callers pass one
    // byte more than they expect, which lets an overlong file show itself by its size.
    if (out->size() > limit) out->resize(limit);
    return true;
}

// The level's stunt file as a checked record; a zeroed record when it is
// missing, short, damaged or invalid.
STAR_PROGRESS ReadStuntFile(int32_t level)
{
    STAR_PROGRESS record{};
    std::string bytes;
    if (ReadSmallFile(GetStuntRecordPath(level), sizeof record + 1, &bytes)) ReadStuntRecordImage(bytes, &record);
    return record;
}

void WriteOrThrow(const std::string& path, std::string_view bytes, const char* message)
{
    SAVE_FILE_OPTIONS options;
    options.guarded = true;
    std::string reason;
    if (!WriteSaveFile(path, bytes, options, &reason)) {
        std::fprintf(stderr, "%s: %s\n", message, reason.c_str());
        throw std::runtime_error(message);
    }
}

// With stock progress inactive, LoadProgress reads no file and SaveProgress writes none, so cars
// and tracks open without being earned.
bool AllCarsMode() { return gCheatAllCars || !gStockProgressActive; }
bool AllTracksMode() { return gCheatAllTracks || !gStockProgressActive; }

// The car's rating serves as the cup tier and obtain picks the progress bit that the whole tier
// must carry. For example, rating 2 with obtain 1 needs the cup-won bit on the tier 2 championship
// levels. An unknown obtain value keeps the car locked.
bool CarEarned(int32_t car, const CAR_INFO& info)
{
    const int32_t tier = info.rating;
    switch (info.obtain) {
    case 0: return true;
    case 1: return AllCupLevelsHaveFlag20(tier);
    case 2: return AllCupLevelsHaveFlag01(tier);
    case 3: return AllCupLevelsHaveFlag08(tier);
    case 4: return AllCupLevelsHaveFlag10(tier);
    case -1: return car == 33 && gCheatCar33;
    default: return false;
    }
}

} // namespace

// Relies on crc being the first four bytes of the record with collected right after it; a field
// placed before collected would escape the checksum.
uint32_t StarProgressCrc(const STAR_PROGRESS& r) { return Crc32Words(&r.collected, sizeof r - 4); }
uint32_t GameProgressCrc(const GAME_PROGRESS& g) { return Crc32Words(g.levelFlags, sizeof g.levelFlags); }

bool ValidateStarProgress(const STAR_PROGRESS& record)
{
    // As unsigned numbers, negative counts become huge and fail the range test, so the loop below
    // cannot run past 64 ids. With total 3 and collected 2, ids 0 and 2 pass, while 2 and 2
    // (repeated) or 0 and 3 (out of range) fail.
    const uint32_t collected = uint32_t(record.collected), total = uint32_t(record.total);
    if (collected > 64 || collected > total || total > 64) return false;
    bool seen[128] = {};
    for (uint32_t k = 0; k < collected; ++k) {
        const uint8_t id = record.ids[k];
        if (id >= 128 || id >= total || seen[id]) return false;
        seen[id] = true;
    }
    return true;
}

bool IsStockArenaComplete()
{
    const STAR_PROGRESS& r = gCustomArenaLevel >= 0 ? gParkedStarProgress : gStarProgress;
    // The test for at least one star keeps a blank record, where 0 equals 0, from counting as
    // complete.
    return r.total >= 1 && r.collected == r.total && ValidateStarProgress(r);
}

void RefreshLevelUnlocks()
{
    if (AllTracksMode()) {
        for (int32_t level = 0; level < gLevelCount; ++level) GetLevelEntry(level)->flags |= 0x1F;
        return;
    }
    // The five low bits are rebuilt from nothing on each call, so an unlock whose condition no
    // longer holds disappears. Levels outside the list keep their flags.
    for (int32_t level : kChampionshipLevels)
        if (IsCupLevelIndex(level)) GetLevelEntry(level)->flags = (GetLevelEntry(level)->flags & ~0x1Fu) | LEVEL_OPEN;
    for (int32_t tier = 1; tier <= 4; ++tier) {
        uint32_t bits = 0;
        // Normal tracks depend on the tier below, the other variants on the tier itself. Tier 2
        // opens once tier 1's cup is won; tier 1 asks about tier 0, which passes if no
        // championship level has that tier.
        if (AllCupLevelsHaveFlag20(tier - 1)) bits |= LEVEL_NORMAL_UNLOCKED;
        if (AllCupLevelsHaveFlag01(tier)) bits |= LEVEL_REVERSED_UNLOCKED;
        if (AllCupLevelsHaveFlag02(tier)) bits |= LEVEL_MIRROR_UNLOCKED;
        if (AllCupLevelsHaveFlag04(tier)) bits |= LEVEL_REVERSED_MIRROR_UNLOCKED;
        for (int32_t level : kChampionshipLevels)
            if (IsCupLevelIndex(level) && GetLevelEntry(level)->cupTier == tier) GetLevelEntry(level)->flags |= bits;
    }
}

void RefreshCarAvailability()
{
    if (gCarInfo) {
        for (int32_t car = 0; car < gCarCount; ++car) {
            CAR_INFO& info = gCarInfo[car];
            info.selectable = IsCarInstalled(car) && (AllCarsMode() || CarEarned(car, info)) ? 1 : 0;
        }
    }
    RefreshLevelUnlocks();
    // This has to follow RefreshLevelUnlocks, which sets bits without asking whether a level is
    // installed.
    for (int32_t level = 0; level < gLevelCount; ++level)
        if (!IsLevelInstalled(level)) GetLevelEntry(level)->flags &= ~0x1Fu;
}

std::string GetStuntRecordPath(int32_t level)
{
    const LEVEL_ENTRY* entry = GetLevelEntry(level);
    if (!entry) return std::string();
    return gSaveDirectory + "/stunts/" + entry->folder + ".dat";
}

const char* CustomProgressFileName() { return "custom-progress.txt"; }

std::string BuildProgressImage(const GAME_PROGRESS& game, const STAR_PROGRESS& stars)
{
    std::string image(kMagic, sizeof kMagic);
    image.append(Bytes(game));
    image.append(Bytes(stars));
    return image;
}

bool ReadProgressImage(std::string_view bytes, GAME_PROGRESS* game, STAR_PROGRESS* stars)
{
    if (bytes.size() < PROGRESS_FILE_SIZE || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    GAME_PROGRESS g;
    STAR_PROGRESS s;
    // Copied out because the view's bytes may not be aligned for the structs. The offsets follow
    // the order in which BuildProgressImage appends the parts, so the two must change together.
    std::memcpy(&g, bytes.data() + 4, sizeof g);
    std::memcpy(&s, bytes.data() + 4 + sizeof g, sizeof s);
    if (g.crc != GameProgressCrc(g) || s.crc != StarProgressCrc(s) || !ValidateStarProgress(s)) return false;
    *game = g;
    *stars = s;
    return true;
}

bool ReadStuntRecordImage(std::string_view bytes, STAR_PROGRESS* record)
{
    STAR_PROGRESS r;
    if (bytes.size() < sizeof r) return false;
    std::memcpy(&r, bytes.data(), sizeof r);
    if (!ValidateStarProgress(r) || r.crc != StarProgressCrc(r)) return false;
    *record = r;
    return true;
}

// Lines are keyed by path rather than index, so progress stays with its track when the level order
// changes.
std::string BuildCustomProgressText()
{
    std::ostringstream out;
    for (int32_t level = 20; level < gLevelCount; ++level)
        out << std::quoted(NormalizeDataPath(GetLevelEntry(level)->path)) << ' ' << *GetLevelProgressFlags(level)
            << '\n';
    return out.str();
}

void ReadCustomProgressText(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::string path;
    long long value;
    while (in >> std::quoted(path) >> value) {
        const int32_t level = FindLevelIndex(path.c_str());
        // The bits are replaced, not merged: a stored 200 (0xC8) becomes 72 (0x48). Levels the
        // text does not name keep what they had.
        if (level > 19) *GetLevelProgressFlags(level) = int32_t(value & 0x7F);
    }
}

void SaveProgress()
{
    if (!gStockProgressActive) return;
    RefreshCarAvailability();
    gGameProgress.crc = GameProgressCrc(gGameProgress);
    gStarProgress.crc = StarProgressCrc(gStarProgress);
    // Every image is made before anything is written; each file goes through
    // its own temporary file, so a failure leaves that file as it was.
    const std::string custom = BuildCustomProgressText();
    // In a custom arena gStarProgress belongs to that arena and goes to its stunt file, so
    // progress.dat must get the parked record instead. Its CRC is renewed on the copy, leaving the
    // parked one as it was.
    STAR_PROGRESS stock = gStarProgress;
    if (gCustomArenaLevel >= 0) {
        stock = gParkedStarProgress;
        stock.crc = StarProgressCrc(stock);
    }
    const std::string progress = BuildProgressImage(gGameProgress, stock);

    // A failed write throws, so the files after it are not written, while those before it stay
    // saved.
    WriteOrThrow(SavePath(CustomProgressFileName()), custom, "Cannot save custom track progress");
    if (gCustomArenaLevel >= 0)
        WriteOrThrow(GetStuntRecordPath(gCustomArenaLevel), Bytes(gStarProgress), "Cannot save stunt arena progress");
    WriteOrThrow(SavePath("progress.dat"), progress, "Cannot save game progress");
}

void LoadProgress()
{
    if (gStockProgressActive) {
        std::string bytes;
        if (ReadSmallFile(SavePath("progress.dat"), PROGRESS_FILE_SIZE + 1, &bytes)) {
            GAME_PROGRESS game;
            STAR_PROGRESS stars;
            // The exact size is tested here because ReadProgressImage refuses only images that are
            // too short.
            if (bytes.size() == PROGRESS_FILE_SIZE && ReadProgressImage(bytes, &game, &stars)) {
                gGameProgress = game;
                (gCustomArenaLevel >= 0 ? gParkedStarProgress : gStarProgress) = stars;
            }
        }
        // The custom tracks' progress stands on its own: a damaged or missing
        // progress file never costs it.
        if (ReadSmallFile(SavePath(CustomProgressFileName()), kCustomTextLimit, &bytes)) ReadCustomProgressText(bytes);
        // Level 20 receives the cup-won bit when the tier 2 levels among 0 to 12 all have it. This
        // must come after the custom text, which can overwrite level 20's bits.
        bool tierTwoWon = true;
        for (int32_t level = 0; level <= 12; ++level)
            if (GetLevelEntry(level)->cupTier == 2 && !(*GetLevelProgressFlags(level) & PROGRESS_CUP_WON))
                tierTwoWon = false;
        if (tierTwoWon) *GetLevelProgressFlags(20) |= PROGRESS_CUP_WON;
    }
    RefreshCarAvailability();
}

void SelectStuntArenaProgress(int32_t level)
{
    // Putting the stock record back first matters when going from one custom arena to another:
    // otherwise the first arena's stars would be parked as the stock record.
    RestoreParkedStarProgress();
    if (level == STOCK_ARENA_LEVEL) return;
    gParkedStarProgress = gStarProgress;
    gCustomArenaLevel = level;
    gStarProgress = ReadStuntFile(level);
    const int32_t stars = CountLevelStars(level);
    // A different star count means the saved ids may no longer fit the arena. A record of 10 stars
    // for an arena that now has 12 restarts at 0 of 12.
    if (gStarProgress.total != stars) gStarProgress = STAR_PROGRESS{};
    gStarProgress.total = stars;
}

void RestoreParkedStarProgress()
{
    if (gCustomArenaLevel < 0) return;
    gStarProgress = gParkedStarProgress;
    gCustomArenaLevel = -1;
}

// Leaves the arena in play alone. A custom level is read from its file even when it is the current
// one, so the counts are those last saved.
void LoadStuntArenaProgress(int32_t level)
{
    STAR_PROGRESS record;
    if (level == STOCK_ARENA_LEVEL) record = gCustomArenaLevel >= 0 ? gParkedStarProgress : gStarProgress;
    else record = ReadStuntFile(level);
    const int32_t stars = CountLevelStars(level);
    gArenaStarTotal = stars;
    gArenaStarsCollected = record.total == stars ? record.collected : 0;
}

void FillCompletedStuntProgress()
{
    STAR_PROGRESS& r = gCustomArenaLevel >= 0 ? gParkedStarProgress : gStarProgress;
    r = STAR_PROGRESS{};
    // The limit of 64 is the one ValidateStarProgress enforces, and numbering the ids from 0 makes
    // them unique and below total. With 20 stars the ids are 0 to 19.
    r.total = std::clamp(CountLevelStars(STOCK_ARENA_LEVEL), 0, 64);
    r.collected = r.total;
    for (int32_t k = 0; k < r.total; ++k) r.ids[k] = uint8_t(k);
    r.crc = StarProgressCrc(r);
}
