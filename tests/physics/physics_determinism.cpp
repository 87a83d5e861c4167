// A headless race of 16 cars on the generated circuit track_03, Sandpit
// Sprint, whose wind gusts: the race loaded as a Single Race with pickups on,
// eight of its cars driven by the CPU driver and eight (the player's car
// among them) by a script of throttle, steering and the reposition button,
// and stepped frame by frame as the frame loop steps a race (UpdateRaceFrame).
// After 10,000 physics steps it prints a hash of the gameplay state:
//
//   PHYSICS_HASH <16 hex digits> steps=10000 cars=16 distance=<units driven>
//       cpu=<CPU-driven cars> wind=<1 when the wind blew> taken=<pickups taken>
//       draws=<gameplay stream draws during the race>
//
// With --drawn every car is marked drawn each frame (inView, seenOnce), as the
// car drawer marks the cars it draws, and the presentation stream is seeded
// apart and drawn from every frame, as drawing would. The race must simulate
// the same either way, in every process: physics_determinism.cmake runs it
// twice plain and once drawn, compares the hashes and checks that the race
// drew from the gameplay stream. The hash leaves out only what drawing may
// change: the aerial nodes, the soft vertices, the bodies' remembered surface
// for sounds, sparks (and the skid trails' spark timers) and the presentation
// stream.
//
// Plain and drawn runs are not recorded. With --recorded the race is recorded
// as every race is (a sample every 125 ms, the writer thread writing them);
// with --stalled it is recorded behind a writer that never takes a sample, so
// eight wait and the rest are skipped. Neither may change the race. Only the
// --ring run keeps the event ring recording the race's events (the others
// stop it at the start); it must not change the race either.
//
// usage: kestrune_physics_determinism <data folder> [--drawn | --recorded | --stalled | --ring]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/ai_driver.h"
#include "ai/route_data.h"
#include "level/content_discovery.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/skid_marks.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/race_setup.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "replay/replay_sounds.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSteps = 10000;
constexpr uint32_t kFrameMs = 16;   // two steps a frame
constexpr uint32_t kSeed = 0x5EED42;
constexpr uint32_t kDrawnPresentationSeed = 0xD8A3;
// The last two entries race the car whose spinner follows the steering (27)
// and the soft-bodied one (34), which no random choice picks.
constexpr int32_t kSpecialCars[2] = {27, 34};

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

void HashDriver(Hash& h, const AI_DRIVER& ai)
{
    h.Add(ai.aiBranch);
    h.Add(ai.aiBranchRandom);
    h.Add(ai.aiRerollBranch);
    h.Add(ai.aiState);
    h.Add(ai.aiStateTimer);
    h.Add(ai.aiTarget);
    h.Add(ai.aiWeaponTimer);
    h.Add(ai.aiCatchUp);
    h.Add(ai.aiAttack);
    h.Add(ai.aiAggression);
    h.Add(ai.aiAggressionTarget);
    h.Add(ai.aiSteer);
    h.Add(ai.aiThrottle);
    h.Add(ai.aiButtons);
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
    h.Add(p.heldWeapon);
    h.Add(p.ammo);
    h.Add(p.rouletteTarget);
    h.Add(p.rouletteTime);
    HashDriver(h, p.ai);
}

void HashPickups(Hash& h)
{
    for (const PICKUP_SLOT& s : gPickups) {
        h.Add(s.state);
        h.Add(s.reserved);
        h.Add(s.timer);
        h.Add(s.home);
        h.Add(s.position);
    }
}

