/*
 * Runs a race of eight CPU cars behind the menus and chooses the frontend level or race track
 * shown as the backdrop. The race and the menus share gSession, so SwapOut exchanges its contents
 * with two saved copies, and gInBackgroundContext tells whose session is in place.
 * CreateBackgroundRace switches to the race's session and fills in the race setup;
 * StartBackgroundRace then sets the clocks, makes the first camera cut and puts the menus' session
 * back. Later work on the race goes between EnterBackgroundRaceContext and
 * LeaveBackgroundRaceContext.
 */
#include "race/background_race.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <strings.h>
#include <vector>

#include "ai/ai_profile.h"
#include "audio/sound_events.h"
#include "frontend/frontend_services.h"
#include "frontend/player_settings_values.h"
#include "frontend/world/frontend_world.h"
#include "level/content_files.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "objects/world_object.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/data_paths.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/camera_nodes.h"
#include "race/cameras.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "replay/replay_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

// Current only while gInBackgroundContext is true; outside it the menus' session is in gSession
// itself.
SESSION_STATE gMenuSessionSave = {};
SESSION_STATE gBackgroundSessionSave = {};
bool gInBackgroundContext = false;
// Time left until the next camera cut, counted down by gFrameDt.
float gBackdropCutTimer = 0.0f;

namespace {

constexpr int32_t kGridDraws = 8;
// gEffectsGain while the race's session is in place; the menus get 1.0.
constexpr float kInsideGain = 0.2f;
constexpr int32_t kCutRows[6] = {0, 0, 1, 2, 3, 4};   // the far chase view twice as likely

int GameplayDraw() { return ks::gGameplayRandom.Next(); }
int PresentationDraw() { return ks::gPresentationRandom.Next(); }

// The installed levels of the frontend kind, in index order.
std::vector<int32_t> InstalledFrontendLevels()
{
    std::vector<int32_t> levels;
    for (int32_t i = 0; i < gLevelCount; ++i) {
        const LEVEL_ENTRY* row = GetLevelEntry(i);
        if (row && row->kind == LEVEL_KIND_FRONTEND && IsLevelInstalled(i)) levels.push_back(i);
    }
    return levels;
}

std::string FolderOf(int32_t level)
{
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    return row ? std::string(row->folder) : std::string();
}

// The variant of a fixed track: mirrored only when that variant is unlocked,
// reversed only when the reversed one (with the mirror just decided) is.
void ChooseFixedVariant(int32_t level)
{
    const bool wantMirror = gPlayerSettings.frontend_track_mirror != 0;
    const bool wantReverse = gPlayerSettings.frontend_track_reverse != 0;
    // With both wanted, the mirror is kept only if the mirrored reversed variant is unlocked.
    // Otherwise it is dropped and the plain reversed one is tried next.
    gSession.mirror = wantMirror && IsLevelVariantUnlocked(level, true, wantReverse) ? 1 : 0;
    gSession.reverse = wantReverse && IsLevelVariantUnlocked(level, gSession.mirror != 0, true) ? 1 : 0;
}

// Eight CPU entries; with fewer than eight cars installed each is drawn once
// before any is drawn again.
void DrawBackgroundGrid()
{
    std::vector<int32_t> candidates;
    for (int32_t car = 0; car < gCarCount; ++car)
        if (IsCarInstalled(car)) candidates.push_back(car);
    // An empty list would leave the pool empty and make the modulo below divide by zero.
    if (candidates.empty()) throw std::runtime_error("No installed cars for the background race");
    std::vector<int32_t> pool;
    for (int32_t draw = 0; draw < kGridDraws; ++draw) {
        // With three cars installed the pool is refilled at draws 3 and 6, so each car fills two
        // or three of the eight places.
        if (pool.empty()) pool = candidates;
        const size_t at = static_cast<size_t>(GameplayDraw()) % pool.size();
        const int32_t car = pool[at];
        // The last car takes the drawn one's place; the order within the pool does not matter.
        pool[at] = pool.back();
        pool.pop_back();
        AddGridEntry(GRID_KIND_CPU, draw, car, CONTROL_SOURCE_NONE, 0, gCarInfo[car].name);
    }
}

// `keep` is overwritten before `load` is read, so the two must be different objects. `load` may be
// gSession itself, as in CreateBackgroundRace: the race's session then starts as a copy of the
// menus' one.
void SwapOut(SESSION_STATE& keep, const SESSION_STATE& load, bool inside)
{
    keep = gSession;
    gSession = load;
    gInBackgroundContext = inside;
    gEffectsGain = inside ? kInsideGain : 1.0f;
}

} // namespace

// --- The choice of backdrop ---------------------------------------------------------

bool IsBackdropLevelEligible(int32_t level)
{
    if (level < 0 || level >= gLevelCount) return false;
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    if (!row || (row->kind != LEVEL_KIND_RACE && row->kind != LEVEL_KIND_CUSTOM_RACE)) return false;
    if (!IsLevelInstalled(level) || !IsLevelNormalUnlocked(level)) return false;
    if (!IsContentFile(NormalizeDataPath(row->path) + "/" + row->folder + ".fan")) return false;
    // The level is asked about as for a single race, whatever mode the session in place has; the
    // mode is put back right after.
    const int32_t mode = gSession.gameMode;
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    const bool selectable = IsLevelSelectable(level);
    gSession.gameMode = mode;
    return selectable;
}

