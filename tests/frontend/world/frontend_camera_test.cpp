// The frontend camera: viewpoints, the eased flight between them, and the
// moves it refuses.
#include "frontend/world/frontend_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frontend/frontend_services.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/session_state.h"

namespace {

// Drives the frontend camera through jumps, moves and frame updates, and compares its pose with
// the viewpoint table. A jump places the camera at once; a move only sets up a flight, which
// UpdateFrontendCamera then carries out over the move time, using gFrameDt. The current index, the
// flight's target and the last accepted move are kept separately, and much of the checking is
// about which of them a refused or suppressed call may change. Each test gets a fresh copy of the
// stock table and a new camera.
float Dot(const QUAT& a, const QUAT& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Compares each component by itself. A tolerance of zero asks for exactly equal values.
void ExpectNear(const VECTOR3& a, const VECTOR3& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The same orientation: q or -q.
void ExpectSameRotation(const QUAT& a, const QUAT& b, const char* what) {
    // For unit quaternions the absolute dot product is the cosine of half the angle between the
    // rotations, so 1 means no difference whichever sign they carry.
    EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, 1e-5f) << what;
}

// Sets up a camera with a move time of 0.85 s and no background race, since moves made during the
// race do not fly. The globals it changes are restored or cleared in TearDown.
class FrontendCamera : public testing::Test {
protected:
    void SetUp() override {
        // Copied anew for each test because one of them overwrites an entry.
        std::copy(std::begin(kStockFrontendCameraPositions), std::end(kStockFrontendCameraPositions),
                  gFrontendCameraPositions);
        savedDt_ = gFrameDt;
        savedBackground_ = gBackgroundRaceActive;
        gBackgroundRaceActive = 0;
        ResetCameras();
        CreateFrontendCamera();
        SetFrontendCameraMoveTime(0.85f);
        camera_ = gFrontendCamera->camera;
        // A fatal failure in SetUp skips the test body, so the tests can use camera_ without
        // checking it.
        ASSERT_NE(camera_, nullptr);
    }
    void TearDown() override {
        ResetCameras();
        // Cleared after the reset so that no pointer to this test's camera is left for the next
        // one.
        gCurrentCamera = nullptr;
        gFrontendCamera = nullptr;
        gBackgroundRaceActive = savedBackground_;
        gFrameDt = savedDt_;
    }
    // Frames of `dt` seconds.
    void Frames(int count, float dt) {
        gFrameDt = dt;
        for (int i = 0; i < count; i++) UpdateFrontendCamera();
    }

    CAMERA* camera_ = nullptr;
    float savedDt_ = 0.0f;
    int32_t savedBackground_ = 0;
};

TEST_F(FrontendCamera, EveryViewpointLooksFromItsEyeAtItsTarget) {
    for (int32_t i = 0; i < FRONTEND_CAMERA_POSITION_COUNT; i++) {
        const FRONTEND_CAMERA_POS& p = gFrontendCameraPositions[i];
        MATRIX3 m;
        QuaternionToMatrix(&p.orientation, &m);
        VECTOR3 d = p.lookAt - p.eye;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Scaled to unit length to match a matrix row, which requires that eye and target differ.
        d = d * (1.0f / length);
        // Row 2 is the look direction, row 0 stays level.
        EXPECT_NEAR(m.m[2][0], d.x, 1e-4f) << i;
        EXPECT_NEAR(m.m[2][1], d.y, 1e-4f) << i;
        EXPECT_NEAR(m.m[2][2], d.z, 1e-4f) << i;
        // Row 0 is the sideways axis; with no y part the view has no roll.
        EXPECT_NEAR(m.m[0][1], 0.0f, 1e-4f) << i;
    }
}

TEST_F(FrontendCamera, AFlightEasesOutAndEndsOnItsGoalAfterTheMoveTime) {
    JumpFrontendCamera(1);
    EXPECT_EQ(GetFrontendCameraIndex(), 1);
    ExpectNear(camera_->pos, gFrontendCameraPositions[1].eye, 0.0f, "the jump places the camera at once");
    // A move returns the viewpoint it leaves, not the one it was given.
    EXPECT_EQ(MoveFrontendCamera(14), 1);
    const VECTOR3 start = gFrontendCameraPositions[1].eye, goal = gFrontendCameraPositions[14].eye;

    // The first frame shows the start pose.
    Frames(1, 0.0f);
    ExpectNear(camera_->pos, start, 1e-3f, "first frame");
    ExpectSameRotation(camera_->quat, gFrontendCameraPositions[1].orientation, "first frame");

    // Halfway in time the factor is sin(pi/4).
    Frames(1, 0.425f);
    // A frame of zero seconds adds no time, so the pose read after it belongs to exactly the time
    // passed so far.
    Frames(1, 0.0f);
    // 0.425 of 0.85 s is half the time, and sin(pi/2 * 0.5) is about 0.707: the flight covers 71%
    // of the way in its first half and slows down towards the goal.
    const float t = std::sin(3.14159265f / 4.0f);
    ExpectNear(camera_->pos, start + (goal - start) * t, 0.05f, "at 0.425 s");

    // Not yet at 0.85 s minus a frame; exactly on the goal from the frame after.
    Frames(1, 0.425f - 1.0f / 60.0f);
    Frames(1, 0.0f);
    EXPECT_GT(std::fabs(camera_->pos.z - goal.z), 0.01f);
    Frames(1, 1.0f / 60.0f);
    Frames(1, 0.0f);
    // Zero tolerance: the camera must end on the table's own values, not on a blend that comes
    // close to them.
    ExpectNear(camera_->pos, goal, 0.0f, "at 0.85 s");
    ExpectSameRotation(camera_->quat, gFrontendCameraPositions[14].orientation, "at 0.85 s");
    // ... and it holds there.
    Frames(30, 1.0f / 60.0f);
    ExpectNear(camera_->pos, goal, 0.0f, "resting");
}

TEST_F(FrontendCamera, ARepeatedMoveChangesNothing) {
    JumpFrontendCamera(1);
    MoveFrontendCamera(14);
    // Ten frames put the camera in mid-flight, where a restarted flight would show in the elapsed
    // time and the start point.
    Frames(10, 1.0f / 60.0f);
    const VECTOR3 before = camera_->pos;
    const float elapsed = gFrontendCamera->elapsed;
    EXPECT_EQ(MoveFrontendCamera(14), 14);
    EXPECT_EQ(gFrontendCamera->elapsed, elapsed);   // the flight is not restarted
    ExpectNear(gFrontendCamera->startEye, gFrontendCameraPositions[1].eye, 0.0f, "start kept");
    ExpectNear(camera_->pos, before, 0.0f, "pose kept");
    // Even after a jump elsewhere the last accepted viewpoint is not flown to again.
    JumpFrontendCamera(3);
    // Returns 3, the index set by the jump. The move is still dropped, because it is compared with
    // the last accepted move and not with the current index.
    EXPECT_EQ(MoveFrontendCamera(14), 3);
    ExpectNear(camera_->pos, gFrontendCameraPositions[3].eye, 0.0f, "stays where the jump put it");
}

TEST_F(FrontendCamera, IndicesOutsideTheTableAreRefusedWhole) {
    JumpFrontendCamera(2);
    MoveFrontendCamera(5);
    Frames(3, 1.0f / 60.0f);
    const VECTOR3 before = camera_->pos;
    FRONTEND_CAMERA_POS* target = gFrontendCamera->target;
    // -1 and 24 lie just outside the valid indices 0 to 23.
    for (int index : {-1, 24, 1000, -1000}) {
        // Here -1 means refused; an accepted move returns the previous index.
        EXPECT_EQ(MoveFrontendCamera(index), -1) << index;
        EXPECT_EQ(GetFrontendCameraIndex(), 5) << index;
        EXPECT_EQ(gFrontendCamera->target, target) << index;
        JumpFrontendCamera(index);
        EXPECT_EQ(GetFrontendCameraIndex(), 5) << index;
        ExpectNear(camera_->pos, before, 0.0f, "refused");
    }
    // The answer 5 shows that the refusals left the index alone. 23 and 0 are the two ends of the
    // table, and both are accepted.
    EXPECT_EQ(MoveFrontendCamera(23), 5);
    EXPECT_EQ(MoveFrontendCamera(0), 23);
}

TEST_F(FrontendCamera, WhileTheBackgroundRaceRunsOnlyTheIndexIsRecorded) {
    JumpFrontendCamera(1);
    MoveFrontendCamera(14);
    Frames(60, 1.0f / 60.0f);
    const VECTOR3 rest = camera_->pos;
    gBackgroundRaceActive = 1;
    EXPECT_EQ(MoveFrontendCamera(4), 14);
    EXPECT_EQ(GetFrontendCameraIndex(), 4);
    EXPECT_EQ(gFrontendCamera->target, &gFrontendCameraPositions[4]);
    // Keeping the last accepted move at 14 is what lets viewpoint 4 be flown to once the race is
    // over; recorded here, it would count as a repeat.
    EXPECT_EQ(gFrontendCamera->lastMoveTarget, &gFrontendCameraPositions[14]);
    JumpFrontendCamera(7);
    EXPECT_EQ(GetFrontendCameraIndex(), 7);
    camera_->pos = VECTOR3{1.0f, 2.0f, 3.0f};   // the race's own camera work
    Frames(30, 1.0f / 60.0f);
    ExpectNear(camera_->pos, VECTOR3{1.0f, 2.0f, 3.0f}, 0.0f, "left alone");
    // Afterwards the same viewpoint is not suppressed.
    gBackgroundRaceActive = 0;
    camera_->pos = rest;
    // Returns 7, from the jump made during the race, which changed the index without moving the
    // camera.
    EXPECT_EQ(MoveFrontendCamera(4), 7);
    // 60 frames are one second, enough for the 0.85 s flight to finish.
    Frames(60, 1.0f / 60.0f);
    ExpectNear(camera_->pos, gFrontendCameraPositions[4].eye, 0.0f, "flown to afterwards");
}

TEST_F(FrontendCamera, AFollowingCameraOrNoCameraIsLeftAlone) {
    JumpFrontendCamera(1);
    WORLD_OBJECT* followed = reinterpret_cast<WORLD_OBJECT*>(this);  // only compared with null
    camera_->target = followed;
    EXPECT_EQ(MoveFrontendCamera(2), 1);
    // The move was recorded as the index but not as an accepted flight, so the same viewpoint
    // could still be flown to later.
    EXPECT_EQ(gFrontendCamera->lastMoveTarget, nullptr);
    Frames(5, 0.1f);
    ExpectNear(camera_->pos, gFrontendCameraPositions[1].eye, 0.0f, "following");
    camera_->target = nullptr;

    AttachFrontendCamera(nullptr);
    // Returns 2, so the move made while following did change the index.
    EXPECT_EQ(MoveFrontendCamera(3), 2);
    JumpFrontendCamera(4);
    EXPECT_EQ(GetFrontendCameraIndex(), 4);
    Frames(5, 0.1f);   // nothing to steer
}

TEST_F(FrontendCamera, OppositeSignsTurnTheShortWay) {
    // The camera holds the start orientation with the sign flipped: the same
    // rotation, on the far side of the goal's hemisphere.
    JumpFrontendCamera(2);
    QUAT flipped = gFrontendCameraPositions[2].orientation;
    flipped = QUAT{-flipped.x, -flipped.y, -flipped.z, -flipped.w};
    camera_->quat = flipped;
    MoveFrontendCamera(3);
    // The start must be stored with the sign that puts it on the goal's side; blending from the
    // other sign would turn the long way round.
    EXPECT_GE(Dot(gFrontendCamera->startOrientation, gFrontendCameraPositions[3].orientation), 0.0f);
    const QUAT& start = gFrontendCameraPositions[2].orientation;
    const QUAT& goal = gFrontendCameraPositions[3].orientation;
    // The angle between two rotations is twice the arc cosine of the absolute dot product.
    // Rounding can push that just above 1, where acos gives NaN, so it is capped.
    const float fullAngle = 2.0f * std::acos(std::min(1.0f, std::fabs(Dot(start, goal))));
    float lastAngle = 0.0f;
    for (int frame = 0; frame < 60; frame++) {
        Frames(1, 1.0f / 60.0f);
        EXPECT_GE(Dot(camera_->quat, goal), 0.0f) << frame;
        // Every intermediate pose lies on the short arc: never turned further
        // from the start than the goal is.
        const float angle = 2.0f * std::acos(std::min(1.0f, std::fabs(Dot(camera_->quat, start)) /
                                                        std::sqrt(Dot(camera_->quat, camera_->quat))));
        // The angle was divided by the length of the camera's quaternion, so a blended pose need
        // not be of unit length. The 0.001 rad allows for rounding.
        EXPECT_LE(angle, fullAngle + 1e-3f) << frame;
        // The turn may not go backwards from one frame to the next either.
        EXPECT_GE(angle, lastAngle - 1e-3f) << frame;
        lastAngle = angle;
    }
    ExpectSameRotation(camera_->quat, goal, "arrived");
}

TEST_F(FrontendCamera, ReplacedViewpointsGetTheirOwnOrientation) {
    gFrontendCameraPositions[6].eye = VECTOR3{0.0f, -100.0f, 0.0f};
    gFrontendCameraPositions[6].lookAt = VECTOR3{100.0f, -100.0f, 0.0f};
    // The orientation is worked out from eye and lookAt, so it has to be refilled after they
    // change; otherwise the camera would arrive facing the old way.
    FillFrontendCameraOrientations();
    JumpFrontendCamera(1);
    MoveFrontendCamera(6);
    Frames(60, 1.0f / 60.0f);
    ExpectNear(camera_->pos, VECTOR3{0.0f, -100.0f, 0.0f}, 0.0f, "new eye");
    // Row 2 is the look direction: (100, -100, 0) minus (0, -100, 0) has only an x part, which is
    // 1 at unit length.
    EXPECT_NEAR(camera_->matrix.m[2][0], 1.0f, 1e-5f);   // looks along +x
}

} // namespace
