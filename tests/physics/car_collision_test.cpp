// The car collisions on a small test car: the cell range the world test
// searches, the wheel sweeps against world polygons (solidity, separation,
// corrugated and moving surfaces), wheels against sphere, hull and mesh
// bodies, wheels against wheels and the simple car spheres of the arcade
// physics modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "level/custom_animations.h"
#include "level/level_info.h"
#include "objects/world_object.h"
#include "physics/body_collision.h"
#include "physics/body_contacts.h"
#include "physics/car_collision.h"
#include "physics/collision_grid.h"
#include "physics/collision_primitives.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/rigid_body.h"
#include "physics/surface_tables.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"
#include "car_test_world.h"
#include "collision_test_world.h"
#include "test_support.h"

namespace {

using coltest::Face;
using coltest::Floor;

constexpr VECTOR3 kUp{0, -1, 0};

using cartest::ExpectVector;

class CarCollisions : public cartest::CarWorld {
protected:
    void SetUp() override { SetUpCarWorld(PHYSICS_MODE_SIMULATION, true); }

    // A local player without a control source: nobody drives it.
    CAR* AddCar(VECTOR3 at, const MATRIX3& m = gIdentityMatrix)
    {
        PLAYER_SLOT* slot = CreatePlayer(PLAYER_LOCAL, 2, 0, &at, &m);
        return slot ? &slot->car : nullptr;
    }
    // What the collision pass resets before its tests.
    void NewPass()
    {
        gCollisionStats = {};
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
            ClearWheelContactList(&p->car);
            p->car.droppedContacts = 0;
        }
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
            o->body.contacts = nullptr;
            o->body.contactCount = o->body.worldContacts = o->body.bodyContacts = 0;
        }
    }
    static std::vector<WHEEL_CONTACT*> Contacts(const CAR* car)
    {
        std::vector<WHEEL_CONTACT*> out;
        for (WHEEL_CONTACT* c = car->contactList; c; c = c->next) out.push_back(c);
        return out;
    }
    static std::vector<BODY_CONTACT*> Contacts(const RIGID_BODY& b)
    {
        std::vector<BODY_CONTACT*> out;
        for (BODY_CONTACT* c = b.contacts; c; c = c->next) out.push_back(c);
        return out;
    }
    // The contact of wheel i in the car's list, null when none.
    static WHEEL_CONTACT* WheelContact(const CAR* car, int i)
    {
        for (WHEEL_CONTACT* c = car->contactList; c; c = c->next)
            if (c->wheel == i) return c;
        return nullptr;
    }
};

// --- The cell range --------------------------------------------------------------------

