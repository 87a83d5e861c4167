// The race test commands of menu scripts: while a race runs, every due step's
// action text comes here. A command sets up a fixture in the live race
// (finishes, weapons, the car's place, a fixed camera for a screenshot), asks
// the frame loop to end the race in a given way, or runs a built-in check.
// A text that names no command changes nothing.
//
// Names are matched byte for byte; the prefixed ones take the rest of the text
// as their argument (devtools/race_command_arguments.h). No name is a prefix
// of another, so one text selects at most one command. The view switches live
// in gRaceTestViews (race/race_frame.h), which the race update applies.
//
// A command whose part of the game is still a stand-in throws ks::NotInBuild
// naming that part before it changes anything. Main thread only.
#include "devtools/devtools_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "ai/ai_driver.h"
#include "audio/sound_events.h"
#include "devtools/race_command_arguments.h"
#include "devtools/race_verification_checks.h"
#include "level/platform_ride_checks.h"
#include "level/level_queries.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/pickup_placement.h"
#include "objects/scenery_fixtures.h"
#include "physics/car_controls.h"
#include "physics/car_setup.h"
#include "physics/collision_polys.h"
#include "physics/player_frame.h"
#include "physics/player_slots.h"
#include "platform/local_input.h"
#include "platform/not_in_build.h"
#include "race/cameras.h"
#include "race/progress_flags.h"
#include "race/race_checks.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "race/race_timers.h"
#include "replay/replay_services.h"
#include "vehicle/car_info.h"

