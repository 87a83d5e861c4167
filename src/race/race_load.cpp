// LoadRace, FreeRace, ResetRaceState and HandleRaceEndRequest.
#include "race/race_load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ai/route_data.h"
#include "audio/audio_services.h"
#include "audio/sound_events.h"
#include "devtools/devtools_services.h"
#include "frontend/frontend_services.h"
#include "frontend/player_car.h"
#include "level/force_fields_file.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/models.h"
#include "level/track_instances.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/star_pickup.h"
#include "scene/world_callbacks.h"
#include "online/online_services.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/skid_marks.h"
#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/camera_nodes.h"
#include "race/race_frame.h"
#include "race/race_message.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "render/texture_loader.h"
#include "replay/replay_services.h"
#include "scene/dynamic_lights.h"
#include "scene/effect_polys.h"
#include "scene/instance_draw.h"
#include "scene/lightning_bolts.h"
#include "scene/mesh_cache.h"
#include "scene/mirror_regions.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_lighting.h"
#include "scene/world_pass_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

// Builds a race from gSession and gRaceSetup, takes it down again, and rewrites those two for a
// restart or a replay. LoadRace always frees the previous race first, then lets the level loader
// call back into the race's own reset steps, and after that adds cameras, cars, the start of the
// mode, pickups and stars. The mode starts need gCurrentCamera and gViewPlayer, so cameras and
// cars come before them. gPlaybackStepping, set during the level load, picks between playing the
// event ring and starting a fresh race. HandleRaceEndRequest loads nothing; it leaves the state
// that the next FreeRace and LoadRace read.
RenderWorldHolder* gRaceWorldHolder = nullptr;
// The car of gRaceSetup.localEntry. CreateGridCars sets it or throws, so the later load steps use
// it without a null test; FreeRace clears it.
PLAYER_SLOT* gViewPlayer = nullptr;
int32_t gResultsMenuTimer = 0;
// While set, loading and freeing leave the menu and its state engine as they are, and LoadRace
// does not prepare the split-screen views.
bool gBackgroundRaceTransition = false;

// The world render callbacks join these once they exist.
const WORLD_PASS_HOOKS gRaceWorldPassHooks = {LightWorldMesh, DrawWorldInstances, RunWorldRenderCallbacks,
                                              CountLightsOnWorldMesh};