TEST_F(CarCollisions, ShortCellsAreScannedWholeAndLongOnesCutByHeightThenWidened)
{
    // One cell, sorted by ymin: a tall wall reaching from high above down past
    // the floor (0), three ledges above the car, the floor, two floors below.
    const std::vector<COLL_POLY> polys = {
        Floor(-100, 100, -100, 100, 600),
        Floor(-100, 100, -100, 100, -700),
        Floor(-100, 100, -100, 100, 0),
        Face({{-100, -1000, 0}, {100, -1000, 0}, {100, 100, 0}, {-100, 100, 0}}, {0, 0, -1}),
        Floor(-100, 100, -100, 100, -900),
        Floor(-100, 100, -100, 100, 300),
        Floor(-100, 100, -100, 100, -500),
    };
    coltest::LoadLevel(polys, 4096.0f);
    const VECTOR3 origin{0, 0, 0};
    const int32_t home = GridCellIndex(&origin);
    ASSERT_GE(home, 0);
    const COLL_GRID_CELL& cell = gCollisionGrid.cells[home];
    ASSERT_EQ(cell.count, 7);
    // Sorted: wall, ledges at -900, -700, -500, the floor, floors at 300, 600.
    const float wantYmin[7] = {-1002, -902, -702, -502, -2, 298, 598};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(CellEntryPoly(cell.entries[k])->box.ymin, wantYmin[k]);

    struct Case {
        float ymin, ymax;   // the car's box in y
        int32_t lo, hi;
    };
    const Case cases[] = {
        {-60, 10, 0, 5},       // on the floor: the searches stop at the -500 ledge, the wall is taken back in
        {-800, -750, 0, 2},    // between two ledges: the -900 ledge and the wall
        {200, 320, 0, 6},      // down at the first floor below: everything above overlaps the wall's run
        {700, 800, 6, 7},      // below everything: the lowest floor alone
    };
    // The cell keeps its entries' boxes in the sorted order; a cell without
    // them reads the polygons' own and finds the same ranges.
    ASSERT_NE(cell.boxes, nullptr);
    for (int k = 0; k < 7; ++k) {
        const COLL_BOX_RECORD& kept = cell.boxes[k];
        const COLL_BOX_RECORD& own = CellEntryPoly(cell.entries[k])->box;
        EXPECT_TRUE(kept.xmin == own.xmin && kept.xmax == own.xmax && kept.ymin == own.ymin &&
                    kept.ymax == own.ymax && kept.zmin == own.zmin && kept.zmax == own.zmax)
            << "entry " << k;
    }
    COLL_GRID_CELL unkept = cell;
    unkept.boxes = nullptr;
    for (const COLL_GRID_CELL* scanned : {&cell, static_cast<const COLL_GRID_CELL*>(&unkept)}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << (scanned->boxes ? "kept boxes" : "polygon boxes") << ", box y "
                                            << k.ymin << ".." << k.ymax);
            const BOUND_BOX box{-50, 50, k.ymin, k.ymax, -50, 50};
            int32_t lo = -1, hi = -1;
            CarCellRange(*scanned, box, &lo, &hi);
            EXPECT_EQ(lo, k.lo);
            EXPECT_EQ(hi, k.hi);
        }
    }

    // Four entries: the whole cell, whatever the box.
    COLL_GRID_CELL shortCell = cell;
    shortCell.count = 4;
    int32_t lo = -1, hi = -1;
    CarCellRange(shortCell, BOUND_BOX{-50, 50, 700, 800, -50, 50}, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 4);
}

TEST_F(CarCollisions, ACarOnALongCellFindsTheTallWallItsSearchWouldSkip)
{
    // The floor and a wall beside the car whose run starts far above it, among
    // ledges high up: the widening brings the wall back into the range.
    std::vector<COLL_POLY> polys = {
        Floor(-400, 400, -400, 400, 0),
        Face({{-400, -1000, 60}, {400, -1000, 60}, {400, 100, 60}, {-400, 100, 60}}, {0, 0, -1}),
        Floor(-400, 400, -400, 400, -900),
        Floor(-400, 400, -400, 400, -700),
        Floor(-400, 400, -400, 400, -500),
        Floor(-400, 400, -400, 400, 300),
    };
    coltest::LoadLevel(polys, 4096.0f);
    const VECTOR3 origin{0, 0, 0};
    ASSERT_EQ(gCollisionGrid.cells[GridCellIndex(&origin)].count, 6);
    CAR* car = AddCar({0, -cartest::kWheelBottom, 0});
    ASSERT_NE(car, nullptr);
    car->body->body.vel = {0, 0, 100};   // toward the wall, whose face lies 60 ahead
    NewPass();
    CollideCarWithWorld(car);
    int wall = 0, floor = 0;
    for (const WHEEL_CONTACT* c : Contacts(car)) (c->normal.z < -0.9f ? wall : floor) += 1;
    for (const BODY_CONTACT* c : Contacts(car->body->body)) wall += c->plane.nz < -0.9f;
    EXPECT_EQ(floor, 4);
    EXPECT_GT(wall, 0) << "the front of the car touches the wall";
}

// --- Wheels against world polygons -------------------------------------------------------

