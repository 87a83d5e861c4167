/*
 * Maps an object type number to its init function and private data size, and decides which records
 * and refusals are acceptable. The constant table is indexed by position, so a row's place is its
 * type number and inserting one in the middle renumbers the rest. Installation copies its usable
 * rows into the writable gObjectTypes, which registration also writes, so the later write wins.
 * The record rules are read from the constant table even for types registered at run time.
 * Tolerance of refusals depends partly on the game mode of the session or of the viewed replay.
 */
#include "objects/object_types.h"
#include "race/race_setup.h"
#include "replay/replay_services.h"

#include "frontend/world/frontend_objects.h"
#include "frontend/preview/car_stands.h"
#include "objects/aircraft.h"
#include "objects/battle_star.h"
#include "objects/bomb.h"
#include "objects/car_auras.h"
#include "objects/dragon.h"
#include "objects/firework.h"
#include "objects/flag.h"
#include "objects/lamps.h"
#include "objects/laser.h"
#include "objects/object_spawner.h"
#include "objects/oil.h"
#include "objects/parked_car.h"
#include "objects/pickup_placement.h"
#include "objects/planets.h"
#include "objects/pond_water.h"
#include "objects/rigid_props.h"
#include "objects/scenery.h"
#include "objects/scenery_fixtures.h"
#include "objects/shatter.h"
#include "objects/shockwave.h"
#include "objects/sky_objects.h"
#include "objects/spark_emitter.h"
#include "objects/speedup_pads.h"
#include "objects/sprinkler.h"
#include "objects/star_pickup.h"
#include "objects/thrown_weapons.h"
#include "objects/train.h"
#include "objects/water_objects.h"
#include "objects/water_surfaces.h"
#include "objects/weather.h"
#include "objects/weapons.h"
#include "online/online_services.h"
#include "physics/water_volumes.h"
#include "race/race_services.h"
#include "scene/ripple_water.h"

// The empty initialiser is a constant one, so the array is zeroed before constructors of static
// objects run in other files, and a registration made during static start-up is not wiped. A null
// init marks a type with nothing installed.
OBJECT_TYPE gObjectTypes[OBJECT_TYPE_COUNT] = {};

namespace {
constexpr OBJECT_RECORD_RULE ANY = OBJECT_TAKES_ANY;
constexpr OBJECT_RECORD_RULE PLAYER = OBJECT_TAKES_PLAYER;
constexpr OBJECT_RECORD_RULE TAKES_MODEL = OBJECT_TAKES_MODEL;
} // namespace

