// The generated cars driving: every car dropped on a flat plane, driven at
// full engine, in circles at full lock, braked and sent at a wall; a grid of
// sixteen on every generated race circuit; the car move's sleep rule and the
// held moves. The cars are driven through their control input and the
// controls section of every physics step, as players drive them: a scripted
// control source hands each its steering and throttle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/player_settings_values.h"
#include "level/level_info.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "objects/world_object.h"
#include "physics/body_collision.h"
#include "physics/body_contacts.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/rigid_body.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"
#include "race/race_fixture.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"
#include "car_test_world.h"
#include "collision_test_world.h"

namespace {

using cartest::script;

constexpr int kStepsPerSecond = 125;
constexpr int8_t kFullDrive = -127, kFullReverse = 127, kFullRight = 127;

float Speed(const RIGID_BODY& b) { return std::sqrt(b.vel.x * b.vel.x + b.vel.z * b.vel.z); }
float ForwardSpeed(const RIGID_BODY& b) { return DotProduct(b.vel, MatrixRow(b.matrix, 2)); }
float Heading(const RIGID_BODY& b) { return std::atan2(b.matrix.m[2][0], b.matrix.m[2][2]); }

// The body height at which the lowest wheel hangs `gap` above a floor at y 0.
float DropHeight(const CAR& car, float gap)
{
    float lowest = -1e9f;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) lowest = std::max(lowest, car.wheelRest[i].y + car.wheels[i].radius);
    return -gap - lowest;
}

class CarDrive : public kstest::RaceFixture {
protected:
    void TearDown() override
    {
        if (plane_) cartest::EmptyCarWorld();
        for (cartest::SCRIPTED_INPUT& s : script) s = {};
        RaceFixture::TearDown();
    }

    // A flat world of these polygons (a floor at y 0 when none are given),
    // gravity, no rocking, Simulation physics.
    void UsePlane(std::vector<COLL_POLY> polys = {})
    {
        plane_ = true;
        InitObjectPool();
        InitPlayerSlots();
        ResetPhysicsGlobals();
        ResetForceFields();
        coltest::AddGravity();
        gSession.physicsMode = PHYSICS_MODE_SIMULATION;
        for (float& r : gLevelInfo.ROCK) r = 0.0f;
        gRaceClockMs = 0;
        gStepRemainderMs = 0;
        polys.push_back(coltest::Floor(-40000, 40000, -40000, 40000, 0));
        coltest::LoadLevel(polys, 2048.0f);
    }
    // A local player on the scripted control source, with no input yet.
    PLAYER_SLOT* AddCar(int32_t car, VECTOR3 at = {0, 0, 0}, const MATRIX3& m = gIdentityMatrix)
    {
        PLAYER_SLOT* p = CreatePlayer(PLAYER_LOCAL, 2, car, &at, &m);
        if (p) Drive(p, 0, 0);
        return p;
    }
    static void Drive(PLAYER_SLOT* p, int8_t steer, int8_t throttle)
    {
        p->readControls = cartest::ScriptedControls;
        script[p->index] = {steer, throttle, 0};
    }
    // A car of the catalogue with its lowest wheel 20 above the floor.
    PLAYER_SLOT* DropCar(int32_t car)
    {
        PLAYER_SLOT* p = AddCar(car);
        if (!p) return nullptr;
        const VECTOR3 at{0, DropHeight(p->car, 20.0f), 0};
        PlaceCar(&p->car, &at, &gIdentityMatrix);
        return p;
    }
    // Whole physics steps of 8 ms.
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            gFrameMs = 8;
            RunPhysicsSteps();
        }
    }

    // Sixteen cars held on the grid settle on their wheels within 3 s without
    // touching each other; released at full throttle they drive 2 s without
    // falling through the road or (when `upright`) turning over. The human
    // and the CPU drivers make way for the script.
    void RunGrid(const std::vector<PLAYER_SLOT*>& players, bool upright = true)
    {
        ASSERT_EQ(players.size(), 16u);
        for (PLAYER_SLOT* p : players) Drive(p, 0, 0);
        for (int s = 0; s < 3 * kStepsPerSecond; ++s) {
            StepFrames(1, 8);
            for (size_t k = 0; k < sizeof gCarPairHits; ++k) ASSERT_EQ(gCarPairHits[k], 0) << "cars touched on the grid";
        }
        std::vector<float> settled;
        for (PLAYER_SLOT* p : players) {
            SCOPED_TRACE(testing::Message() << "slot " << p->index << " car " << p->car.carInfoIndex);
            const RIGID_BODY& b = p->body->body;
            for (const WHEEL& w : p->car.wheels) EXPECT_TRUE(w.flags & WHEEL_ON_FLOOR);
            EXPECT_GT(b.matrix.m[1][1], 0.99f);
            EXPECT_LT(VectorLength(b.vel), 1.0f);
            settled.push_back(b.pos.y);
        }
        RestorePlayerHandlers();
        for (PLAYER_SLOT* p : players) Drive(p, 0, kFullDrive);
        for (int s = 0; s < 2 * kStepsPerSecond; ++s) {
            StepFrames(1, 8);
            for (size_t i = 0; i < players.size(); ++i) {
                const RIGID_BODY& b = players[i]->body->body;
                ASSERT_LT(b.pos.y, settled[i] + 10.0f) << "slot " << players[i]->index << " fell through the road";
                if (upright) {
                    ASSERT_GT(b.matrix.m[1][1], 0.5f) << "slot " << players[i]->index << " turned over";
                }
            }
        }
        if (upright) {
            for (PLAYER_SLOT* p : players) EXPECT_GT(Speed(p->body->body), 0.3f * p->car.topSpeed);
        }
    }

    bool plane_ = false;
};

