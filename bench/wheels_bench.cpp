// The wheel work of one car for one physics step: the four wheel updates of
// the movement pass, then four floor contacts (one per wheel, made here as
// the collision pass would) through the filter, the tyre forces, the surface
// effects with a skid trail and the tilt assist. Items are car steps per
// second; a 16-car race needs 16 x 125 of them per second of racing.
#include <benchmark/benchmark.h>

#include <vector>

#include "objects/world_object.h"
#include "physics/body_contacts.h"
#include "physics/car_setup.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/surface_tables.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"

namespace {

CAR_INFO BenchCar()
{
    CAR_INFO e{};
    e.steerRate = 3.0f;
    e.engineRate = 4.5f;
    e.topSpeed = 3000.0f;
    e.downforceMod = 2.0f;
    e.body.modelNum = -1;
    e.body.mass = 2.0f;
    e.body.inertia[0] = {1000, 0, 0};
    e.body.inertia[1] = {0, 1500, 0};
    e.body.inertia[2] = {0, 0, 600};
    e.body.gravity = 2200;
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

void BM_WheelStep(benchmark::State& state)
{
    std::vector<CAR_INFO> cars(1, BenchCar());
    CAR_INFO* savedInfo = gCarInfo;
    const int32_t savedCount = gCarCount;
    gCarInfo = cars.data();
    gCarCount = 1;
    InitObjectPool();
    InitPlayerSlots();
    gSession.physicsMode = PHYSICS_MODE_SIMULATION;
    gFrameDt = 0.008f;
    const VECTOR3 at{0, 0, 0};
    PLAYER_SLOT* slot = CreatePlayer(PLAYER_CPU, 2, 0, &at, &gIdentityMatrix);
    CAR* car = &slot->car;
    car->seenOnce = 1;
    car->engine = 0.7f;
    car->steer = 0.3f;
    COLL_POLY floor{};
    floor.plane = {{0, -1, 0}, 25};

    float z = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) UpdateWheel(car, i, gFrameDt);
        gCollisionStats = {};
        car->contactList = nullptr;
        car->contactCount = 0;
        z += 2.4f;
        for (int i = 0; i < 4; ++i) {
            WHEEL& w = car->wheels[i];
            w.flags &= WHEEL_PRESENT | WHEEL_STEERED | WHEEL_POWERED;
            WHEEL_CONTACT* c = TakeWheelContact();
            *c = WHEEL_CONTACT{};
            c->car = car;
            c->wheel = i;
            c->worldPoint = {w.centre.x, 25, z};
            c->pointRel = c->worldPoint - car->body->body.pos;
            c->pointVel = {160, 20, 300};
            c->normal = {0, -1, 0};
            c->planeD = 25;
            c->depth = -0.5f;
            c->grip = w.grip;
            c->staticFriction = w.staticFriction;
            c->kineticFriction = w.kineticFriction;
            c->material = &gSurfaceMaterials[0];
            c->poly = &floor;
            LinkWheelContact(car, c);
        }
        UpdateCarBody(car->body);
        car->body->body.impulse = car->body->body.angImpulse = {0, 0, 0};
        car->body->body.posCorrection = {0, 0, 0};
        benchmark::DoNotOptimize(car->wheels[0].spinVel);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));

    RemovePlayer(slot);
    InitPlayerSlots();
    DestroyAllObjects();
    gCarInfo = savedInfo;
    gCarCount = savedCount;
}
BENCHMARK(BM_WheelStep);

} // namespace