namespace {

constexpr float kNearPlane = 4.0f;
constexpr int32_t kPracticeStarStockModel = 62;
constexpr int32_t kTindrelFirstCar = 29;
constexpr int32_t kTindrelCarCount = 4;
constexpr int32_t kFirstSkinPage = 64;
constexpr int32_t kTindrelColouredModels = 5;   // models 0..4 of each car
constexpr int32_t kResultsMenuTimerStart = -100;

// Draws from the gameplay stream that LoadRace seeds with gRaceSetup.randomSeed, so an added or
// moved draw changes what the same seed gives to later ones. Draws that only affect looks belong
// to gPresentationRandom.
int Draw() { return ks::gGameplayRandom.Next(); }

// Fills a fixed-size name field. The whole field is zeroed and at most N - 1 characters are
// copied, so the result is always terminated: a 16-byte field keeps 15 characters of a longer
// text. Null leaves the field empty.
template <size_t N>
void CopyTerminated(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    if (text) std::memcpy(field, text, strnlen(text, N - 1));
}

bool FileOpens(const std::string& path) {
    FILE* file = OpenGameFile(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// --- The race's own steps inside the level-data load -----------------------------------

void AfterLevelUnload() {
    StopAllSounds();
    if (gAudio) {
        ClearAudioVoices(gAudio);
        LoadSoundTable(gAudio);
    }
    // Set here, ahead of the later load steps, because LoadRace chooses StartPlayback or StartRace
    // by it. It keeps its value through the race, and SavesProgress reads it at the teardown.
    gPlaybackStepping = gSession.gameMode == GAME_MODE_REPLAY;
    InstallObjectTypeTable();
    ResetRaceState();
}

// Projection and fog, the start grid and the per-race resets, before the
// level's objects are made.
void BeforeLevelAssets() {
    const LEVEL_INFO& info = gLevelInfo;
    gNearPlane = kNearPlane;
    gFarPlane = info.FARCLIP;
    gDepthRange = MakeDepthRange(kNearPlane, info.FARCLIP);
    SetFogRange(info.FOGSTART, info.VERTFOGSTART, info.VERTFOGEND);
    // Drops the top byte and keeps the colour's lower 24 bits: 0xFF102030 becomes 0x00102030.
    gDrawState.fogColour = info.FOGCOLOR & 0x00FFFFFFu;

    const bool reversed = gSession.reverse != 0;
    gStartPos = reversed ? info.STARTPOSREV : info.STARTPOS;
    gStartAngle = reversed ? info.STARTROTREV : info.STARTROT;
    gStartGridType = reversed ? info.STARTGRIDREV : info.STARTGRID;

    if (!gBackgroundRaceTransition) InitMenu(gMenu);

    gAiThinkTimer = 0.0f;
    gTick30Hz = 0;
    gSkidMarks.next = 0;
    gSkidMarks.count = 0;
    FillBoltJitter();
    ResetPickups();
    // Zeroed before the level's objects are made, since LoadRace copies the count into
    // gLevelStarCount once the stars are placed.
    gStarCount = 0;
}

// --- Steps after the level data -------------------------------------------------------------

void LoadPracticeStar() {
    // Reset before the mode test, so every mode but practice is left with no model index.
    gPracticeStarModel = -1;
    gPracticeStarBlinkMs = 0;
    if (gSession.gameMode != GAME_MODE_PRACTICE) return;
    // The model cache puts the error model in for a missing file: the star's
    // own file must be there.
    const std::string path = NormalizeDataPath(gStockModelPaths[kPracticeStarStockModel]) + ".m";
    if (FileOpens(path)) gPracticeStarModel = AcquireObjectModel(kPracticeStarStockModel, true, 0);
    // One test covers both failures: without the file the index is still -1, and a failed acquire
    // is negative too.
    if (gPracticeStarModel < 0) throw std::runtime_error("Cannot load practice star model");
}

// A level without a trigger or camera file is accepted: that step is skipped, and the node count
// stays 0. The camera allocated here is the one the grid camera and the mode starts set up later,
// so this must run before them.
void LoadTriggersAndCameras(int32_t level, bool reversed) {
    // The camera code's trigger kinds, in place before the triggers take their handlers.
    RegisterTriggerKind(3, TriggerCameraNode, 0);
    RegisterTriggerKind(5, TriggerCameraScale, 0);
    if (const char* path = GetLevelFilePath(level, reversed, "tri", 1)) LoadTriggers(path);
    ResetCameras();
    gCurrentCamera = AllocCamera(1);
    // A bad file leaves the level without nodes (the reader's -1 is not a count).
    gCameraNodeCount = 0;
    if (const char* path = GetLevelFilePath(level, reversed, "cam", 1)) {
        if (FILE* file = OpenGameFile(path, "rb")) {
            gCameraNodeCount = std::max(0, ReadCameraNodes(file));
            std::fclose(file);
        }
    }
}

// Makes one car per setup entry, in entry order. The local car is found by index, so a localEntry
// that is negative or at or beyond the limited count matches no car and ends in the second throw.
void CreateGridCars() {
    gViewPlayer = nullptr;
    const RACE_SETUP& setup = gRaceSetup;
    if (setup.entryCount <= 0) throw std::runtime_error("Race has no local player");
    // The count may come from a replay or a peer: never past the table.
    const int32_t count = std::min(setup.entryCount, GRID_ENTRY_MAX);
    for (int32_t i = 0; i < count; ++i) {
        PLAYER_SLOT* player = CreatePlayerCar(&setup.entries[i]);
        if (i == setup.localEntry) gViewPlayer = player;
    }
    if (!gViewPlayer) throw std::runtime_error("Race has no local player");
}

// Game mode 3 and its replays: the four toy cars' own pages, and a random
// colour for every car (only what is shown: the presentation stream).
void ColourTindrelCars() {
    // Cars 29 to 32 get pages 64 to 67. A car that is not installed or names no page file is
    // skipped, and its page number stays unused by the others.
    for (int32_t k = 0; k < kTindrelCarCount; ++k) {
        const int32_t car = kTindrelFirstCar + k;
        if (IsCarInstalled(car) && gCarInfo[car].tPageFile[0]) LoadTexturePage(gCarInfo[car].tPageFile, kFirstSkinPage + k);
    }
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        const uint32_t r = uint32_t(ks::gPresentationRandom.Next()) & 0xFFu;
        const uint32_t g = uint32_t(ks::gPresentationRandom.Next()) & 0xFFu;
        const uint32_t b = uint32_t(ks::gPresentationRandom.Next()) & 0xFFu;
        // The first draw is the low byte: r 0x12, g 0x34 and b 0x56 give 0x00563412. The top byte
        // stays 0.
        const uint32_t colour = r | g << 8 | b << 16;
        // Writes the same colour to all four corners of each polygon in models 0 to 4, so the car
        // gets one flat tint.
        for (int32_t m = 0; m < kTindrelColouredModels; ++m)
            for (MODEL& lod : p->modelSet.models[m])
                for (int32_t i = 0; i < lod.polyCount; ++i) std::fill(lod.colours[i], lod.colours[i] + 4, colour);
    }
}

// Needs the event ring of the race just driven, which outlives FreeRace only when gKeepEventRing
// was set. With benchmark input loaded the session keeps its laps and the node camera set first is
// replaced by a follow camera.
void StartPlayback() {
    WORLD_OBJECT* body = gViewPlayer->body;
    SetNodeCamera(gCurrentCamera, body);
    if (!gBenchmarkInputLoaded) gSession.laps = -1;
    // A viewed replay skips the ring, the player types and the playback clock.
    if (!gReplayViewing) {
        StartBenchmarkReplay();
        const uint32_t firstEventMs = RewindEventReplay();
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
            // Ghosts keep their own type. Every other player becomes PLAYER_SAMPLED with blank
            // controls, so no earlier input carries into the playback.
            if (p->type == PLAYER_GHOST) continue;
            SetPlayerType(p, PLAYER_SAMPLED);
            p->controls = CONTROL_INPUT{};
        }
        StartPlaybackAt(firstEventMs);
    }
    if (gBenchmarkInputLoaded) {
        SetFollowCamera(gCurrentCamera, body, 0);
        gViewPlayer->progress.backwardCrossing = 0;
    }
}

// Starts the mode on one of two paths. Test drive, Time Trial, practice and the single-player
// Stunt Arena start at once, while the other modes go through SetUpRaceStart. It overwrites
// session settings that later load steps read, so WakePickups and PrepareTimeTrial must follow it.
void StartRace() {
    WORLD_OBJECT* body = gViewPlayer->body;
    const int32_t mode = gSession.gameMode;
    if (mode != GAME_MODE_TEST_DRIVE) AllocEventReplay();
    const bool soloStunts = mode == GAME_MODE_STUNT_ARENA && !IsPerPlayerStarMode();
    if (mode == GAME_MODE_TEST_DRIVE || mode == GAME_MODE_TIME_TRIAL || mode == GAME_MODE_PRACTICE || soloStunts) {
        SetCameraByType(gCurrentCamera, body, gCameraViewChoice[0]);
        HoldAllCars();
        if (mode == GAME_MODE_PRACTICE || soloStunts) gSession.physicsMode = PHYSICS_MODE_ARCADE;
        // On this path only a test drive has pickups, whatever the session held before.
        gSession.pickups = mode == GAME_MODE_TEST_DRIVE ? 1 : 0;
        gGhostsEnabled = mode == GAME_MODE_TIME_TRIAL;
        StartRaceAtOnce();
        return;
    }
    // Only a Stunt Arena with per-player stars gets this far; the single-player one has returned
    // above.
    if (mode == GAME_MODE_STUNT_ARENA) {
        gSession.physicsMode = PHYSICS_MODE_ARCADE;
        gSession.pickups = 0;
    }
    SetUpRaceStart();
}

void PrepareTimeTrial() {
    if (gSession.gameMode != GAME_MODE_TIME_TRIAL) return;
    LoadBestTimes(gSession.levelIndex, gSession.reverse != 0, gSession.mirror != 0);
    LoadGhostFile();
    // Without a valid ghost the records are reset before SpawnGhostCar runs, so it does not meet
    // leftovers of an earlier race.
    if (!gGhostValid) ResetGhostRecords();
    SpawnGhostCar();
    if (gGhostsEnabled) SetRecordingGhostOwner(gViewPlayer->car.carInfoIndex, gViewPlayer->playerName);
}

void WakePickups() {
    if (!gSession.pickups) return;
    // Two per grid entry and five more: 4 entries give 4 * 2 + 5 = 13 calls. Model test mode makes
    // one call for each of gPickupCount instead.
    const int32_t hidden = gModelTestMode ? gPickupCount : gRaceSetup.entryCount * 2 + 5;
    for (int32_t j = 0; j < hidden; ++j) WakeRandomPickup(j);
}

bool StarCollected(int32_t star) {
    const STAR_PROGRESS& progress = gStarProgress;
    // The count is clamped before the scan, so a negative one reads as no stars collected.
    const int32_t collected = std::clamp(progress.collected, 0, int32_t(sizeof progress.ids));
    for (int32_t i = 0; i < collected; ++i)
        if (progress.ids[i] == star) return true;
    return false;
}

// Every star in play, one star in Battle Tag (a gameplay draw), and in the
// single-player Stunt Arena the stars not collected yet.
void PlaceStars() {
    // Works in two passes over the object list, one to count the stars and one to place them. A
    // star's number is its position among the stars in list order, and the collected ids are
    // compared with that number, so a change in the order of creation would make saved ids mean
    // other stars.
    int32_t count = 0;
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) count += o->type == OBJECT_TYPE_STAR;
    if (count == 0) return;
    // With 5 stars a draw of 13 gives 13 % 5 = 3, the fourth star in the list. -1 means no single
    // star is chosen.
    const int32_t chosen = gSession.gameMode == GAME_MODE_BATTLE_TAG ? Draw() % count : -1;
    const bool soloStunts = gSession.gameMode == GAME_MODE_STUNT_ARENA && !IsPerPlayerStarMode();
    // Counts the stars already collected as well, since it is taken before they are left out.
    if (soloStunts) gStarProgress.total = count;
    int32_t star = 0;
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        if (o->type != OBJECT_TYPE_STAR) continue;
        // Advances for skipped stars too, which keeps the numbers the same however many were
        // collected.
        const int32_t j = star++;
        if (chosen != -1 && chosen != j) continue;
        if (soloStunts && StarCollected(j)) continue;
        PlaceStarAtHome(o, j);
    }
}

