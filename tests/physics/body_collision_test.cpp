// The collision pass on fixture worlds: whole physics steps with gravity (a
// dropped sphere comes to rest, a box holds or slides on a slope), the choice
// of pairs from the grid, the contacts of each shape pairing, and the
// geometric primitives under them.
#include "physics/body_collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "collision_test_world.h"
#include "level/custom_animations.h"
#include "physics/collision_primitives.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "physics/surface_tables.h"
#include "platform/frame_clock.h"
#include "race/session_state.h"

using namespace coltest;

namespace {

constexpr float kDt = 0.008f;

// The pairs the pair handlers were asked about, by object id.
std::vector<std::pair<int32_t, int32_t>> gPairs;
int32_t NotePair(WORLD_OBJECT* a, WORLD_OBJECT* b)
{
    gPairs.emplace_back(a->id, b->id);
    return 0;
}
int32_t TouchPair(WORLD_OBJECT* a, WORLD_OBJECT* b)
{
    gPairs.emplace_back(a->id, b->id);
    return 1;
}

class BodyCollision : public ::testing::Test {
protected:
    void SetUp() override
    {
        gFrameDt = kDt;
        std::memcpy(savedPairs_, gPairCollideHandlers, sizeof savedPairs_);
        std::memcpy(savedWorld_, gWorldCollideHandlers, sizeof savedWorld_);
        ResetPhysicsGlobals();
        ResetForceFields();
        InitObjectPool();
        InitPlayerSlots();
        gCollisionStats = {};
        gStepRemainderMs = 0;
        gRaceClockMs = 0;
        gPairs.clear();
        gSession.physicsMode = PHYSICS_MODE_SIMULATION;
    }
    void TearDown() override
    {
        std::memcpy(gPairCollideHandlers, savedPairs_, sizeof savedPairs_);
        std::memcpy(gWorldCollideHandlers, savedWorld_, sizeof savedWorld_);
        std::memcpy(gSurfaceMaterials, gStockSurfaceMaterials, sizeof gSurfaceMaterials);
        gAnimatedObjects.clear();
        DestroyAllObjects();
        FreeCollisionGrid();
        FreeWorldPolys();
        ResetForceFields();
        gSession.physicsMode = savedMode_;
        gFrameDt = savedDt_;
    }

    // Whole 8 ms steps through the physics step, one per frame.
    static void RunSteps(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            gFrameMs = PHYSICS_STEP_MS;
            RunPhysicsSteps();
        }
    }
    // Every pair handler of the body and car classes notes its pairs.
    static void NoteAllPairs(PairCollideFn fn = NotePair)
    {
        for (int i = 1; i < COLLISION_CLASS_COUNT; ++i)
            for (int j = 1; j < COLLISION_CLASS_COUNT; ++j) gPairCollideHandlers[i][j] = fn;
    }
    static bool Tested(int32_t a, int32_t b)
    {
        return std::count(gPairs.begin(), gPairs.end(), std::make_pair(a, b)) > 0;
    }

    PairCollideFn savedPairs_[COLLISION_CLASS_COUNT][COLLISION_CLASS_COUNT];
    WorldCollideFn savedWorld_[COLLISION_CLASS_COUNT];
    int32_t savedMode_ = gSession.physicsMode;
    float savedDt_ = gFrameDt;
};

// --- Whole steps with gravity ------------------------------------------------------

TEST_F(BodyCollision, DroppedSphereComesToRestAndSleeps)
{
    LoadLevel({Floor(-1000, 1000, -1000, 1000, 0)}, 512);
    AddGravity();
    const auto sphere = SphereModel(50);
    WORLD_OBJECT* o = AddBody(*sphere, 1, {100, -550, -200});   // its bottom 500 above the floor
    ASSERT_NE(o, nullptr);

    int steps = 0;
    float deepest = -1e9f;   // +y is down
    while (!o->body.asleep && steps < 375) {   // 3 s
        RunSteps(1);
        deepest = std::max(deepest, o->body.pos.y);
        ++steps;
    }
    EXPECT_TRUE(o->body.asleep) << "still awake after 3 s at y " << o->body.pos.y;
    EXPECT_NEAR(o->body.pos.y, -50, 3.0f) << "resting on the floor";
    EXPECT_LT(deepest, -47.0f) << "never sank into the floor";
    EXPECT_NEAR(o->body.pos.x, 100, 3.0f);
    EXPECT_NEAR(o->body.pos.z, -200, 3.0f);

    // Asleep it stays where it is, held by nothing but the sleep.
    const VECTOR3 rest = o->body.pos;
    RunSteps(100);
    EXPECT_EQ(o->body.pos.y, rest.y);
}

