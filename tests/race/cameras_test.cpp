// The cameras: allocation, the grid sweep and its hand-over, the chase views
// with their line of sight and collision, the attached views with a car's own
// settings, the free camera and the camera key.
#include "race/cameras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "frontend/player_settings_values.h"
#include "objects/world_object.h"
#include "physics/car_grid.h"
#include "physics/collision_test_world.h"
#include "physics/player_slots.h"
#include "physics/collision_file_load.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/camera_checks.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "scene/view_state.h"
#include "generated_content.h"
#include "test_support.h"
#include "vehicle/car_info.h"

namespace {

// NaN and infinity both give false, so one test catches a division by zero as well as an overflow.
bool Finite(VECTOR3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const MATRIX3& m)
{
    return Finite(MatrixRow(m, 0)) && Finite(MatrixRow(m, 1)) && Finite(MatrixRow(m, 2));
}
// Leaves out quat, targetOffset and clock. A value that is not a number in one of those shows here
// only once it has reached the position, an offset or the matrix.
bool CameraFinite(const CAMERA& c)
{
    return Finite(c.pos) && Finite(c.prevPos) && Finite(c.vel) && Finite(c.offset) && Finite(c.lastOffset) &&
           Finite(c.nearPoint) && Finite(c.matrix) && std::isfinite(c.visibility) && std::isfinite(c.zoom);
}
// A tolerance of 0 asks for exact equality, which the tests use where a value must be left
// untouched. A component that is not a number fails at any tolerance. Failures are reported at
// these lines, so callers in loops add a SCOPED_TRACE to tell the cases apart.
void ExpectNear(VECTOR3 a, VECTOR3 b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
float Distance(VECTOR3 a, VECTOR3 b) { return VectorLength(a - b); }

// Gives each test an empty camera pool, a single race at 60 frames a second and one car at the
// origin with its player slot. The code under test works on globals, so they are saved in SetUp
// and put back in TearDown to keep the tests independent of their order.
class Cameras : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All the saves come before the first change below. A global that a new test alters needs
        // a save here and a matching line in TearDown.
        savedDt_ = gFrameDt;
        savedSession_ = gSession;
        // gCameraViewChoice lies inside these settings, so this copy also covers the view choices
        // that the tests write.
        savedChoice_ = gPlayerSettings;
        savedStartPos_ = gStartPos;
        savedStartAngle_ = gStartAngle;
        savedGridType_ = gStartGridType;
        savedInput_ = gLocalInputs[0];
        savedViewPlayer_ = gViewPlayer;
        savedSplit_ = gSplitRaceActive;
        savedFogBox_ = gViewInFogBox;
        // With the pool cleared, the first AllocCamera of a test returns gCameras[0], which
        // several tests rely on.
        ResetCameras();
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.paused = 0;
        gFrameDt = 1.0f / 60.0f;
        slot_ = std::make_unique<PLAYER_SLOT>();
        car_ = std::make_unique<WORLD_OBJECT>();
        // Car and slot point at each other with plain pointers. The owner link is how an attached
        // view finds the car's own settings; without it the view falls back to the table.
        car_->owner = slot_.get();
        car_->type = OBJECT_TYPE_CAR_BODY;
        car_->cameraFactor = 1.0f;
        slot_->body = car_.get();
        slot_->car.scale = 1.0f;
        // With the car at the origin and unturned, a camera offset is also the expected eye
        // position, so many checks need no transform.
        Pose(car_.get(), {0, 0, 0}, gIdentityMatrix);
    }
    void TearDown() override
    {
        // Pool cameras may still hold car_ as their target. The car lives until the fixture object
        // is destroyed, after TearDown, so the pointers are dropped while it still exists.
        ResetCameras();
        // Runs after each test, also after those that loaded no level, so both calls must cope
        // with nothing being loaded.
        FreeCollisionGrid();
        FreeWorldPolys();
        gFrameDt = savedDt_;
        gSession = savedSession_;
        gPlayerSettings = savedChoice_;
        gStartPos = savedStartPos_;
        gStartAngle = savedStartAngle_;
        gStartGridType = savedGridType_;
        gLocalInputs[0] = savedInput_;
        gViewPlayer = savedViewPlayer_;
        gSplitRaceActive = savedSplit_;
        gViewInFogBox = savedFogBox_;
    }

    // Places the object at rest: the previous position equals the current one, so no movement can
    // be derived from the jump to the new place.
    static void Pose(WORLD_OBJECT* o, VECTOR3 at, const MATRIX3& m)
    {
        o->body.pos = at;
        o->body.prevPos = at;
        o->body.matrix = m;
        // The orientation is held twice, as matrix and as quaternion. Both must describe the same
        // turn, since a view may follow either one.
        MatrixToQuaternion(&m, &o->body.quat);
    }
    // Each step advances by the gFrameDt in force at the call, so set it first: 60 steps at 1/60
    // are one second.
    static void Steps(CAMERA* c, int n)
    {
        for (int i = 0; i < n; ++i) StepCamera(c);
    }

    std::unique_ptr<PLAYER_SLOT> slot_;
    std::unique_ptr<WORLD_OBJECT> car_;

private:
    float savedDt_;
    SESSION_STATE savedSession_;
    PLAYER_SETTINGS_VALUES savedChoice_;
    VECTOR3 savedStartPos_;
    float savedStartAngle_;
    int32_t savedGridType_;
    LocalInputState savedInput_;
    PLAYER_SLOT* savedViewPlayer_;
    uint8_t savedSplit_;
    uint8_t savedFogBox_;
};

// --- Allocation and stepping --------------------------------------------------------

