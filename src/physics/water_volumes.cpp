/*
 * Tracks whether a car is in water by testing its body position against the boxes in an object
 * list, and checks that logic with a scenario of its own. The only state kept between calls is the
 * car's inWater, which makes overlapping boxes act as one body of water and keeps cars
 * independent. The list must end in null, since a walk that finds no match follows it to the end.
 */
#include "physics/water_volumes.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/water_objects.h"
#include "objects/world_object.h"
#include "physics/car_record.h"

static bool IsWaterVolume(const WORLD_OBJECT* o)
{
    // The data check comes before callers cast and read the box, so a volume without data is
    // skipped.
    return o->type == OBJECT_TYPE_WATER_VOLUME && o->data && o->onFrame;
}

static bool VolumeHolds(const WATER_VOLUME_DATA& v, const VECTOR3& p)
{
    return v.xmin <= p.x && p.x <= v.xmax && v.zmin <= p.z && p.z <= v.zmax && v.ymin <= p.y && p.y <= v.ymax;
}

int32_t UpdateCarWaterState(CAR* car, WORLD_OBJECT* first)
{
    const VECTOR3 p = car->body->body.pos;
    for (WORLD_OBJECT* o = first; o; o = o->next) {
        if (!IsWaterVolume(o) || !VolumeHolds(*static_cast<const WATER_VOLUME_DATA*>(o->data), p)) continue;
        // Already wet, perhaps from another volume: passing from one overlapping box to the next
        // is no new entry.
        if (car->inWater) return 0;
        car->inWater = 1;
        return 1;
    }
    // Reached only when no volume in the list holds the car, so leaving one box while still inside
    // another does not clear the state.
    car->inWater = 0;
    return 0;
}

// Leaves centre untouched when it returns false.
bool FindWaterVolumeCentre(const WORLD_OBJECT* first, VECTOR3* centre)
{
    for (const WORLD_OBJECT* o = first; o; o = o->next) {
        if (!IsWaterVolume(o)) continue;
        const WATER_VOLUME_DATA& v = *static_cast<const WATER_VOLUME_DATA*>(o->data);
        *centre = {(v.xmin + v.xmax) * 0.5f, (v.ymin + v.ymax) * 0.5f, (v.zmin + v.zmax) * 0.5f};
        return true;
    }
    return false;
}

// ---- The verification scenario ------------------------------------------------------

namespace {

struct WaterFixture {
    CAR cars[2] = {};
    WORLD_OBJECT bodies[2] = {};
    WORLD_OBJECT volumes[2] = {};
    WATER_VOLUME_DATA boxes[2] = {};
};

void Require(bool condition, const char* message)
{
    if (!condition) throw std::runtime_error(message);
}

} // namespace

void TestWaterUnion()
{
    // Zero-filled records, freed however the scenario ends.
    auto fixture = std::make_unique<WaterFixture>();
    CAR& a = fixture->cars[0];
    CAR& b = fixture->cars[1];
    WORLD_OBJECT* v1 = &fixture->volumes[0];
    WORLD_OBJECT* v2 = &fixture->volumes[1];
    a.body = &fixture->bodies[0];
    b.body = &fixture->bodies[1];
    a.body->body.pos = {25.0f, 50.0f, 50.0f};
    b.body->body.pos = {200.0f, 50.0f, 50.0f};
    // V1 spans 0..100 on every axis, V2 50..150 along x.
    const VECTOR3 centres[2] = {{50.0f, 50.0f, 50.0f}, {100.0f, 50.0f, 50.0f}};
    const OBJECT_INIT_RECORD halfSizes = LevelObjectRecord(50, 50, 50, 0);
    for (int i = 0; i < 2; ++i) {
        WORLD_OBJECT& v = fixture->volumes[i];
        v.type = OBJECT_TYPE_WATER_VOLUME;
        v.data = &fixture->boxes[i];
        v.body.pos = centres[i];
        Require(InitWaterVolume(&v, &halfSizes) == 1 && v.onFrame, "Water volume refused");
    }
    v1->next = v2;

    Require(UpdateCarWaterState(&a, v1) == 1, "Missing water entry");

    // Car B stays at x 200, outside both boxes, throughout. The last step, i = 999, has 999 % 3 =
    // 0 and leaves A at x 25 for the order check.
    static const float kInside[3] = {25.0f, 75.0f, 125.0f};   // V1 only, both, V2 only
    for (int i = 0; i < 1000; ++i) {
        a.body->body.pos.x = kInside[i % 3];
        Require(UpdateCarWaterState(&a, v1) == 0, "Repeated splash inside water union");
        Require(UpdateCarWaterState(&b, v1) == 0 && b.inWater == 0, "Water state leaked between cars");
    }

    // V2 first, V1 last: A stands at x 25, inside V1 only.
    v2->next = v1;
    // Cutting the old link from V1 to V2 keeps the list from becoming a loop, in which the exit
    // check at x 200 would never end.
    v1->next = nullptr;
    Require(UpdateCarWaterState(&a, v2) == 0, "Water entry depends on object order");

    a.body->body.pos.x = 200.0f;
    Require(UpdateCarWaterState(&a, v2) == 0 && a.inWater == 0, "Water exit not detected");

    a.body->body.pos.x = 75.0f;
    Require(UpdateCarWaterState(&a, v2) == 1, "Missing water re-entry");

    a.inWater = 0;
    // The references and volume pointers above point into the fixture and must not be used after
    // this.
    fixture.reset();
    std::printf("PASS water union: 1000 stationary/overlap updates, order, separate cars, exit, re-entry and scene reset\n");
}
