// A headless race of 16 cars on the generated circuit track_00, driven by a
// script of throttle, steering and the reposition button, stepped as the
// race frame steps it: the per-frame update, then the physics steps, then the
// car poses. After 10,000 steps it prints a hash of the gameplay state:
//
//   PHYSICS_HASH <16 hex digits> steps=10000 cars=16 distance=<units driven>
//
// With --drawn every car is marked drawn each frame (inView, seenOnce), as
// the car drawer marks the cars it draws. The race must simulate the same
// either way, in every process: physics_determinism.cmake runs it twice plain
// and once drawn and compares the hashes. The hash leaves out only what
// drawing may change: the aerial nodes, the soft vertices, the bodies'
// remembered surface for sounds, sparks (and the skid trails' spark timers)
// and the presentation stream.
//
// usage: kestrune_physics_determinism <data folder> [--drawn]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "level/content_discovery.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "level/world_file.h"
#include "objects/object_types.h"
#include "objects/world_object.h"
#include "physics/car_grid.h"
#include "physics/physics_services.h"
#include "physics/skid_marks.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "vehicle/car_info.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSteps = 10000;
constexpr uint32_t kFrameMs = 16;   // two steps a frame
constexpr uint32_t kSeed = 0x5EED42;
// Sixteen generated cars, with the one whose spinner follows the steering
// (27) and the soft-bodied one (34).
constexpr int32_t kCars[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 27, 34};

// --- The hash ---------------------------------------------------------------------

struct Hash {
    uint64_t h = 1469598103934665603ull;   // FNV-1a
    void Bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    template <typename T> void Add(const T& v) { Bytes(&v, sizeof v); }
    void Add(const VECTOR3& v)
    {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
};

void HashBody(Hash& h, const RIGID_BODY& b)
{
    // The leading fields are floats only: no padding.
    static_assert(sizeof(BODY_POINT) % sizeof(float) == 0);
    h.Bytes(&b, sizeof(BODY_POINT));
    h.Add(b.inertia);
    h.Add(b.invInertia);
    h.Add(b.invInertiaWorld);
    h.Add(b.angVel);
    h.Add(b.dAngVel);
    h.Add(b.angImpulse);
    h.Add(b.angDamping);
    h.Add(b.timeOffGround);
    h.Add(b.asleep);
    h.Add(b.contactCount);
    h.Add(b.worldContacts);
    h.Add(b.bodyContacts);
    h.Add(b.restTime);
    h.Add(b.impactFlag);
    h.Add(b.impactStrength);
    h.Add(b.impactPlane);
}

int32_t SkidIndex(const SKID_MARK* m) { return m ? int32_t(m - gSkidMarks.marks) : -1; }

void HashWheel(Hash& h, const WHEEL& w)
{
    h.Add(w.flags);
    h.Add(w.staticFriction);
    h.Add(w.kineticFriction);
    h.Add(w.steerRatio);
    h.Add(w.engineRatio);
    h.Add(w.box);
    h.Add(w.suspPos);
    h.Add(w.spinAngle);
    h.Add(w.suspVel);
    h.Add(w.spinVel);
    h.Add(w.suspAccel);
    h.Add(w.spinAccel);
    h.Add(w.spinTorque);
    h.Add(w.visualMatrix);
    h.Add(w.anchorPos);
    h.Add(w.centre);
    h.Add(w.matrix);
    h.Add(w.steerAngle);
    h.Add(w.trail.active);
    h.Add(w.trail.point);
    h.Add(w.trail.dir);
    h.Add(w.trail.normal);
    h.Add(w.trail.halfWidth);
    h.Add(w.trail.gapTime);
    h.Add(SkidIndex(w.skidMark));
    h.Add(w.surfaceTimer);
    h.Add(w.materialIndex);
}

void HashCar(Hash& h, const PLAYER_SLOT& p)
{
    const CONTROL_INPUT& c = p.controls;
    h.Add(p.index);
    h.Add(p.type);
    h.Add(c.changed);
    h.Add(c.steer);
    h.Add(c.previousSteer);
    h.Add(c.throttle);
    h.Add(c.previousThrottle);
    h.Add(c.buttons);
    h.Add(c.pressed);
    h.Add(c.held);
    h.Add(c.previousButtons);
    const CAR& car = p.car;
    for (float f : {car.steer, car.prevSteer, car.engine, car.prevEngine, car.topSpeed, car.wheelSpeed, car.stunTime,
                    car.aerialGrowth, car.respawnTime, car.respawnPlaced, car.upTimer, car.bombPassCooldown,
                    car.starTimer})
        h.Add(f);
    for (int32_t i : {car.controlState, car.righting, car.rightKeepPush, car.rightWaitStill, car.splitIndex,
                      car.hintIndex, car.lapsDone, car.lapTimeMs, car.lastLapMs, car.bestLapMs, car.raceTimeMs,
                      car.bestRaceMs, car.lapStartMs, car.contactCount, car.groundContacts, car.inWater})
        h.Add(i);
    h.Add(car.rightTimer);
    h.Add(car.carBox);
    for (const WHEEL& w : car.wheels) HashWheel(h, w);
    h.Add(p.progress);
    h.Add(p.finishTimeMs);
    h.Add(p.finishPlace);
}

void HashSkidMarks(Hash& h)
{
    h.Add(gSkidMarks.next);
    h.Add(gSkidMarks.count);
    for (int32_t i = 0; i < gSkidMarks.count && i < SKID_MARK_COUNT; ++i) {
        const SKID_MARK& m = gSkidMarks.marks[i];
        for (const VECTOR3& v : m.corner) h.Add(v);
        h.Add(m.centre);
        h.Add(m.colour);
    }
}

uint64_t GameplayHash()
{
    Hash h;
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) HashCar(h, *p);
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        h.Add(o->type);
        HashBody(h, o->body);
    }
    HashSkidMarks(h);
    h.Add(gRaceClockMs);
    h.Add(gStepRemainderMs);
    h.Add(ks::gGameplayRandom.state);
    return h.h;
}