TEST_F(Cameras, AllocationFillsEightRecordsAndTheFrontendKindStaysFree)
{
    // A marker in a free record, to show that allocation fills in only some of the fields and does
    // not clear the rest.
    gCameras[0].pos = {7, 8, 9};
    // A width and height of 0 select the full 640 x 480 view.
    CAMERA* main = AllocCamera(1, 0, 0, 0, 0);
    ASSERT_EQ(main, &gCameras[0]);
    EXPECT_EQ(main->viewWidth, 640.0f);
    EXPECT_EQ(main->viewHeight, 480.0f);
    EXPECT_EQ(main->inUse, 1);
    ExpectNear(main->offset, {0, -44, 0}, 0);
    EXPECT_EQ(main->visibility, 1.0f);
    EXPECT_EQ(main->lineOfSight, 1);
    ExpectNear(main->pos, {7, 8, 9}, 0);   // other fields keep their values
    CAMERA* inset = AllocCamera(2, 504, 192, 120, 90);
    EXPECT_EQ(inset, &gCameras[1]);
    EXPECT_EQ(inset->viewX, 504.0f);
    EXPECT_EQ(inset->viewHeight, 90.0f);
    // The frontend camera's record stays counted as free.
    EXPECT_EQ(AllocCamera(0), &gCameras[2]);
    // The same record comes back as for the call before, so kind 0 did not mark it in use. Kind 2
    // does, and the loop then takes the remaining records one by one until the pool is full and
    // the answer is null.
    EXPECT_EQ(AllocCamera(2), &gCameras[2]);
    for (int i = 3; i < CAMERA_COUNT; ++i) EXPECT_EQ(AllocCamera(2), &gCameras[i]);
    EXPECT_EQ(AllocCamera(2), nullptr);

    // Both globals point at live records first, otherwise the null checks after the reset would
    // prove nothing.
    gCurrentCamera = main;
    gRocketCamera = inset;
    ResetCameras();
    EXPECT_EQ(gCurrentCamera, nullptr);
    EXPECT_EQ(gRocketCamera, nullptr);
    for (const CAMERA& c : gCameras) {
        EXPECT_EQ(c.mode, -1);
        EXPECT_EQ(c.inUse, 0);
        EXPECT_EQ(c.update, nullptr);
        EXPECT_EQ(c.matrix.m[2][2], 1.0f);
    }
    EXPECT_EQ(AllocCamera(1), &gCameras[0]);
}

TEST_F(Cameras, StepRunsTheDistanceZoomAndTheShakeTimer)
{
    CAMERA c{};
    c.matrix = gIdentityMatrix;
    SetFreeCamera(&c);
    // Set after SetFreeCamera, because that call clears the target. The zoom by distance needs one
    // to measure to.
    c.target = car_.get();
    c.zoomByDistance = 1;
    c.zoomFactor = 0.25f;
    c.shake = 0.1f;
    gFrameDt = 0.05f;
    // The zoom is (distance - 512) x zoomFactor: (1000 - 512) x 0.25 = 122, and at distance 0 it
    // is -512 x 0.25 = -128.
    const struct {
        float distance;
        float zoom;
    } cases[] = {{1000, 122}, {512, 0}, {0, -128}};
    for (const auto& k : cases) {
        c.pos = {0, 0, -k.distance};
        StepCamera(&c);
        EXPECT_NEAR(c.zoom, k.zoom, 1e-3f) << k.distance;
    }
    EXPECT_EQ(c.shake, 0.0f);   // 0.1 - 3 x 0.05, held at 0
    // The camera is still at distance 0, so the formula gives -512 x 1. The result is held at
    // -256. This is also the fourth step, which brings the clock to 4 x 0.05 = 0.2.
    c.zoomFactor = 1.0f;
    StepCamera(&c);
    EXPECT_EQ(c.zoom, -256.0f);
    EXPECT_NEAR(c.clock, 0.2f, 1e-6f);
}

// --- The grid sweep -----------------------------------------------------------------

TEST_F(Cameras, GridSweepHandsOverAtThreeSecondsWithoutAJump)
{
    gStartPos = {1000, -20, 2000};
    gStartAngle = 0.1f;
    gStartGridType = 0;
    VECTOR3 at;
    MATRIX3 m;
    GetGridPosition(0, &at, &m);
    Pose(car_.get(), at, m);
    for (int32_t view = 0; view < 3; ++view) {
        SCOPED_TRACE(view);
        // The choice is read when the sweep is set up and kept in subType, which then decides the
        // view that takes over. It must therefore be written before SetGridCamera.
        gCameraViewChoice[0] = view;
        CAMERA c{};
        SetGridCamera(&c, car_.get(), 0, 0);
        EXPECT_EQ(c.mode, CAMERA_MODE_GRID);
        EXPECT_EQ(c.subType, view);
        // Kept now because the view that takes over puts its own offset in targetOffset. During
        // the sweep, offset is the start point and targetOffset the end point, both in world
        // space.
        const VECTOR3 end = c.targetOffset;
        gFrameDt = 0.5f;
        // Five steps of 0.5 s make 2.5 s. The movement is linear, so the eye has covered 2.5 / 3
        // of the way.
        Steps(&c, 5);
        EXPECT_EQ(c.mode, CAMERA_MODE_GRID) << "2.5 s";
        ExpectNear(c.pos, c.offset + (end - c.offset) * (2.5f / 3.0f), 0.01f);
        // The sixth step reaches 3 s exactly, since 0.5 has no rounding error in a float, and the
        // change of view happens within that same step.
        StepCamera(&c);
        // View 2 is the bonnet view, which is mounted on the car and does not continue from the
        // end of the sweep, so the position checks below do not apply to it.
        if (view == 2) {
            EXPECT_EQ(c.mode, CAMERA_MODE_ATTACHED);
            EXPECT_EQ(c.subType, ATTACHED_ROW_BONNET);
            EXPECT_EQ(c.update, MoveAttachedCamera);
            continue;
        }
        EXPECT_EQ(c.mode, CAMERA_MODE_FOLLOW);
        EXPECT_EQ(c.subType, view);
        ExpectNear(c.pos, end, 0.05f);   // the eye stays where the sweep ended
        const VECTOR3 before = c.pos;
        // Back to a normal frame. With a step of 0.5 s the easing could move the eye far enough to
        // hide or fake a jump at the hand-over.
        gFrameDt = 1.0f / 60.0f;
        StepCamera(&c);
        EXPECT_LT(Distance(c.pos, before), 20.0f);
    }
}