TEST_F(CarCollisions, APolygonNotSolidForBodiesIsIgnoredWheelsIncluded)
{
    for (const uint32_t flags : {0u, COLL_POLY_NOT_SOLID}) {
        SCOPED_TRACE(flags);
        coltest::LoadLevel({Floor(-1000, 1000, -1000, 1000, 12, 0, flags)}, 512.0f);
        CAR* car = AddCar({0, 0, 0});   // its lowest hull spheres touch the floor at 12
        ASSERT_NE(car, nullptr);
        car->body->body.vel = {0, 50, 0};   // settling onto it
        NewPass();
        const int32_t made = CollideCarWithWorld(car);
        const int expected = flags ? 0 : 4;
        EXPECT_EQ(car->contactCount, expected);
        EXPECT_EQ(car->body->body.contactCount, expected);
        EXPECT_EQ(made, 2 * expected);
        RemovePlayer(gPlayerList);
    }
}

TEST_F(CarCollisions, AWheelMovingAwayMakesNoContactThoughItsSweepHits)
{
    coltest::LoadLevel({Floor(-1000, 1000, -1000, 1000, 0)}, 512.0f);
    CAR* car = AddCar({0, -cartest::kWheelBottom, 0});
    ASSERT_NE(car, nullptr);
    RIGID_BODY& b = car->body->body;

    struct Case {
        VECTOR3 vel;
        float suspVel0;   // wheel 0's suspension velocity
        int contacts;
    };
    const Case cases[] = {
        {{0, 100, 0}, 0, 4},      // falling onto it
        {{0, 0, 0}, 0, 4},        // standing: not separating
        {{0, -100, 0}, 0, 0},     // lifting off
        {{0, 0, 0}, -200, 3},     // wheel 0 alone springs up off the floor
        {{0, 100, 0}, -200, 3},   // ... faster than the body falls
        {{0, 100, 0}, -50, 4},    // ... slower
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "vel.y " << k.vel.y << " suspVel " << k.suspVel0);
        b.vel = k.vel;
        car->wheels[0].suspVel = k.suspVel0;
        NewPass();
        CollideCarWithWorld(car);
        EXPECT_EQ(car->contactCount, k.contacts);
        EXPECT_EQ(WheelContact(car, 0) != nullptr, k.contacts == 4);
    }
}

TEST_F(CarCollisions, AWorldContactCarriesTheSurfaceAndTheWheelsFrictionAndTheSweepsGeometry)
{
    coltest::LoadLevel({Floor(-1000, 1000, -1000, 1000, 0, 3)}, 512.0f);   // grass
    CAR* car = AddCar({0, -cartest::kWheelBottom + 3, 0});                  // 3 deep in it
    ASSERT_NE(car, nullptr);
    car->body->body.vel = {10, 0, 20};
    car->body->body.angVel = {0, 1, 0};
    NewPass();
    CollideCarWithWorld(car);
    ASSERT_EQ(car->contactCount, 4);
    const SURFACE_MATERIAL& m = gSurfaceMaterials[3];
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const WHEEL& w = car->wheels[i];
        const WHEEL_CONTACT* c = WheelContact(car, i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->car, car);
        EXPECT_EQ(c->other, nullptr);
        EXPECT_EQ(c->poly, &gWorldPolys[0]);
        EXPECT_EQ(c->material, &m);
        ExpectVector(c->normal, kUp);
        EXPECT_NEAR(c->depth, -3.0f, 1e-4f);
        // The point on the floor, lifted by the skin; the contact point at the
        // wheel's bottom.
        ExpectVector(c->worldPoint, {w.centre.x, -2.0f, w.centre.z});
        ExpectVector(c->pointRel, w.centre + VECTOR3{0, 15, 0} - car->body->body.pos);
        ExpectVector(c->pointRelOther, {0, 0, 0});
        ExpectVector(c->pointVel, CrossProduct({0, 1, 0}, c->pointRel) + VECTOR3{10, 0, 20});
        EXPECT_FLOAT_EQ(c->grip, m.grip * w.grip);
        EXPECT_FLOAT_EQ(c->staticFriction, m.roughness * w.staticFriction);
        EXPECT_FLOAT_EQ(c->kineticFriction, m.roughness * w.kineticFriction);
        EXPECT_EQ(c->restitution, 0.0f);
    }
    EXPECT_EQ(gCollisionStats.nextWheelContact, 4);
}