namespace {

// The parts of the game some commands need, while they are stand-ins.
constexpr char kStarOwner[] = "the star pickup and the Battle Tag star";
constexpr char kWaterOwner[] = "the water volumes, splashes, the water bomb, the ball and oil";
constexpr char kEmitterOwner[] = "the animated scenery, lamps, spark emitters, rippling water, plane and helicopter";
constexpr char kPlatformOwner[] = "the shattering model, the flag and the scenery fixtures";

constexpr int32_t kWetMaterial = 21;
constexpr int32_t kInputFireAction = 0;   // actions[0]: fire while driving

// A command's part is missing while its object type has no init in the table.
void RequireObjectType(int32_t type, const char* owner)
{
    if (!gObjectTypes[type].init) throw ks::NotInBuild(owner);
}

PLAYER_SLOT& LocalPlayer()
{
    if (!gViewPlayer || !gViewPlayer->body) throw std::runtime_error("Race test commands need a running race");
    return *gViewPlayer;
}

// The fire button of the local player's controls goes down; its next physics
// step fires the held weapon.
void PressFire() { gLocalInputs[0].actions[kInputFireAction] = 255; }

// ---- Finishes ---------------------------------------------------------------------------

int32_t ParticipantCount() { return std::clamp(gRaceSetup.entryCount, 0, PLAYER_SLOT_COUNT); }

// The slot of participant i, null when no player holds it.
PLAYER_SLOT* Participant(int32_t i)
{
    PLAYER_SLOT* slot = &gPlayerSlots[i];
    return slot->type == PLAYER_NONE ? nullptr : slot;
}

void FinishAt(PLAYER_SLOT* slot, uint32_t timeMs)
{
    if (!slot) return;
    slot->car.lapsDone = gSession.laps;
    PlayerFinished(slot, timeMs);
}

// Every participant i at 60000 + 1000 i ms.
void FinishInSlotOrder()
{
    for (int32_t i = 0; i < ParticipantCount(); ++i) FinishAt(Participant(i), 60000u + 1000u * uint32_t(i));
}

void RequireChampionship()
{
    if (gSession.gameMode != GAME_MODE_CHAMPIONSHIP) throw std::runtime_error("Cup fixture outside championship");
}

void FinishRace(const char*)
{
    FinishInSlotOrder();
    PostFinishPrompt();
}

void FinishReverse(const char*)
{
    const int32_t count = ParticipantCount();
    for (int32_t i = 0; i < count; ++i) FinishAt(Participant(i), uint32_t(count - i + 60) * 1000u);
}

void FinishLongNames(const char*)
{
    std::snprintf(gPlayerSlots[0].playerName, PLAYER_NAME_SIZE, "%s", "WWWWWWWWWWWWWWWW");
    std::snprintf(gPlayerSlots[1].playerName, PLAYER_NAME_SIZE, "%s", "SixteenCharacter");
    FinishInSlotOrder();
}

void FinishPosition(const char* argument)
{
    int32_t place = 0;
    PLAYER_SLOT& local = LocalPlayer();
    if (!ReadCommandInteger(argument, &place) || place < 1 || place > 16 || local.finishTimeMs == 0)
        throw std::runtime_error("Invalid finish-position screenshot fixture");
    local.finishPlace = place - 1;
}

void FinishLocalCup(const char*)
{
    RequireChampionship();
    FinishAt(&LocalPlayer(), 60000);
}

void FinishCup(const char*)
{
    RequireChampionship();
    FinishInSlotOrder();
}

void LoseCup(const char*)
{
    for (int32_t i = 1; i < ParticipantCount(); ++i) FinishAt(Participant(i), 61000u + 1000u * uint32_t(i - 1));
    FinishAt(Participant(0), 90000);
}

void LoseCupLast(const char*)
{
    SetChampionshipTriesLeft(0);
    LoseCup(nullptr);
}

void TrialHud(int32_t splitMs)
{
    SetChallengeBeatenBlink(192);
    PLAYER_SLOT& local = LocalPlayer();
    if (gStockProgressActive) *GetLevelProgressFlags(gSession.levelIndex) |= PROGRESS_TRIAL_FORWARD;
    local.ghostGapMs = splitMs;
    local.ghostGapShowTime = 4.0f;
}

// ---- Fixtures of the level and the race ------------------------------------------------

void UnlockTrackVariants(const char*)
{
    if (LEVEL_ENTRY* entry = GetLevelEntry(gSession.levelIndex))
        entry->flags |= LEVEL_MIRROR_UNLOCKED | LEVEL_REVERSED_UNLOCKED | LEVEL_REVERSED_MIRROR_UNLOCKED;
}

void NoFrontends(const char*)
{
    for (int32_t i = 0; i < gLevelCount; ++i) {
        LEVEL_ENTRY* entry = GetLevelEntry(i);
        if (entry && entry->kind == LEVEL_KIND_FRONTEND) entry->kind = LEVEL_KIND_CUSTOM_RACE;
    }
}

void WorldEnvironment(const char* argument)
{
    int32_t on = 0;
    // A number beyond the 32-bit range is not 0 either.
    gRenderOptions.envMapping = !ReadCommandInteger(argument, &on) || on != 0 ? 1 : 0;
}

void RoofDrop(const char*)
{
    PLAYER_SLOT& local = LocalPlayer();
    const RIGID_BODY& body = local.body->body;
    const VECTOR3 at = body.pos - VECTOR3{0.0f, 200.0f, 0.0f};
    MATRIX3 upsideDown;
    RotationMatrixZ(&upsideDown, 0.5f);
    PlaceCar(&local.car, &at, &upsideDown);
    const int32_t car = local.car.carInfoIndex;
    const char* file = gCarInfo && car >= 0 && car < gCarCount ? gCarInfo[car].collFile : "";
    std::printf("ROOF initial y=%f hulls=%d spheres=%d file=%s\n", double(body.pos.y), int(body.shape.hullCount),
                int(body.shape.sphereCount), file);
    std::fflush(stdout);
}

// The largest upward face of the puddle material (the first on ties); null none.
const COLL_POLY* FindPuddle()
{
    const COLL_POLY* best = nullptr;
    float bestArea = 0.0f;
    for (int32_t i = 0; i < gWorldPolyCount; ++i) {
        const COLL_POLY& p = gWorldPolys[i];
        if (p.material != kWetMaterial || !(p.plane.n[1] < -0.99f)) continue;
        const float area = (p.box.xmax - p.box.xmin) * (p.box.zmax - p.box.zmin);
        if (!best || area > bestArea) {
            best = &p;
            bestArea = area;
        }
    }
    return best;
}

void WetSurface(const char*)
{
    PLAYER_SLOT& local = LocalPlayer();
    gRaceTestViews.particleView = PARTICLE_VIEW_WET_SPRAY;
    const COLL_POLY* puddle = FindPuddle();
    if (!puddle) throw std::runtime_error("No test puddle surface");
    const VECTOR3 at = {(puddle->box.xmin + puddle->box.xmax) * 0.5f, puddle->box.ymin - 50.0f,
                        (puddle->box.zmin + puddle->box.zmax) * 0.5f};
    PlaceCar(&local.car, &at, &gIdentityMatrix);
    local.readControls = ReadLocalControls;
    local.body->onFrame = UpdateLocalPlayerFrame;
}

void CustomView(const char*) { gRaceTestViews.customAnimationCameraOn = 1; }

// ---- Views ---------------------------------------------------------------------------------

void TestView(const char* argument)
{
    VECTOR3 eye, target;
    if (!ReadCommandCamera(argument, &eye, &target)) throw std::runtime_error("Invalid benchmark camera");
    gRaceTestViews.viewEye = eye;
    gRaceTestViews.viewTarget = target;
    gRaceTestViews.viewEnabled = 1;
}

void TestViewOff(const char*) { gRaceTestViews.viewEnabled = 0; }

void TestSecondView(const char* argument)
{
    VECTOR3 eye, target;
    if (!ReadCommandCamera(argument, &eye, &target)) throw std::runtime_error("Invalid second benchmark camera");
    RequireSplitRaceDraw();
    gRaceTestViews.secondViewEye = eye;
    gRaceTestViews.secondViewTarget = target;
    gRaceTestViews.secondViewEnabled = 1;
}

// An emitter kind to frame (0 or more) needs the emitters; the other values
// switch the view off, track the puddle spray or circle the window.
void SetParticleView(int32_t view)
{
    if (view >= 0) RequireObjectType(OBJECT_TYPE_SPARK_EMITTER, kEmitterOwner);
    gRaceTestViews.particleView = view;
}

void ViewParticle(const char* argument)
{
    int32_t view = 0;
    // No emitter has a kind beyond the 32-bit range.
    if (!ReadCommandInteger(argument, &view)) throw std::runtime_error("Particle test emitter not found");
    SetParticleView(view);
}

void ViewBubbles(const char*) { SetParticleView(PARTICLE_VIEW_BUBBLES); }
void ViewPopcorn(const char*) { SetParticleView(PARTICLE_VIEW_POPCORN); }
void ViewSteam(const char*) { SetParticleView(PARTICLE_VIEW_STEAM); }
void ViewWindow(const char*) { SetParticleView(PARTICLE_VIEW_WINDOW); }
void ViewPickup(const char*) { gRaceTestViews.pickupView = 1; }

void SetWaterView(int32_t view)
{
    RequireObjectType(OBJECT_TYPE_WATER_VOLUME, kWaterOwner);
    gRaceTestViews.waterView = view;
}

void ViewWater(const char*) { SetWaterView(WATER_VIEW_WATER); }
void ViewSky(const char*) { SetWaterView(WATER_VIEW_SKY); }

// PIANO_WHITE and PIANO_BLACK also frame the keys and forget the sounds so far.
void PressPiano(int32_t mode, bool frame)
{
    gRaceTestViews.pianoMode = mode;
    if (!frame) return;
    if (CAMERA* camera = gCurrentCamera) {
        const VECTOR3 eye = {1111.40625f, -792.5f, -6500.0f};
        const VECTOR3 keys = {1111.40625f, -342.5f, -6400.0f};
        camera->pos = eye;
        BuildLookMatrix(&eye, &keys, &camera->matrix);
    }
    gSoundEventLog.clear();
}

void PianoWhite(const char*) { PressPiano(PIANO_WHITE_PRESSED, true); }
void PianoBlack(const char*) { PressPiano(PIANO_BLACK_PRESSED, true); }
void PianoRelease(const char*) { PressPiano(PIANO_RELEASED, false); }
void PianoWhiteAgain(const char*) { PressPiano(PIANO_WHITE_PRESSED, false); }
void PianoBlackAgain(const char*) { PressPiano(PIANO_BLACK_PRESSED, false); }

void ViewBattleArrow(const char*)
{
    const PLAYER_SLOT* local = &LocalPlayer();
    PLAYER_SLOT* other = gPlayerList;
    while (other && other == local) other = other->next;
    if (!other) throw std::runtime_error("Battle arrow fixture needs another player");
    RequireObjectType(OBJECT_TYPE_BATTLE_STAR, kStarOwner);
    gSession.gameMode = GAME_MODE_BATTLE_TAG;
    GiveBattleStar(nullptr, nullptr, other);
}

// The level's first moving platform, or a clear error.
WORLD_OBJECT& FirstPlatform()
{
    RequireObjectType(OBJECT_TYPE_MOVING_PLATFORM, kPlatformOwner);
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == OBJECT_TYPE_MOVING_PLATFORM) return *o;
    throw std::runtime_error("Platform fixture needs a moving platform");
}