bool SavesProgress() {
    const int32_t mode = gSession.gameMode;
    return mode != GAME_MODE_MULTIPLAYER && mode != GAME_MODE_BATTLE_TAG && mode != GAME_MODE_TEST_DRIVE &&
           !IsOnlineStuntArenaRace() && !gSplitRaceActive && !gPlaybackStepping;
}

} // namespace

// Loads the race that gSession and gRaceSetup describe. It throws on an unknown level, a missing
// practice star model or a grid without a local player, and the caller then has a partly built
// race that the next FreeRace clears.
void LoadRace(RenderWorldHolder& holder) {
    // 1. Whatever ran before goes; the race draws from its own seed.
    FreeRace(holder);
    // Set before the first throw below, because FreeRace returns early when neither this flag nor
    // gRaceLoaded is set and would leave a failed load in place.
    gRaceLoading = 1;
    gRaceWorldHolder = &holder;
    const int32_t level = gSession.levelIndex;
    if (!GetLevelEntry(level)) throw std::runtime_error("Unknown race level " + std::to_string(level));
    // Seeded after the old race is gone and before the level data loads, so each gameplay draw
    // from there on follows from the setup's seed.
    ks::gGameplayRandom.Seed(gRaceSetup.randomSeed);
    const bool reversed = gSession.reverse != 0;

    // 2.-3.
    FreeSky();
    gSoundEventLog.clear();
    // Must come before PlaceStars, which reads the collected ids and writes the total of the
    // selected progress.
    if (gSession.gameMode == GAME_MODE_STUNT_ARENA && !IsPerPlayerStarMode()) SelectStuntArenaProgress(level);

    // 4.-16. The level's data, with the race's own steps between.
    const RACE_LEVEL_STEPS steps = {AfterLevelUnload, &gRaceWorldPassHooks, BeforeLevelAssets};
    LoadRaceLevelData(holder, steps);

    // 17.-19.
    LoadPracticeStar();
    BakeLevelLights();
    UpdateLights();
    LoadTriggersAndCameras(level, reversed);

    // 20.-22. The cars, their looks, the overlays.
    CreateGridCars();
    if (IsTindrelFerragoRace()) ColourTindrelCars();
    for (FINISH_ENTRY& entry : gFinishTable) entry = FINISH_ENTRY{};
    gRaceMessage = RACE_MESSAGE{};
    LoadCountdownModels();
    LoadMessageDrum();

    // 23.-26. Held on the grid, then the start of the mode.
    SetGridCamera(gCurrentCamera, gViewPlayer->body, 0, 0);
    HoldAllCars();
    gRaceTimingActive = 1;
    // A default that StartRace turns on again for Time Trial, so it has to stand before the mode
    // start.
    gGhostsEnabled = false;
    gSession.paused = 0;
    gEventReplay.playing = 0;
    if (gPlaybackStepping) StartPlayback();
    else StartRace();
    PrepareTimeTrial();

    // 27.-29.
    gChampionship.raceEndState = 0;
    // FreeRace has already acted on the flag at the top of this load. Clearing it means the next
    // teardown frees the ring unless a new race end request keeps it.
    gKeepEventRing = 0;
    WakePickups();
    PlaceStars();
    gLevelStarCount = gStarCount;   // every race's, also an online Stunt Arena's (a split race sets it again)
    BuildPickupWeights();
    gRaceEndRequest = 0;
    gResultsMenuTimer = kResultsMenuTimerStart;
    // Raised only when everything is in place, because it allows the next FreeRace to write
    // progress and best times.
    gRaceLoaded = 1;
    gRaceLoading = 0;
    SetScreenFade(SCREEN_FADE_IN);
    UpdateOnlineLoading();
    if (!gBackgroundRaceTransition) PrepareSplitRaceViews();
    StartReplayRecording();
    StartTrackMusic(0);
}