TEST_F(CarCollisions, ACorrugatedSurfaceRaisesAndLowersTheDepth)
{
    SURFACE_MATERIAL& bumpy = gSurfaceMaterials[5];
    bumpy.flags |= MATERIAL_CORRUGATED;
    bumpy.corrugationType = 7;
    gCorrugationTypes[7] = {2.0f, {80.0f, 80.0f}};
    coltest::LoadLevel({Floor(-1000, 1000, -1000, 1000, 0)}, 512.0f);
    // Wheels at x = +-40 (cos(2 pi 40/80) = -1) and z = 70 or -30 (cos = +-0.707).
    CAR* car = AddCar({0, -cartest::kWheelBottom + 3, 20});
    ASSERT_NE(car, nullptr);

    float flat[4];
    NewPass();
    CollideCarWithWorld(car);
    for (int i = 0; i < 4; ++i) flat[i] = WheelContact(car, i)->depth;

    gWorldPolys[0].material = 5;
    NewPass();
    CollideCarWithWorld(car);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const WHEEL_CONTACT* c = WheelContact(car, i);
        ASSERT_NE(c, nullptr);
        const double twoPi = double(6.2831855f);
        const float ripple = float(std::cos(twoPi * double(c->worldPoint.z) / 80.0) *
                                   std::cos(twoPi * double(c->worldPoint.x) / 80.0) * 2.0);
        EXPECT_NEAR(c->depth - flat[i], ripple, 1e-4f);
        // The front wheels sink deeper, the rear ones ride higher.
        if (i < 2) EXPECT_NEAR(c->depth - flat[i], -1.41421f, 1e-3f);
        else EXPECT_NEAR(c->depth - flat[i], 1.41421f, 1e-3f);
    }
}

TEST_F(CarCollisions, AConveyorCarriesAStandingCar)
{
    SURFACE_MATERIAL& belt = gSurfaceMaterials[8];
    belt.flags |= MATERIAL_MOVES;
    belt.velocity = {300, 0, 0};   // across the car
    coltest::LoadLevel({Floor(-20000, 20000, -20000, 20000, 0, 8)}, 2048.0f);
    coltest::AddGravity();
    CAR* car = AddCar({0, -cartest::kWheelBottom, 0});
    ASSERT_NE(car, nullptr);
    RIGID_BODY& b = car->body->body;

    NewPass();
    CollideCarWithWorld(car);
    ASSERT_EQ(car->contactCount, 4);
    for (const WHEEL_CONTACT* c : Contacts(car)) ExpectVector(c->pointVel, {-300, 0, 0});

    Step(250);   // 2 s with no input
    EXPECT_NEAR(b.vel.x, 300.0f, 15.0f);
    EXPECT_GT(b.pos.x, 400.0f);
    EXPECT_GT(b.matrix.m[1][1], 0.95f);
    for (const WHEEL& w : car->wheels) EXPECT_TRUE(w.flags & WHEEL_ON_FLOOR);

    // The same floor standing still holds the car where it is.
    belt.flags &= ~MATERIAL_MOVES;
    Step(250);
    EXPECT_NEAR(b.vel.x, 0.0f, 1.0f);
}