TEST_F(BodyCollision, BoxOnSlopeHoldsOrSlidesByItsFriction)
{
    // A 30 degree slope falling toward +z, 4000 long, and a box standing on it.
    const float s = 0.5f, c = std::sqrt(3.0f) / 2;    // sin, cos 30
    const VECTOR3 down{0, s, c};                       // along the slope, downhill
    const VECTOR3 normal{0, -c, s};                    // the slope's face normal
    auto at = [&](float along) { return down * along; };
    const VECTOR3 p0 = at(-2000), p1 = at(2000);
    const COLL_POLY_RECORD slope =
        Face({{-1000, p0.y, p0.z}, {1000, p0.y, p0.z}, {1000, p1.y, p1.z}, {-1000, p1.y, p1.z}}, normal);
    ASSERT_NEAR(slope.plane.n[1], -c, 1e-5f);
    const float tan30 = s / c;

    struct Case {
        float friction;   // the body's static and kinetic friction; tarmac's roughness is 1
        bool holds;
    };
    const Case cases[] = {{0.2f, false}, {0.35f, false}, {0.45f, false}, {0.65f, true}, {0.8f, true},
                          {1.0f, true},   {1.2f, true},   {1.5f, true},   {2.0f, true}};
    const auto box = BoxModel(40, 20, 40, 10);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.friction);
        DestroyAllObjects();
        InitObjectPool();
        ResetForceFields();
        LoadLevel({slope}, 512);
        AddGravity();
        ASSERT_EQ(k.holds, k.friction > tan30);

        // The box's axes follow the slope: up is the face normal, look is downhill.
        MATRIX3 m;
        SetMatrixRow(m, 0, {1, 0, 0});
        SetMatrixRow(m, 1, normal * -1.0f);
        SetMatrixRow(m, 2, down);
        BodyMaterial material;
        material.staticFriction = material.kineticFriction = k.friction;
        material.elasticity = 0;
        // Twice a solid box's inertia: it does not rock between its front and back
        // corners as their contacts come and go.
        material.inertia = {1333, 2133, 1333};
        material.grip = 0.05f;
        material.frictionCap = 1e7f;   // the friction cone alone limits the friction
        const VECTOR3 start = normal * 21.0f;   // the bottom spheres 1 unit above the face
        WORLD_OBJECT* o = AddBody(*box, 0, start, material, m);
        ASSERT_NE(o, nullptr);
        RunSteps(250);   // 2 s
        const float travelled = DotProduct(o->body.pos - start, down);
        const float height = DotProduct(o->body.pos, normal);
        EXPECT_NEAR(height, 20, 3.0f) << "stays on the face";
        if (k.holds) {
            EXPECT_LT(std::fabs(travelled), 5.0f);
            EXPECT_TRUE(o->body.asleep);
        } else {
            // Sliding: a = g (sin 30 - mu cos 30) for 2 s.
            const float expected = 0.5f * 2200 * (s - k.friction * c) * 4;
            EXPECT_GT(travelled, expected * 0.5f);
            EXPECT_LT(travelled, expected * 1.2f);
        }
    }
}

// --- Pairs from the grid ---------------------------------------------------------------

TEST_F(BodyCollision, TouchingSpheresPullingApartStillMakeAContactPairAndWake)
{
    LoadLevel({Floor(-1000, 1000, -1000, 1000, 0)}, 512);
    const auto sphere = SphereModel(30);
    WORLD_OBJECT* a = AddBody(*sphere, 1, {0, -100, 0});
    WORLD_OBJECT* b = AddBody(*sphere, 1, {50, -100, 0});   // 10 into each other
    a->body.vel = {-200, 0, 0};
    b->body.vel = {200, 0, 0};
    b->body.asleep = 1;

    CollideObjects();
    ASSERT_EQ(a->body.contactCount, 1);
    ASSERT_EQ(b->body.contactCount, 1);
    EXPECT_EQ(a->body.asleep, 0);
    EXPECT_EQ(b->body.asleep, 0);

    const BODY_CONTACT& ca = *a->body.contacts;
    const BODY_CONTACT& cb = *b->body.contacts;
    EXPECT_EQ(ca.bodyA, &a->body);
    EXPECT_EQ(ca.bodyB, &b->body);
    EXPECT_EQ(cb.bodyB, &a->body);
    EXPECT_NEAR(ca.plane.nx, -1, 1e-6f) << "toward a";
    EXPECT_NEAR(cb.plane.nx, 1, 1e-6f);
    EXPECT_NEAR(ca.depth, -5, 1e-4f) << "half the overlap each";
    EXPECT_NEAR(cb.depth, -5, 1e-4f);
    EXPECT_NEAR(ca.worldPoint.x, 25, 1e-4f);
    EXPECT_NEAR(ca.plane.d, 25, 1e-4f);
    EXPECT_NEAR(cb.plane.d, -25, 1e-4f);
    EXPECT_NEAR(ca.pointA.x, 30, 1e-4f) << "a's surface toward b";
    EXPECT_NEAR(ca.pointB.x, -30, 1e-4f) << "b's surface toward a";
    EXPECT_EQ(cb.pointA.x, ca.pointB.x);
    EXPECT_NEAR(ca.pointVel.x, -400, 1e-3f);
    EXPECT_NEAR(cb.pointVel.x, 400, 1e-3f);
    EXPECT_EQ(ca.material, nullptr);
    EXPECT_EQ(gCollisionStats.nextBodyContact, 2);

    // Apart by more than the radii: nothing.
    b->body.pos = {61, -100, 0};
    SetBodyPosition(&b->body, &b->body.pos, &gIdentityMatrix);
    CollideObjects();
    EXPECT_EQ(a->body.contactCount, 0);
    EXPECT_EQ(gCollisionStats.nextBodyContact, 0) << "the pool starts over each pass";
}