TEST_F(Cameras, GridSweepSpansTheSlotAndItsNeighbour)
{
    gStartPos = {0, 0, 0};
    gStartAngle = 0.25f;
    gStartGridType = 1;
    // The neighbour is the other slot of a pair: an even slot goes with the one above it (12 with
    // 13), an odd slot with the one below (29 with 28). Which slot numbers are accepted depends on
    // the game mode, and one out of range becomes slot 0, paired with slot 1.
    const struct {
        int32_t gameMode, slot, first, second;
    } cases[] = {
        {GAME_MODE_TINDREL_FERRAGO, 29, 29, 28},
        {GAME_MODE_TINDREL_FERRAGO, 12, 12, 13},
        {GAME_MODE_SINGLE_RACE, 9, 0, 1},   // beyond the 8 slots: slot 0
        {GAME_MODE_SINGLE_RACE, 7, 7, 6},
        {GAME_MODE_SINGLE_RACE, -1, 0, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.gameMode << " slot " << k.slot);
        gSession.gameMode = k.gameMode;
        VECTOR3 p1, p2;
        MATRIX3 m;
        GetGridPosition(k.first, &p1, &m);
        // Overwrites m, so the direction used below is that of the second slot.
        GetGridPosition(k.second, &p2, &m);
        VECTOR3 mid = (p1 + p2) * 0.5f;
        // Y grows downward, so subtracting 150 raises the sweep above the grid. It runs from 3000
        // ahead of the pair to 300 behind it, along the slot's forward axis.
        mid.y -= 150.0f;
        CAMERA c{};
        SetGridCamera(&c, car_.get(), k.slot, 7);   // a player outside 0..3 counts as 0
        ExpectNear(c.offset, mid + MatrixRow(m, 2) * 3000.0f, 0.01f);
        ExpectNear(c.targetOffset, mid - MatrixRow(m, 2) * 300.0f, 0.01f);
        ExpectNear(c.pos, c.offset, 0);
    }
}

// --- The chase views --------------------------------------------------------------------

// A vertical wall across x -1000..1000 at z, from y -500 to -10, and a floor
// below the target (y 100) so that the grid covers the chase view.
std::vector<COLL_POLY_RECORD> ChaseWorld(bool wall)
{
    std::vector<COLL_POLY_RECORD> polys{coltest::Floor(-1000, 1000, -1000, 1000, 100)};
    // The wall stands at z -60, between the car at the origin and the chase eye behind it, with
    // its face turned away from the car. It thus cuts the line of sight without enclosing the car.
    if (wall) polys.push_back(coltest::Face({{-1000, -10, -60}, {1000, -10, -60}, {1000, -500, -60}, {-1000, -500, -60}},
                                            {0, 0, -1}));
    return polys;
}

TEST_F(Cameras, BlockedSightDrawsTheChaseViewInAndClearSightLetsItOut)
{
    coltest::LoadLevel(ChaseWorld(true), 512);
    CAMERA c{};
    // The easing starts from the current offset, so the view begins at full length and only the
    // blocked sight can shorten it.
    c.offset = gFollowCameraRows[0].offset;
    SetFollowCamera(&c, car_.get(), FOLLOW_ROW_FAR);   // its first look counts as one frame
    // With the first look, 20 frames have passed. Visibility falls by 2 per second, so 1 - 20 x
    // 2/60 = 1/3. The next frame gives 1 - 21 x 2/60 = 0.3, the lower limit.
    Steps(&c, 19);
    EXPECT_EQ(c.lineOfSight, 0);
    EXPECT_NEAR(c.visibility, 1.0f / 3.0f, 1e-4f);
    StepCamera(&c);
    EXPECT_NEAR(c.visibility, 0.3f, 1e-5f) << "0.3 within 0.35 s";
    // Visibility only sets the length to aim for. The offset eases toward it, so the lengths are
    // checked after two more seconds, and with a tolerance.
    Steps(&c, 120);
    EXPECT_EQ(c.visibility, 0.3f);
    const float full = VectorLength(gFollowCameraRows[0].offset);
    EXPECT_NEAR(VectorLength(c.offset), 0.3f * full, 0.003f * full);
    EXPECT_NEAR(Distance(c.pos, car_->body.pos), 0.3f * full, 0.05f * full);
    EXPECT_EQ(c.hitWall, 0);

    // A wall the eye touches holds the view in even with a clear line.
    c.blocked = 1;
    coltest::LoadLevel(ChaseWorld(false), 512);
    // Called directly, because a full step would also run the collision and settle the blocked
    // flag again. Here the flag alone has to keep visibility from rising.
    LookAtCameraTarget(&c);
    EXPECT_EQ(c.lineOfSight, 1);
    EXPECT_EQ(c.visibility, 0.3f);

    // Visibility rises at the rate at which it fell. All 20 steps count, so the flag set by hand
    // no longer holds the view at the look of the first step. One more step gives 0.3 + 21 x 2/60
    // = 1.
    Steps(&c, 20);
    EXPECT_NEAR(c.visibility, 0.3f + 20 * (2.0f / 60.0f), 1e-4f);
    Steps(&c, 1);
    EXPECT_NEAR(c.visibility, 1.0f, 1e-5f);
    Steps(&c, 240);
    EXPECT_NEAR(VectorLength(c.offset), full, 0.01f * full);
}

