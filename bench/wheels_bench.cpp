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
#include "physics/car_test_world.h"   // the test car
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/surface_tables.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"

namespace {

void BM_WheelStep(benchmark::State& state)
{
    std::vector<CAR_INFO> cars(1, cartest::TestCar());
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