// May be called at any time: with no race loaded or loading it only leaves photo mode. Saving
// comes first, while the race's state still stands, then the world and its tables go, and the
// global pointers are cleared last.
void FreeRace(RenderWorldHolder& holder) {
    LeavePhotoMode();
    if (!gRaceLoaded && !gRaceLoading) return;
    const int32_t mode = gSession.gameMode;

    // 2.-5. What the race leaves behind: progress, best times, ghosts, sounds.
    if (gRaceLoaded && SavesProgress()) SaveProgress();
    EndReplaySession();
    RestoreParkedStarProgress();
    ResetDebugToolState();
    if (gRaceLoaded && mode == GAME_MODE_TIME_TRIAL && !gReplayViewing) UpdateBestTimesFile();
    RemoveGhostCar();
    gGhostValid = false;
    gGhostsEnabled = false;
    StopAllSounds();
    for (CAMERA*& camera : gSplitListenerCameras) camera = nullptr;
    if (gAudio) ClearVoiceKeepMarks(gAudio);
    ClearRaceTestViews();

    // 6.-8. The world, its hooks, the level and the per-level tables.
    ResetFrameRenderLists(holder, nullptr);
    gWorldPassHooks = WORLD_PASS_HOOKS{};
    ClearPlacedPickups();
    UnloadLevel();
    FreeCountdownModels();
    FreeMessageDrum();
    gPracticeStarModel = -1;   // the level unload released the model cache
    FreeTriggers();
    ResetRaceState();
    ClearVisiboxes();
    // Rebuilds the lists from the now empty set of boxes, and the mask after them, so neither
    // keeps entries of the old level.
    BuildVisiboxLists();
    UpdateCameraVisiboxMask(VECTOR3{0.0f, 0.0f, 0.0f});
    FreeWorld();
    gMirrorRegions.clear();
    FreeInstanceColours();
    FreeInstanceModels();
    gTrackInstanceCount = 0;

    // 9.-11.
    if (!gKeepEventRing) FreeEventReplay();
    gViewPlayer = nullptr;
    gCurrentCamera = nullptr;
    gRocketCamera = nullptr;
    gRaceWorldHolder = nullptr;
    FreeSky();
    // Emptied before the refresh, so that the refresh finds no overrides of the old level.
    gOverrideIndex.clear();
    RefreshOverriddenTextures();
    if (gAudio) LoadSoundTable(gAudio);
    gSession.paused = 0;
    gRaceLoaded = 0;
    gRaceLoading = 0;
    gBackgroundRaceActive = 0;
    if (!gBackgroundRaceTransition) {
        gCurrentStateEngine = nullptr;
        InitMenu(gMenu);
    }
}

