/*
 * Checks that things resting on an animated object travel with it. A body holds a previous and a
 * current pose; carrying a point takes its local coordinates under the previous pose and places
 * them under the current one. Skid marks and wheel trails that name the object are carried the
 * same way, and point velocity is that displacement divided by the frame time. The tests therefore
 * set both poses before calling, and the fixture restores the global frame time and skid ring.
 */
#include "level/moving_platforms.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/frame_clock.h"
#include "level/custom_animations.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "physics/skid_marks.h"

namespace {

// A platform turned a quarter about y and moved from (0,0,0) to (100,0,50).
class MovingPlatformsTest : public ::testing::Test {
protected:
    WORLD_OBJECT platform_{};
    float savedDt_ = gFrameDt;
    std::unique_ptr<SKID_MARK_RING> savedRing_ = std::make_unique<SKID_MARK_RING>(gSkidMarks);

    void SetUp() override
    {
        // Must come first: it sets both poses to the starting position, and the lines after it
        // change just the current one, which creates the movement.
        InitRigidBody(&platform_.body);
        AxisAngleMatrix(&platform_.body.matrix, 0, 1, 0, 1.5707964f);
        platform_.body.pos = {100, 0, 50};
        gAnimatedObjects.push_back(&platform_);
        // Half a second per frame, so velocities are twice the distance moved.
        gFrameDt = 0.5f;
    }
    void TearDown() override
    {
        // The list holds a pointer to a fixture member, which would dangle once this test object
        // is destroyed.
        gAnimatedObjects.clear();
        gFrameDt = savedDt_;
        gSkidMarks = *savedRing_;
    }
    static void ExpectNear(VECTOR3 a, VECTOR3 b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
    }
};

TEST_F(MovingPlatformsTest, CarriedPointKeepsItsLocalCoordinates)
{
    VECTOR3 a{10, -5, 20};
    // Taken before the call because the point is changed in place.
    const VECTOR3 local = WorldToLocal(platform_.body.prevMatrix, a - platform_.body.prevPos);
    CarryPointWithMovingObject(&platform_, &a);
    ExpectNear(WorldToLocal(platform_.body.matrix, a - platform_.body.pos), local);

    WORLD_OBJECT still{};
    InitRigidBody(&still.body);
    still.body.pos = still.body.prevPos = {3, 4, 5};
    VECTOR3 b{7, 8, 9};
    CarryPointWithMovingObject(&still, &b);
    ExpectNear(b, {7, 8, 9});
}

TEST_F(MovingPlatformsTest, PointVelocity)
{
    VECTOR3 v;
    VECTOR3 a = platform_.body.pos + VECTOR3{0, 0, 10};
    GetMovingObjectPointVelocity(&platform_, &a, &v);
    // The previous matrix is the identity, so local coordinates added to the previous position
    // give the point's place one frame earlier.
    VECTOR3 before = platform_.body.prevPos + WorldToLocal(platform_.body.matrix, a - platform_.body.pos);
    ExpectNear(v, (a - before) * 2.0f);

    // With no time elapsed the result must be zero and not a division by zero.
    gFrameDt = 0.0f;
    GetMovingObjectPointVelocity(&platform_, &a, &v);
    ExpectNear(v, {0, 0, 0});

    WORLD_OBJECT body{};   // not animated: angVel x r + vel
    InitRigidBody(&body.body);
    body.body.pos = {1, 2, 3};
    body.body.vel = {4, 5, 6};
    body.body.angVel = {0, 2, 0};
    GetMovingObjectPointVelocity(&body, &body.body.pos, &v);
    ExpectNear(v, {4, 5, 6});
    // Lies 1 along x from the centre: (0,2,0) x (1,0,0) = (0,0,-2), so the expected velocity is
    // (4,5,4).
    VECTOR3 off{2, 2, 3};
    GetMovingObjectPointVelocity(&body, &off, &v);
    ExpectNear(v, VECTOR3{4, 5, 6} + CrossProduct({0, 2, 0}, {1, 0, 0}));
}

TEST_F(MovingPlatformsTest, SkidMarkFollowsThePlatform)
{
    SKID_MARK& mark = gSkidMarks.marks[10];
    mark = SKID_MARK{};
    mark.object = &platform_;
    const VECTOR3 corners[4] = {{110, 0, 50}, {110, 0, 60}, {120, 0, 60}, {120, 0, 50}};
    for (int i = 0; i < 4; ++i) mark.corner[i] = corners[i];
    // Stores the corners in the platform's local space under its current pose, so it has to run
    // before the pose changes.
    UpdateContactLocalPoints(&mark);
    // Makes the ring's live range include mark 10; otherwise carrying might pass it over.
    gSkidMarks.next = 11;
    gSkidMarks.count = 11;

    // The platform moves on: 50 units along x and a further quarter turn.
    platform_.body.prevPos = platform_.body.pos;
    platform_.body.prevMatrix = platform_.body.matrix;
    platform_.body.pos = {150, 0, 50};
    MATRIX3 turn;
    AxisAngleMatrix(&turn, 0, 1, 0, 1.5707964f);
    MultiplyMatrix(&turn, &platform_.body.prevMatrix, &platform_.body.matrix);
    // Stale values, so that the zeros below show the cached drawing data was dropped when the
    // corners moved.
    mark.drawCache[0] = mark.drawCache[1] = 9;
    CarryRidersWithMovingObject(&platform_);
    for (int i = 0; i < 4; ++i) {
        ExpectNear(WorldToLocal(platform_.body.matrix, mark.corner[i] - platform_.body.pos), mark.localCorner[i]);
        VECTOR3 carried = corners[i];
        CarryPointWithMovingObject(&platform_, &carried);
        ExpectNear(mark.corner[i], carried);
    }
    ExpectNear(mark.centre, (mark.corner[0] + mark.corner[2]) * 0.5f);
    EXPECT_EQ(mark.drawCache[0], 0u);
    EXPECT_EQ(mark.drawCache[1], 0u);
}

TEST_F(MovingPlatformsTest, WheelContactsAreCarried)
{
    PLAYER_SLOT player{};
    // The previous pose is the identity at the origin, so these world values are also the local
    // ones used in the checks.
    player.car.wheels[2].trail.object = &platform_;
    player.car.wheels[2].trail.point = {0, 0, 10};
    player.car.wheels[2].trail.dir = {0, 0, 1};
    player.car.wheels[2].trail.normal = {0, -1, 0};
    player.car.wheels[1].trail.point = {0, 0, 10};   // on the world
    PLAYER_SLOT* saved = gPlayerList;
    gPlayerList = &player;
    CarryRidersWithMovingObject(&platform_);
    // Restored before the checks, since the list points at a local variable.
    gPlayerList = saved;
    const WHEEL& w = player.car.wheels[2];
    ExpectNear(w.trail.point, platform_.body.pos + LocalToWorld(platform_.body.matrix, {0, 0, 10}));
    ExpectNear(w.trail.dir, MatrixRow(platform_.body.matrix, 2));
    // The normal lies along the turning axis, so the rotation leaves it unchanged.
    ExpectNear(w.trail.normal, {0, -1, 0});
    ExpectNear(player.car.wheels[1].trail.point, {0, 0, 10});
}

} // namespace