// --- Every car on a flat plane -----------------------------------------------------------

TEST_F(CarDrive, EveryCarLandsOnItsWheelsDrivesToItsTopSpeedCirclesAndBrakes)
{
    UsePlane();
    ASSERT_GE(gCarCount, 49);
    for (int32_t id = 0; id < gCarCount; ++id) {
        SCOPED_TRACE(testing::Message() << "car " << id << " " << gCarInfo[id].name);
        PLAYER_SLOT* p = DropCar(id);
        ASSERT_NE(p, nullptr);
        CAR& car = p->car;
        RIGID_BODY& b = car.body->body;

        // Dropped with no input: on its four wheels from 3 s on, still, awake,
        // the suspension within its travel.
        bool slept = false, travelKept = true;
        float restless = 0.0f;
        for (int s = 1; s <= 5 * kStepsPerSecond; ++s) {
            Step();
            slept |= b.asleep != 0;
            for (const WHEEL& w : car.wheels) travelKept &= std::fabs(w.suspPos) <= w.maxPos;
            if (s < 3 * kStepsPerSecond) continue;
            restless = std::max(restless, VectorLength(b.vel));
            if (s == 3 * kStepsPerSecond) {
                for (const WHEEL& w : car.wheels) EXPECT_TRUE(w.flags & WHEEL_ON_FLOOR);
                EXPECT_EQ(car.groundContacts, 4);
                EXPECT_GT(b.matrix.m[1][1], 0.99f);
            }
        }
        EXPECT_LT(restless, 1.0f);
        EXPECT_FALSE(slept);
        EXPECT_TRUE(travelKept);

        // Full throttle: the speed rises and levels off near the top speed.
        Drive(p, 0, kFullDrive);
        float speed[6] = {};
        for (int s = 1; s <= 5 * kStepsPerSecond; ++s) {
            Step();
            if (s % kStepsPerSecond == 0) speed[s / kStepsPerSecond] = Speed(b) / car.topSpeed;
        }
        EXPECT_GT(speed[1], 0.3f);
        for (int t = 4; t <= 5; ++t) {
            EXPECT_GE(speed[t], 0.75f) << t << " s";
            EXPECT_LE(speed[t], 1.1f) << t << " s";
        }
        EXPECT_LT(std::fabs(speed[5] - speed[4]), 0.05f) << "levelled off";
        // The wheel speed is 8 x the powered wheels' rolling speed, which the
        // axle friction keeps a little below the road speed.
        const float rolling = car.wheelSpeed / (8.0f * ForwardSpeed(b));
        EXPECT_GT(rolling, 0.85f);
        EXPECT_LE(rolling, 1.0f);

        // Full lock: circles for 10 s, upright.
        Drive(p, kFullRight, kFullDrive);
        float turned = 0.0f, lowestUp = 1.0f, previous = Heading(b);
        for (int s = 0; s < 10 * kStepsPerSecond; ++s) {
            Step();
            lowestUp = std::min(lowestUp, b.matrix.m[1][1]);
            float d = Heading(b) - previous;
            if (d > 3.14159265f) d -= 6.2831853f;
            if (d < -3.14159265f) d += 6.2831853f;
            turned += d;
            previous = Heading(b);
        }
        EXPECT_GT(lowestUp, 0.5f);
        EXPECT_GT(std::fabs(turned), 6.2831853f) << "a full turn at least";

        // Straight again, then full reverse drive stops it within 3 s.
        Drive(p, 0, kFullDrive);
        Step(3 * kStepsPerSecond);
        ASSERT_GT(ForwardSpeed(b), 0.6f * car.topSpeed);
        Drive(p, 0, kFullReverse);
        int braking = 0;
        while (ForwardSpeed(b) > 10.0f && braking < 3 * kStepsPerSecond) {
            Step();
            ++braking;
        }
        EXPECT_LT(braking, 3 * kStepsPerSecond);
        RemovePlayer(p);
    }
}