TEST_F(Cameras, ChaseViewSettlesOnItsRowBehindTheTurnedCar)
{
    MATRIX3 m;
    RotationMatrixY(&m, 0.3f);
    Pose(car_.get(), {500, -40, 900}, m);
    for (int32_t view : {0, 1}) {
        SCOPED_TRACE(view);
        CAMERA c{};
        SetCameraByType(&c, car_.get(), view);
        const FOLLOW_CAMERA_ROW& row = gFollowCameraRows[view];
        // Placed at once: no easing left and no velocity.
        const VECTOR3 want = car_->body.pos + MatrixRow(m, 0) * row.offset.x + VECTOR3{0, row.offset.y, 0} +
                             MatrixRow(m, 2) * row.offset.z;
        ExpectNear(c.pos, want, 0.01f);
        ExpectNear(c.prevPos, c.pos, 0);
        ExpectNear(c.vel, {0, 0, 0}, 0);
        Steps(&c, 60);
        ExpectNear(c.pos, want, 0.05f);
        // It looks at the look offset over the car.
        const VECTOR3 look = NormalizeVector(car_->body.pos + VECTOR3{0, row.lookOffset.y, 0} - c.pos);
        ExpectNear(MatrixRow(c.matrix, 2), look, 1e-4f);
    }
}

TEST_F(Cameras, CloseTargetsKeepTheOrientationAndATargetOnTheEyeStaysFinite)
{
    coltest::LoadLevel(ChaseWorld(false), 512);
    CAMERA c{};
    SetFollowCamera(&c, car_.get(), FOLLOW_ROW_FAR);
    // The distance is the root of 20 x 20 + 40 x 40, about 44.7. This close, the look step must
    // leave the matrix exactly as it was, instead of swinging round on a small movement.
    c.pos = {0, -20, -40};   // 44.7 from the target
    MATRIX3 kept;
    RotationMatrixY(&kept, 0.1f);
    c.matrix = kept;
    LookAtCameraTarget(&c);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(c.matrix.m[i][j], kept.m[i][j]);

    for (int32_t row : {FOLLOW_ROW_FAR, FOLLOW_ROW_ORBIT, FOLLOW_ROW_ROCKET}) {
        SCOPED_TRACE(row);
        CAMERA e{};
        SetFollowCamera(&e, car_.get(), row);
        // With zero offsets and all points on the car, the direction to the target has no length.
        // Normalizing it by a plain division would give values that are not numbers, and these
        // would spread through the later steps.
        e.targetOffset = e.offset = e.lastOffset = {0, 0, 0};
        e.pos = e.prevPos = e.nearPoint = e.prevNearPoint = car_->body.pos;
        Steps(&e, 10);
        EXPECT_TRUE(CameraFinite(e));
        ExpectNear(e.pos, car_->body.pos, 1e-3f);
    }
    CAMERA a{};
    SetAttachedCamera(&a, car_.get(), 3);
    a.targetOffset = a.offset = {0, 0, 0};
    Steps(&a, 10);
    EXPECT_TRUE(CameraFinite(a));
}

TEST_F(Cameras, OrbitEasesByAnEighthAndCirclesTheCar)
{
    CAMERA c{};
    c.offset = {0, -50, -100};
    SetFollowCamera(&c, car_.get(), FOLLOW_ROW_ORBIT);
    EXPECT_EQ(c.update, UpdateOrbitCamera);
    const VECTOR3 before = c.offset;
    StepCamera(&c);
    // targetOffset is read after the step, so the target circles on first and the offset then
    // covers an eighth of the gap to the new place.
    ExpectNear(c.offset, before + (c.targetOffset - before) * 0.125f, 1e-4f);
    // Half a turn (5 s) later the eye stands in front of the car, not behind.
    Steps(&c, 299);
    EXPECT_GT(c.pos.z, 0.0f);
    // The eased offset trails behind the circling target and so runs slightly inside its circle,
    // hence the wide tolerance.
    EXPECT_NEAR(Distance(c.pos, car_->body.pos), VectorLength(c.targetOffset), 5.0f);
}

TEST_F(Cameras, RocketViewLooksAtTheHomingTarget)
{
    WORLD_OBJECT homing{};
    homing.body.pos = {400, -100, 800};
    // The rocket's data begins with a pointer to its homing target. A local variable stands for
    // that data, so the target can be changed below without touching the rocket.
    WORLD_OBJECT* data = &homing;
    WORLD_OBJECT rocket{};
    rocket.type = 19;
    rocket.data = &data;
    rocket.cameraFactor = 1.0f;
    rocket.body.matrix = gIdentityMatrix;
    CAMERA c{};
    c.offset = gFollowCameraRows[FOLLOW_ROW_ROCKET].offset;
    SetFollowCamera(&c, &rocket, FOLLOW_ROW_ROCKET);
    EXPECT_EQ(c.zoom, 256.0f);
    StepCamera(&c);   // placing looks at the rocket; its own orient step at the homing target
    ExpectNear(MatrixRow(c.matrix, 2), NormalizeVector(homing.body.pos - c.pos), 1e-5f);
    data = nullptr;   // not homing: it looks at the rocket itself
    // Called directly so that the eye stays in place and only the looking direction changes.
    LookAtRocketTarget(&c);
    ExpectNear(MatrixRow(c.matrix, 2), NormalizeVector(rocket.body.pos - c.pos), 1e-5f);
}