// Returns -1 without taking a gameplay draw when no level is eligible.
int32_t PickRandomBackdropTrack()
{
    std::vector<int32_t> eligible;
    for (int32_t i = 0; i < gLevelCount; ++i)
        if (IsBackdropLevelEligible(i)) eligible.push_back(i);
    if (eligible.empty()) return -1;
    return eligible[static_cast<size_t>(GameplayDraw()) % eligible.size()];
}

int32_t GetBackdropTrackLevel()
{
    // A name that is no longer eligible gives -1 too, and CreateBackgroundRace then draws a random
    // track.
    const int32_t level = FindLevelIndex(gBackdropTrackName.c_str());
    return IsBackdropLevelEligible(level) ? level : -1;
}

std::wstring GetLevelDisplayName(int32_t level)
{
    const LEVEL_ENTRY* row = level >= 0 ? GetLevelEntry(level) : nullptr;
    return row ? std::wstring(row->displayName) : std::wstring(L"-");
}

std::string GetBackdropStateString()
{
    switch (gBackdropMode) {
    case 0: return "0|" + gFrontendLevelSetting;
    case 1: return "1";
    case 2:
        // Mirror and reverse follow each other without a separator: a track X with mirror 1 and
        // reverse 0 gives "2|X|10".
        return "2|" + gBackdropTrackName + "|" + std::to_string(gPlayerSettings.frontend_track_mirror) +
               std::to_string(gPlayerSettings.frontend_track_reverse);
    case 3: return "3";
    default: return std::to_string(gBackdropMode);
    }
}

// Mode 0 applies the configured level; mode 1 draws an installed one, but only when a new pick is
// asked for. Either may end in mode 2, when the resulting name is that of an eligible race track.
void PickBackdropLevel(bool repickRandomFrontend)
{
    if (gBackdropMode == 0) {
        // Copied first, so the pointer handed over stays valid even if the call changes
        // gFrontendLevelSetting.
        const std::string configured = gFrontendLevelSetting;
        ChooseFrontendLevel(configured.c_str());
    } else if (gBackdropMode == 1) {
        if (!repickRandomFrontend) return;
        const std::vector<int32_t> levels = InstalledFrontendLevels();
        if (levels.empty()) {
            // The fallback is shown; the configured level stays what it was.
            const std::string configured = gFrontendLevelSetting;
            ChooseFrontendLevel(configured.c_str());
            gFrontendLevelSetting = configured;
        } else {
            gFrontendLevelName = FolderOf(levels[static_cast<size_t>(PresentationDraw()) % levels.size()]);
        }
    } else {
        return;
    }
    // A race track shown behind the menus runs as a background race.
    const int32_t level = FindLevelIndex(gFrontendLevelName.c_str());
    if (!IsBackdropLevelEligible(level)) return;
    gBackdropMode = 2;
    gBackdropTrackName = FolderOf(level);
    // ChooseFixedVariant reads these two, so the track runs forward and unmirrored.
    gPlayerSettings.frontend_track_mirror = 0;
    gPlayerSettings.frontend_track_reverse = 0;
}

bool ChooseBackdropFrontendLevel()
{
    const std::vector<int32_t> levels = InstalledFrontendLevels();
    if (levels.empty()) return false;
    int32_t chosen = -1;
    if (gBackdropMode == 0 || gBackdropMode == 1) {
        // Mode 0 looks for the configured level and mode 1 for the one already shown. When that
        // one is not installed, or in another mode, a random installed level is drawn below.
        const std::string& keep = gBackdropMode == 0 ? gFrontendLevelSetting : gFrontendLevelName;
        for (int32_t level : levels)
            if (strcasecmp(FolderOf(level).c_str(), keep.c_str()) == 0) {
                chosen = level;
                break;
            }
    }
    if (chosen < 0) chosen = levels[static_cast<size_t>(PresentationDraw()) % levels.size()];
    gFrontendLevelName = FolderOf(chosen);
    return true;
}

// --- The background race ------------------------------------------------------------