TEST_F(CarDrive, EveryCarDrivenAtAWallStopsAtIt)
{
    const float wallZ = 7000.0f;
    UsePlane({coltest::Face({{-3000, -500, wallZ}, {3000, -500, wallZ}, {3000, 100, wallZ}, {-3000, 100, wallZ}},
                            {0, 0, -1}, 2)});
    for (int32_t id = 0; id < gCarCount; ++id) {
        SCOPED_TRACE(testing::Message() << "car " << id);
        PLAYER_SLOT* p = DropCar(id);
        ASSERT_NE(p, nullptr);
        CAR& car = p->car;
        RIGID_BODY& b = car.body->body;
        Step(kStepsPerSecond);
        Drive(p, 0, kFullDrive);
        // It does not get through: the body's centre never crosses the face
        // (still driving, a car may climb it and stand on its tail against
        // it); a hull sphere or wheel that runs into it within one step (at
        // most a step's travel, 30 units) is pushed back out.
        auto deepest = [&] {
            float z = b.pos.z;
            for (const WHEEL& w : car.wheels) z = std::max(z, w.centre.z);
            for (int k = 0; k < b.shape.sphereCount; ++k) z = std::max(z, b.shape.worldSpheres[k].z);
            return z;
        };
        float fastest = 0.0f, bodyDeepest = -1e9f, partDeepest = -1e9f;
        for (int s = 0; s < 6 * kStepsPerSecond; ++s) {
            Step();
            fastest = std::max(fastest, Speed(b));
            bodyDeepest = std::max(bodyDeepest, b.pos.z);
            partDeepest = std::max(partDeepest, deepest());
        }
        EXPECT_GT(fastest, 0.75f * car.topSpeed) << "it reached the wall at speed";
        EXPECT_LT(bodyDeepest, wallZ);
        EXPECT_LT(partDeepest, wallZ + 30.0f);
        EXPECT_LT(deepest(), wallZ) << "everything back on this side";
        EXPECT_LT(Speed(b), 0.25f * car.topSpeed) << "stopped at the wall";
        RemovePlayer(p);
    }
}

// --- Sleep and the held moves -------------------------------------------------------------