// Where the car was set down on the platform, and the platform then.
VECTOR3 sRideCarStart, sRidePlatformStart;

// The local car is set down on the platform, and a fixed view looks at the
// crossing from the side, the gap in the middle of the picture.
void RidePlatform(const char*)
{
    PLAYER_SLOT& local = LocalPlayer();
    WORLD_OBJECT& platform = FirstPlatform();
    const VECTOR3 at = platform.body.pos + VECTOR3{0.0f, -60.0f, 0.0f};
    PlaceCar(&local.car, &at, &platform.body.matrix);
    sRideCarStart = at;
    sRidePlatformStart = platform.body.pos;
    const VECTOR3 home = static_cast<const PLATFORM_DATA*>(platform.data)->home;
    const VECTOR3 right = MatrixRow(platform.body.matrix, 0), look = MatrixRow(platform.body.matrix, 2);
    gRaceTestViews.viewEye = home + right * 200.0f - look * 1900.0f + VECTOR3{0.0f, -650.0f, 0.0f};
    gRaceTestViews.viewTarget = home + right * 200.0f + VECTOR3{0.0f, -120.0f, 0.0f};
    gRaceTestViews.viewEnabled = 1;
}

// Prints how far the platform and the car on it went along the platform's
// right axis since RIDE_PLATFORM, and whether the car still stands on it.
void PlatformReport(const char*)
{
    const PLAYER_SLOT& local = LocalPlayer();
    const WORLD_OBJECT& platform = FirstPlatform();
    const VECTOR3 right = MatrixRow(platform.body.matrix, 0);
    const float moved = DotProduct(platform.body.pos - sRidePlatformStart, right);
    const float carried = DotProduct(local.body->body.pos - sRideCarStart, right);
    const VECTOR3 onDeck = WorldToLocal(platform.body.matrix, local.body->body.pos - platform.body.pos);
    const bool on = std::fabs(onDeck.x) < 300.0f && std::fabs(onDeck.z) < 250.0f && onDeck.y < 0.0f;
    std::printf("PLATFORM moved %.0f, car moved %.0f, car %s the platform\n", double(moved), double(carried),
                on ? "on" : "off");
    std::fflush(stdout);
}