void CreateBackgroundRace()
{
    // 1. The menus' session waits aside (a second call keeps the first one's).
    if (!gInBackgroundContext) SwapOut(gMenuSessionSave, gSession, true);

    // 2. The level: the chosen track, else a random one, else the first row.
    int32_t level = gBackdropMode == 2 ? GetBackdropTrackLevel() : -1;
    // Only a chosen track follows the mirror and reverse settings; a random one keeps the 0 set
    // for both below.
    const bool fixed = level >= 0;
    // A random track takes its gameplay draw before the eight for the grid, so moving this call
    // would change the cars a given seed produces.
    if (!fixed) level = PickRandomBackdropTrack();
    if (level < 0) level = 0;

    // 3.-7. The session of a Demo race.
    CopyWorldEnvironmentSettings();
    gSession.physicsMode = gPlayerSettings.mode;
    gSession.gameMode = GAME_MODE_DEMO;
    gSession.randomCars = 0;
    gSession.randomTracks = 0;
    gSession.paused = 0;
    gSession.levelIndex = level;
    gSession.mirror = 0;
    gSession.reverse = 0;
    if (fixed) ChooseFixedVariant(level);
    gSession.laps = -1;
    gSession.pickups = 1;
    SelectAiProfile(0);

    // 8.-11. The race setup: eight CPU cars.
    RACE_SETUP& setup = gRaceSetup;
    // Cleared first, so a level without a row leaves an empty folder instead of the previous
    // race's.
    std::fill(std::begin(setup.levelFolder), std::end(setup.levelFolder), '\0');
    setup.entryCount = 0;
    setup.localEntry = 0;
    setup.humanCount = 0;
    setup.gameMode = GAME_MODE_DEMO;
    setup.laps = -1;
    setup.pickups = 1;
    setup.mirror = gSession.mirror;
    setup.reverse = gSession.reverse;
    DrawBackgroundGrid();
    AssignGridOrder();
    if (const LEVEL_ENTRY* row = GetLevelEntry(level))
        std::snprintf(setup.levelFolder, sizeof setup.levelFolder, "%s", row->path);
    RandomizeAiSkins();
}

// Expects the race's session in gSession, as CreateBackgroundRace leaves it: the lap count is
// written there, and the swap near the end saves it for the next entry.
void StartBackgroundRace()
{
    // No countdown: the race has run for five seconds and its cars drive.
    const int32_t now = static_cast<int32_t>(gWallTimeMs);
    gCountdownEndMs = now;
    gCountdownMs = 0;
    // The start lies RACE_COUNTDOWN_MS before now, in step with the race clock and race time set
    // below.
    gRaceStartMs = WallClockSub(now, RACE_COUNTDOWN_MS);
    gRaceStarted = true;
    gRaceClockMs = RACE_COUNTDOWN_MS;
    gRaceTimeMs = RACE_COUNTDOWN_MS;
    gStepRemainderMs = 0;
    gFrameDt = 0.0f;
    RestorePlayerHandlers();
    gEventReplay.active = 0;
    gSession.laps = -1;
    // With the timer and gFrameDt both at 0, the update below cuts to a car at once.
    gBackdropCutTimer = 0.0f;
    UpdateBackgroundRaceCamera();
    if (gInBackgroundContext) SwapOut(gBackgroundSessionSave, gMenuSessionSave, false);
    gBackgroundRaceActive = 1;
}

void EnterBackgroundRaceContext()
{
    // Without this test a second call would save the race's session over the menus' one.
    if (!gInBackgroundContext) SwapOut(gMenuSessionSave, gBackgroundSessionSave, true);
}

void LeaveBackgroundRaceContext()
{
    // Likewise, a second call would overwrite the race's saved session with the menus' one.
    if (gInBackgroundContext) SwapOut(gBackgroundSessionSave, gMenuSessionSave, false);
}

void UpdateBackgroundRaceCamera()
{
    CAMERA* camera = gCurrentCamera;
    if (!camera) return;
    gBackdropCutTimer -= gFrameDt;
    // The timer stays at or below 0 until a cut succeeds, so a frame without a usable CPU car only
    // delays it.
    if (gBackdropCutTimer > 0.0f) return;

    std::vector<PLAYER_SLOT*> cpu;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p->type == PLAYER_CPU && p->body) cpu.push_back(p);
    if (cpu.empty()) return;   // the next frame tries again

    WORLD_OBJECT* body = cpu[static_cast<size_t>(PresentationDraw()) % cpu.size()]->body;
    // Node views are used whenever there are camera nodes. Otherwise one of six entries is drawn,
    // which gives row 0 two chances in six and rows 1 to 4 one each.
    if (gCameraNodeCount > 0) SetNodeCamera(camera, body);
    else SetFollowCamera(camera, body, kCutRows[PresentationDraw() % 6]);
    if (camera->mode == CAMERA_MODE_FOLLOW && camera->target) {
        // Where the follow view would ease to, at once.
        const float s = camera->target->cameraFactor;
        const VECTOR3 t = camera->targetOffset;
        camera->visibility = 1.0f;
        // With s = 0.5, x and z become 0.75 of the target offset and y 0.5 of it; with s = 1 the
        // offset is the target offset itself.
        camera->offset = {t.x * (s + 1.0f) / 2.0f, t.y * s, t.z * (s + 1.0f) / 2.0f};
    }
    SnapCameraToTarget(camera);
    // The previous position and the velocity are reset as well, so the jump between two views does
    // not count as camera movement.
    camera->prevPos = camera->pos;
    camera->vel = {0.0f, 0.0f, 0.0f};
    // The draw adds 0 to 4, so the next cut comes after 6 to 10.
    gBackdropCutTimer = static_cast<float>(PresentationDraw() % 5) + 6.0f;
}