TEST_F(CarCollisions, TheWorldTestStartsTheWheelsStepAfresh)
{
    coltest::LoadLevel({Floor(-1000, 1000, -1000, 1000, 500)}, 512.0f);   // far below the wheels
    CAR* car = AddCar({0, 0, 0});
    ASSERT_NE(car, nullptr);
    WHEEL* w = car->wheels;
    w[0].flags |= WHEEL_ON_FLOOR | WHEEL_SPINS | WHEEL_FORCE_CLIPPED | 0x40 | WHEEL_ON_SLICK;
    w[0].surfaceTimer = 2.4f;
    w[0].trail.active = 1;
    w[1].flags |= WHEEL_PUSHED_OUT;   // no contact bit: its trail ends
    w[1].surfaceTimer = 1.0f;
    w[1].trail.active = 1;
    w[2].surfaceTimer = 2.497f;
    const uint32_t kept[4] = {w[0].flags & 0x47, w[1].flags & 0x7, w[2].flags, w[3].flags};
    NewPass();
    CollideCarWithWorld(car);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i].flags, kept[i]) << i;
    EXPECT_EQ(w[0].surfaceTimer, 0.0f);   // it was on a slick
    EXPECT_EQ(w[0].trail.active, 1);      // it touched in the last step
    EXPECT_FLOAT_EQ(w[1].surfaceTimer, 1.008f);
    EXPECT_EQ(w[1].trail.active, 0);
    EXPECT_EQ(w[2].surfaceTimer, 2.5f);
    EXPECT_EQ(car->contactCount, 0);

    // Outside the grid nothing happens at all.
    w[0].flags |= WHEEL_ON_FLOOR;
    car->body->body.pos = {90000, 0, 0};
    CollideCarWithWorld(car);
    EXPECT_TRUE(w[0].flags & WHEEL_ON_FLOOR);
}

// --- Wheels against bodies ---------------------------------------------------------------

TEST_F(CarCollisions, ASphereBodyMeetsTheWheelsWithItsFirstSphereOnly)
{
    coltest::LoadLevel({Floor(-1000, 1000, -1000, 1000, 500)}, 512.0f);
    CAR* car = AddCar({0, 0, 0});
    ASSERT_NE(car, nullptr);
    const VECTOR3 wheel0 = car->wheels[0].centre;   // (-40, 10, 50)
    const VECTOR3 at = wheel0 + VECTOR3{0, 0, 30};    // a sphere of 20 at 30 from it: 5 deep

    // The first sphere far away, the second on the wheel: nothing.
    const auto second = coltest::ReadHullModel({}, {{0, 0, 500, 20}, {0, 0, 0, 20}});
    WORLD_OBJECT* far = coltest::AddBody(*second, 1, at);
    ASSERT_NE(far, nullptr);
    NewPass();
    EXPECT_EQ(CollideWheelsWithBody(car, &far->body), 0);
    EXPECT_EQ(gCollisionStats.nextBodyContact, 0) << "a body contact taken but not linked stays in the pool";
    EXPECT_EQ(gCollisionStats.nextWheelContact, 0);
    DestroyObject(far);

    const auto first = coltest::ReadHullModel({}, {{0, 0, 0, 20}, {0, 0, 500, 20}});
    WORLD_OBJECT* ball = coltest::AddBody(*first, 1, at);
    ASSERT_NE(ball, nullptr);
    ball->body.vel = {0, 0, -40};
    car->body->body.vel = {0, 0, 60};
    NewPass();
    EXPECT_EQ(CollideWheelsWithBody(car, &ball->body), 1);
    ASSERT_EQ(car->contactCount, 1);
    ASSERT_EQ(ball->body.contactCount, 1);
    const WHEEL_CONTACT* c = car->contactList;
    const BODY_CONTACT* q = ball->body.contacts;
    EXPECT_EQ(c->wheel, 0);
    EXPECT_EQ(c->other, ball);
    ExpectVector(c->normal, {0, 0, -1});
    EXPECT_FLOAT_EQ(c->depth, -2.5f);   // half the overlap
    EXPECT_FLOAT_EQ(c->depthRatio, 1.0f + 2.5f / 30.0f);
    ExpectVector(c->pointRel, wheel0 + VECTOR3{0, 0, 15} - car->body->body.pos);
    ExpectVector(c->worldPoint, wheel0 + VECTOR3{0, 0, 15});
    ExpectVector(c->pointRelOther, {0, 0, -15});
    ExpectVector(c->pointVel, {0, 0, 100});
    EXPECT_FLOAT_EQ(c->restitution, -0.85f);
    EXPECT_EQ(q->bodyA, &ball->body);
    EXPECT_EQ(q->bodyB, &car->body->body);
    EXPECT_EQ(q->plane.nz, 1.0f);
    EXPECT_FLOAT_EQ(q->depth, -2.5f);
    ExpectVector(q->pointA, c->pointRelOther);
    ExpectVector(q->pointB, c->pointRel);
    ExpectVector(q->pointVel, {0, 0, -100});
    EXPECT_EQ(gCollisionStats.nextBodyContact, 1);
    EXPECT_EQ(gCollisionStats.nextWheelContact, 1);
}

