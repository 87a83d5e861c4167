// The car's righting motion and its respawn: an upright car lifted once, an
// inverted one turned back onto its wheels about its heading; the two-second
// respawn with its one placing, its slowed move, its screen fade and camera
// snap, the repeated requests and the finished split-screen car.
#include <gtest/gtest.h>

#include <cmath>

#include "controls_test_world.h"

namespace {

using cartest::ControlsWorld;
using cartest::script;

// At this step a two-second respawn takes 2.0 / 0.008 = 250 moves, and the step counts checked
// below are all derived from it.
constexpr float kDt = 0.008f;

// The yaw of the look axis, read from the matrix's third row in the ground plane. A roll about the
// look axis leaves that row alone, so an inverted car and the same car righted give the same
// heading.
float Heading(const MATRIX3& m) { return std::atan2(m.m[2][0], m.m[2][2]); }

// The tests drive a car in two ways: Move calls the body's move callback alone, so steps and
// distances can be counted exactly, while Step with a scripted car also takes in the buttons.
class CarMovement : public ControlsWorld {
protected:
    // Only the car's own move, as the movement pass calls it.
    static void Move(PLAYER_SLOT* p, int n = 1)
    {
        // The callback is read afresh for each step, because a righting or respawn that ends puts
        // MoveCar back and the remaining steps must run that instead.
        for (int i = 0; i < n; ++i) {
            gFrameDt = kDt;
            p->body->onMove(p->body);
        }
    }
};

// --- Righting --------------------------------------------------------------------------------

TEST_F(CarMovement, AnUprightCarEndsTheRightingAfterOneStepFourUnitsHigher)
{
    MATRIX3 m;
    RotationMatrixY(&m, 0.3f);
    // Its quaternion either way round: the motion takes the short way.
    for (const bool negated : {false, true}) {
        SCOPED_TRACE(negated ? "negated quaternion" : "quaternion as placed");
        PLAYER_SLOT* p = AddCar(PLAYER_LOCAL, {100, -200, 50}, m);
        RIGID_BODY& b = p->body->body;
        if (negated) b.quat = {-b.quat.x, -b.quat.y, -b.quat.z, -b.quat.w};
        b.vel = {300, 100, 0};
        b.angVel = {1, 2, 3};
        // With the push not kept, the correction of {1, 1, 1} set below must be dropped, so x and
        // z are expected to stay at 100 and 50.
        p->car.rightKeepPush = 0;
        b.posCorrection = {1, 1, 1};
        p->body->onMove = MoveCarRighting;
        Move(p);
        EXPECT_EQ(p->car.righting, 0);
        EXPECT_EQ(p->body->onMove, MoveCar) << "the default move is back";
        // Y points down. The target is 50 units above the start, at -250, and one step closes 8 %
        // of that: 50 x 0.08 = 4, from -200 to -204.
        EXPECT_NEAR(b.pos.y, -204.0f, 1e-3f);
        EXPECT_NEAR(b.pos.x, 100.0f, 1e-3f);
        EXPECT_NEAR(b.pos.z, 50.0f, 1e-3f);
        EXPECT_NEAR(Heading(b.matrix), Heading(m), 1e-5f);
        EXPECT_NEAR(b.matrix.m[1][1], 1.0f, 1e-6f);
        // Both velocities were set nonzero above, so zeros here show that the righting stops the
        // car.
        EXPECT_EQ(VectorLength(b.vel), 0.0f);
        EXPECT_EQ(VectorLength(b.angVel), 0.0f);
        EXPECT_EQ(VectorLength(p->car.rightTarget - VECTOR3{100, -250, 50}), 0.0f);
        RemovePlayer(p);
    }
}

TEST_F(CarMovement, AnInvertedCarTurnsUprightAboutItsHeading)
{
    // On its roof and turned: upside down about its look axis, then yawed.
    const MATRIX3 roof = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    MATRIX3 yaw, m;
    RotationMatrixY(&yaw, -0.2f);
    MultiplyMatrix(&roof, &yaw, &m);
    PLAYER_SLOT* p = AddCar(PLAYER_LOCAL, {0, -300, 0}, m);
    RIGID_BODY& b = p->body->body;
    // Taken from the matrix before the quaternion's sign is flipped; every later step is compared
    // with it.
    const float heading = Heading(b.matrix);
    // The same orientation with the quaternion's other sign: aligned first.
    b.quat = {-b.quat.x, -b.quat.y, -b.quat.z, -b.quat.w};
    p->body->onMove = MoveCarRighting;

    // Each step closes 8 % of the height left and turns a share of the rest.
    Move(p);
    EXPECT_NEAR(b.pos.y, -304.0f, 1e-3f);
    Move(p);
    // The share is of the height still left, not of the first 50: after one step 46 remain, so the
    // second rises 3.68, to -307.68.
    EXPECT_NEAR(b.pos.y, -304.0f - 46.0f * 0.08f, 1e-3f);
    int steps = 2;
    float lowestUp = b.matrix.m[1][1];
    // The cap turns a righting that never ends into a failed check instead of an endless loop.
    while (p->body->onMove == MoveCarRighting && steps < 1000) {
        Move(p);
        ++steps;
        lowestUp = std::fmin(lowestUp, b.matrix.m[1][1]);
        ASSERT_NEAR(Heading(b.matrix), heading, 1e-3f) << steps;
    }
    EXPECT_EQ(p->body->onMove, MoveCar);
    EXPECT_EQ(p->car.righting, 0);
    EXPECT_GT(b.matrix.m[1][1], 0.999f);
    // Half a turn left (cos 0) shrinks by 6.4 % a step until its cosine
    // passes 0.9999: 72 steps.
    EXPECT_GE(steps, 70);
    EXPECT_LE(steps, 74);
    // The height never quite arrives: after 72 steps 50 x 0.92^72, about 0.12, is still left,
    // hence the wide tolerance.
    EXPECT_NEAR(b.pos.y, -350.0f, 1.0f);
}

TEST_F(CarMovement, TheRightingKeepsThePushOnlyWhenAsked)
{
    PLAYER_SLOT* p = AddCar(PLAYER_LOCAL, {0, -200, 0});
    RIGID_BODY& b = p->body->body;
    for (const int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        const VECTOR3 start{0, -200, 0};
        // The same car serves both passes, so it is put back first; otherwise the lift of the
        // first pass would carry into the second.
        PlaceCar(&p->car, &start, &gIdentityMatrix);
        p->car.rightKeepPush = keep;
        p->car.righting = 0;
        b.posCorrection = {0, 0, 6};
        p->body->onMove = MoveCarRighting;
        Move(p);
        // A kept push is added whole, not scaled by the step's time: a correction of 6 moves the
        // car 6 units.
        EXPECT_NEAR(b.pos.z, keep ? 6.0f : 0.0f, 1e-4f);
    }
}

TEST_F(CarMovement, AWheelsDownCarThatLandsOnItsRoofIsRightedThroughTheButton)
{
    PLAYER_SLOT* p = AddCar(PLAYER_CPU);
    Script(p);
    // A half turn about the x axis: the up and look rows are both negated, so the car starts
    // inverted and the next second only lets it settle.
    const MATRIX3 roof = {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    const VECTOR3 at{0, -40, 0};
    PlaceCar(&p->car, &at, &roof);
    Step(125);
    ASSERT_LT(p->body->body.matrix.m[1][1], -0.99f) << "it lies on its roof";
    script[p->index] = {0, 0, CONTROL_FLIP};
    Step();
    ASSERT_EQ(p->body->onMove, MoveCarRighting);
    // The script holds its input until changed, so the button is let go before the righting runs
    // on.
    script[p->index] = {};
    Step(300);
    EXPECT_EQ(p->body->onMove, MoveCar);
    // The righting ends with the car lifted clear, so it needs this further time to drop and come
    // to rest before its wheels are checked.
    Step(250);
    const RIGID_BODY& b = p->body->body;
    EXPECT_GT(b.matrix.m[1][1], 0.99f);
    EXPECT_LT(VectorLength(b.vel), 1.0f);
    for (const WHEEL& w : p->car.wheels) EXPECT_TRUE(w.flags & WHEEL_ON_FLOOR) << "back on its wheels";
}

// --- Respawn ---------------------------------------------------------------------------------

TEST_F(CarMovement, TheRespawnLastsTwoSecondsAndPlacesTheCarOnceAlmostStill)
{
    PLAYER_SLOT* p = AddCar(PLAYER_LOCAL, {0, -1000, 0});
    CAR& car = p->car;
    RIGID_BODY& b = p->body->body;
    // A steady sideways speed makes the slowing measurable: a full step covers 1000 x 0.008 = 8
    // units.
    b.vel = {1000, 0, 0};
    BeginCarRespawn(p);
    EXPECT_EQ(car.respawnTime, 2.0f);
    EXPECT_EQ(car.controlState, 2);
    EXPECT_EQ(b.bodyCollide, 0);
    EXPECT_EQ(p->ai.aiState, AI_STATE_RACE);
    ASSERT_EQ(p->body->onMove, MoveCarRespawning);

    int steps = 0, placedAt = -1;
    float fastest = 0.0f, placingMove = 0.0f;
    while (p->body->onMove == MoveCarRespawning && steps < 400) {
        // Sampled before the move, to show that the placing falls on the very step where the time
        // left drops below 1.0.
        const float before = car.respawnTime;
        const float x = b.pos.x;
        Move(p);
        ++steps;
        EXPECT_EQ(gFrameDt, kDt) << "the step's dt is put back";
        const float moved = b.pos.x - x;
        fastest = std::fmax(fastest, moved);
        if (car.respawnPlaced != 0.0f && placedAt < 0) {
            placedAt = steps;
            placingMove = moved;
            EXPECT_GE(before, 1.0f);
            EXPECT_LT(car.respawnTime, 1.0f);
            EXPECT_EQ(b.bodyCollide, 1);
            EXPECT_EQ(car.controlState, 2);
        }
    }
    EXPECT_EQ(steps, 250);
    EXPECT_GE(placedAt, 125);   // 1.0 s left after 125 steps, give or take the rounding
    EXPECT_LE(placedAt, 126);
    EXPECT_EQ(car.respawnPlaced, 1.0f);
    EXPECT_EQ(car.respawnTime, 0.0f);
    EXPECT_EQ(car.controlState, 1);
    EXPECT_EQ(p->body->onMove, MoveCar);
    // At the start and the end it moves at nearly full speed; when placed, hardly.
    EXPECT_GT(fastest, 0.95f * 1000.0f * kDt);
    // The bounds are 7.6 units for the fastest step and 0.08 for the placing one, out of a full 8.
    EXPECT_LT(placingMove, 0.01f * 1000.0f * kDt);
}

TEST_F(CarMovement, ASecondRequestIsIgnoredExceptInTimeTrial)
{
    for (const int32_t mode : {GAME_MODE_SINGLE_RACE, GAME_MODE_TIME_TRIAL}) {
        SCOPED_TRACE(mode);
        gSession.gameMode = mode;
        PLAYER_SLOT* p = AddCar(PLAYER_LOCAL, {0, -1000, 0});
        CAR& car = p->car;
        BeginCarRespawn(p);
        int placings = 0;
        // 150 steps take the car past its placing at about step 125 and leave 100 of the 250 to
        // run.
        for (int s = 0; s < 150; ++s) {
            const float was = car.respawnPlaced;
            Move(p);
            // Adds one only on the step where the flag leaves zero. A second placing can therefore
            // be counted only if the new request has cleared the flag.
            placings += was == 0.0f && car.respawnPlaced != 0.0f;
        }
        ASSERT_EQ(placings, 1);
        const float left = car.respawnTime;
        BeginCarRespawn(p);
        const bool restarts = mode == GAME_MODE_TIME_TRIAL;
        EXPECT_EQ(car.respawnTime, restarts ? 2.0f : left);
        int steps = 0;
        while (p->body->onMove == MoveCarRespawning && steps < 400) {
            const float was = car.respawnPlaced;
            Move(p);
            placings += was == 0.0f && car.respawnPlaced != 0.0f;
            ++steps;
        }
        EXPECT_EQ(placings, restarts ? 2 : 1) << "put back again";
        EXPECT_EQ(steps, restarts ? 250 : 100);
        RemovePlayer(p);
    }
}

TEST_F(CarMovement, AFinishedSplitScreenCarStaysOutOfPlay)
{
    struct Case {
        bool split;
        uint32_t finish;
        int32_t state;
        int32_t collide;
    };
    // Only a split-screen race together with a nonzero finish time keeps the car at state 2
    // without collision; either one alone lets it return to play.
    for (const Case& k : {Case{true, 5000, 2, 0}, Case{true, 0, 1, 1}, Case{false, 5000, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << k.split << " " << k.finish);
        gSplitRaceActive = k.split;
        PLAYER_SLOT* p = AddCar(PLAYER_LOCAL, {0, -1000, 0});
        p->finishTimeMs = k.finish;
        BeginCarRespawn(p);
        // 126 steps are the latest at which the placing may fall; the 124 below complete the 250.
        Move(p, 126);
        EXPECT_EQ(p->body->body.bodyCollide, k.collide) << "after the placing";
        Move(p, 124);
        ASSERT_EQ(p->body->onMove, MoveCar);
        EXPECT_EQ(p->car.controlState, k.state);
        EXPECT_EQ(p->body->body.bodyCollide, k.collide);
        RemovePlayer(p);
    }
}

TEST_F(CarMovement, TheScreenDarkensAndTheFollowingCameraSnapsAtThePlacing)
{
    PLAYER_SLOT* p = AddCar(PLAYER_LOCAL, {0, -1000, 0});
    CAMERA camera{};
    camera.mode = CAMERA_MODE_ATTACHED;
    camera.target = p->body;
    camera.offset = {0, -100, -300};
    // Far from the car, so that only a snap can bring the camera to its offset within these steps.
    camera.pos = {5000, 5000, 5000};
    gCurrentCamera = &camera;
    BeginCarRespawn(p);
    int darkened = -1;
    for (int s = 1; s <= 126; ++s) {
        Move(p);
        if (darkened < 0 && gScreenFadeMode == SCREEN_FADE_DARKEN) darkened = s;
    }
    // Darkening from the first step below 1.5 s left (step 63).
    EXPECT_EQ(darkened, 63);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN);
    EXPECT_EQ(gScreenFadeAmount, 0.0f);
    const VECTOR3 expected = p->body->body.pos + VECTOR3{0, -100, -300};
    EXPECT_LT(VectorLength(camera.pos - expected), 1.0f);

    // Neither in the race behind the menus, nor for a camera on another car.
    struct Case {
        int32_t mode;
        WORLD_OBJECT* target;
    };
    for (const Case& k : {Case{GAME_MODE_DEMO, p->body}, Case{GAME_MODE_SINGLE_RACE, nullptr}}) {
        gSession.gameMode = k.mode;
        camera.target = k.target;
        camera.pos = {5000, 5000, 5000};
        // The fade mode and the camera position are preset to values that a fade or a snap would
        // change, so finding them intact proves that neither happened.
        gScreenFadeMode = SCREEN_FADE_IN_DONE;
        p->body->onMove = MoveCar;
        // The previous respawn was left half run, and outside time trial a request during a
        // running one is ignored; ending it by hand lets the next request count.
        p->car.respawnTime = 0.0f;
        BeginCarRespawn(p);
        Move(p, 126);
        EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN_DONE);
        EXPECT_EQ(camera.pos.x, 5000.0f);
    }
}

TEST_F(CarMovement, RespawnThroughTheRepositionButtonInARace)
{
    PLAYER_SLOT* p = AddCar(PLAYER_CPU);
    Script(p);
    Step(50);
    script[p->index] = {0, 0, CONTROL_REPOSITION};
    Step();
    EXPECT_EQ(p->car.controlState, 2);
    script[p->index] = {};
    // The button's own step is already the first of the respawn's 250: 1 + 248 leaves it one
    // short, and the single step after that ends it.
    Step(248);
    EXPECT_EQ(p->body->onMove, MoveCarRespawning);
    Step();
    EXPECT_EQ(p->body->onMove, MoveCar);
    EXPECT_EQ(p->car.controlState, 1);
}

} // namespace
