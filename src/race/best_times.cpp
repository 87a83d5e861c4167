// The time-trial best-times list, its lap entry with the ghost hand-over and
// the challenge bits, and the merge into the variant's file.
#include "race/best_times.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "level/level_queries.h"
#include "physics/player_slots.h"
#include "platform/file_access.h"
#include "platform/save_file.h"
#include "race/cup_levels.h"
#include "race/progress_flags.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "vehicle/car_info.h"

BEST_TIMES gBestTimes = {};
int32_t gBestTimesPending[BEST_TIMES_ENTRY_COUNT] = {};

namespace {

constexpr int32_t kN = BEST_TIMES_ENTRY_COUNT;

// Entries k..8 move down one place (entry 9 drops out), with their marks.
void OpenPlace(BEST_TIMES& times, int32_t* pending, int32_t k)
{
    for (int32_t i = kN - 1; i > k; --i) {
        times.entries[i] = times.entries[i - 1];
        if (pending) pending[i] = pending[i - 1];
    }
}

// The first place whose time the lap beats; kN when it beats none (an equal
// time goes behind).
int32_t FindPlace(const BEST_TIMES& times, int32_t lapMs)
{
    int32_t k = 0;
    while (k < kN && !(lapMs < times.entries[k].timeMs)) ++k;
    return k;
}

// The stored ghost takes the lap just recorded: the two records swap, the
// stored one gets its closing sample, and its splits become the list's best.
void HandLapToGhost()
{
    KeepLapAsGhost();
    GHOST_BUFFERS& g = gGhostBuffers;
    for (int32_t i = 0; i < 10; ++i) g.stored->splitMs[i] = static_cast<uint32_t>(gBestTimes.bestLapSplitsMs[i]);
}

// The time-trial challenge of a championship level, by variant: forward
// under its forward time gives 0x01 (reverse tracks), reversed under its
// reversed time 0x02 (mirror tracks), mirrored under the forward time 0x04
// (reverse mirror tracks); reversed and mirrored earns nothing.
void AwardChallenge(int32_t lapMs)
{
    const int32_t level = gSession.levelIndex;
    if (gSession.gameMode != GAME_MODE_TIME_TRIAL || !IsCupLevelIndex(level)) return;
    const LEVEL_ENTRY* entry = GetLevelEntry(level);
    if (!entry) return;
    const int32_t tier = entry->cupTier;
    gChampionship.cup = tier;   // the title screen names this cup in its message

    const bool reversed = gSession.reverse != 0, mirrored = gSession.mirror != 0;
    if (reversed && mirrored) return;
    int32_t bit, message, limitMs;
    bool (*complete)(int32_t);
    if (!reversed && !mirrored) {
        bit = PROGRESS_TRIAL_FORWARD, message = UNLOCK_MESSAGE_REVERSE, limitMs = entry->challengeMs;
        complete = AllCupLevelsHaveFlag01;
    } else if (reversed) {
        bit = PROGRESS_TRIAL_REVERSED, message = UNLOCK_MESSAGE_MIRROR, limitMs = entry->challengeReversedMs;
        complete = AllCupLevelsHaveFlag02;
    } else {
        bit = PROGRESS_TRIAL_MIRRORED, message = UNLOCK_MESSAGE_REVERSE_MIRROR, limitMs = entry->challengeMs;
        complete = AllCupLevelsHaveFlag04;
    }
    if (!(lapMs < limitMs)) return;
    const bool before = complete(tier);
    if (gStockProgressActive) *GetLevelProgressFlags(level) |= bit;
    if (!before && complete(tier)) gPendingUnlockMessage = message;
}

std::string_view Bytes(const BEST_TIMES& times)
{
    return std::string_view(reinterpret_cast<const char*>(&times), sizeof times);
}

// Writes the image through "<path>.tmp" and a rename into the save folder.
bool SaveImage(const std::string& path, const BEST_TIMES& times)
{
    SAVE_FILE_OPTIONS options;
    options.guarded = true;
    std::string reason;
    if (WriteSaveFile(path, Bytes(times), options, &reason)) return true;
    std::fprintf(stderr, "Best times not saved: %s\n", reason.c_str());
    return false;
}

} // namespace