TEST_F(CarCollisions, AHullBodysContactIsLinkedAndTakesItsOwnPoolEntry)
{
    coltest::LoadLevel({Floor(-1000, 1000, -1000, 1000, 500)}, 512.0f);
    CAR* car = AddCar({0, 0, 0});
    ASSERT_NE(car, nullptr);
    // A box whose top lies 14 below wheel 0's centre: the wheel is 1 deep in it.
    const auto model = coltest::BoxModel(30, 10, 30, 5);
    WORLD_OBJECT* box = coltest::AddBody(*model, 0, car->wheels[0].centre + VECTOR3{0, 24, 0});
    ASSERT_NE(box, nullptr);
    NewPass();
    EXPECT_EQ(CollideWheelWithHulls(car, 0, &box->body), 1);
    ASSERT_EQ(car->contactCount, 1);
    ASSERT_EQ(box->body.contactCount, 1);
    const WHEEL_CONTACT* c = car->contactList;
    const BODY_CONTACT* q = box->body.contacts;
    EXPECT_EQ(c->other, box);
    ExpectVector(c->normal, kUp);
    EXPECT_FLOAT_EQ(c->depth, -1.0f);
    ExpectVector(c->worldPoint, {0, 0, 0});
    EXPECT_EQ(q, &gBodyContacts[0]);
    EXPECT_EQ(q->used, 1);
    EXPECT_EQ(q->bodyA, &box->body);
    EXPECT_EQ(q->bodyB, &car->body->body);
    EXPECT_EQ(q->plane.ny, 1.0f);
    EXPECT_FLOAT_EQ(q->depth, -1.0f);
    ExpectVector(q->pointB, c->pointRel);
    // The body contact counts in the pool: the next one is another record.
    EXPECT_EQ(gCollisionStats.nextBodyContact, 1);
    EXPECT_EQ(TakeBodyContact(&car->body->body), &gBodyContacts[1]);
    EXPECT_EQ(box->body.contacts, &gBodyContacts[0]);
}

TEST_F(CarCollisions, AMeshBodyTakesTheWheelSweepsOnItsPolygons)
{
    coltest::LoadLevel({Floor(-1000, 1000, -1000, 1000, 500)}, 512.0f);
    CAR* car = AddCar({0, -cartest::kWheelBottom + 2, 0});
    ASSERT_NE(car, nullptr);
    std::vector<COLL_POLY> top = {Floor(-200, 200, -200, 200, 0, 13)};
    WORLD_OBJECT* mesh = AllocObject();
    ASSERT_NE(mesh, nullptr);
    InitRigidBody(&mesh->body);
    mesh->collisionClass = OBJECT_COLLIDE_BODY;
    RIGID_BODY& p = mesh->body;
    p.shapeKind = 2;
    p.shape.modelPolys = top.data();
    p.shape.polyCount = 1;
    p.shape.modelBox = {-200, 200, -5, 5, -200, 200};
    ASSERT_EQ(CopyHullSet(&p.shape), 1);
    const VECTOR3 at{10, 0, 0};
    SetBodyPosition(&p, &at, &gIdentityMatrix);
    TranslateCollisionPolys(p.shape.worldPolys, 1, &at);

    NewPass();
    EXPECT_EQ(CollideWheelsWithBody(car, &p), 4);
    for (const WHEEL_CONTACT* c : Contacts(car)) {
        EXPECT_EQ(c->other, mesh);
        EXPECT_EQ(c->poly, &p.shape.worldPolys[0]);
        EXPECT_EQ(c->material, &gSurfaceMaterials[13]);
        EXPECT_NEAR(c->depth, -2.0f, 1e-4f);
        ExpectVector(c->pointRelOther, c->worldPoint - at);
    }
    EXPECT_EQ(mesh->body.contactCount, 0);   // the mesh feels nothing
    p.shape.modelPolys = nullptr;            // owned by the test
}