// Each type's init and private size arrive with the code of that type; rows
// 39, 44 and 53 are the front end's alone, registered by it (46, the car box, is built in).
const OBJECT_TYPE_ROW gBuiltinObjectTypes[OBJECT_TYPE_COUNT] = {
    {"spinning barrel", InitBarrel, sizeof(BARREL), ANY},     {"beach ball", InitRigidProp, 0, ANY},
    {"planet", InitPlanet, 0, ANY},              {"plane", InitPlane, sizeof(PLANE_PROP), ANY},
    {"helicopter", InitHelicopter, sizeof(HELICOPTER), ANY},          {"dragon", InitDragon, sizeof(DRAGON), ANY},
    {"pond water", InitPondWater, 0, ANY},          {"parked car", InitParkedCar, sizeof(PLAYER_SLOT), ANY},
    {"boat", InitBoat, sizeof(BOAT), ANY},                {"speed-up pad", InitSpeedupPad, sizeof(SPEEDUP_PAD), ANY},
    {"radar", InitRadar, sizeof(RADAR), ANY},               {"balloon", InitBalloon, sizeof(BALLOON), ANY},
    {"rocking horse", InitRockingHorse, sizeof(ROCKING_HORSE), ANY},       {"train", InitTrain, sizeof(TRAIN), ANY},
    {"flashing lamp", InitLamp, sizeof(LAMP), ANY},       {"football", InitRigidProp, 0, ANY},
    {"spark emitter", InitSparkEmitter, sizeof(SPARK_EMITTER), ANY},       {"spaceman", InitSpaceman, 0, ANY},
    {"shockwave", InitShockwave, sizeof(SHOCKWAVE), PLAYER},
    {"firework", InitFirework, sizeof(FIREWORK), PLAYER},
    {"bomb", InitBomb, 0, PLAYER},             {"water bomb", InitWaterBomb, sizeof(WATER_BOMB), PLAYER},
    {"electro pulse", InitElectroPulse, 0, PLAYER},    {"oil slick", InitOilSlick, sizeof(OIL_SLICK), PLAYER},
    {"oil dropper", InitOilDropper, sizeof(OIL_DROPPER), PLAYER},      {"ball", InitBall, sizeof(BALL), PLAYER},
    {"inert object", InitInertObject, 0, ANY},        {"turbo", InitTurbo, 0, PLAYER},
    {"zap", InitZap, 0, PLAYER},              {"shove", InitShoveObject, 0, PLAYER},
    {"pickup", InitPickupObject, 36, ANY},              {"shattering model", InitShatter, 0, TAKES_MODEL},
    {"marker", InitMarker, 0, ANY},              {"laser", InitLaser, sizeof(LASER_DATA), ANY},
    {"splash", InitSplash, sizeof(SPLASH_DATA), ANY},              {"bomb glow", InitBombGlow, 0, PLAYER},
    {"cone", InitRigidProp, 0, ANY},                {"display model", InitRigidProp, 0, ANY},
    {"clouds", InitCloudObject, CLOUD_DATA_SIZE, ANY},              {"name wheel", nullptr, 0, ANY},
    {"sprinkler", InitSprinkler, sizeof(SPRINKLER_DATA), ANY},           {"hose", InitHose, sizeof(HOSE_DATA), ANY},
    {"object spawner", InitSpawner, sizeof(SPAWNER_DATA), ANY},      {"basketball", InitRigidProp, 0, ANY},
    {"big track screen", nullptr, 0, ANY},    {"clock", InitFrontendClock, sizeof(FRONTEND_CLOCK), ANY},
    {"car box", InitCarBoxObject, sizeof(CAR_BOX_DATA), ANY},             {"wave water", InitWaveWater, 0, ANY},
    {"trophy cup", InitTrophyCup, sizeof(int32_t), ANY},          {"sound emitter", InitSoundEmitter, sizeof(SOUND_EMITTER_DATA), ANY},
    {"star", InitStarPickup, sizeof(STAR_DATA), ANY}, {"battle star", InitCarriedStar, 0, PLAYER},
    {"tumbleweed", InitRigidProp, 0, ANY},          {"small track screen", nullptr, 0, ANY},
    {"flame light", InitFlameLight, sizeof(FLAME_DATA), ANY},         {"sky", InitSkyObject, 0, ANY},
    {"moving platform", InitPlatform, sizeof(PLATFORM_DATA), ANY},     {"bottle", InitRigidProp, 0, ANY},
    {"bucket", InitRigidProp, 0, ANY},              {"road cone", InitRigidProp, 0, ANY},
    {"lantern", InitRigidProp, 0, ANY},       {"lantern", InitRigidProp, 0, ANY},
    {"global pulse", InitGlobalPulse, 0, PLAYER},     {"rain", InitRain, sizeof(RAIN_DATA), ANY},
    {"lightning", InitLightning, sizeof(LIGHTNING_DATA), ANY},           {"hanging lamp", InitHangingLamp, 0, ANY},
    {"packet", InitRigidProp, 0, ANY},              {"toy block", InitRigidProp, 0, ANY},
    {"water volume", InitWaterVolume, sizeof(WATER_VOLUME_DATA), ANY},        {"ripple water", InitRippleWater, sizeof(RIPPLE), ANY},
    {"flag", InitFlag, sizeof(FLAG_DATA), ANY},                {"spray jet", InitSprayJet, sizeof(JET_DATA), ANY},
    {"refused type", InitRefusedType, 0, ANY},        {"fog box", InitFogBox, sizeof(FOG_BOX), ANY},
};