void SetBestTimesDefaults(BEST_TIMES* times)
{
    for (int32_t& t : times->bestLapSplitsMs) t = BEST_TIMES_DEFAULT_MS;
    for (BEST_TIME_ENTRY& e : times->entries) {
        e.timeMs = BEST_TIMES_DEFAULT_MS;
        std::memset(e.name, '-', sizeof e.name);
        std::memset(e.car, 0, sizeof e.car);
        std::memset(e.car, '-', 16);
    }
}

void ReadBestTimesImage(const uint8_t* bytes, size_t size, BEST_TIMES* times)
{
    SetBestTimesDefaults(times);
    // Plain integers and characters: any bytes are a valid image.
    if (bytes) std::memcpy(times, bytes, std::min(size, sizeof *times));
}

void InsertTimeTrialLap(CAR* car)
{
    const int32_t lap = car->lastLapMs;
    const bool beatsGhost = int64_t(lap) < int64_t(gGhostBuffers.stored->lapTimeMs);

    const int32_t k = FindPlace(gBestTimes, lap);
    if (k < kN) {
        OpenPlace(gBestTimes, gBestTimesPending, k);
        BEST_TIME_ENTRY& e = gBestTimes.entries[k];
        e.timeMs = lap;
        std::memcpy(e.name, gPlayerSlots[0].playerName, sizeof e.name);
        e.name[15] = 0;
        std::memset(e.car, 0, sizeof e.car);
        if (car->carInfoIndex >= 0 && car->carInfoIndex < gCarCount && gCarInfo)
            std::memcpy(e.car, gCarInfo[car->carInfoIndex].name, sizeof e.car);
        e.car[sizeof e.car - 1] = 0;
        gBestTimesPending[k] = 1;
    }
    if (k == 0) {
        std::memcpy(gBestTimes.bestLapSplitsMs, car->splitMs, sizeof gBestTimes.bestLapSplitsMs);
        HandLapToGhost();
    } else if (beatsGhost || (gGhostsEnabled && !gGhostValid)) {
        HandLapToGhost();
    }
    AwardChallenge(lap);
}

BEST_TIMES_MERGE MergeBestTimes(BEST_TIMES* file, const BEST_TIMES& memory, int32_t pending[BEST_TIMES_ENTRY_COUNT])
{
    BEST_TIMES_MERGE result = {false, false};
    for (int32_t k = 0; k < kN; ++k) {
        if (!pending[k]) continue;
        pending[k] = 0;
        const int32_t i = FindPlace(*file, memory.entries[k].timeMs);
        if (i == kN) continue;
        OpenPlace(*file, nullptr, i);
        file->entries[i] = memory.entries[k];
        result.changed = true;
        if (i == 0) {
            std::memcpy(file->bestLapSplitsMs, memory.bestLapSplitsMs, sizeof file->bestLapSplitsMs);
            result.newBest = true;
        }
    }
    return result;
}

bool UpdateBestTimesFile()
{
    const char* where = GetBestTimesPath(gSession.levelIndex, gSession.reverse != 0, gSession.mirror != 0, "times");
    if (!where) return false;
    const std::string path = where;

    if (FILE* f = OpenGameFile(path.c_str(), "rb")) {
        uint8_t bytes[sizeof(BEST_TIMES)];
        const size_t got = std::fread(bytes, 1, sizeof bytes, f);
        std::fclose(f);
        BEST_TIMES work;
        ReadBestTimesImage(bytes, got, &work);
        int32_t marks[kN];
        std::copy(std::begin(gBestTimesPending), std::end(gBestTimesPending), marks);
        const BEST_TIMES_MERGE merge = MergeBestTimes(&work, gBestTimes, gBestTimesPending);
        // A short file is written back whole even when no lap went in.
        if ((merge.changed || got < sizeof bytes) && !SaveImage(path, work)) {
            std::copy(std::begin(marks), std::end(marks), gBestTimesPending);
            return false;
        }
        // The ghost on disk stays the one of the file's best lap.
        if (merge.newBest) SaveGhostFile();
        else LoadGhostFile();
        return true;
    }

    // A record that cannot be created is reported; the race still ends.
    if (!SaveImage(path, gBestTimes)) {
        ReportAssetError(nullptr, "Failed to create record file");
        return false;
    }
    std::fill(std::begin(gBestTimesPending), std::end(gBestTimesPending), 0);
    SaveGhostFile();
    return true;
}