// --- The car's box ---------------------------------------------------------------------

TEST_F(CarCollisions, TheMoveBoxesTheBodyTheWheelsAndInTheArcadeModesTheSimpleSpheres)
{
    coltest::LoadLevel({Floor(-2000, 2000, -2000, 2000, 1000)}, 512.0f);
    MATRIX3 across;
    RotationMatrixY(&across, 0.25f);   // facing along -x
    CAR* car = AddCar({300, -100, 200}, across);
    ASSERT_NE(car, nullptr);
    car->sphereCount = 2;
    car->spheres[0] = {0, 5, 40, 50};
    car->spheres[1] = {0, 5, -40, 50};
    RIGID_BODY& b = car->body->body;
    for (const int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        gSession.physicsMode = mode;
        car->worldSpheres[0] = car->worldSpheres[1] = {0, 0, 0, 50};
        MoveCar(car->body);
        BOUND_BOX want = b.shape.worldBox;
        for (const WHEEL& w : car->wheels) GrowBox(want, w.centre, w.radius);
        if (mode == 0) {
            EXPECT_EQ(car->worldSpheres[0].x, 0.0f);   // left alone
        } else {
            GrowBox(want, b.pos, car->simpleRadius);
            for (int k = 0; k < 2; ++k) {
                const VECTOR3 c = TransformPoint(b.matrix, b.pos, {0, 5, k ? -40.0f : 40.0f});
                ExpectVector({car->worldSpheres[k].x, car->worldSpheres[k].y, car->worldSpheres[k].z}, c);
                EXPECT_EQ(car->worldSpheres[k].radius, 50.0f);
                GrowBox(want, c, 50.0f);
            }
            EXPECT_NEAR(car->worldSpheres[0].x, 260.0f, 1e-3f);   // 40 ahead, along -x
        }
        const BOUND_BOX& box = *GetCarBox(car);
        EXPECT_EQ(box.xmin, want.xmin);
        EXPECT_EQ(box.xmax, want.xmax);
        EXPECT_EQ(box.ymin, want.ymin);
        EXPECT_EQ(box.ymax, want.ymax);
        EXPECT_EQ(box.zmin, want.zmin);
        EXPECT_EQ(box.zmax, want.zmax);
    }
    VECTOR3 centre;
    float radius;
    EXPECT_EQ(GetWheelSphere(car, 2, &centre, &radius), 1);
    ExpectVector(centre, car->wheels[2].centre);
    EXPECT_EQ(radius, 15.0f);
    car->wheels[2].flags &= ~WHEEL_PRESENT;
    EXPECT_EQ(GetWheelSphere(car, 2, &centre, &radius), 0);
}

// --- Cars against cars ------------------------------------------------------------------