void InstallObjectTypeTable()
{
    // Skipping null inits keeps whatever RegisterObjectType stored in rows 39, 44 and 53,
    // whichever call came first. A row with a built-in init is overwritten, so a different init
    // registered for, say, row 36 lasts only until the next install.
    for (int t = 0; t < OBJECT_TYPE_COUNT; ++t)
        if (gBuiltinObjectTypes[t].init) gObjectTypes[t] = {gBuiltinObjectTypes[t].init, gBuiltinObjectTypes[t].dataSize};
}

bool RegisterObjectType(int32_t type, OBJECT_INIT init, int32_t dataSize)
{
    // The last valid type is 73. OBJECT_TYPE_CUSTOM_ANIMATED, 76, is turned away here, which keeps
    // the write inside the array.
    if (type < 0 || type >= OBJECT_TYPE_COUNT) return false;
    gObjectTypes[type] = {init, dataSize};
    return true;
}

bool ObjectTypeAcceptsRecord(int32_t type, const OBJECT_INIT_RECORD* record)
{
    if (type < 0 || type >= OBJECT_TYPE_COUNT) return false;
    // A null record counts as kind NONE, which rows taking any record still accept.
    const OBJECT_RECORD_KIND kind = record ? record->kind : OBJECT_RECORD_NONE;
    switch (gBuiltinObjectTypes[type].takes) {
    // Only the kind is tested, so a record of the player kind with a null player passes;
    // InitOilDropper and InitOilSlick test the pointer themselves.
    case OBJECT_TAKES_PLAYER: return kind == OBJECT_RECORD_PLAYER;
    // The kind comparison must come first: a null record has kind NONE and fails it, so
    // record->model is never read through a null pointer.
    case OBJECT_TAKES_MODEL: return kind == OBJECT_RECORD_MODEL && record->model != nullptr;
    case OBJECT_TAKES_ANY: break;
    }
    return true;
}

bool IsObjectRefusalTolerated(int32_t type)
{
    auto in = [type](std::initializer_list<int32_t> types) {
        for (int32_t t : types)
            if (t == type) return true;
        return false;
    };
    // InitSpawner refuses by this same mode, so both sides agree while a replay is viewed.
    // gSession.gameMode could then differ from the mode the objects were made for.
    const int32_t mode = GetObjectGameMode();
    if (in({30, 50, 55, 72})) return true;
    // The frontend room's screens, clock and cups refuse without their models;
    // the room loads without them.
    if (in({44, 45, 48, 53})) return true;
    // Excluded in Time Trial; the cone (36) refuses there as well.
    if (mode == 1 && in({1, 13, 15, 36, 42, 43, 52, 57, 58, 60, 66, 67})) return true;
    // Level 4 in Time Trial and Practice has no helicopter (4); the speed-up pad
    // (9) stays tolerated there as before.
    if (gSession.levelIndex == 4 && (mode == 1 || mode == 8) && in({4, 9})) return true;
    // Types 57, 60, 66 and 67 are also in the Time Trial list, but the parked car (7) is tolerated
    // only here. The spawner (42) is absent, in line with InitSpawner, which refuses only in Time
    // Trial: in mode 6, type 67 gives true and type 42 gives false.
    if ((mode == 4 || mode == 6 || IsOnlineStuntArenaRace()) && in({7, 57, 60, 66, 67})) return true;
    // Reached for types whose refusal is not expected in this mode and level, so the caller learns
    // that the level load should not carry on.
    return false;
}

// --- The mode objects are made for while a replay is viewed ---------------------
int32_t GetObjectGameMode() { return gReplayViewing ? gSavedRaceSetup.gameMode : gSession.gameMode; }
