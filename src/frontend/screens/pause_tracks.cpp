// The track of a multiplayer next race, stepped on the "Paused" page, and its
// self-check over the installed catalogue.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/screens/in_game_menu.h"
#include "level/level_queries.h"
#include "race/race_setup.h"
#include "race/session_state.h"

namespace {

// Leaves the race setup as it is when the level has no table row.
void SetRaceSetupLevel(int32_t level) {
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    if (!row) return;
    static_assert(sizeof gRaceSetup.levelFolder >= sizeof row->path);
    // The whole field is zeroed first so that a short path keeps no tail of a longer one before
    // it. At most sizeof row->path - 1 bytes are then copied, and the static_assert makes the
    // target at least that size, so a zero byte always ends the result.
    std::memset(gRaceSetup.levelFolder, 0, sizeof gRaceSetup.levelFolder);
    std::memcpy(gRaceSetup.levelFolder, row->path, strnlen(row->path, sizeof row->path - 1));
}

// Returns 1 once a track is set and 0 when there is no candidate at all. With a single candidate
// the search comes back to it, which still counts as a step.
int32_t StepPauseTrack(int32_t direction) {
    const int32_t level = FindPauseTrackStep(FindRaceSetupLevel(gRaceSetup), direction);
    if (level < 0) return 0;
    SetRaceSetupLevel(level);
    return 1;
}

std::vector<int32_t> ListPauseTracks() {
    std::vector<int32_t> levels;
    for (int32_t level = 0; level < gLevelCount; level++)
        if (IsPauseTrackCandidate(level)) levels.push_back(level);
    return levels;
}

// The list must not be empty, since back() is read at once. Starting on the last track makes the
// first step forward prove the wrap. With {2, 5, 9} the forward loop expects 2, 5, 9.
void CheckPauseTrackSteps(const std::vector<int32_t>& levels) {
    const size_t n = levels.size();
    SetRaceSetupLevel(levels.back());
    for (size_t k = 0; k < n; k++)
        if (!SelectNextPauseTrack() || FindRaceSetupLevel(gRaceSetup) != levels[k])
            throw std::runtime_error("Pause New Race skipped an available track");
    // One more step wraps to the first track, so the backward loop also begins with a wrap: 9, 5,
    // 2 in the same example.
    SelectNextPauseTrack();
    for (size_t k = 0; k < n; k++)
        if (!SelectPreviousPauseTrack() || FindRaceSetupLevel(gRaceSetup) != levels[n - 1 - k])
            throw std::runtime_error("Pause New Race reverse/wrap selection failed");
}

} // namespace

bool IsPauseTrackCandidate(int32_t level) {
    return IsLevelSelectable(level) && IsLevelNormalUnlocked(level) && IsLevelInstalled(level);
}

// A start outside the table counts as level 0. The start itself is tried last, at tried == count,
// and -1 means that no level qualifies.
int32_t FindPauseTrackStep(int32_t from, int32_t direction) {
    const int32_t count = gLevelCount;
    if (count <= 0) return -1;
    if (from < 0 || from >= count) from = 0;
    for (int32_t tried = 1; tried <= count; tried++) {
        // The remainder of a negative number is negative in C++, hence the added count: with 10
        // levels, from 0, direction -1 and tried 3, -3 becomes 7.
        const int32_t level = ((from + direction * tried) % count + count) % count;
        if (IsPauseTrackCandidate(level)) return level;
    }
    return -1;
}

int32_t SelectPreviousPauseTrack() { return StepPauseTrack(-1); }
int32_t SelectNextPauseTrack() { return StepPauseTrack(1); }

float MeasureWidestPauseTrackName() {
    float widest = 0.0f;
    for (int32_t level : ListPauseTracks()) widest = std::max(widest, MeasureMenuText(GetLevelEntry(level)->displayName));
    return widest;
}

void DrawStartNextRaceValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index) {
    const LEVEL_ENTRY* row = GetLevelEntry(FindRaceSetupLevel(gRaceSetup));
    // A null page counts as a row without the cursor.
    gMenuServices.DrawValueWithArrows(page && page->cursor == index, MENU_COLOUR_TEXT,
                                      menu->x + menu->labelWidth + MENU_COLUMN_GAP,
                                      menu->y + MENU_ROW_PITCH * static_cast<float>(index),
                                      row ? row->displayName : L"", menu->valueWidth);
}

void TestPauseTrackSelection() {
    const int32_t savedMode = gSession.gameMode;
    // Stepping overwrites the folder, so all its bytes are kept, to be put back on both ways out.
    char savedPath[sizeof gRaceSetup.levelFolder];
    std::memcpy(savedPath, gRaceSetup.levelFolder, sizeof savedPath);
    bool anyChecked = false;
    try {
        for (int32_t mode : {GAME_MODE_SINGLE_RACE, GAME_MODE_TIME_TRIAL, GAME_MODE_PRACTICE, GAME_MODE_TINDREL_FERRAGO}) {
            gSession.gameMode = mode;
            const std::vector<int32_t> levels = ListPauseTracks();
            if (levels.empty()) continue;
            CheckPauseTrackSteps(levels);
            anyChecked = true;
        }
    } catch (...) {
        // Mode and folder are restored before the rethrow, so a failed check leaves the session as
        // it was.
        gSession.gameMode = savedMode;
        std::memcpy(gRaceSetup.levelFolder, savedPath, sizeof savedPath);
        throw;
    }
    gSession.gameMode = savedMode;
    std::memcpy(gRaceSetup.levelFolder, savedPath, sizeof savedPath);
    // Four empty lists check nothing: that is no pass.
    if (!anyChecked) throw std::runtime_error("Pause New Race found no installed track");
    std::printf("Pause track catalog selection passed (%ld installed tracks)\n", static_cast<long>(gLevelCount));
    std::fflush(stdout);
}