TEST_F(CarCollisions, TheArcadeModesTouchOnlyThroughTheSimpleSpheresWithoutTorque)
{
    coltest::LoadLevel({Floor(-2000, 2000, -2000, 2000, 1000)}, 512.0f);   // far below
    // Side by side, 100 apart: the right wheels of one overlap the left
    // wheels of the other, and the simple spheres (one each, radius 91) overlap.
    CAR* a = AddCar({0, 0, 0});
    CAR* b = AddCar({100, 0, 0});
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->sphereCount, 1);
    EXPECT_FLOAT_EQ(a->spheres[0].radius, 91.0f);
    for (const int32_t mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "physics mode " << mode);
        gSession.physicsMode = mode;
        MoveCar(a->body);
        MoveCar(b->body);
        NewPass();
        CollideObjects();
        const int32_t i = a->body->owner->index, j = b->body->owner->index;
        EXPECT_EQ(gCarPairHits[std::min(i, j) * PLAYER_SLOT_COUNT + std::max(i, j)], 1);
        if (mode == 0) {
            // Wheels against wheels, in both lists.
            EXPECT_EQ(a->contactCount, 2);
            EXPECT_EQ(b->contactCount, 2);
            for (const WHEEL_CONTACT* c : Contacts(a)) EXPECT_EQ(c->other, b->body);
            EXPECT_EQ(a->body->body.contactCount, 0);
            continue;
        }
        EXPECT_EQ(a->contactCount, 0);
        EXPECT_EQ(b->contactCount, 0);
        for (CAR* car : {a, b}) {
            const std::vector<BODY_CONTACT*> list = Contacts(car->body->body);
            ASSERT_EQ(list.size(), 1u);
            const BODY_CONTACT* c = list[0];
            EXPECT_EQ(c->bodyA, &car->body->body);
            EXPECT_EQ(c->bodyB, &(car == a ? b : a)->body->body);
            ExpectVector(c->pointA, {0, 0, 0});
            ExpectVector(c->pointB, {0, 0, 0});
            ExpectVector(PlaneNormal(c->plane), {car == a ? -1.0f : 1.0f, 0, 0});
            EXPECT_FLOAT_EQ(c->depth, (100.0f - 182.0f) * 0.5f);
            EXPECT_EQ(c->staticFriction, 0.0f);
            EXPECT_EQ(c->kineticFriction, 0.0f);
            EXPECT_EQ(c->restitution, 0.0f);
        }
    }
}

TEST_F(CarCollisions, WheelsAgainstWheelsComeInPairsOrNotAtAll)
{
    coltest::LoadLevel({Floor(-2000, 2000, -2000, 2000, 1000)}, 512.0f);
    CAR* a = AddCar({0, 0, 0});
    CAR* b = AddCar({100, 0, 0});
    ASSERT_TRUE(a && b);

    NewPass();
    EXPECT_EQ(CollideCarWheels(a, b), 4);   // two touching pairs
    ASSERT_EQ(a->contactCount, 2);
    const WHEEL_CONTACT* x = WheelContact(a, 1);   // right front of a against left front of b
    const WHEEL_CONTACT* y = WheelContact(b, 0);
    ASSERT_TRUE(x && y);
    EXPECT_FLOAT_EQ(x->depth, 20.0f - 30.0f);
    EXPECT_FLOAT_EQ(y->depth, x->depth);
    ExpectVector(x->normal, {-1, 0, 0});
    ExpectVector(y->normal, {1, 0, 0});
    ExpectVector(x->worldPoint, {50, 10, 50});
    ExpectVector(x->pointRel, {55, 10, 50});   // on the facing sides
    ExpectVector(y->pointRel, {-55, 10, 50});
    EXPECT_FLOAT_EQ(x->grip, 0.016f * 0.016f);
    EXPECT_FLOAT_EQ(x->staticFriction, 1.9f * 1.9f);

    // With room in the pool for one contact the pair is dropped again.
    NewPass();
    gCollisionStats.nextWheelContact = WHEEL_CONTACT_POOL_SIZE - 1;
    EXPECT_EQ(CollideCarWheels(a, b), 0);
    EXPECT_EQ(a->contactCount, 0);
    EXPECT_EQ(b->contactCount, 0);
    EXPECT_EQ(a->contactList, nullptr);
    EXPECT_EQ(a->droppedContacts, 1);
    EXPECT_EQ(gCollisionStats.nextWheelContact, WHEEL_CONTACT_POOL_SIZE);
}

TEST_F(CarCollisions, AFullWheelPoolMakesNoMoreContacts)
{
    coltest::LoadLevel({Floor(-1000, 1000, -1000, 1000, 0)}, 512.0f);
    CAR* car = AddCar({0, -cartest::kWheelBottom, 0});
    ASSERT_NE(car, nullptr);
    NewPass();
    gCollisionStats.nextWheelContact = WHEEL_CONTACT_POOL_SIZE - 2;
    EXPECT_EQ(CollideCarWithWorld(car), 2);
    EXPECT_EQ(car->contactCount, 2);
    EXPECT_EQ(gCollisionStats.nextWheelContact, WHEEL_CONTACT_POOL_SIZE);
}

} // namespace