// Runs in FreeRace and again inside the next level load, so each step here has to cope with state
// that is already empty.
void ResetRaceState() {
    ResetHudViews();
    ResetDebugToolState();
    ResetRouteArrows();
    FreeCollisionGrid();
    FreeWorldPolys();
    gInstanceCollPolys.clear();
    // clear() alone keeps the capacity; this asks for the memory back as well.
    gInstanceCollPolys.shrink_to_fit();
    FreeForceFieldArrays();
    gWindField = nullptr;
    FreeAiZones();
    FreeAiNodes();
    FreePositionNodes();
}

// Turns a race end request into session, setup and ring state: 5 restarts, 3 plays the race back,
// 4 only keeps the event ring, and the rest let the ring go. It must run before FreeRace, which
// reads gKeepEventRing.
void HandleRaceEndRequest(int request) {
    RACE_SETUP& setup = gRaceSetup;
    switch (request) {
    case 5: {
        // A restart during playback restarts the race the replay was made of.
        if (gPlaybackStepping) {
            setup = gSavedRaceSetup;
            gSession.gameMode = setup.gameMode;
        }
        const int32_t mode = gSession.gameMode;
        // Taken from the setup again because StartPlayback may have set the session's laps to -1.
        gSession.laps = setup.laps;
        const bool noPickups =
            mode == GAME_MODE_TIME_TRIAL || mode == GAME_MODE_PRACTICE || mode == GAME_MODE_STUNT_ARENA;
        // StartRace overwrites the session's pickups, so the menu option is read afresh, and setup
        // and session are kept equal.
        gSession.pickups = setup.pickups = noPickups ? 0 : gMenuRaceOptions.pickups;
        if (mode == GAME_MODE_TINDREL_FERRAGO) {
            ShuffleTindrelGrid();
        } else if (gSession.randomCars) {
            // One draw serves the whole grid. Entry 0 takes the car but keeps its name, while the
            // others are named after the car.
            const int32_t car = PickRandomCpuCar();
            const int32_t count = std::clamp(setup.entryCount, 0, GRID_ENTRY_MAX);
            for (int32_t i = 0; i < count; ++i) {
                setup.entries[i].car = car;
                if (i > 0) CopyTerminated(setup.entries[i].name, gCarInfo[car].name);
            }
            RandomizeAiSkins();
        }
        if (gSession.randomTracks) CopyTerminated(setup.levelFolder, GetLevelEntry(PickRandomStockLevel())->path);
        // Without a fresh seed a restart would replay the race it restarts.
        setup.randomSeed = DrawRaceSeed();
        gKeepEventRing = 0;
        break;
    }
    case 3:
        gKeepEventRing = 1;
        gEventReplay.active = 0;
        CloseEventReplay();
        gSession.gameMode = GAME_MODE_REPLAY;
        // Only gSession.gameMode became GAME_MODE_REPLAY, so the saved setup still holds the mode
        // that was driven, and a restart from the playback returns to it.
        gSavedRaceSetup = setup;
        break;
    case 4:
        gKeepEventRing = 1;
        break;
    default:
        gKeepEventRing = 0;
        break;
    }
}
