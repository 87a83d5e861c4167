/*
 * Checks the rigid body step by step with a fixed 8 ms frame, so expected values can be worked out
 * by hand. The tests go from defaults and placement through impulses, damping and quaternion
 * upkeep to falling asleep, swept bounds and the collision grid's cell lists. Some work on a bare
 * RIGID_BODY; those that need handlers, shapes or cells use a pooled WORLD_OBJECT. Impulses and
 * corrections pile up on a body until IntegrateBody applies and clears them, so what a test sets
 * before a step shows up in the velocities and poses after it.
 */
#include "physics/rigid_body.h"

#include <gtest/gtest.h>

#include <vector>

#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"

namespace {

// A tolerance of 0 asks for exact equality, used where values are copied or cleared and not
// computed.
void ExpectVector(VECTOR3 a, VECTOR3 b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Does nothing; its address lets the sleep test recognise the original post-collision handler
// among the saved ones.
void NoPost(WORLD_OBJECT*) {}

class RigidBody : public ::testing::Test {
protected:
    void SetUp() override
    {
        gFrameDt = 0.008f;
        InitObjectPool();
    }
    // Objects go before the grid, because destroying an object unlinks it from its cell list and
    // the cells must still exist then.
    void TearDown() override
    {
        DestroyAllObjects();
        FreeCollisionGrid();
        gFrameDt = savedDt_;
    }
    // Mass and inverse mass are set separately and must agree: 2 and 0.5.
    static RIGID_BODY Body()
    {
        RIGID_BODY b;
        InitRigidBody(&b);
        b.mass = 2;
        b.invMass = 0.5f;
        return b;
    }
    // A plain body object with its rest-detecting move handler.
    static WORLD_OBJECT* Object()
    {
        WORLD_OBJECT* o = AllocObject();
        InitRigidBody(&o->body);
        o->body.mass = 1;
        o->body.invMass = 1;
        o->passFlags = OBJECT_PASS_MOVE;
        o->onMove = MovePhysicsObject;
        o->onPostCollision = NoPost;
        return o;
    }

    float savedDt_ = gFrameDt;
};

TEST_F(RigidBody, Defaults)
{
    RIGID_BODY b;
    // Written before the call so that the zero velocity below shows a real reset. The world body
    // gets the same treatment further down.
    b.vel = {9, 9, 9};
    InitRigidBody(&b);
    EXPECT_EQ(b.frictionCap, 2000.0f);
    EXPECT_EQ(b.hullPriority, 1);
    EXPECT_EQ(b.angDampingAir, 1.0f);
    EXPECT_EQ(b.surfaceMaterial, -1);
    EXPECT_EQ(b.impactPlane.ny, -1.0f);
    EXPECT_EQ(b.inertia.m[1][1], 1.0f);
    EXPECT_EQ(b.invInertia.m[2][2], 1.0f);
    EXPECT_EQ(b.worldCollide, 1);
    EXPECT_EQ(b.bodyCollide, 1);
    EXPECT_EQ(b.vel.x, 0.0f);
    EXPECT_EQ(b.shape.modelBox.xmin, 1e6f);

    gWorldBody.vel = {1, 2, 3};
    ResetPhysicsGlobals();
    // Zero inverse mass and inertia mean that no impulse can change the world body's velocity,
    // while its friction of 1 still counts.
    EXPECT_EQ(gWorldBody.invMass, 0.0f);
    EXPECT_EQ(gWorldBody.invInertia.m[0][0], 0.0f) << "contributes nothing to the contact matrix";
    EXPECT_EQ(gWorldBody.matrix.m[2][2], 1.0f);
    EXPECT_EQ(gWorldBody.quat.w, 1.0f);
    EXPECT_EQ(gWorldBody.staticFriction, 1.0f);
    EXPECT_EQ(gWorldBody.kineticFriction, 1.0f);
    EXPECT_EQ(gWorldBody.vel.y, 0.0f);
}

TEST_F(RigidBody, PlacementSetsBothPosesAtRest)
{
    RIGID_BODY b = Body();
    // Motion state is filled with non-zero values to see what placement clears. The last velocity
    // changes, dVel and dAngVel, must survive it.
    b.vel = b.angVel = b.impulse = b.angImpulse = b.posCorrection = b.userVector = {1, 1, 1};
    b.dVel = {4, 5, 6};
    b.dAngVel = {7, 8, 9};
    b.restTime = b.timeOffGround = b.wakeAccel = b.surfaceTime = 1;
    b.surfaceMaterial = 3;
    b.invInertia = {{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}};
    MATRIX3 m;
    // The angle is given in turns, so 0.25 is a quarter turn.
    RotationMatrixY(&m, 0.25f);
    const VECTOR3 p{1, 2, 3};
    SetBodyPosition(&b, &p, &m);
    ExpectVector(b.prevPos, p, 0);
    ExpectVector(b.pos, p, 0);
    EXPECT_EQ(b.prevMatrix.m[0][2], m.m[0][2]);
    EXPECT_NEAR(b.quat.y * b.quat.y + b.quat.w * b.quat.w, 1.0f, 1e-6f);
    for (VECTOR3 v : {b.vel, b.angVel, b.impulse, b.angImpulse, b.posCorrection, b.userVector}) ExpectVector(v, {0, 0, 0}, 0);
    ExpectVector(b.dVel, {4, 5, 6}, 0);
    ExpectVector(b.dAngVel, {7, 8, 9}, 0);
    EXPECT_EQ(b.restTime + b.timeOffGround + b.wakeAccel + b.surfaceTime, 0.0f);
    EXPECT_EQ(b.surfaceMaterial, -1);
    // A quarter turn about y swaps the x and z inertia.
    EXPECT_NEAR(b.invInertiaWorld.m[0][0], 4, 1e-5f);
    // The body values 2, 3, 4 along x, y, z become 4, 3, 2 in world axes; y is the rotation axis
    // and keeps its 3.
    EXPECT_NEAR(b.invInertiaWorld.m[2][2], 2, 1e-5f);
}

TEST_F(RigidBody, ImpulsesAndInertia)
{
    RIGID_BODY b = Body();
    const VECTOR3 j{0, 0, 10}, r{2, 0, 0};
    // Applied twice to show that impulses add up. The angular part is r x j = (2,0,0) x (0,0,10) =
    // (0,-20,0), so two calls give -40.
    ApplyImpulseAtPoint(&b, &j, &r);
    ApplyImpulseAtPoint(&b, &j, &r);
    ExpectVector(b.impulse, {0, 0, 20}, 0);
    ExpectVector(b.angImpulse, {0, -40, 0}, 0);

    // Unequal inertia on the three axes and a turn about all of them make a transposed matrix or a
    // swapped axis visible.
    const MATRIX3 inv = {{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
    MATRIX3 m, world;
    RotationMatrixXYZ(&m, 0.1f, 0.2f, 0.3f);
    TransformInertiaToWorld(&inv, &m, &world);
    // A world vector through the world inverse inertia equals taking it into
    // body axes, through the body inverse inertia and back out.
    const VECTOR3 w{1, -2, 0.5f};
    const VECTOR3 local = WorldToLocal(m, w);
    const VECTOR3 expected = LocalToWorld(m, {local.x * 1, local.y * 2, local.z * 3});
    ExpectVector({world.m[0][0] * w.x + world.m[0][1] * w.y + world.m[0][2] * w.z,
                  world.m[1][0] * w.x + world.m[1][1] * w.y + world.m[1][2] * w.z,
                  world.m[2][0] * w.x + world.m[2][1] * w.y + world.m[2][2] * w.z},
                 expected);

    // One step: the impulse through the inverse mass, the angular impulse
    // through the previous step's world inverse inertia.
    b.invInertiaWorld = {{{0.5f, 0, 0}, {0, 0.25f, 0}, {0, 0, 1}}};
    b.pos = {100, 0, 0};
    b.posCorrection = {0, -1, 0};
    b.vel = {10, 0, 0};
    // Linear: 20 x 0.5 adds 10 to z, and 8 ms at (10,0,10) moves the body by 0.08 in x and z.
    // Angular: -40 x 0.25 gives -10 about y.
    IntegrateBody(&b);
    ExpectVector(b.vel, {10, 0, 10});
    ExpectVector(b.dVel, {0, 0, 10});
    // The correction goes in before the previous position is stored, so pushing a body out of
    // contact does not look like movement during the step.
    ExpectVector(b.prevPos, {100, -1, 0});
    ExpectVector(b.pos, {100.08f, -1, 0.08f});
    ExpectVector(b.dAngVel, {0, -10, 0});
    ExpectVector(b.angVel, {0, -10, 0});
    ExpectVector(b.impulse, {0, 0, 0}, 0);
    ExpectVector(b.angImpulse, {0, 0, 0}, 0);
    ExpectVector(b.posCorrection, {0, 0, 0}, 0);
    // 10 rad/s about -y for 8 ms: a turn of 0.08 rad, by the quaternion step
    // (0, -0.04, 0, 1) renormalised.
    EXPECT_NEAR(b.matrix.m[0][2], 2 * 0.04f / (1 + 0.04f * 0.04f), 1e-6f);
    // The value set by hand was 0.5. A turn leaves the body's identity inertia unchanged, so 1 can
    // only come from a rebuild.
    EXPECT_NEAR(b.invInertiaWorld.m[0][0], 1.0f, 1e-3f) << "rebuilt from the body inertia";
    EXPECT_EQ(b.timeOffGround, 0.008f);
    // Without world contacts the timer grew by one frame; any contact must set it back to 0.
    b.worldContacts = 2;
    IntegrateBody(&b);
    EXPECT_EQ(b.timeOffGround, 0.0f);
}

TEST_F(RigidBody, Damping)
{
    // The factor multiplies the velocity once per step. For k = 0.5 it is 1 - 0.96 x 0.5 = 0.52,
    // and for k = 2 it is -0.92, which turns a linear speed of 10 into -9.2.
    struct Case { float k; float factor; };
    // 1 - 120 dt k with dt = 0.008: above k = 1 / 0.96 the factor turns negative.
    const Case cases[] = {{0, 1}, {0.5f, 0.52f}, {1, 0.04f}, {2, -0.92f}};
    for (const Case& c : cases) {
        RIGID_BODY b = Body();
        b.vel = {10, -20, 0};
        b.angVel = {1, 2, 3};
        b.linDamping = c.k;
        b.angDamping = c.k;
        IntegrateBody(&b);
        EXPECT_NEAR(b.vel.x, 10 * c.factor, 1e-4f) << c.k;
        EXPECT_NEAR(b.vel.y, -20 * c.factor, 1e-4f) << c.k;
        if (c.factor > 0) EXPECT_NEAR(b.angVel.z, 3 * c.factor, 1e-5f) << c.k;
        else ExpectVector(b.angVel, {0, 0, 0}, 0);   // rotation stops instead of reversing
    }
}

TEST_F(RigidBody, ImmovableBodyStillMovesByItsVelocity)
{
    RIGID_BODY b = Body();
    b.invMass = 0;
    b.vel = {0, 0, 50};
    // The zero offset keeps the angular impulse at 0, so the test is about the linear part alone:
    // 50 x 0.008 = 0.4.
    const VECTOR3 j{1000, 1000, 1000}, r{0, 0, 0};
    ApplyImpulseAtPoint(&b, &j, &r);
    IntegrateBody(&b);
    ExpectVector(b.vel, {0, 0, 50}, 0);
    ExpectVector(b.pos, {0, 0, 0.4f});
    ExpectVector(b.impulse, {0, 0, 0}, 0);
}

TEST_F(RigidBody, QuaternionRenormalisedOnlyAboveTheLimit)
{
    struct Case { float w; float expected; };
    // The limit lies between 5e-6 and 2e-5. Below it the quaternion is left as it is, which also
    // keeps a zero length from being divided by.
    const Case cases[] = {{2, 1}, {2e-5f, 1}, {5e-6f, 5e-6f}, {0, 0}};
    for (const Case& c : cases) {
        RIGID_BODY b = Body();
        b.quat = {0, 0, 0, c.w};
        IntegrateBody(&b);
        EXPECT_FLOAT_EQ(b.quat.w, c.expected) << c.w;
    }
}

TEST_F(RigidBody, FallsAsleepAfterAFifthOfASecond)
{
    // sleepsOn is the number of steps until sleep, with 0 for a body that must stay awake.
    struct Case { VECTOR3 vel, angVel; int sleepsOn; };
    // The limits hold for each axis by absolute value, 30 for velocity and 1 for rotation. In the
    // first row the overall speed is about 52, well over 30, yet the body sleeps.
    const Case cases[] = {
        {{29.9f, -29.9f, 29.9f}, {0.99f, -0.99f, 0.99f}, 25},   // 25 x 0.008 as floats lies just above 0.2
        {{0, 0, 0}, {0, 0, 0}, 25},
        {{30, 0, 0}, {0, 0, 0}, 0},                              // exactly 30 is moving
        {{0, 0, -30}, {0, 0, 0}, 0},
        {{0, 0, 0}, {0, 1, 0}, 0},
    };
    for (const Case& c : cases) {
        WORLD_OBJECT* o = Object();
        int steps = 0;
        // Falling asleep clears onMove, which ends the loop; a body that keeps moving runs the
        // full 100 steps. The speeds are written again before each step so that the handler judges
        // the same values.
        for (; steps < 100 && o->onMove; ++steps) {
            o->body.vel = c.vel;
            o->body.angVel = c.angVel;
            o->onMove(o);
        }
        if (c.sleepsOn == 0) {
            EXPECT_EQ(o->onMove, MovePhysicsObject);
            EXPECT_EQ(o->body.asleep, 0);
            DestroyObject(o);
            continue;
        }
        EXPECT_EQ(steps, c.sleepsOn);
        EXPECT_EQ(o->body.asleep, 1);
        EXPECT_EQ(o->onMove, nullptr);
        // Sleep replaces the active handlers, while the saved pair keeps the originals.
        EXPECT_EQ(o->onPostCollision, UpdateRestingBody);
        EXPECT_EQ(o->savedMove, MovePhysicsObject);
        EXPECT_EQ(o->savedPostCollision, NoPost);
        EXPECT_EQ(o->body.worldCollide, 0);
        EXPECT_EQ(o->body.restTime, 0.0f);
        ExpectVector(o->body.vel, {0, 0, 0}, 0);
        ExpectVector(o->body.angVel, {0, 0, 0}, 0);
        DestroyObject(o);
    }

    // A single moving step starts the count again.
    WORLD_OBJECT* o = Object();
    // Twenty steps make 0.16 s, short of the limit, so the body is still awake with a partly run
    // timer when it moves.
    for (int i = 0; i < 20; ++i) MovePhysicsObject(o);
    o->body.vel = {0, 100, 0};
    MovePhysicsObject(o);
    EXPECT_EQ(o->body.restTime, 0.0f);
}

TEST_F(RigidBody, IntegrationSweepsTheShape)
{
    WORLD_OBJECT* o = Object();
    HULL_SPHERE sphere = {0, 0, 0, 10};
    PLANE floor = {0, -1, 0, 0};
    CONVEX_HULL hull = {1, &floor, kEmptyBox};
    o->body.shape.modelHulls = &hull;   // with hulls the spheres make the box
    o->body.shape.hullCount = 1;
    o->body.shape.modelSpheres = &sphere;
    o->body.shape.sphereCount = 1;
    HullSetBounds(&o->body.shape);
    ASSERT_EQ(CopyHullSet(&o->body.shape), 1);
    const VECTOR3 start{0, 0, 0};
    SetBodyPosition(&o->body, &start, &gIdentityMatrix);
    // At rest the box is just the sphere: centre 0, radius 10.
    EXPECT_EQ(o->body.shape.worldBox.xmin, -10.0f);
    o->body.vel = {1000, 0, 0};
    IntegrateObject(o);   // to x = 8
    IntegrateObject(o);   // to x = 16; the box reaches back to the start
    EXPECT_EQ(o->body.shape.worldSpheres[0].x, 16.0f);
    EXPECT_EQ(o->body.shape.worldBox.xmin, -10.0f);
    EXPECT_EQ(o->body.shape.worldBox.xmax, 26.0f);
    // Now x is 24, and the box starts at 8 - 10 = -2: it reaches back two steps, no longer to the
    // start.
    IntegrateObject(o);
    EXPECT_EQ(o->body.shape.worldBox.xmin, -2.0f);
    DestroyObject(o);   // frees the body's copies
}

TEST_F(RigidBody, ObjectsMoveBetweenCellLists)
{
    // Two cells of 100 units side by side along x: 50 falls in cell 0, while 120 and 150 fall in
    // cell 1.
    gCollisionGrid.header = {0, 0, 2, 1, 100};
    gCollisionGrid.cellsX = 2;
    gCollisionGrid.cellsZ = 1;
    gCollisionGrid.cells = AllocGridCells(2);
    gCollisionGrid.cellCount = 2;
    // Collects the ids in one cell's list and checks on the way that back links and stored cell
    // numbers agree with it.
    auto list = [](int cell) {
        std::vector<int> ids;
        const WORLD_OBJECT* prev = nullptr;
        for (WORLD_OBJECT* o = gCollisionGrid.cells[cell].objects; o; o = o->cellNext) {
            EXPECT_EQ(o->cellPrev, prev);
            EXPECT_EQ(o->cell, cell);
            ids.push_back(o->id);
            prev = o;
        }
        return ids;
    };
    WORLD_OBJECT* a = Object();
    WORLD_OBJECT* b = Object();
    WORLD_OBJECT* c = Object();
    for (WORLD_OBJECT* o : {a, b, c}) {
        o->body.pos = {50, 0, 50};
        LinkObjectToCell(o);
    }
    // A newly linked object goes to the front, so the order is the reverse of linking.
    EXPECT_EQ(list(0), (std::vector<int>{c->id, b->id, a->id}));
    EXPECT_EQ(a->nearCells[0], &gCollisionGrid.cells[0]);
    EXPECT_EQ(a->nearCells[1], &gCollisionGrid.cells[1]);

    // b leaves from the middle of its list; c, moved next, leaves from the head and goes in front
    // of b.
    b->body.pos = {150, 0, 50};
    LinkObjectToCell(b);
    EXPECT_EQ(list(0), (std::vector<int>{c->id, a->id}));
    EXPECT_EQ(list(1), (std::vector<int>{b->id}));
    c->body.pos = {120, 0, 50};
    LinkObjectToCell(c);
    EXPECT_EQ(list(0), (std::vector<int>{a->id}));
    EXPECT_EQ(list(1), (std::vector<int>{c->id, b->id}));
    LinkObjectToCell(c);   // unchanged home: the list stays
    EXPECT_EQ(list(1), (std::vector<int>{c->id, b->id}));

    // Off the grid: out of every list, no near cells.
    a->body.pos = {-500, 0, 50};
    LinkObjectToCell(a);
    EXPECT_TRUE(list(0).empty());
    EXPECT_EQ(a->cell, -1);
    EXPECT_EQ(a->nearCells[0], nullptr);
    // A destroyed object leaves its cell.
    DestroyObject(c);
    EXPECT_EQ(list(1), (std::vector<int>{b->id}));
}

} // namespace