// On a generated circuit a chase eye that went through a wall comes back out
// on the road side.
TEST_F(Cameras, CollisionPushesTheEyeOutOfAGeneratedTracksWall)
{
#ifndef KESTRUNE_CONTENT_TOOL
    GTEST_SKIP() << "no content generator in this build";
#else
    kstest::ScratchDir dir;
    ASSERT_TRUE(kstest::MakeGeneratedContentView(dir.path()));
    ASSERT_EQ(kstest::ReadCollisionWorld(dir.path() / "levels/track_00/track_00.ncp"), 1);

    int walls = 0, tested = 0;
    for (int i = 0; i < gWorldPolyCount && tested < 6; ++i) {
        const COLL_POLY& wall = gWorldPolys[i];
        const VECTOR3 n{wall.plane.n[0], wall.plane.n[1], wall.plane.n[2]};
        const COLL_BOX_RECORD& b = wall.box;
        // Keeps upright polygons only (almost no vertical part in the normal) that are at least
        // 100 high and 60 wide, so that the eye placed opposite the centre is well away from the
        // edges.
        if (std::fabs(n.y) > 0.1f || b.ymax - b.ymin < 100 || std::max(b.xmax - b.xmin, b.zmax - b.zmin) < 60)
            continue;
        if (walls++ % 25 != 0) continue;   // a few walls around the circuit
        const VECTOR3 centre{(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2, (b.zmin + b.zmax) / 2};
        // The middle of the bounding box need not lie on the plane. Its signed distance is n .
        // centre + d; moving back by that much along n puts it there. A centre 3 in front of the
        // plane moves by -3 n.
        const VECTOR3 onWall = centre - n * (DotProduct(n, centre) + wall.plane.d);
        SCOPED_TRACE(testing::Message() << "polygon " << i);
        Pose(car_.get(), onWall + n * 250.0f, gIdentityMatrix);
        CAMERA c{};
        SetFollowCamera(&c, car_.get(), FOLLOW_ROW_FAR);
        // The last near point is in front of the wall and the eye behind it, so the path of this
        // frame crosses the plane. CollideCamera is called alone, so no easing moves the eye
        // first.
        c.pos = onWall - n * 40.0f;              // behind the wall
        c.prevNearPoint = onWall + n * 100.0f;   // it came from the road side
        CollideCamera(&c);
        EXPECT_EQ(c.hitWall, 1);
        EXPECT_EQ(c.blocked, 1);   // a wall is not floor-like
        EXPECT_GT(DotProduct(n, c.pos) + wall.plane.d, 40.0f);
        // 250 + 40 is the distance from the car before the push. The eye must come out toward the
        // car and not be thrown further off.
        EXPECT_LT(Distance(c.pos, car_->body.pos), 250.0f + 40.0f);
        ++tested;
    }
    // Without this a filter that matches nothing would let the test pass with no wall checked.
    EXPECT_GT(tested, 0) << "no wall found on track_00";
#endif
}

TEST_F(Cameras, CollisionLeavesAnEyeOutsideTheGridOrWithoutCollide)
{
    coltest::LoadLevel(ChaseWorld(true), 512);
    CAMERA c{};
    SetFollowCamera(&c, car_.get(), FOLLOW_ROW_FAR);
    // The level covers only -1000 to 1000 in x and z, so there is no grid cell to look up here and
    // the eye must stay exactly where it is.
    c.pos = {5000, -100, 5000};
    c.prevNearPoint = c.pos;
    CollideCamera(&c);
    ExpectNear(c.pos, {5000, -100, 5000}, 0);
    // SetFollowCamera leaves collision on, so it is switched off afterwards. The path from z -100
    // to -30 crosses the wall at -60 and would otherwise be corrected.
    c.collide = 0;
    c.pos = {0, -100, -30};
    c.prevNearPoint = {0, -100, -100};
    CollideCamera(&c);
    ExpectNear(c.pos, {0, -100, -30}, 0);
    EXPECT_EQ(c.hitWall, 0);
}

// --- The attached views --------------------------------------------------------------

// Car 0 of a one-car table of our own, with its default camera settings.
class AttachedCameras : public Cameras {
protected:
    void SetUp() override
    {
        Cameras::SetUp();
        savedInfo_ = gCarInfo;
        savedCount_ = gCarCount;
        cars_ = std::make_unique<CAR_INFO[]>(1);
        gCarInfo = cars_.get();
        gCarCount = 1;
        // Read after the table and count are swapped. TearDown writes it back before undoing the
        // swap, so both lookups run against the same one-car table.
        savedExt_ = *GetCarInfoExt(0);
        *GetCarInfoExt(0) = CAR_INFO_EXT{};
        slot_->car.carInfoIndex = 0;
    }
    void TearDown() override
    {
        *GetCarInfoExt(0) = savedExt_;
        gCarInfo = savedInfo_;
        gCarCount = savedCount_;
        // Comes last, once gCarInfo no longer points at cars_, which is freed together with the
        // fixture.
        Cameras::TearDown();
    }

private:
    std::unique_ptr<CAR_INFO[]> cars_;
    CAR_INFO* savedInfo_;
    int32_t savedCount_;
    CAR_INFO_EXT savedExt_;
};

TEST_F(AttachedCameras, TheCarReaderScenarioPassesAndPutsCarZeroBack)
{
    CAR_INFO_EXT& ext = *GetCarInfoExt(0);
    // Values other than the defaults, so a scenario that merely reset car 0 would be noticed.
    ext.hoodLook = 0.3f;
    gCarInfo[0].com = {1, 1, 1};
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(TestAttachedCarCamera());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("PASS attached car camera: custom/default offsets, CoM, scaling, pitch, rear view and fixed "
                       "offset\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(ext.hoodLook, 0.3f);
    EXPECT_EQ(ext.camAttached, 0);
    ExpectNear(gCarInfo[0].com, {1, 1, 1}, 0);
}

// A view that comes out wrong fails the scenario with the camera test's asset
// error and no PASS line, and car 0's settings are put back all the same. Here
// a frame time that is not a number spoils the attached view's motion.
TEST_F(AttachedCameras, AWrongViewFailsTheCarReaderScenarioAndPutsCarZeroBack)
{
    CAR_INFO_EXT& ext = *GetCarInfoExt(0);
    ext.hoodLook = 0.3f;
    gCarInfo[0].com = {1, 1, 1};
    gFrameDt = std::numeric_limits<float>::quiet_NaN();
    testing::internal::CaptureStderr();
    try {
        TestAttachedCarCamera();
        // Records the failure without leaving the test, so that the capture below is still ended
        // and the settings are still checked.
        ADD_FAILURE() << "the check passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Camera test: Optional car camera transform mismatch");
    }
    // Compares the whole output, which also proves that no PASS line was written.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ASSET: Camera test: Optional car camera transform mismatch\n");
    EXPECT_EQ(ext.hoodLook, 0.3f);
    EXPECT_EQ(ext.camAttached, 0);
    ExpectNear(gCarInfo[0].com, {1, 1, 1}, 0);
}

TEST_F(AttachedCameras, OwnPitchTurnsTheBonnetViewAndTheRearViewLooksBack)
{
    CAR_INFO_EXT& ext = *GetCarInfoExt(0);
    ext.camAttached = 1;
    ext.useDefault = 0;
    ext.fixedLook = 0;
    MATRIX3 m;
    RotationMatrixY(&m, 0.2f);
    Pose(car_.get(), {10, -20, 30}, m);
    // A look of 0.125 revolutions is 45 degrees. The rear view starts from 180 degrees, so the
    // same pitch leaves 180 - 45 = 135 between the two directions.
    const struct {
        int32_t row;
        float look;   // revolutions
        float angle;  // between the camera's look and the car's, degrees
    } cases[] = {{0, 0.125f, 45}, {0, 0.0f, 0}, {3, 0.0f, 180}, {3, 0.125f, 135}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "row " << k.row << " look " << k.look);
        (k.row == 0 ? ext.hoodLook : ext.rearLook) = k.look;
        CAMERA c{};
        SetAttachedCamera(&c, car_.get(), k.row);
        StepCamera(&c);
        const float cosine = DotProduct(MatrixRow(c.matrix, 2), MatrixRow(m, 2));
        // Rounding can bring the product of two unit vectors just outside -1..1, where acos has no
        // result, so it is held in range before the conversion to degrees.
        EXPECT_NEAR(std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))) * 57.29578f, k.angle, 0.05f);
        const QUAT kept = c.quat;
        StepCamera(&c);   // the pitch does not add up
        EXPECT_NEAR(DotProduct(MatrixRow(c.matrix, 2), MatrixRow(m, 2)), cosine, 1e-5f);
        // A quaternion and its negative are the same rotation, so only the size of w is compared.
        EXPECT_NEAR(std::fabs(kept.w), std::fabs(c.quat.w), 1e-5f);
    }
    RotationMatrixY(&m, 0.0f);
    Pose(car_.get(), {0, 0, 0}, m);
    ext.rearLook = 0.0f;
    CAMERA rear{};
    SetAttachedCamera(&rear, car_.get(), ATTACHED_ROW_REAR);
    StepCamera(&rear);
    EXPECT_FLOAT_EQ(rear.matrix.m[2][2], -1.0f);
}