// A fixed view of the level's first flag from 900 in front of its cloth.
void ViewFlag(const char*)
{
    RequireObjectType(70, kPlatformOwner);
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        if (o->type != 70) continue;
        const MATRIX3& m = o->body.matrix;
        const VECTOR3 middle = o->body.pos + MatrixRow(m, 0) * 200.0f + MatrixRow(m, 1) * 135.0f;
        gRaceTestViews.viewEye = middle - MatrixRow(m, 2) * 900.0f + VECTOR3{0.0f, 60.0f, 0.0f};
        gRaceTestViews.viewTarget = middle;
        gRaceTestViews.viewEnabled = 1;
        return;
    }
    throw std::runtime_error("Flag fixture needs a flag");
}

// ---- Pickups and control -------------------------------------------------------------------

void Weapon(const char* argument)
{
    int32_t weapon = 0;
    if (!ReadCommandInteger(argument, &weapon) || weapon < 0 || weapon >= WEAPON_COUNT)
        throw std::runtime_error("Invalid test weapon");
    PLAYER_SLOT& local = LocalPlayer();
    GivePickup(&local, weapon, 0);
    gRaceTestViews.weapon = weapon;
    gRaceTestViews.weaponAmmo = local.ammo;
    if (local.ammo != 0) PressFire();
    std::printf("WEAPON fire %d\n", int(weapon));
    std::fflush(stdout);
}