TEST_F(CarDrive, ACarSleepsOnlyLyingStillOnItsHullWithIdleControls)
{
    UsePlane();
    PLAYER_SLOT* p = AddCar(0, {0, -100, 0});
    ASSERT_NE(p, nullptr);
    CAR& car = p->car;
    RIGID_BODY& b = car.body->body;
    CONTROL_INPUT& in = p->controls;
    gFrameDt = 0.008f;   // the moves alone, outside a step

    // The rule on the move alone, with the last step's contacts set by hand:
    // still for more than 0.1 s (13 steps), no wheel on a floor, no body
    // touching, two hull contacts, idle controls.
    struct Case {
        const char* what;
        void (*set)(PLAYER_SLOT*);
        bool sleeps;
    };
    const Case cases[] = {
        {"idle", [](PLAYER_SLOT*) {}, true},
        {"finished button alone", [](PLAYER_SLOT* s) { s->controls.previousButtons = CONTROL_FINISHED; }, true},
        {"fire button", [](PLAYER_SLOT* s) { s->controls.previousButtons = CONTROL_FIRE; }, false},
        {"finished and horn", [](PLAYER_SLOT* s) { s->controls.previousButtons = CONTROL_FINISHED | CONTROL_HORN; }, false},
        {"throttle", [](PLAYER_SLOT* s) { s->controls.previousThrottle = -3; }, false},
        {"engine", [](PLAYER_SLOT* s) { s->car.engine = 0.05f; }, false},
        {"steering", [](PLAYER_SLOT* s) { s->car.steer = -0.1f; }, false},
        {"righting", [](PLAYER_SLOT* s) { s->car.righting = 1; }, false},
        {"a wheel on the floor", [](PLAYER_SLOT* s) { s->car.groundContacts = 1; }, false},
        {"another body touching", [](PLAYER_SLOT* s) { s->body->body.bodyContacts = 1; }, false},
        {"one hull contact", [](PLAYER_SLOT* s) { s->body->body.contactCount = 1; }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        in = CONTROL_INPUT{};
        car.engine = car.steer = 0.0f;
        car.righting = 0;
        b.vel = b.angVel = b.impulse = b.angImpulse = {0, 0, 0};
        b.restTime = 0.0f;
        b.asleep = 0;
        for (int s = 1; s <= 20; ++s) {
            car.groundContacts = 0;
            b.bodyContacts = 0;
            b.contactCount = 2;
            k.set(p);
            MoveCar(car.body);
            if (s == 12) {
                EXPECT_EQ(b.asleep, 0) << "0.096 s";
            }
        }
        EXPECT_EQ(b.asleep, k.sleeps ? 1 : 0);
    }
    // Asleep, it stays asleep without hull contacts, and moving resets its rest.
    in = CONTROL_INPUT{};
    car.engine = car.steer = 0.0f;
    car.righting = car.groundContacts = 0;
    b.asleep = 1;
    b.restTime = 0.2f;
    b.contactCount = 0;
    MoveCar(car.body);
    EXPECT_EQ(b.asleep, 1);
    b.vel = {0, 0, 25};
    b.asleep = 0;
    MoveCar(car.body);
    EXPECT_EQ(b.restTime, 0.0f);
    EXPECT_EQ(b.asleep, 0);
}

TEST_F(CarDrive, ACarOnItsRoofFallsAsleepAndIsHeldStillWhileOnItsWheelsItNeverSleeps)
{
    UsePlane();
    PLAYER_SLOT* upright = DropCar(3);
    PLAYER_SLOT* roof = AddCar(3, {600, 0, 0});
    ASSERT_TRUE(upright && roof);
    const MATRIX3 upsideDown = {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    const VECTOR3 above{600, -80, 0};
    PlaceCar(&roof->car, &above, &upsideDown);
    RIGID_BODY& b = roof->body->body;

    int asleepAt = -1;
    for (int s = 0; s < 2 * kStepsPerSecond && asleepAt < 0; ++s) {
        Step();
        if (b.asleep) asleepAt = s;
    }
    ASSERT_GE(asleepAt, 0) << "it came to rest on its roof and fell asleep";
    EXPECT_LT(b.matrix.m[1][1], -0.99f);
    EXPECT_EQ(roof->car.groundContacts, 0);

    // Held still: gravity and the solver's pushes change nothing, and the
    // wheels hang where they are.
    const VECTOR3 at = b.pos;
    float travel[CAR_WHEEL_COUNT];
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) travel[i] = roof->car.wheels[i].suspPos;
    for (int s = 0; s < kStepsPerSecond; ++s) {
        Step();
        ASSERT_EQ(b.asleep, 1);
        EXPECT_EQ(b.vel.x, 0.0f);
        EXPECT_EQ(b.vel.y, 0.0f);
        EXPECT_EQ(b.vel.z, 0.0f);
        EXPECT_EQ(VectorLength(b.angVel), 0.0f);
    }
    EXPECT_EQ(b.pos.y, at.y);
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) EXPECT_EQ(roof->car.wheels[i].suspPos, travel[i]) << i;
    // Any throttle wakes it.
    Drive(roof, 0, -1);
    Step();
    EXPECT_EQ(b.asleep, 0);

    // The car on its wheels beside it has been awake all along.
    EXPECT_EQ(upright->body->body.asleep, 0);
    EXPECT_EQ(upright->car.groundContacts, 4);
}