void HashWind(Hash& h)
{
    h.Add(gWindKeyIndex);
    h.Add(gWindKeyTime);
    if (!gWindField) return;
    h.Add(gWindField->params.linear.direction);
    h.Add(gWindField->params.linear.strength);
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
    HashPickups(h);
    HashWind(h);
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

// The gameplay stream's draws from `from` to `to`; -1 past 100 million.
int64_t DrawsBetween(ks::RandomStream from, const ks::RandomStream& to)
{
    for (int64_t n = 0; n <= 100000000; ++n) {
        if (from.state == to.state) return n;
        from.Next();
    }
    return -1;
}

enum class RunKind { plain, drawn, recorded, stalled, ring };

int Run(const fs::path& data, RunKind kind)
{
    const bool drawn = kind == RunKind::drawn;
    gReplayHoldWriter = kind == RunKind::stalled;
    fs::path previous;
    const std::string missing = kstest::EnterDataFolder(data, "levels/track_03/track_03.w", &previous);
    if (!missing.empty()) {
        std::fprintf(stderr, "ERROR: %s in %s\n", missing.c_str(), data.c_str());
        return 1;
    }
    ResetLevelTable();
    kstest::WithoutStandardOutput([] { DiscoverContent(); });
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();

    kstest::RACE_CHOICE choice;
    choice.track = "track_03";
    choice.cars = 16;
    choice.laps = -1;   // endless: every car races all the steps
    choice.seed = kSeed;
    kstest::ChooseRace(choice);
    if (drawn) ks::gPresentationRandom.Seed(kDrawnPresentationSeed);
    SetupRaceForMode();
    for (int k = 0; k < 2; ++k)
        if (IsCarInstalled(kSpecialCars[k])) gRaceSetup.entries[gRaceSetup.entryCount - 2 + k].car = kSpecialCars[k];
    std::string error;
    kstest::WithoutStandardOutput([&] { error = kstest::SetUpAndLoadRace(*holder); });
    if (!error.empty() || gPlayerCount != 16) {
        std::fprintf(stderr, "ERROR: the race did not load: %s (%d cars)\n", error.c_str(), gPlayerCount);
        return 1;
    }
    if (kind == RunKind::plain || kind == RunKind::drawn || kind == RunKind::ring) EndReplaySession();
    if (kind != RunKind::ring) gEventReplay.active = 0;
    else if (!gEventReplay.active) {
        std::fprintf(stderr, "ERROR: the event ring does not record\n");
        return 1;
    }
    if ((kind == RunKind::recorded || kind == RunKind::stalled) != gReplayRecording) {
        std::fprintf(stderr, "ERROR: the race is %s\n", gReplayRecording ? "recorded" : "not recorded");
        return 1;
    }
    // The generated circuits do not branch: every eighth node of the route
    // is made a branch whose two ways lead on to the same node, so that the
    // CPU drivers draw their branch numbers as they would on a level that
    // branches.
    for (int32_t n = 0; n < gAiNodeCount; n += 8) gAiNodes[n].next[1] = gAiNodes[n].next[0];
    // Every other car follows the script, the player's car first; the rest
    // are the CPU driver's.
    int32_t cpu = 0, k = 0;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next, ++k) {
        if (k % 2 == 0) p->readControls = ScriptedControls;
        else cpu += p->type == PLAYER_CPU;
    }
    const ks::RandomStream raceStart = ks::gGameplayRandom;

    double distance = 0.0;
    uint32_t done = 0;
    int32_t taken = 0;
    std::vector<int32_t> pickupStates(PICKUP_SLOT_COUNT);
    std::vector<VECTOR3> last;
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) last.push_back(p->body->body.pos);
    while (done < kSteps) {
        if (drawn) {
            for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) p->car.inView = p->car.seenOnce = 1;
            for (int d = 0; d < 3; ++d) ks::gPresentationRandom.Next();   // what drawing the frame would draw
        }
        kstest::AdvanceFrameClocks(kFrameMs);
        BeginRenderFrame(facade);
        UpdateRaceFrame();
        EndRenderFrame();
        done += gStepsThisFrame;
        size_t i = 0;
        for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next, ++i) {
            const VECTOR3 now = p->body->body.pos;
            const float step = VectorLength(now - last[i]);
            if (step < 100.0f) distance += double(step);   // a reposition is no drive
            last[i] = now;
        }
        for (int32_t s = 0; s < PICKUP_SLOT_COUNT; ++s) {
            taken += gPickups[s].state == PICKUP_COLLECTED && pickupStates[size_t(s)] != PICKUP_COLLECTED;
            pickupStates[size_t(s)] = gPickups[s].state;
        }
    }
    if (kind == RunKind::ring && gEventReplay.usedBytes < 100000) {
        std::fprintf(stderr, "ERROR: the event ring holds only %u bytes\n", gEventReplay.usedBytes);
        return 1;
    }
    std::printf("PHYSICS_HASH %016llx steps=%u cars=%d distance=%.0f cpu=%d wind=%d taken=%d draws=%lld\n",
                static_cast<unsigned long long>(GameplayHash()), done, gPlayerCount, distance, cpu,
                gWindField ? 1 : 0, taken, static_cast<long long>(DrawsBetween(raceStart, ks::gGameplayRandom)));

    kstest::FreeRaceContent(holder);
    DestroyRenderer(facade);
    fs::current_path(previous);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    RunKind kind = RunKind::plain;
    if (argc == 3 && std::strcmp(argv[2], "--drawn") == 0) kind = RunKind::drawn;
    else if (argc == 3 && std::strcmp(argv[2], "--recorded") == 0) kind = RunKind::recorded;
    else if (argc == 3 && std::strcmp(argv[2], "--stalled") == 0) kind = RunKind::stalled;
    else if (argc == 3 && std::strcmp(argv[2], "--ring") == 0) kind = RunKind::ring;
    else if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder> [--drawn | --recorded | --stalled | --ring]\n", argv[0]);
        return 2;
    }
    try {
        return Run(argv[1], kind);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        return 1;
    }
}