// --- The script ---------------------------------------------------------------------

// Full throttle with a weave; a brake into reverse for a second of every
// eight; the reposition button once every twelve seconds, staggered by slot.
void ScriptedControls(PLAYER_SLOT* slot)
{
    const int32_t t = int32_t(gRaceClockMs / PHYSICS_STEP_MS) + slot->index * 97;
    const int32_t wave = t % 400;
    CONTROL_INPUT& c = slot->controls;
    c.steer = int8_t(wave < 200 ? wave - 100 : 300 - wave);
    c.throttle = int8_t(t % 1000 < 875 ? -127 : 100);
    if (t % 1500 == 1499) c.buttons = uint16_t(c.buttons | CONTROL_REPOSITION);
}

int Run(const fs::path& data, bool drawn)
{
    fs::current_path(data);
    ResetLevelTable();
    DiscoverContent();
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();
    const RACE_LEVEL_STEPS steps = {InstallObjectTypeTable, nullptr, nullptr};
    const int32_t levels = gLevelCount;
    gSession = SESSION_STATE{};
    gSession.levelCount = levels;
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    gSession.levelIndex = FindLevelIndex("track_00");
    gSession.physicsMode = PHYSICS_MODE_ARCADE;
    if (gSession.levelIndex < 0) {
        std::fprintf(stderr, "ERROR: no track_00 in %s\n", data.c_str());
        return 1;
    }
    ks::gGameplayRandom.Seed(kSeed);
    ks::gPresentationRandom.Seed(kSeed);
    LoadRaceLevelData(*holder, steps);
    gStartPos = gLevelInfo.STARTPOS;
    gStartAngle = gLevelInfo.STARTROT;
    gStartGridType = gLevelInfo.STARTGRID;

    for (int32_t i = 0; i < 16; ++i) {
        VECTOR3 pos;
        MATRIX3 m;
        GetGridPosition(i, &pos, &m);
        PLAYER_SLOT* p = CreatePlayer(PLAYER_LOCAL, 2, kCars[i] % std::max(1, gCarCount), &pos, &m);
        if (!p) {
            std::fprintf(stderr, "ERROR: car %d could not be made\n", kCars[i]);
            return 1;
        }
        p->readControls = ScriptedControls;
    }
    gRaceClockMs = 0;
    gStepRemainderMs = 0;

    double distance = 0.0;
    uint32_t done = 0;
    std::vector<VECTOR3> last;
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) last.push_back(p->body->body.pos);
    while (done < kSteps) {
        if (drawn) {
            for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) p->car.inView = p->car.seenOnce = 1;
        }
        gFrameMs = kFrameMs;
        gFrameDt = float(kFrameMs) / 1000.0f;
        gWallTimeMs += kFrameMs;
        UpdateRaceOrderAndObjects();
        RunPhysicsSteps();
        done += gStepsThisFrame;
        UpdateCarPosesWobble();
        size_t k = 0;
        for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next, ++k) {
            const VECTOR3 now = p->body->body.pos;
            const float step = VectorLength(now - last[k]);
            if (step < 100.0f) distance += double(step);   // a reposition is no drive
            last[k] = now;
        }
    }
    std::printf("PHYSICS_HASH %016llx steps=%u cars=%d distance=%.0f\n",
                static_cast<unsigned long long>(GameplayHash()), done, gPlayerCount, distance);

    while (gPlayerList) RemovePlayer(gPlayerList);
    UnloadLevel();
    FreeWorld();
    DestroyRenderWorldHolder(holder);
    DestroyRenderer(facade);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--drawn") != 0) || argc > 3) {
        std::fprintf(stderr, "usage: %s <data folder> [--drawn]\n", argv[0]);
        return 2;
    }
    try {
        return Run(argv[1], argc == 3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        return 1;
    }
}
