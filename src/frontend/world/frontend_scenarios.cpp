// The backdrop's verification scenarios.
#include "frontend/world/frontend_scenarios.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/world/frontend_camera.h"
#include "frontend/world/frontend_world.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/world_file.h"
#include "objects/objects_services.h"
#include "platform/file_access.h"
#include "race/progress.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/image_decode.h"
#include "scene/view_state.h"
#include "scene/world_callbacks.h"

namespace {

// Checks custom backdrops, stunt arenas and their saved progress against installed levels,
// throwing at the first mismatch. TestFrontendSelection holds a SavedSelectionState while its
// checks rewrite the session, progress and backdrop globals, so these are put back on success and
// on failure. The expected values are those of particular level files and must change with them.
// TestFrontendEffects stands apart: it reads the world that is already loaded and keeps one
// checksum from call to call.
constexpr float kCustomFarClip = 70000.0f;
constexpr float kCustomFogStart = 65000.0f;
constexpr float kCustomStartX = 5500.0f;
constexpr float kCustomViewpointX = 5000.0f;
const char kSaveFolder[] = "build/multi-level-progress";
const char kSettingsFile[] = "build/multi-level-progress/multi-frontend.cfg";
const char kStuntArena[] = "vorrowstunt";
const wchar_t kStuntArenaName[] = L"Vorrow's Stunts!";

// Only the step named "frontend-effects-motion" compares against this, so another effects check
// has to run first for two frames to be compared.
double sLastEffectsChecksum = 0.0;   // of the previous effects check

void Check(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

// Stops at the first zero or at the end of the array, so a name that fills the array still ends.
std::wstring LevelInfoName() {
    std::wstring name;
    for (uint16_t c : gLevelInfo.NAME) {
        if (!c) break;
        name.push_back(static_cast<wchar_t>(c));
    }
    return name;
}

// The level information of an installed level into gLevelInfo.
int32_t ReadInfoOf(const char* folder) {
    const int32_t index = FindLevelIndex(folder);
    const LEVEL_ENTRY* row = GetLevelEntry(index);
    // An unknown folder leaves gLevelInfo as it was, still holding the level read before.
    if (row) ReadLevelInfo(row->folder, row->path, false);
    return index;
}

// The mode reaches IsLevelSelectable through the session, so it is swapped in for that one call
// and put back.
bool SelectableInMode(int32_t index, int32_t mode) {
    const int32_t saved = gSession.gameMode;
    gSession.gameMode = mode;
    const bool selectable = IsLevelSelectable(index);
    gSession.gameMode = saved;
    return selectable;
}

// The same swap with the picker flag; the session's game mode stays as the caller left it.
bool SelectableAsBackdrop(int32_t index) {
    const int32_t saved = gBackdropPickerActive;
    gBackdropPickerActive = 1;
    const bool selectable = IsLevelSelectable(index);
    gBackdropPickerActive = saved;
    return selectable;
}

// Compares bytes without a tolerance, so even 0.0 and -0.0 count as different. Only the eye and
// the look-at point take part.
bool SameViewpoint(const FRONTEND_CAMERA_POS& a, const FRONTEND_CAMERA_POS& b) {
    return std::memcmp(&a.eye, &b.eye, sizeof a.eye) == 0 && std::memcmp(&a.lookAt, &b.lookAt, sizeof a.lookAt) == 0;
}

// Everything the scenario changes, put back when it ends.
class SavedSelectionState {
public:
    SavedSelectionState()
        : session_(gSession), saveFolder_(gSaveDirectory), backdrop_(gFrontendLevelName),
          setting_(gFrontendLevelSetting), info_(gLevelInfo), picker_(gBackdropPickerActive),
          game_(gGameProgress), stars_(gStarProgress), parked_(gParkedStarProgress), arena_(gCustomArenaLevel) {}
    ~SavedSelectionState() {
        // The progress records and the arena go back before RefreshCarAvailability, so that it
        // runs on the restored state and not on the scenario's stars.
        gGameProgress = game_;
        gStarProgress = stars_;
        gParkedStarProgress = parked_;
        gCustomArenaLevel = arena_;
        RefreshCarAvailability();
        gSession = session_;
        gSaveDirectory = saveFolder_;
        gLevelInfo = info_;
        gBackdropPickerActive = picker_;
        // The level name is assigned after ChooseFrontendLevel because that call may choose a name
        // itself; the saved one has to win. The viewpoints are reloaded last, since they are built
        // from gFrontendLevelName.
        ChooseFrontendLevel(setting_.c_str());
        gFrontendLevelName = backdrop_;
        LoadFrontendLevelSettings();
    }

private:
    SESSION_STATE session_;
    std::string saveFolder_;
    std::string backdrop_;
    std::string setting_;
    LEVEL_INFO info_;
    int32_t picker_;
    GAME_PROGRESS game_;
    STAR_PROGRESS stars_;
    STAR_PROGRESS parked_;
    int32_t arena_;
};

// Needs the alpha flag and at least one pure black pixel with alpha from 1 to 254; wholly opaque
// or wholly clear pixels do not count. A decoding error becomes an empty image, so it fails with
// the same message.
void CheckPalettedShadow() {
    bool partial = false;
    RgbaImage image;
    try {
        image = LoadImageRgba("levels/track_25/track_25g.bmp", true);
    } catch (const std::exception&) {
        image = RgbaImage{};
    }
    // Adding 3 to i, instead of subtracting it from the unsigned size, keeps an empty image from
    // wrapping round to a huge limit.
    for (size_t i = 0; i + 3 < image.pixels.size() && !partial; i += 4) {
        const uint8_t* p = &image.pixels[i];
        partial = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] > 0 && p[3] < 255;
    }
    Check(image.hasAlpha && partial, "Paletted shadow PNG lost its native transparency");
}

void CheckCustomStuntArena() {
    const LEVEL_ENTRY* arena = GetLevelEntry(FindLevelIndex(kStuntArena));
    Check(arena && arena->kind == LEVEL_KIND_STUNT, "Vorrow stunt type missing");
    // A reader that took the apostrophe for a closing quote would stop after "Vorrow".
    Check(std::wcscmp(arena->displayName, kStuntArenaName) == 0, "Quoted track name truncated at apostrophe");
    const int32_t index = FindLevelIndex(kStuntArena);
    Check(SelectableInMode(index, GAME_MODE_STUNT_ARENA), "Stunt selector excludes custom arena");
    Check(!SelectableInMode(index, GAME_MODE_SINGLE_RACE), "Stunt arena leaked into race selector");
}

// Takes one installed backdrop through its kind, filters, level information and camera, then a
// save and load of the settings. On return this folder is the chosen backdrop and gLevelInfo holds
// its data.
void CheckCustomBackdrop(const char* folder, const FRONTEND_SETTINGS_FILE& settings) {
    const int32_t index = FindLevelIndex(folder);
    const LEVEL_ENTRY* row = GetLevelEntry(index);
    Check(row && row->kind == LEVEL_KIND_FRONTEND, "Frontend type missing");
    Check(!SelectableInMode(index, GAME_MODE_SINGLE_RACE), "Frontend leaked into race selector");
    // The stunt arena is the counterexample: a filter that accepted every level would pass the
    // first half alone.
    Check(SelectableAsBackdrop(index) && !SelectableAsBackdrop(FindLevelIndex(kStuntArena)),
          "Frontend filter incorrect");
    ReadInfoOf(folder);
    Check(gLevelInfo.FARCLIP == kCustomFarClip && gLevelInfo.FOGSTART == kCustomFogStart,
          "Double-quoted frontend NAME swallowed draw distance/fog properties");
    Check(gLevelInfo.STARTPOS.x == kCustomStartX && std::strstr(gLevelInfo.MUSIC, folder) != nullptr,
          "Frontend start/music properties missing");
    ChooseFrontendLevel(folder);
    // Reads the viewpoints of the level named in gFrontendLevelName, so the choice has to come
    // first.
    LoadFrontendLevelSettings();
    Check(gFrontendCameraPositions[0].eye.x > kCustomViewpointX, "Custom camera not loaded");
    settings.save(kSettingsFile);
    // Moves to the stock backdrop between saving and loading, so the folder's name can only come
    // back from the file.
    ChooseFrontendLevel("frontend");
    settings.load(kSettingsFile);
    Check(gFrontendLevelName == folder, "Frontend setting not restored");
}

// Tests the name a second time because gLevelInfo holds its own 16-bit text, separate from the
// level table's displayName.
void CheckStuntArenaInfo() {
    ReadInfoOf(kStuntArena);
    Check(LevelInfoName() == kStuntArenaName, "Runtime arena name quote mismatch");
    const VECTOR3 start = gLevelInfo.STARTPOS;
    Check(start.x == 8900.0f && start.y == 400.0f && start.z == 5550.0f && gLevelInfo.STARTROT == 0.25f,
          "Arena start position/heading missing");
    Check(std::strcmp(gLevelInfo.MUSIC, "levels\\vorrowstunt\\custom\\music\\") == 0,
          "Arena custom music directory missing");
}

void CheckInvalidBackdropFallback() {
    ChooseFrontendLevel("../../invalid");
    Check(gFrontendLevelName == "frontend", "Invalid frontend fallback failed");
    // The custom backdrops checked earlier replaced the viewpoints, so they are reloaded before
    // being compared with the stock table.
    LoadFrontendLevelSettings();
    FRONTEND_CAMERA_POS builtIn = kStockFrontendCameraPositions[0];
    Check(SameViewpoint(gFrontendCameraPositions[0], builtIn), "Default camera not restored");
}

// Appends without testing for room or duplicates; the limit of 64 stars checked beforehand bounds
// how far the caller's loop can write.
void CollectStar(STAR_PROGRESS& record, int32_t star) { record.ids[record.collected++] = uint8_t(star); }

// The star's number tells the records apart: the scenario marks the stock arena with star 3 and
// the custom one with star 1.
bool HoldsOneStar(const STAR_PROGRESS& record, int32_t total, int32_t star) {
    return record.total == total && record.collected == 1 && record.ids[0] == star;
}

// The stunt stars of the custom arena and of the stock one are kept apart:
// the custom arena's record lives in its own stunt file while the stock
// record is parked.
void CheckIsolatedStuntProgress() {
    Check(gStockProgressActive != 0, "Stunt progress needs the stock progress");
    const int32_t arena = FindLevelIndex(kStuntArena);
    const int32_t stockStars = CountLevelStars(STOCK_ARENA_LEVEL);
    const int32_t arenaStars = CountLevelStars(arena);
    // Star 3 must exist in the stock arena and star 1 in the custom one, hence more than 3 and at
    // least 2.
    Check(stockStars > 3 && stockStars <= 64 && arenaStars >= 2 && arenaStars <= 64,
          "Stunt arenas carry too few or too many stars");

    RestoreParkedStarProgress();
    gStarProgress = STAR_PROGRESS{};
    gStarProgress.total = stockStars;
    CollectStar(gStarProgress, 3);

    SelectStuntArenaProgress(arena);
    // Completes the custom arena while the stock record, holding star 3 alone, is parked; the
    // stock arena must still count as incomplete.
    for (int32_t star = 0; star < arenaStars; ++star) CollectStar(gStarProgress, star);
    Check(!IsStockArenaComplete(), "Custom arena completion unlocked Tindrel");

    // Zeroing the count is enough to empty the record, because CollectStar then writes from ids[0]
    // again.
    gStarProgress.collected = 0;
    CollectStar(gStarProgress, 1);
    SaveProgress();
    Check(HoldsOneStar(gParkedStarProgress, stockStars, 3), "Custom arena overwrote base stars");

    RestoreParkedStarProgress();
    // The record in memory is wiped before loading, so star 3 can only return from the progress
    // file.
    gStarProgress = STAR_PROGRESS{};
    LoadProgress();
    Check(HoldsOneStar(gStarProgress, stockStars, 3), "Base progress file contaminated");

    // Coming back must bring star 1 from the arena's own record, not the stock star 3 that was
    // current until now.
    SelectStuntArenaProgress(arena);
    Check(HoldsOneStar(gStarProgress, arenaStars, 1), "Custom arena stars not restored");

    RestoreParkedStarProgress();
    // The reverse case: the stock arena is completed and then parked, and its completion must
    // still be seen while the custom record with one star is current.
    FillCompletedStuntProgress();
    SelectStuntArenaProgress(arena);
    Check(IsStockArenaComplete(), "Entering a custom arena lost the original arena unlock");
    RestoreParkedStarProgress();
}

} // namespace