TEST_F(CarDrive, AHeldCarSettlesOnItsSuspensionButNeitherSlidesNorTurns)
{
    UsePlane();
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "free");
        PLAYER_SLOT* p = DropCar(7);
        ASSERT_NE(p, nullptr);
        RIGID_BODY& b = p->body->body;
        if (held) p->body->onMove = MoveCarHeld;
        const VECTOR3 dropped = b.pos;
        const float heading = Heading(b);
        // Something keeps pushing it forward and twisting it about its up axis.
        for (int s = 0; s < 2 * kStepsPerSecond; ++s) {
            b.impulse = b.impulse + VECTOR3{0, 0, 8};
            b.angImpulse = b.angImpulse + MatrixRow(b.matrix, 1) * 200.0f;
            Step();
        }
        const float slid = std::hypot(b.pos.x - dropped.x, b.pos.z - dropped.z);
        const float turned = std::fabs(Heading(b) - heading);
        if (held) {
            EXPECT_LT(slid, 0.01f);
            EXPECT_LT(turned, 0.001f);
            EXPECT_GT(b.pos.y, dropped.y + 15.0f) << "it came down onto its wheels";
            for (const WHEEL& w : p->car.wheels) {
                EXPECT_TRUE(w.flags & WHEEL_ON_FLOOR);
                EXPECT_LT(w.suspPos, 0.0f) << "resting on its springs";
            }
        } else {
            EXPECT_GT(slid, 100.0f);
            EXPECT_GT(turned, 0.5f);
        }
        RemovePlayer(p);
    }

    // A plain body held the same way stays where it lands.
    const auto box = coltest::BoxModel(40, 20, 40, 10);
    WORLD_OBJECT* o = coltest::AddBody(*box, 0, {0, -60, 0});
    ASSERT_NE(o, nullptr);
    o->onMove = MoveObjectHeld;
    for (int s = 0; s < kStepsPerSecond; ++s) {
        o->body.impulse = o->body.impulse + VECTOR3{5, 0, 5};
        Step();
    }
    EXPECT_LT(std::hypot(o->body.pos.x, o->body.pos.z), 0.01f);
    EXPECT_GT(o->body.pos.y, -30.0f) << "it came down onto the floor";
    DestroyObject(o);
}

// --- A grid on every circuit ---------------------------------------------------------------

TEST_F(CarDrive, AGridOfSixteenSettlesAndDrivesOffOnEveryCircuit)
{
    int circuits = 0;
    for (int32_t level = 0; level < gLevelCount; ++level) {
        const LEVEL_ENTRY* row = GetLevelEntry(level);
        if (!row || (row->kind != LEVEL_KIND_RACE && row->kind != LEVEL_KIND_CUSTOM_RACE) || !IsLevelInstalled(level))
            continue;
        SCOPED_TRACE(row->folder);
        ++circuits;
        gMenuRaceOptions.track = level;
        gMenuRaceOptions.cars = 16;
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        RunGrid(Players());
        FreeRace();
    }
    EXPECT_GE(circuits, 14);
}

// In Simulation physics the cars collide through their hulls and wheels: a
// faster car that runs into the back of a slower one can climb it and turn
// over, so only the settling and the road are checked here.
TEST_F(CarDrive, AGridOfSixteenInSimulationPhysics)
{
    gPlayerSettings.mode = PHYSICS_MODE_SIMULATION;
    gMenuRaceOptions.cars = 16;
    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(gSession.physicsMode, PHYSICS_MODE_SIMULATION);
    ASSERT_EQ(LoadRace(), "");
    RunGrid(Players(), false);
}

} // namespace