TEST_F(BodyCollision, PairsComeFromTheNearCellsInIdOrderAndSkipSleepers)
{
    LoadLevel({Floor(-1000, 1000, -1000, 1000, 0)}, 512);
    NoteAllPairs();
    const auto sphere = SphereModel(10);
    WORLD_OBJECT* a = AddBody(*sphere, 1, {100, -20, 100});
    WORLD_OBJECT* b = AddBody(*sphere, 1, {150, -20, 100});
    WORLD_OBJECT* far = AddBody(*sphere, 1, {-900, -20, -900});
    ASSERT_NE(a->nearCells[0], nullptr);
    ASSERT_NE(far->nearCells[0], nullptr);

    CollideObjects();
    EXPECT_EQ(gPairs, (std::vector<std::pair<int32_t, int32_t>>{{a->id, b->id}})) << "once, by the lower id";

    // Two sleepers in one cell are not tested; one awake is enough.
    a->body.asleep = b->body.asleep = 1;
    gPairs.clear();
    CollideObjects();
    EXPECT_TRUE(gPairs.empty());
    b->body.asleep = 0;
    CollideObjects();
    EXPECT_TRUE(Tested(a->id, b->id));

    // A partner without body collision is skipped.
    gPairs.clear();
    b->body.bodyCollide = 0;
    CollideObjects();
    EXPECT_TRUE(gPairs.empty());
}

TEST_F(BodyCollision, BodyOutsideTheGridMeetsEveryObject)
{
    LoadLevel({Floor(-1000, 1000, -1000, 1000, 0)}, 512);
    NoteAllPairs();
    const auto sphere = SphereModel(10);
    WORLD_OBJECT* in1 = AddBody(*sphere, 1, {100, -20, 100});
    WORLD_OBJECT* in2 = AddBody(*sphere, 1, {-900, -20, 900});
    WORLD_OBJECT* out = AddBody(*sphere, 1, {50000, -20, 0});
    WORLD_OBJECT* mute = AddBody(*sphere, 1, {-900, -20, -900});
    mute->body.bodyCollide = 0;
    ASSERT_EQ(out->nearCells[0], nullptr);
    // No id order and no sleep test for it.
    out->body.asleep = in1->body.asleep = in2->body.asleep = 1;

    CollideObjects();
    EXPECT_TRUE(Tested(out->id, in1->id));
    EXPECT_TRUE(Tested(out->id, in2->id));
    EXPECT_FALSE(Tested(out->id, mute->id));
    EXPECT_EQ(gPairs.size(), 2u);
}