TEST_F(AttachedCameras, WithoutOwnSettingsEveryRowTakesTheTable)
{
    CAR_INFO_EXT& ext = *GetCarInfoExt(0);
    ext.camAttached = 0;
    ext.useDefault = 0;
    // Filled in although camAttached is 0, to show that the switch decides and not the presence of
    // values. The scale of 0.5 likewise has no effect on the table's offsets.
    ext.hoodOffset = {10, -50, -30};
    ext.rearOffset = {20, -40, 30};
    ext.hoodLook = ext.rearLook = 0.125f;
    slot_->car.scale = 0.5f;
    for (int32_t row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        CAMERA c{};
        SetAttachedCamera(&c, car_.get(), row);
        ExpectNear(c.targetOffset, gAttachedCameraRows[row].offset, 0);
        StepCamera(&c);
        EXPECT_FLOAT_EQ(c.matrix.m[2][2], row == 3 ? -1.0f : 1.0f);   // no pitch
    }
    // Own settings apply to the bonnet and rear rows only, and to a player's car only.
    ext.camAttached = 1;
    CAMERA c{};
    SetAttachedCamera(&c, car_.get(), 1);
    ExpectNear(c.targetOffset, gAttachedCameraRows[1].offset, 0);
    // The car's own offset is scaled with the car: {10, -50, -30} x 0.5 = {5, -25, -15}.
    SetAttachedCamera(&c, car_.get(), 0);
    ExpectNear(c.targetOffset, {5, -25, -15}, 1e-5f);
    car_->owner = nullptr;
    SetAttachedCamera(&c, car_.get(), 0);
    ExpectNear(c.targetOffset, gAttachedCameraRows[0].offset, 0);
}