void TestFrontendEffects(const std::string& stepName) {
    // The far plane is compared exactly, so this step has to run on a loaded backdrop whose far
    // clip is 70000.
    Check(gFrontendWorldMeshesLoaded && gFarPlane == kCustomFarClip && gWorldUpdateCallbackCount > 0,
          "Custom frontend lost its draw distance or mesh effects");
    long animated = 0;
    double checksum = 0.0;
    for (int32_t m = 0; m < gWorldMeshCount; ++m) {
        const WORLD_MESH& mesh = gWorldMeshes[m];
        // Only meshes with bit 0 set are examined, and of these only vertices moved away from
        // their rest position count.
        if (!(mesh.deformState & 1)) continue;
        for (int32_t v = 0; v < mesh.vertexCount; ++v) {
            const WORLD_VERTEX& vertex = mesh.vertices[v];
            if (std::memcmp(vertex.deformed, vertex.pos, sizeof vertex.pos) == 0) continue;
            ++animated;
            // Unequal weights make a swap between axes show: (1, 2, 3) adds 4 + 1 + 9 = 14, while
            // (2, 1, 3) adds 2 + 2 + 9 = 13.
            checksum += 2.0 * vertex.deformed[1] + vertex.deformed[0] + 3.0 * vertex.deformed[2];
        }
    }
    Check(animated > 0, "Frontend foliage is static");
    if (stepName == "frontend-effects-motion")
        Check(checksum != sLastEffectsChecksum, "Frontend foliage stopped between frames");
    sLastEffectsChecksum = checksum;
    std::printf("PASS frontend effects: far clip %.0f, animated vertices %ld\n", double(gFarPlane), animated);
    std::fflush(stdout);
}

void TestFrontendSelection(const FRONTEND_SETTINGS_FILE& settings) {
    {
        // The inner block ends before the PASS line, so the saved state is back before success is
        // printed; a throwing check restores it during unwinding.
        SavedSelectionState saved;
        gSaveDirectory = kSaveFolder;
        // A fresh folder: the stunt records of an earlier run must not decide this one.
        std::error_code ignored;
        std::filesystem::remove_all(kSaveFolder, ignored);
        std::filesystem::create_directories(kSaveFolder, ignored);
        CheckPalettedShadow();
        CheckCustomStuntArena();
        LoadFrontendLevelSettings();
        for (const char* folder : {"track_24", "track_25"}) CheckCustomBackdrop(folder, settings);
        CheckStuntArenaInfo();
        CheckInvalidBackdropFallback();
        CheckIsolatedStuntProgress();
    }
    std::printf("PASS arena/frontend type filters, frontend settings, camera reset and isolated stunt progress\n");
    std::fflush(stdout);
}
