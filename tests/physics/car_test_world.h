// The small test car of the car tests and the world they share.
//
// TestCar() has no models and no COLL file, so that its wheels and its
// (optional) hull shape are all that collide, at known places. CarWorld is
// the fixture every car test world derives from: the object pool, the player
// slots, one car type (the test car, with or without its box hull), a Single
// Race session in a chosen physics mode, 8 ms physics steps and nothing else;
// everything it changes is put back. The scripted control source drives cars
// through their control input as a player would, and the spark recorder
// stands in for the particle system.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "level/custom_animations.h"
#include "level/level_info.h"
#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/contact_solver.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/rigid_body.h"
#include "physics/skid_marks.h"
#include "physics/surface_tables.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"
#include "collision_test_world.h"
#include "test_support.h"

namespace cartest {

// Wheels of radius 15 at (+-40, 10, +-50) in body axes (wheel bottoms 25
// below the body origin), wheels 0 and 1 in front and steered, 2 and 3
// powered; springs of stiffness 450, damping 12 and restitution -0.85; body
// mass 2; top speed 3000.
inline CAR_INFO TestCar()
{
    CAR_INFO e{};
    e.steerRate = 3.0f;
    e.steerMod = 0.4f;
    e.engineRate = 4.5f;
    e.topSpeed = 3000.0f;
    e.topEnd = 55.0f;
    e.downforceMod = 2.0f;
    e.body.modelNum = -1;
    e.body.mass = 2.0f;
    e.body.inertia[0] = {1000, 0, 0};
    e.body.inertia[1] = {0, 1500, 0};
    e.body.inertia[2] = {0, 0, 600};
    e.body.gravity = 2200;
    e.body.hardness = 0.1f;
    e.body.resistance = 0.001f;
    e.body.angRes = 0.002f;
    e.body.resMod = 25.0f;
    e.body.grip = 0.01f;
    e.body.staticFriction = 0.8f;
    e.body.kineticFriction = 0.4f;
    for (int i = 0; i < 4; ++i) {
        const bool front = i < 2, left = i % 2 == 0;
        CAR_WHEEL_INFO& w = e.wheel[i];
        w.modelNum = -1;
        w.offset1 = {left ? -40.0f : 40.0f, 10, front ? 50.0f : -50.0f};
        w.radius = 15.0f;
        w.mass = 0.15f;
        w.gravity = 2200;
        w.grip = 0.016f;
        w.staticFriction = 1.9f;
        w.kineticFriction = 1.7f;
        w.axleFriction = 0.02f;
        w.steerRatio = front ? -0.45f : 0.0f;
        w.engineRatio = front ? 0.0f : 21000.0f;
        w.maxPos = 7.5f;
        w.skidWidth = 10.0f;
        w.isPresent = 1;
        w.isTurnable = front;
        w.isPowered = !front;
        e.spring[i] = {-1, {0, 0, 0}, 6.0f, 450.0f, 12.0f, -0.85f};
        e.axle[i] = {-1, {0, 0, 0}, 0.0f};
        e.pin[i] = {-1, {0, 0, 0}, 0.0f};
    }
    e.spinner.modelNum = -1;
    e.aerial.secModelNum = e.aerial.topModelNum = -1;
    return e;
}

constexpr float kWheelBottom = 25.0f;   // below the body origin, at rest

// What the scripted control source hands a slot every step, by slot index.
struct SCRIPTED_INPUT {
    int8_t steer;      // -127 full left .. 127 full right
    int8_t throttle;   // -127 full drive .. 127 full reverse
    uint16_t buttons;
};
inline SCRIPTED_INPUT script[PLAYER_SLOT_COUNT];

// The control source: slot->readControls = ScriptedControls makes the slot
// take `script[slot->index]` in every controls section.
inline void ScriptedControls(PLAYER_SLOT* slot)
{
    const SCRIPTED_INPUT& s = script[slot->index];
    slot->controls.steer = s.steer;
    slot->controls.throttle = s.throttle;
    slot->controls.buttons = s.buttons;
}

inline void ExpectVector(VECTOR3 a, VECTOR3 b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Counting stand-ins for the particle system: every spark asked for is noted
// in gSparkCalls, and every sliding contact may make one.
struct SparkCall {
    int32_t type;
    VECTOR3 position;
    float spread;
    VECTOR3 velocity;
};
inline std::vector<SparkCall> gSparkCalls;
inline float AlwaysSpark(float) { return 2.0f; }
inline SPARK* RecordSpark(int32_t type, const VECTOR3* position, float spread, const VECTOR3* velocity, uint64_t)
{
    gSparkCalls.push_back({type, *position, spread, *velocity});
    return reinterpret_cast<SPARK*>(&gSparkCalls);
}
inline int CountSparks(int32_t type)
{
    int n = 0;
    for (const SparkCall& s : gSparkCalls) n += s.type == type;
    return n;
}

// Every player and object gone, no world polygons, grid or force fields.
inline void EmptyCarWorld()
{
    while (gPlayerList) RemovePlayer(gPlayerList);
    InitPlayerSlots();
    DestroyAllObjects();
    FreeCollisionGrid();
    FreeWorldPolys();
    ResetForceFields();
}

class CarWorld : public ::testing::Test {
protected:
    // The derived fixture's SetUp calls it. With `hull` the test car collides
    // with a box hull of half sizes 40, 12, 55 and a sphere of radius 10 inside
    // each corner (the lowest reach 12 below the body origin, the wheels 25).
    void SetUpCarWorld(int32_t physicsMode, bool hull)
    {
        cars_.assign(1, TestCar());
        if (hull) {
            std::vector<HULL_SPHERE> corners;
            for (int i = 0; i < 8; ++i)
                corners.push_back({i & 1 ? 30.0f : -30.0f, i & 2 ? 2.0f : -2.0f, i & 4 ? 45.0f : -45.0f, 10.0f});
            ks::ByteWriter file;
            WriteHullFile(file, {coltest::BoxHull(40, 12, 55)}, corners);
            const std::string path =
                scratch_.write("car.hul", std::string(file.bytes.begin(), file.bytes.end())).string();
            std::snprintf(cars_[0].collFile, sizeof cars_[0].collFile, "%s", path.c_str());
        }
        gCarInfo = cars_.data();
        gCarCount = 1;
        InitObjectPool();
        InitPlayerSlots();
        gSession = SESSION_STATE{};
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.physicsMode = physicsMode;
        gFrameDt = 0.008f;
        ResetPhysicsGlobals();
        ResetForceFields();
        gCollisionStats = {};
        gAnimatedObjects.clear();
        for (float& r : gLevelInfo.ROCK) r = 0.0f;
    }
    // Puts back everything the world changed; a derived TearDown calls it.
    void TearDown() override
    {
        EmptyCarWorld();
        std::memcpy(gSurfaceMaterials, gStockSurfaceMaterials, sizeof gSurfaceMaterials);
        std::memcpy(gCorrugationTypes, gStockCorrugationTypes, sizeof gCorrugationTypes);
        std::memcpy(gDustTypes, gStockDustTypes, sizeof gDustTypes);
        gAnimatedObjects = saved_.animated;
        gCarInfo = saved_.carInfo;
        gCarCount = saved_.carCount;
        gSession = saved_.session;
        gLevelInfo = saved_.levelInfo;
        gFrameDt = saved_.frameDt;
        gFrameMs = saved_.frameMs;
        gContactEffects = saved_.effects;
        gRenderOptions = saved_.renderOptions;
        gCollisionStats = {};
        gSlickRegionCount = 0;
        gSkidMarks.next = gSkidMarks.count = 0;
    }

    // Whole physics steps of 8 ms.
    static void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            gFrameMs = 8;
            RunPhysicsSteps();
        }
    }

    std::vector<CAR_INFO> cars_;

private:
    struct SAVED {
        CAR_INFO* carInfo = gCarInfo;
        int32_t carCount = gCarCount;
        SESSION_STATE session = gSession;
        LEVEL_INFO levelInfo = gLevelInfo;
        float frameDt = gFrameDt;
        uint32_t frameMs = gFrameMs;
        CONTACT_EFFECTS effects = gContactEffects;
        RENDER_OPTIONS renderOptions = gRenderOptions;
        std::vector<WORLD_OBJECT*> animated = gAnimatedObjects;
    };
    SAVED saved_;
    kstest::ScratchDir scratch_;
};

} // namespace cartest