TEST_F(AttachedCameras, TheMountEasesAndTheViewTurnsTowardTheCar)
{
    CAMERA c{};
    SetAttachedCamera(&c, car_.get(), ATTACHED_ROW_BONNET);
    ExpectNear(c.pos, gAttachedCameraRows[0].offset, 1e-5f);
    MATRIX3 m;
    RotationMatrixY(&m, 0.25f);   // the car turns a quarter at once
    Pose(car_.get(), {0, 0, 0}, m);
    // One step covers 10 x 1/60, a sixth of the 90 degrees, which leaves about 75 degrees and a
    // cosine near 0.26. No turn at all would give 0 and an immediate one 1, so the two limits
    // below rule out both.
    StepCamera(&c);
    // The view follows by 10 dt of the angle, not at once.
    const float cosine = DotProduct(MatrixRow(c.matrix, 2), MatrixRow(m, 2));
    EXPECT_GT(cosine, 0.1f);
    EXPECT_LT(cosine, 0.99f);
    Steps(&c, 120);
    EXPECT_NEAR(DotProduct(MatrixRow(c.matrix, 2), MatrixRow(m, 2)), 1.0f, 1e-4f);
    // The mount turned with the heading and kept its height.
    ExpectNear(c.pos, VECTOR3{-20 * m.m[2][0], -44, -20 * m.m[2][2]}, 1e-3f);
}

// --- The free camera and the views -------------------------------------------------------

TEST_F(Cameras, FreeCameraStandsStillAndStaysUpright)
{
    CAMERA c{};
    c.pos = {1, 2, 3};
    MATRIX3 yaw, roll;
    RotationMatrixY(&yaw, 0.15f);
    RotationMatrixZ(&roll, 0.05f);
    MultiplyMatrix(&roll, &yaw, &c.matrix);
    c.target = car_.get();
    SetFreeCamera(&c);
    EXPECT_EQ(c.target, nullptr);
    StepCamera(&c);
    ExpectNear(c.pos, {1, 2, 3}, 0);
    ExpectNear(c.vel, {0, 0, 0}, 0);
    // The camera's right axis has no vertical part, which is what upright means here. It must be
    // exactly 0, although the matrix started with a roll.
    EXPECT_EQ(c.matrix.m[0][1], 0.0f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(VectorLength(MatrixRow(c.matrix, i)), 1.0f, 1e-5f);
    EXPECT_NEAR(DotProduct(MatrixRow(c.matrix, 0), MatrixRow(c.matrix, 1)), 0.0f, 1e-5f);
    // Unit length and right angles also hold for a mirrored matrix. The cross product checks that
    // the axes kept their handedness.
    ExpectNear(CrossProduct(MatrixRow(c.matrix, 0), MatrixRow(c.matrix, 1)), MatrixRow(c.matrix, 2), 1e-5f);
}

TEST_F(Cameras, StoppedCamerasStepWithoutATarget)
{
    CAMERA* follow = AllocCamera(1);
    CAMERA* attached = AllocCamera(2);
    SetFollowCamera(follow, car_.get(), FOLLOW_ROW_NEAR);
    SetAttachedCamera(attached, car_.get(), ATTACHED_ROW_BONNET);
    // A second target, to show that only cameras following the given object lose it.
    WORLD_OBJECT other{};
    CAMERA* third = AllocCamera(2);
    SetGridCamera(third, &other, 0, 0);
    StopCamerasFollowing(car_.get());
    EXPECT_EQ(follow->target, nullptr);
    EXPECT_EQ(attached->target, nullptr);
    EXPECT_EQ(third->target, &other);
    const VECTOR3 at = follow->pos;
    StepCamera(follow);
    StepCamera(attached);
    ExpectNear(follow->pos, at, 0);
    EXPECT_TRUE(CameraFinite(*follow) && CameraFinite(*attached));
    SetFollowCamera(nullptr, car_.get(), 0);   // no camera: nothing happens
}

TEST_F(Cameras, ViewChoiceIsThePlayerSettingAndTheFogBoxFlagReachesTheView)
{
    // The choice is not a copy: it shares its storage with the player settings, so a view picked
    // by key is at once the stored setting.
    EXPECT_EQ(&gCameraViewChoice[0], &gPlayerSettings.camera_view[0]);
    EXPECT_EQ(&gCameraViewChoice[3], &gPlayerSettings.camera_view[3]);
    CAMERA c{};
    c.fogOverride = 1;
    SetViewFogBoxFromCamera(&c);
    EXPECT_EQ(gViewInFogBox, 1);
    c.fogOverride = 0;
    SetViewFogBoxFromCamera(&c);
    EXPECT_EQ(gViewInFogBox, 0);
    gViewInFogBox = 1;
    SetViewFogBoxFromCamera(nullptr);
    EXPECT_EQ(gViewInFogBox, 0);
}

// --- The camera key -----------------------------------------------------------------

class CameraKey : public Cameras {
protected:
    void SetUp() override
    {
        Cameras::SetUp();
        // Follows the base SetUp, because ResetCameras clears the current camera.
        gViewPlayer = slot_.get();
        gCurrentCamera = AllocCamera(1);
        gLocalInputs[0] = LocalInputState{};
        // Lets the handler see the key up once, so a key still held at the end of an earlier test
        // does not swallow the first press.
        Release();
    }
    static void Release()
    {
        gLocalInputs[0].actions[INPUT_ACTION_CAMERA] = 0;
        HandleCameraChangeKey();
    }
    // The handler acts on the change from up to down, hence the release first. The key stays down
    // afterwards, which the test of the held key relies on.
    static void Press()
    {
        Release();
        gLocalInputs[0].actions[INPUT_ACTION_CAMERA] = 255;
        HandleCameraChangeKey();
    }
};

TEST_F(CameraKey, TheScenarioPassesAndPutsEverythingBack)
{
    // The globals get values unlike those of the fixture, so the checks at the end can tell
    // restored from merely reset.
    gSession.gameMode = GAME_MODE_BATTLE_TAG;
    gCameraViewChoice[0] = 1;
    gLocalInputs[0].buttons = 0x11;
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(TestCameraKeys());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "PASS camera cycle across race modes, sweep lock, held key, pause and finish\n");
    EXPECT_EQ(gCurrentCamera, &gCameras[0]);
    EXPECT_EQ(gViewPlayer, slot_.get());
    EXPECT_EQ(gSession.gameMode, GAME_MODE_BATTLE_TAG);
    EXPECT_EQ(gCameraViewChoice[0], 1);
    EXPECT_EQ(gLocalInputs[0].buttons, 0x11);
}