void HoldRocket(const char*)
{
    PLAYER_SLOT& local = LocalPlayer();
    local.heldWeapon = WEAPON_FIREWORK;
    local.ammo = 1;
    local.rouletteTime = 0.0f;
    local.needsLock = 1;
    local.lockTarget = nullptr;
    local.lockTime = 0.0f;
    const uint32_t words[2] = {uint32_t(local.body->id), uint32_t(WEAPON_FIREWORK)};
    RecordReplayEvent(REPLAY_EVENT_GOT_PICKUP, words, 2);
}

void Fire(const char*) { PressFire(); }

// The local car takes the keyboard and pad again, or drives itself as a CPU car.
void Drive(const char*)
{
    PLAYER_SLOT& local = LocalPlayer();
    local.readControls = ReadLocalControls;
    local.body->onFrame = UpdateLocalPlayerFrame;
}

void AutoDrive(const char*)
{
    PLAYER_SLOT& local = LocalPlayer();
    local.readControls = ControlAiCar;
    local.body->onFrame = StepCarAsCpu;
}
void Zap(const char*) { TriggerGlobalPulse(-1); }

void CollectStar(const char*)
{
    RequireObjectType(OBJECT_TYPE_STAR, kStarOwner);
    PLAYER_SLOT& local = LocalPlayer();
    WORLD_OBJECT* star = gObjectList;
    while (star && star->type != OBJECT_TYPE_STAR) star = star->next;
    if (!star) throw std::runtime_error("No collectible star on level");
    const BOUND_BOX box = local.car.carBox;
    local.car.carBox = star->body.shape.worldBox;
    try {
        UpdateStarPickup(star);
    } catch (...) {
        local.car.carBox = box;
        throw;
    }
    local.car.carBox = box;
}

// ---- Race-end requests ---------------------------------------------------------------------

void TestLevel(const char* argument)
{
    const int32_t level = FindLevelIndex(argument);
    const LEVEL_ENTRY* entry = level < 0 ? nullptr : GetLevelEntry(level);
    if (!entry) throw std::runtime_error("Unknown transition test track");
    std::snprintf(gRaceSetup.levelFolder, sizeof gRaceSetup.levelFolder, "%s", entry->path);
    gSession.randomTracks = 0;
    gRaceEndRequest = 5;
}

void ReturnFrontend(const char*) { gRaceEndRequest = 1; }
// No full-state replay is queued: the race reloads in the Replay mode and
// plays its event ring.
void Replay(const char*) { gRaceEndRequest = 3; }

// ---- The table -----------------------------------------------------------------------------

struct RACE_TEST_COMMAND {
    const char* name;
    bool prefixed;                    // the rest of the text is the argument
    void (*run)(const char* argument);
};

template <void (*Check)()>
void RunCheck(const char*)
{
    Check();
}