TEST_F(BodyCollision, MovingPlatformTestsOwnedObjectsWithoutBodyCollision)
{
    LoadLevel({Floor(-1000, 1000, -1000, 1000, 0)}, 512);
    // A platform: a mesh body with one square at y -100 around (0, 0).
    std::vector<COLL_POLY> top = {Floor(-200, 200, -200, 200, 0)};
    top[0].box = {-202, 202, -2, 2, -202, 202};
    WORLD_OBJECT* platform = AllocObject();
    InitRigidBody(&platform->body);
    platform->type = CUSTOM_OBJECT_TYPE;
    platform->collisionClass = OBJECT_COLLIDE_BODY;
    RIGID_BODY& p = platform->body;
    p.shapeKind = 2;
    p.worldCollide = 0;
    p.shape.modelPolys = top.data();
    p.shape.polyCount = 1;
    p.shape.modelBox = {-200, 200, -5, 5, -200, 200};
    ASSERT_EQ(CopyHullSet(&p.shape), 1);
    const VECTOR3 at{0, -100, 0};
    SetBodyPosition(&p, &at, &gIdentityMatrix);
    TranslateCollisionPolys(p.shape.worldPolys, 1, &at);
    LinkObjectToCell(platform);

    const auto sphere = SphereModel(20);
    WORLD_OBJECT* rider = AddBody(*sphere, 1, {0, -121, 0});   // just above the top, falling
    rider->body.vel = {0, 100, 0};
    rider->body.bodyCollide = 0;   // it still meets the world (far below), so its list is reset each pass
    ASSERT_LT(platform->id, rider->id);

    struct Case {
        bool animated, owned;
        int contacts;
    };
    for (const Case& k : {Case{true, true, 1}, Case{false, true, 0}, Case{true, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "animated " << k.animated << " owned " << k.owned);
        gAnimatedObjects.clear();
        if (k.animated) gAnimatedObjects.push_back(platform);
        rider->owner = k.owned ? &gPlayerSlots[0] : nullptr;
        CollideObjects();
        EXPECT_EQ(rider->body.contactCount, k.contacts);
    }

    // A ghost car (car class, body collision off, with an owner) is put to the
    // platform's body-against-car handler.
    NoteAllPairs();
    gAnimatedObjects = {platform};
    rider->collisionClass = OBJECT_COLLIDE_CAR;
    rider->owner = &gPlayerSlots[3];
    CollideObjects();
    EXPECT_TRUE(Tested(platform->id, rider->id));
    rider->owner = nullptr;
    p.shape.modelPolys = nullptr;   // owned by the test
}

TEST_F(BodyCollision, CarPairHitsAreClearedForEverySlotAndMarkedByIndex)
{
    LoadLevel({Floor(-1000, 1000, -1000, 1000, 0)}, 512);
    gPairCollideHandlers[OBJECT_COLLIDE_CAR][OBJECT_COLLIDE_CAR] = TouchPair;
    const auto sphere = SphereModel(10);
    WORLD_OBJECT* a = AddBody(*sphere, 1, {100, -20, 100});
    WORLD_OBJECT* b = AddBody(*sphere, 1, {120, -20, 100});
    a->type = b->type = OBJECT_TYPE_CAR_BODY;
    a->collisionClass = b->collisionClass = OBJECT_COLLIDE_CAR;
    a->owner = &gPlayerSlots[29];
    b->owner = &gPlayerSlots[2];
    a->body.asleep = 1;

    // Stale hits of every pair, of slots beyond the race's participants too,
    // go: every byte of the table is cleared.
    std::memset(gCarPairHits, 1, sizeof gCarPairHits);
    CollideObjects();
    ASSERT_EQ(gPairs.size(), 1u);
    EXPECT_EQ(a->body.asleep, 0);
    for (int i = 0; i < PLAYER_SLOT_COUNT * PLAYER_SLOT_COUNT; ++i)
        EXPECT_EQ(gCarPairHits[i], i == 2 * PLAYER_SLOT_COUNT + 29 ? 1 : 0) << i;

    // Not touching: nothing marked, nothing left from the step before.
    gPairCollideHandlers[OBJECT_COLLIDE_CAR][OBJECT_COLLIDE_CAR] = NotePair;
    CollideObjects();
    EXPECT_EQ(gCarPairHits[2 * PLAYER_SLOT_COUNT + 29], 0);
}

// --- Shapes ----------------------------------------------------------------------------

TEST_F(BodyCollision, SphereAgainstWorldPolygon)
{
    LoadLevel({Floor(-500, 500, -500, 500, 0, 0), Face({{600, 0, -500}, {600, -400, -500}, {600, -400, 500}, {600, 0, 500}},
                                                        {-1, 0, 0}, 0)},
              2048);
    gSurfaceMaterials[0].velocity = {300, 0, 0};
    const auto sphere = SphereModel(20);
    BodyMaterial m;
    m.staticFriction = 0.8f;
    m.kineticFriction = 0.6f;
    m.elasticity = 0.5f;
    WORLD_OBJECT* o = AddBody(*sphere, 1, {0, -30, 0}, m);
    RIGID_BODY& b = o->body;
    auto sweep = [&](VECTOR3 from, VECTOR3 to, VECTOR3 vel) {
        SetBodyPosition(&b, &from, &gIdentityMatrix);
        b.prevPos = from;
        b.pos = to;
        std::swap(b.shape.worldSpheres, b.shape.prevWorldSpheres);
        MoveHullSet(&b.shape, &b.pos, &b.matrix);
        b.vel = vel;
        gCollisionStats = {};
        b.contacts = nullptr;
        b.contactCount = 0;
        return CollideBodyWithPoly(&b, &gWorldPolys[0]) + 100 * CollideBodyWithPoly(&b, &gWorldPolys[1]);
    };

    // Falling onto the floor.
    ASSERT_EQ(sweep({0, -40, 0}, {0, -15, 0}, {0, 1000, 0}), 1);
    const BODY_CONTACT& c = *b.contacts;
    EXPECT_EQ(c.bodyB, &gWorldBody);
    EXPECT_EQ(c.poly, &gWorldPolys[0]);
    EXPECT_EQ(c.material, &gSurfaceMaterials[0]);
    EXPECT_NEAR(c.plane.ny, -1, 1e-6f);
    EXPECT_NEAR(c.depth, -5, 1e-4f);
    EXPECT_NEAR(c.pointA.y, 20, 1e-4f) << "the sphere's bottom";
    EXPECT_NEAR(c.worldPoint.y, 0, 1e-4f);
    EXPECT_FLOAT_EQ(c.staticFriction, gSurfaceMaterials[0].roughness * 0.8f);
    EXPECT_FLOAT_EQ(c.kineticFriction, gSurfaceMaterials[0].roughness * 0.6f);
    EXPECT_FLOAT_EQ(c.restitution, gSurfaceMaterials[0].hardness * 0.5f);
    EXPECT_NEAR(c.pointVel.x, 0, 1e-4f) << "a still surface";

    // Overlapping but rising away from it: no contact.
    EXPECT_EQ(sweep({0, -40, 0}, {0, -15, 0}, {0, -10, 0}), 0);
    // Nor when only sliding along it.
    EXPECT_EQ(sweep({0, -15, 0}, {0, -15, 0}, {100, 0, 0}), 0);

    // A moving surface's velocity is taken from the contact's.
    gSurfaceMaterials[0].flags |= MATERIAL_MOVES;
    ASSERT_EQ(sweep({0, -40, 0}, {0, -15, 0}, {0, 1000, 0}), 1);
    EXPECT_NEAR(b.contacts->pointVel.x, -300, 1e-3f);
    gSurfaceMaterials[0].flags &= ~MATERIAL_MOVES;

    // The wall is steep: slippery and a little bouncier.
    ASSERT_EQ(sweep({570, -100, 0}, {585, -100, 0}, {1000, 0, 0}), 100);
    const BODY_CONTACT& w = *b.contacts;
    EXPECT_NEAR(w.plane.nx, -1, 1e-6f);
    EXPECT_FLOAT_EQ(w.staticFriction, gSurfaceMaterials[0].roughness * 0.8f * 0.1f);
    EXPECT_FLOAT_EQ(w.kineticFriction, gSurfaceMaterials[0].roughness * 0.6f * 0.1f);
    EXPECT_FLOAT_EQ(w.restitution, gSurfaceMaterials[0].hardness * 0.5f + 0.1f);

    // Polygons flagged not solid are not in the world pass.
    gWorldPolys[0].flags |= COLL_POLY_NOT_SOLID;
    const VECTOR3 low{0, -15, 0};
    SetBodyPosition(&b, &low, &gIdentityMatrix);
    b.vel = {0, 1000, 0};
    CollideObjects();
    EXPECT_EQ(b.contactCount, 0);
    gWorldPolys[0].flags &= ~COLL_POLY_NOT_SOLID;
    CollideObjects();
    EXPECT_EQ(b.contactCount, 1);
}

TEST_F(BodyCollision, ContactsStopAt32PerBodyAnd700PerStep)
{
    std::vector<COLL_POLY_RECORD> floors;
    for (int i = 0; i < 40; ++i) floors.push_back(Floor(-500, 500, -500, 500, 0));
    LoadLevel(floors, 2048);
    const auto sphere = SphereModel(20);
    WORLD_OBJECT* o = AddBody(*sphere, 1, {0, -15, 0});
    o->body.vel = {0, 500, 0};
    CollideObjects();
    EXPECT_EQ(o->body.contactCount, MAX_BODY_CONTACTS);

    gCollisionStats.nextBodyContact = BODY_CONTACT_POOL_SIZE - 1;
    o->body.contacts = nullptr;
    o->body.contactCount = 0;
    CollideBodyWithWorld(o);
    EXPECT_EQ(o->body.contactCount, 1);
    EXPECT_EQ(gCollisionStats.nextBodyContact, BODY_CONTACT_POOL_SIZE);
}

TEST_F(BodyCollision, SpheresAgainstHulls)
{
    const auto ball = SphereModel(20);
    const auto box = BoxModel(100, 50, 100, 10);
    WORLD_OBJECT* s = AddBody(*ball, 1, {30, -68, 0});   // 2 into the box's top face at y -50
    WORLD_OBJECT* h = AddBody(*box, 0, {0, 0, 0});
    s->body.vel = {0, 300, 0};
    s->body.elasticity = 0.5f;
    h->body.elasticity = 0.4f;

    ASSERT_EQ(CollideBodies(&s->body, &h->body), 1);
    ASSERT_EQ(s->body.contactCount, 1);
    ASSERT_EQ(h->body.contactCount, 1);
    const BODY_CONTACT& c = *s->body.contacts;
    const BODY_CONTACT& m = *h->body.contacts;
    EXPECT_NEAR(c.plane.ny, -1, 1e-6f) << "the box's top face";
    EXPECT_NEAR(c.depth, -1, 1e-5f) << "half the penetration";
    EXPECT_NEAR(c.pointA.y, 20, 1e-4f);
    // The world point is taken from the body's position.
    EXPECT_NEAR(c.worldPoint.y, -68 + 20 - 2, 1e-4f);
    EXPECT_NEAR(c.pointB.y, c.worldPoint.y, 1e-4f);
    EXPECT_FLOAT_EQ(c.restitution, 0.2f);
    EXPECT_EQ(m.bodyA, &h->body);
    EXPECT_EQ(m.bodyB, &s->body);
    EXPECT_NEAR(m.plane.ny, 1, 1e-6f);
    EXPECT_EQ(m.pointA.y, c.pointB.y);
    EXPECT_EQ(m.worldPoint.y, c.worldPoint.y);
    EXPECT_NEAR(m.pointVel.y, -300, 1e-3f);

    // Separating: a touch, but no contacts.
    s->body.contacts = h->body.contacts = nullptr;
    s->body.contactCount = h->body.contactCount = 0;
    s->body.vel = {0, -300, 0};
    EXPECT_EQ(CollideBodies(&h->body, &s->body), 1);
    EXPECT_EQ(s->body.contactCount + h->body.contactCount, 0);

    // Between two hull bodies the one of higher priority gives the hulls: a
    // body whose spheres are gone can only be met through its hulls.
    WORLD_OBJECT* top = AddBody(*box, 0, {0, -98, 0});   // its bottom 2 into the lower box's top spheres
    top->body.shape.sphereCount = 0;
    top->body.hullPriority = 1;
    h->body.hullPriority = 2;
    EXPECT_EQ(CollideBodies(&top->body, &h->body), 0);
    top->body.hullPriority = 3;
    EXPECT_EQ(CollideBodies(&top->body, &h->body), 4) << "the lower box's four top corner spheres";
}

TEST_F(BodyCollision, SphereAgainstAMovingMesh)
{
    // A platform that rose 100 this step carries the sweep's start with it.
    std::vector<COLL_POLY> top = {Floor(-200, 200, -200, 200, 0)};
    WORLD_OBJECT* platform = AllocObject();
    InitRigidBody(&platform->body);
    RIGID_BODY& p = platform->body;
    p.shapeKind = 2;
    p.shape.modelPolys = top.data();
    p.shape.polyCount = 1;
    p.shape.modelBox = {-200, 200, -5, 5, -200, 200};
    ASSERT_EQ(CopyHullSet(&p.shape), 1);
    const VECTOR3 before{0, 0, 0}, now{0, -100, 0};
    SetBodyPosition(&p, &now, &gIdentityMatrix);
    p.prevPos = before;
    TranslateCollisionPolys(p.shape.worldPolys, 1, &now);

    const auto ball = SphereModel(20);
    WORLD_OBJECT* s = AddBody(*ball, 1, {0, -30, 0});   // resting 10 above the old top
    gAnimatedObjects = {platform};
    EXPECT_EQ(CollideBodies(&p, &s->body), 1);
    ASSERT_EQ(s->body.contactCount, 1);
    const BODY_CONTACT& c = *s->body.contacts;
    EXPECT_EQ(c.bodyB, &gWorldBody);
    EXPECT_NEAR(c.depth, -70 - 20, 1e-3f) << "the risen top lies 70 above the centre";
    EXPECT_NEAR(c.pointVel.y, 100 / kDt, 1.0f) << "relative to the rising platform";

    // Standing still, the same start lies too far behind the face.
    gAnimatedObjects.clear();
    p.prevPos = now;
    s->body.contacts = nullptr;
    s->body.contactCount = 0;
    EXPECT_EQ(CollideWithMesh(&s->body, &p), 0);
    p.shape.modelPolys = nullptr;
}

// --- Primitives --------------------------------------------------------------------------

TEST_F(BodyCollision, SegmentPolyTestTable)
{
    const COLL_POLY_RECORD square = Floor(0, 100, 0, 100, 0);
    const COLL_POLY_RECORD triangle = Face({{0, 0, 0}, {100, 0, 0}, {0, 0, 100}}, kUp);
    // A corner of 135 degrees at the origin, its edges listed in either order:
    // beyond it the foot on one edge's line can lie inside the other edge.
    const COLL_POLY_RECORD obtuse = Face({{0, 0, 0}, {100, 0, 0}, {-50, 0, 50}}, kUp);
    const COLL_POLY_RECORD obtuseTurned = Face({{100, 0, 0}, {-50, 0, 50}, {0, 0, 0}}, kUp);
    const float r = 10;
    struct Case {
        const char* what;
        const COLL_POLY_RECORD* poly;
        VECTOR3 a, b;
        int hit;
        VECTOR3 normal;   // when hit
        float depth;
    };
    const float e = 1 / std::sqrt(34.0f);
    const Case cases[] = {
        {"onto the face", &square, {50, -20, 50}, {50, -5, 50}, 1, {0, -1, 0}, -5},
        {"within the skin above it", &square, {50, -20, 50}, {50, -11.5f, 50}, 1, {0, -1, 0}, 1.5f},
        {"beyond the skin", &square, {50, -20, 50}, {50, -12.5f, 50}, 0, {}, 0},
        {"start r + 1 behind", &square, {50, 11, 50}, {50, -5, 50}, 1, {0, -1, 0}, -5},
        {"start r + 3 behind", &square, {50, 13, 50}, {50, -5, 50}, 0, {}, 0},
        {"outside one edge", &square, {-5, -20, 50}, {-5, -3, 50}, 1, {-5 * e, -3 * e, 0}, std::sqrt(34.0f) - r},
        {"too far outside one edge", &square, {-12, -20, 50}, {-12, -3, 50}, 0, {}, 0},
        {"past two edges of a corner", &triangle, {-3, -20, -3}, {-3, -3, -3}, 0, {}, 0},
        {"past two edges of an obtuse corner", &obtuse, {1, -20, -3}, {1, -3, -3}, 0, {}, 0},
        {"past two edges of an obtuse corner, turned", &obtuseTurned, {1, -20, -3}, {1, -3, -3}, 0, {}, 0},
        {"past the long edge's corner", &triangle, {106, -20, -3}, {106, -3, -3}, 0, {}, 0},
        {"beside the long edge", &triangle, {52, -20, 52}, {52, -3, 52}, 1, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PLANE n{};
        VECTOR3 point{}, world{};
        float depth = 99, fraction = 99;
        ASSERT_EQ(SegmentPolyTest(&k.a, &k.b, r, k.poly, &n, &point, &world, &depth, &fraction), k.hit);
        if (!k.hit || (k.normal.x == 0 && k.normal.y == 0 && k.normal.z == 0)) continue;
        EXPECT_NEAR(n.nx, k.normal.x, 1e-5f);
        EXPECT_NEAR(n.ny, k.normal.y, 1e-5f);
        EXPECT_NEAR(n.nz, k.normal.z, 1e-5f);
        EXPECT_NEAR(depth, k.depth, 1e-4f);
        EXPECT_NEAR(point.x, -r * n.nx, 1e-4f);
        EXPECT_NEAR(point.y, -r * n.ny, 1e-4f);
    }

    // The edge contact's world point lies on the edge; the face's under b.
    const VECTOR3 a{-5, -20, 50}, b{-5, -3, 50};
    PLANE n;
    VECTOR3 point, world;
    float depth, fraction;
    ASSERT_EQ(SegmentPolyTest(&a, &b, r, &square, &n, &point, &world, &depth, &fraction), 1);
    EXPECT_NEAR(world.x, 0, 1e-4f);
    EXPECT_NEAR(world.y, 0, 1e-4f);
    EXPECT_NEAR(world.z, 50, 1e-4f);
    const VECTOR3 a2{50, -20, 50}, b2{60, -5, 40};
    ASSERT_EQ(SegmentPolyTest(&a2, &b2, r, &square, &n, &point, &world, &depth, &fraction), 1);
    EXPECT_NEAR(world.x, 60, 1e-4f);
    EXPECT_NEAR(world.y, 0, 1e-4f);
    EXPECT_NEAR(fraction, (20.0f - r) / 15.0f, 1e-5f) << "where the sphere's surface met the face";
}

TEST_F(BodyCollision, SegmentPlaneCrossTable)
{
    const PLANE floor{0, -1, 0, 0};   // distance = -y
    struct Case {
        VECTOR3 a, b;
        int cross;
        float fraction, end;
    };
    const Case cases[] = {
        {{0, -10, 0}, {0, 10, 0}, 1, 0.5f, -10},       // through
        {{0, -10, 0}, {0, -5, 0}, 0, 0, 0},            // both above, beyond the skin
        {{0, 10, 0}, {0, 5, 0}, 0, 0, 0},              // both below
        {{0, -10, 0}, {0, -1.5f, 0}, 1, 10 / 8.5f, 1.5f},  // the end inside the skin
        {{0, -1.5f, 0}, {0, -1.2f, 0}, 1, 0, 1.2f},    // along it: differences under 1 give 0
        {{0, -0.5f, 0}, {0, 0.2f, 0}, 1, 0, -0.2f},
    };
    for (const Case& k : cases) {
        float t = -7, end = -7;
        ASSERT_EQ(SegmentPlaneCross(&k.a, &k.b, &floor, &t, &end), k.cross) << k.a.y << " " << k.b.y;
        if (!k.cross) continue;
        EXPECT_NEAR(t, k.fraction, 1e-5f);
        EXPECT_NEAR(end, k.end, 1e-5f);
    }
}

TEST_F(BodyCollision, PointAndSphereAgainstAHull)
{
    const auto box = BoxModel(100, 50, 100, 10);
    const CONVEX_HULL& hull = box->hulls[0];
    struct Case {
        VECTOR3 p;
        int inside;
        float distance;
        float ny;   // of the least deep face
    };
    const Case cases[] = {
        {{0, -45, 0}, 1, -5, -1},      // 5 under the top
        {{0, 48, 0}, 1, -2, 1},        // 2 over the bottom face's inside
        {{0, -51.5f, 0}, 1, 1.5f, -1}, // in the skin above the top
        {{0, -53, 0}, 0, 0, 0},        // out
    };
    for (const Case& k : cases) {
        PLANE plane{};
        float distance = 0;
        ASSERT_EQ(PointInHull(&k.p, &hull, &plane, &distance), k.inside) << k.p.y;
        if (!k.inside) continue;
        EXPECT_NEAR(distance, k.distance, 1e-4f);
        EXPECT_NEAR(plane.ny, k.ny, 1e-6f);
    }
    const CONVEX_HULL empty{0, nullptr, kEmptyBox};
    const VECTOR3 anywhere{1e5f, 0, 0};
    float distance = 0;
    EXPECT_EQ(PointInHull(&anywhere, &empty, nullptr, &distance), 1) << "a hull without planes holds everything";

    VECTOR3 point;
    PLANE plane;
    float depth;
    const VECTOR3 c{0, -65, 30};
    ASSERT_EQ(SphereHullContact(&c, &hull, 20, &point, &plane, &depth), 1);
    EXPECT_NEAR(depth, -5, 1e-4f);
    EXPECT_NEAR(point.y, -45, 1e-4f);
    EXPECT_NEAR(plane.ny, -1, 1e-6f);
    const VECTOR3 above{0, -73, 0};
    EXPECT_EQ(SphereHullContact(&above, &hull, 20, &point, &plane, &depth), 0);
    EXPECT_EQ(SphereHullContact(&c, &empty, 20, &point, &plane, &depth), 0);
}

TEST_F(BodyCollision, AerialPointMassBouncesOffTheWorld)
{
    LoadLevel({Floor(-500, 500, -500, 500, 0)}, 2048);
    struct Case {
        VECTOR3 from, to, vel;
        bool pushed;
    };
    const Case cases[] = {
        {{0, -5, 0}, {0, 5, 0}, {100, 1000, 0}, true},      // through the floor
        {{0, -5, 0}, {0, 5, 0}, {100, -1000, 0}, false},    // moving away from it
        {{600, -5, 0}, {600, 5, 0}, {100, 1000, 0}, false}, // beside it
        {{0, -20, 0}, {0, -10, 0}, {0, 1000, 0}, false},    // above it
    };
    for (const Case& k : cases) {
        BODY_POINT m{};
        m.prevPos = k.from;
        m.pos = k.to;
        m.vel = k.vel;
        m.elasticity = 0.5f;
        m.kineticFriction = 0.25f;
        CollideAerialWithWorld(&m);
        if (!k.pushed) {
            EXPECT_EQ(m.pos.y, k.to.y);
            EXPECT_EQ(m.vel.y, k.vel.y);
            continue;
        }
        EXPECT_NEAR(m.pos.y, -2, 1e-5f) << "2 above the face";
        EXPECT_NEAR(m.vel.x, 75, 1e-4f);
        EXPECT_NEAR(m.vel.y, -500, 1e-3f);
    }
}

} // namespace