TEST_F(CameraKey, AFailedCheckPutsEverythingBackBeforeTheErrorLeaves)
{
    // In a split-screen race the key does nothing, so the second check fails.
    gSplitRaceActive = 1;
    gSession.gameMode = GAME_MODE_CHAMPIONSHIP;
    gSession.paused = 0;
    gCameraViewChoice[0] = 2;
    gLocalInputs[0].buttons = 0x4;
    gLocalInputs[0].actions[INPUT_ACTION_CAMERA] = 17;
    try {
        TestCameraKeys();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Camera switching remained locked after a direct follow handoff");
    }
    EXPECT_EQ(gCurrentCamera, &gCameras[0]);
    EXPECT_EQ(gViewPlayer, slot_.get());
    EXPECT_EQ(gSession.gameMode, GAME_MODE_CHAMPIONSHIP);
    EXPECT_EQ(gCameraViewChoice[0], 2);
    EXPECT_EQ(gLocalInputs[0].buttons, 0x4);
    EXPECT_EQ(gLocalInputs[0].actions[INPUT_ACTION_CAMERA], 17);
}

TEST_F(CameraKey, TheCycleIsRememberedAsThePlayersView)
{
    SetCameraByType(gCurrentCamera, car_.get(), 0);
    // The order is far chase, near chase, bonnet and back to far; the fourth row proves that the
    // cycle wraps. The third number is the stored choice, 0 to 2.
    const struct {
        int32_t mode, subType, choice;
    } cycle[] = {{0, 1, 1}, {1, 0, 2}, {0, 0, 0}, {0, 1, 1}};
    for (const auto& k : cycle) {
        Press();
        EXPECT_EQ(gCurrentCamera->mode, k.mode);
        EXPECT_EQ(gCurrentCamera->subType, k.subType);
        EXPECT_EQ(gPlayerSettings.camera_view[0], k.choice);
        EXPECT_EQ(gCurrentCamera->target, car_.get());
    }
    // A side view of a background cut goes on to the bonnet view; any other
    // mode (here the rear view) back to the far chase view.
    SetFollowCamera(gCurrentCamera, car_.get(), 3);
    Press();
    EXPECT_EQ(gCurrentCamera->mode, CAMERA_MODE_ATTACHED);
    EXPECT_EQ(gCurrentCamera->subType, ATTACHED_ROW_BONNET);
    EXPECT_EQ(gPlayerSettings.camera_view[0], 2);
    SetAttachedCamera(gCurrentCamera, car_.get(), ATTACHED_ROW_REAR);
    Press();
    EXPECT_EQ(gCurrentCamera->mode, CAMERA_MODE_FOLLOW);
    EXPECT_EQ(gCurrentCamera->subType, FOLLOW_ROW_FAR);
    EXPECT_EQ(gPlayerSettings.camera_view[0], 0);
}

TEST_F(CameraKey, NothingHappensDuringTheSweepPausedFinishedOrInASplitRace)
{
    // From the near view a press that got through would lead to the bonnet view and choice 2, so a
    // missed lock shows in the mode and the choice.
    SetCameraByType(gCurrentCamera, car_.get(), 1);
    gCameraViewChoice[0] = 1;
    // Lambdas converted to plain function pointers cannot capture, so the slot is passed in.
    const struct {
        const char* name;
        void (*set)(PLAYER_SLOT*);
        void (*clear)(PLAYER_SLOT*);
    } cases[] = {
        {"paused", [](PLAYER_SLOT*) { gSession.paused = 1; }, [](PLAYER_SLOT*) { gSession.paused = 0; }},
        {"finished", [](PLAYER_SLOT* s) { s->finishTimeMs = 1; }, [](PLAYER_SLOT* s) { s->finishTimeMs = 0; }},
        {"split", [](PLAYER_SLOT*) { gSplitRaceActive = 1; }, [](PLAYER_SLOT*) { gSplitRaceActive = 0; }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        k.set(slot_.get());
        Press();
        // Lifted while the key is still down. The next Press begins with a release, so the handler
        // sees an unlocked state with the key up in between.
        k.clear(slot_.get());
        EXPECT_EQ(gCurrentCamera->mode, CAMERA_MODE_FOLLOW);
        EXPECT_EQ(gCurrentCamera->subType, FOLLOW_ROW_NEAR);
        EXPECT_EQ(gCameraViewChoice[0], 1);
    }
    SetGridCamera(gCurrentCamera, car_.get(), 0, 0);
    Press();
    EXPECT_EQ(gCurrentCamera->mode, CAMERA_MODE_GRID);
    // A key held through the sweep does not cycle the view it hands over to.
    gFrameDt = 3.0f;
    StepCamera(gCurrentCamera);
    // The key has not been up since the sweep, so this call must not count as a new press. The
    // Press further down releases first and does cycle.
    HandleCameraChangeKey();
    EXPECT_EQ(gCurrentCamera->mode, CAMERA_MODE_FOLLOW);
    EXPECT_EQ(gCurrentCamera->subType, FOLLOW_ROW_NEAR);
    Press();
    EXPECT_EQ(gCurrentCamera->mode, CAMERA_MODE_ATTACHED);
}

} // namespace