const RACE_TEST_COMMAND kCommands[] = {
    // Fixtures of the level and the race.
    {"TEST_UNLOCK_TRACK_VARIANTS", false, UnlockTrackVariants},
    {"NO_FRONTENDS", false, NoFrontends},
    {"TEST_WORLD_ENV:", true, WorldEnvironment},
    {"TEST_ROOF_DROP", false, RoofDrop},
    {"WET_SURFACE", false, WetSurface},
    {"CUSTOM_VIEW", false, CustomView},
    // Views.
    {"TEST_VIEW:", true, TestView},
    {"TEST_VIEW_OFF", false, TestViewOff},
    {"TEST_SECOND_VIEW:", true, TestSecondView},
    {"VIEW_PARTICLE:", true, ViewParticle},
    {"VIEW_BUBBLES", false, ViewBubbles},
    {"VIEW_POPCORN", false, ViewPopcorn},
    {"VIEW_STEAM", false, ViewSteam},
    {"VIEW_WINDOW", false, ViewWindow},
    {"VIEW_PICKUP", false, ViewPickup},
    {"VIEW_WATER", false, ViewWater},
    {"VIEW_SKY", false, ViewSky},
    {"PIANO_WHITE", false, PianoWhite},
    {"PIANO_BLACK", false, PianoBlack},
    {"PIANO_RELEASE", false, PianoRelease},
    {"PIANO_WHITE_AGAIN", false, PianoWhiteAgain},
    {"PIANO_BLACK_AGAIN", false, PianoBlackAgain},
    {"VIEW_BATTLE_ARROW", false, ViewBattleArrow},
    {"RIDE_PLATFORM", false, RidePlatform},
    {"PLATFORM_RIDE", false, [](const char*) { TestPlatformRide(PLATFORM_RIDE_ON); }},
    {"PLATFORM_DROP", false, [](const char*) { TestPlatformRide(PLATFORM_RIDE_DROP); }},
    {"PLATFORM_NEXT", false, [](const char*) { TestPlatformRide(PLATFORM_RIDE_NEXT); }},
    {"PLATFORM_REPORT", false, PlatformReport},
    {"VIEW_FLAG", false, ViewFlag},
    // Results and HUD fixtures.
    {"FINISH_RACE", false, FinishRace},
    {"FINISH_REVERSE", false, FinishReverse},
    {"FINISH_LONG_NAMES", false, FinishLongNames},
    {"FINISH_POSITION_", true, FinishPosition},
    {"FINISH_LOCAL_CUP", false, FinishLocalCup},
    {"FINISH_CUP", false, FinishCup},
    {"LOSE_CUP", false, LoseCup},
    {"LOSE_CUP_LAST", false, LoseCupLast},
    {"TRIAL_HUD", false, [](const char*) { TrialHud(1234); }},
    {"TRIAL_HUD_NEGATIVE", false, [](const char*) { TrialHud(-1234); }},
    // Pickups and control.
    {"WEAPON:", true, Weapon},
    {"HOLD_ROCKET", false, HoldRocket},
    {"FIRE", false, Fire},
    {"DRIVE", false, Drive},
    {"AUTODRIVE", false, AutoDrive},
    {"ZAP", false, Zap},
    {"COLLECT_STAR", false, CollectStar},
    // Race-end requests.
    {"TEST_LEVEL:", true, TestLevel},
    {"RETURN_FRONTEND", false, ReturnFrontend},
    {"REPLAY", false, Replay},
    // Built-in checks.
    {"TEST_SPLIT_BACKDROP_BOMB", false, RunCheck<TestSplitBackdropBomb>},
    {"CHECK_FRUSTUM", false, RunCheck<CheckViewportFrustum>},
    {"CHECK_ARROW_TIMING", false, RunCheck<CheckArrowTiming>},
    {"CHECK_BATTLE_TIMING", false, RunCheck<CheckBattleTiming>},
    {"CHECK_DEBUG_SWITCH", false, RunCheck<CheckDebugCarSwitch>},
    {"DEBUG_FINISH_RACE", false, RunCheck<CheckDebugFinishRace>},
    {"TEST_TRIAL_REPOSITION", false, RunCheck<TestTrialReposition>},
};

const RACE_TEST_COMMAND* FindCommand(const std::string& text)
{
    for (const RACE_TEST_COMMAND& command : kCommands) {
        if (command.prefixed ? text.rfind(command.name, 0) == 0 : text == command.name) return &command;
    }
    return nullptr;
}

} // namespace

bool IsRaceTestCommand(const std::string& action) { return FindCommand(action) != nullptr; }

void RunRaceTestCommand(const std::string& action)
{
    const RACE_TEST_COMMAND* command = FindCommand(action);
    if (!command) return;
    command->run(action.c_str() + (command->prefixed ? std::strlen(command->name) : action.size()));
}
