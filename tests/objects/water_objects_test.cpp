// Water volumes and splashes: the box, the registration with the camera in
// and out of the water, the world and model wobbles, and the splash's life.
#include "objects/water_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "level/models.h"
#include "level/world_file.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "physics/water_volumes.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "race/session_state.h"
#include "scene/model_draw.h"
#include "scene/world_callbacks.h"

namespace {

// Puts water volumes and splashes into a private world and compares what their handlers leave in
// meshes, models and object counts with values worked out here. The fixture swaps the global
// camera, clocks, meshes, type table and random states for its own and puts them back after each
// test. Volume tests make the volume and often a mesh, then run one frame: handlers register
// callbacks, and the update callbacks deform the mesh. Model tests run the render callbacks
// themselves, so a frame must come first to fill that list. The splash test calls its update
// handler directly, with a fixed frame time.
class WaterVolume : public testing::Test {
protected:
    void SetUp() override
    {
        // The table must be copied before the install call, or TearDown would put back the test's
        // entries and not the former ones.
        std::memcpy(savedTypes_, gObjectTypes, sizeof savedTypes_);
        InstallObjectTypeTable();
        ASSERT_EQ(InitObjectPool(), 1);
        savedCamera_ = gCurrentCamera;
        savedSplit_ = gSplitRaceActive;
        savedWall_ = gWallTimeMs;
        savedDt_ = gFrameDt;
        savedMeshes_ = gWorldMeshes;
        savedMeshCount_ = gWorldMeshCount;
        savedRandom_ = ks::gPresentationRandom.state;
        savedGameplay_ = ks::gGameplayRandom.state;
        camera_ = CAMERA{};
        camera_.pos = {5000, 5000, 5000};   // far from every box
        gCurrentCamera = &camera_;
        gSplitRaceActive = 0;
        gWallTimeMs = 12345;
        // Without a mesh the update callbacks have nothing to deform, so tests that only need the
        // render list can skip MakeMesh.
        gWorldMeshes = nullptr;
        gWorldMeshCount = 0;
        ClearWorldCallbacks();
    }
    void TearDown() override
    {
        // Objects are destroyed while the test's type table and camera are still in place; the
        // former globals come back after that.
        DestroyAllObjects();
        ClearWorldCallbacks();
        std::memcpy(gObjectTypes, savedTypes_, sizeof savedTypes_);
        gCurrentCamera = savedCamera_;
        gSplitRaceActive = savedSplit_;
        gWallTimeMs = savedWall_;
        gFrameDt = savedDt_;
        gWorldMeshes = savedMeshes_;
        gWorldMeshCount = savedMeshCount_;
        ks::gPresentationRandom.state = savedRandom_;
        ks::gGameplayRandom.state = savedGameplay_;
    }

    // A volume of half sizes (hx, hy, hz) around a centre, made as the level load makes it.
    static WORLD_OBJECT* Volume(VECTOR3 centre, int32_t hx, int32_t hy, int32_t hz)
    {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(hx, hy, hz, 0);
        WORLD_OBJECT* v = CreateObject(&centre, &gIdentityMatrix, OBJECT_TYPE_WATER_VOLUME, &record);
        EXPECT_NE(v, nullptr);
        return v;
    }
    // One world mesh over these rest positions; deformed positions start as garbage.
    void MakeMesh(const std::vector<VECTOR3>& points)
    {
        vertices_.assign(points.size(), WORLD_VERTEX{});
        mesh_ = WORLD_MESH{};
        // The bounds start inside out, so the first point sets both ends on every axis and a mesh
        // of one point gets a box of no size.
        mesh_.xmin = mesh_.ymin = mesh_.zmin = 1e9f;
        mesh_.xmax = mesh_.ymax = mesh_.zmax = -1e9f;
        for (size_t i = 0; i < points.size(); ++i) {
            WORLD_VERTEX& w = vertices_[i];
            w.pos[0] = points[i].x, w.pos[1] = points[i].y, w.pos[2] = points[i].z;
            // This mark lets a test tell a vertex that was reset to rest from one that was never
            // visited.
            w.deformed[0] = w.deformed[1] = w.deformed[2] = -777.0f;
            mesh_.xmin = std::fmin(mesh_.xmin, points[i].x), mesh_.xmax = std::fmax(mesh_.xmax, points[i].x);
            mesh_.ymin = std::fmin(mesh_.ymin, points[i].y), mesh_.ymax = std::fmax(mesh_.ymax, points[i].y);
            mesh_.zmin = std::fmin(mesh_.zmin, points[i].z), mesh_.zmax = std::fmax(mesh_.zmax, points[i].z);
        }
        // The mesh only borrows the vector's storage, so the pointer is taken after the assign
        // above, which may move it.
        mesh_.vertices = vertices_.data();
        mesh_.vertexCount = int16_t(points.size());
        gWorldMeshes = &mesh_;
        gWorldMeshCount = 1;
    }
    // The wobble offset of a rest position (x, z), with the world's lift or a model's share.
    static VECTOR3 Offset(float x, float z, float scale, float lift)
    {
        // The product is cut toward zero and made positive before the modulo. For (20, 13) it is
        // 260, and 260 % 9 = 8, so x, y and z use waves 8, 2 and 5. The waves are read as they
        // stand, so call this after the frame under test has run.
        const int64_t k = std::llabs(int64_t(std::trunc(x * z)));
        // The scale applies to the wave alone: world vertices pass 1 and 6, model vertices 0.2 and
        // 0.
        return {gWaterWobble[k % 9] * scale, gWaterWobble[(k + 3) % 9] * scale + lift, gWaterWobble[(k + 6) % 9] * scale};
    }
    VECTOR3 Deformed(int i) const { return {vertices_[i].deformed[0], vertices_[i].deformed[1], vertices_[i].deformed[2]}; }
    // The frame's volume handlers, then the world update list as the race update runs it.
    static void RunFrame()
    {
        // Entries left from an earlier frame would be run again and would spoil the counts that
        // tests check.
        ClearWorldCallbacks();
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->onFrame) o->onFrame(o);
        // Updates run only after every handler has had its turn, so overlapping volumes are all on
        // the list. The render list stays filled for tests that pass in a model.
        RunWorldUpdateCallbacks();
    }
    static void ExpectNear(VECTOR3 a, VECTOR3 b, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
        EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
    }

    // The global camera and mesh pointers aim at these members, which is why TearDown must restore
    // both before the fixture goes.
    CAMERA camera_{};
    WORLD_MESH mesh_{};
    std::vector<WORLD_VERTEX> vertices_;

private:
    OBJECT_TYPE savedTypes_[OBJECT_TYPE_COUNT];
    CAMERA* savedCamera_ = nullptr;
    uint8_t savedSplit_ = 0;
    uint32_t savedWall_ = 0;
    float savedDt_ = 0;
    WORLD_MESH* savedMeshes_ = nullptr;
    int32_t savedMeshCount_ = 0;
    uint32_t savedRandom_ = 0, savedGameplay_ = 0;
};

TEST_F(WaterVolume, TheBoxComesFromTheHalfSizesAndTheVolumeIsInvisibleAndSolidToNothing)
{
    WORLD_OBJECT* v = Volume({100, 200, 300}, 10, 20, 30);
    ASSERT_NE(v, nullptr);
    const WATER_VOLUME_DATA& box = WaterVolumeBox(v);
    // Each side is the centre less or plus the half size: 100 - 10 = 90 and 100 + 10 = 110.
    EXPECT_EQ(box.xmin, 90.0f);
    EXPECT_EQ(box.xmax, 110.0f);
    EXPECT_EQ(box.ymin, 180.0f);
    EXPECT_EQ(box.ymax, 220.0f);
    EXPECT_EQ(box.zmin, 270.0f);
    EXPECT_EQ(box.zmax, 330.0f);
    EXPECT_EQ(v->onFrame, UpdateWaterVolume);
    EXPECT_EQ(v->onDraw, nullptr);
    EXPECT_EQ(v->collisionClass, OBJECT_COLLIDE_NONE);
    EXPECT_EQ(v->body.worldCollide, 0);
    EXPECT_EQ(v->body.bodyCollide, 0);
}

// With one view the handler itself decides, and registers nothing when the camera is in the box.
// In split screen it registers wherever the camera is, and the callbacks decide when they run;
// hence the case with one entry in each list and no wobble. A camera exactly on a face counts as
// inside.
TEST_F(WaterVolume, SeenFromInsideNothingWobbles)
{
    struct Case {
        const char* what;
        bool split;
        VECTOR3 camera;
        int32_t registered;     // callbacks in each list
        bool wobbles;
    };
    const Case cases[] = {
        {"camera outside", false, {5000, 5000, 5000}, 1, true},
        {"camera inside", false, {0, 0, 0}, 0, false},
        {"camera on the face", false, {50, 0, 0}, 0, false},
        {"split screen, camera inside", true, {0, 0, 0}, 1, false},
        {"split screen, camera outside", true, {5000, 0, 0}, 1, true},
    };
    for (const Case& c : cases) {
        // The last case's volume has to go first, or it would register as well and the counts
        // would be too high.
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        Volume({0, 0, 0}, 50, 50, 50);
        // Both points lie in the box, so only the camera and the split setting can change the
        // result.
        MakeMesh({{10, 20, 30}, {-40, 0, 7}});
        gSplitRaceActive = c.split;
        camera_.pos = c.camera;
        RunFrame();
        EXPECT_EQ(gWorldUpdateCallbackCount, c.registered) << c.what;
        EXPECT_EQ(gWorldRenderCallbackCount, c.registered) << c.what;
        EXPECT_EQ((mesh_.deformState & 1) != 0, c.wobbles) << c.what;

        // A model drawn in the water wobbles under the same rule.
        MODEL model{};
        MODEL_VERTEX vertex{};
        vertex.pos[0] = 3, vertex.pos[1] = 4, vertex.pos[2] = 5;
        model.radius = 10;
        model.vertices = &vertex;
        model.vertexCount = 1;
        VECTOR3 at{0, 0, 0};
        MATRIX3 turn = gIdentityMatrix;
        uint16_t flags = 0;
        // The sphere of radius 10 at the volume's centre is wholly in the water, and the flags
        // start at 0, so a set bit can only come from this run.
        RunWorldRenderCallbacks(&model, &turn, &at, &flags);
        EXPECT_EQ((flags & MODEL_DRAW_DEFORMED) != 0, c.wobbles) << c.what;
    }
}

TEST_F(WaterVolume, OverlappingVolumesAddTheirOffsetsAndLifts)
{
    Volume({0, 0, 0}, 50, 50, 50);      // x -50..50
    Volume({60, 0, 0}, 50, 50, 50);     // x 10..110
    // The boxes share x 10 to 50, so x 20 is in both, -30 only in the first, 90 only in the second
    // and 200 in neither.
    const VECTOR3 both{20, 10, 13}, firstOnly{-30, 5, 9}, secondOnly{90, -7, 3}, neither{200, 0, 0};
    MakeMesh({both, firstOnly, secondOnly, neither});
    RunFrame();
    EXPECT_EQ(mesh_.deformState & 1, 1);
    ExpectNear(Deformed(0), both + Offset(both.x, both.z, 1, 6) + Offset(both.x, both.z, 1, 6), "inside both");
    EXPECT_NEAR(Deformed(0).y - both.y, 12.0f + 2.0f * Offset(both.x, both.z, 1, 0).y, 1e-4f) << "the lift twice";
    ExpectNear(Deformed(1), firstOnly + Offset(firstOnly.x, firstOnly.z, 1, 6), "first only");
    // The first volume's pass misses this vertex but must still replace the -777 with the rest
    // position, as the second volume adds to what it finds there.
    ExpectNear(Deformed(2), secondOnly + Offset(secondOnly.x, secondOnly.z, 1, 6), "second only, from rest");
    ExpectNear(Deformed(3), neither, "outside both, at rest");

    // The next frame starts again from rest: nothing piles up.
    gWallTimeMs += 16;
    // The wave has moved on with the clock, and the expected offset is taken from the new wave
    // after this call.
    RunFrame();
    ExpectNear(Deformed(1), firstOnly + Offset(firstOnly.x, firstOnly.z, 1, 6), "the next frame");
}

TEST_F(WaterVolume, AVertexOnAFaceOfTheBoxIsInWater)
{
    Volume({0, 0, 0}, 50, 40, 30);
    // Six points have a zero product and share waves 0, 3 and 6. The corner gives 50 * 30 = 1500,
    // and 1500 % 9 = 6, so it uses waves 6, 0 and 3.
    const VECTOR3 points[] = {{50, 0, 0}, {-50, 0, 0}, {0, 40, 0}, {0, -40, 0}, {0, 0, 30}, {0, 0, -30},
                              {50, 40, 30}, {50.01f, 0, 0}};
    MakeMesh(std::vector<VECTOR3>(std::begin(points), std::end(points)));
    RunFrame();
    for (int i = 0; i < 7; ++i)
        ExpectNear(Deformed(i), points[i] + Offset(points[i].x, points[i].z, 1, 6), "on a face, edge or corner");
    ExpectNear(Deformed(7), points[7], "just outside");
}

// Meshes are picked by their bounding box, with touching included: x 50 meets the face at 50, x 60
// does not.
TEST_F(WaterVolume, AMeshThatOnlyTouchesTheBoxIsVisitedAndOneAwayIsNot)
{
    Volume({0, 0, 0}, 50, 50, 50);
    MakeMesh({{50, 0, 0}, {80, 0, 0}});   // its box starts on the volume's face
    RunFrame();
    EXPECT_EQ(mesh_.deformState & 1, 1);
    MakeMesh({{60, 0, 0}, {80, 0, 0}});
    RunFrame();
    EXPECT_EQ(mesh_.deformState, 0);
    // A skipped mesh is not even reset to rest, so its deformed positions mean nothing while the
    // state bit is clear.
    EXPECT_EQ(vertices_[0].deformed[0], -777.0f) << "a mesh beside the water is not touched";
}

TEST_F(WaterVolume, AModelTouchingTheBoxKeepsItsOutsideVerticesAtRest)
{
    WORLD_OBJECT* v = Volume({0, 0, 0}, 50, 50, 50);
    RunFrame();
    ASSERT_EQ(gWorldRenderCallbackCount, 1);
    ASSERT_EQ(gWorldRenderCallbacks[0].object, v);

    MODEL model{};
    MODEL_VERTEX vertices[3]{};
    // At x 60 these stand at 51, 55 and 70, all past the face at 50. At x 55 they stand at 46, 50
    // and 65, so the second is in by lying on the face.
    const VECTOR3 local[3] = {{-9, 0, 0}, {-5, 2, 3}, {10, 0, 0}};   // radius 10
    for (int i = 0; i < 3; ++i) {
        vertices[i].pos[0] = local[i].x, vertices[i].pos[1] = local[i].y, vertices[i].pos[2] = local[i].z;
        vertices[i].altPos[0] = vertices[i].altPos[1] = vertices[i].altPos[2] = 999.0f;
    }
    model.radius = 10;
    model.vertices = vertices;
    model.vertexCount = 3;
    MATRIX3 turn = gIdentityMatrix;

    // The sphere at x 60 touches the face at 50: processed, but no vertex is in.
    VECTOR3 at{60, 0, 0};
    uint16_t flags = 0;
    RunWorldRenderCallbacks(&model, &turn, &at, &flags);
    EXPECT_EQ(flags & MODEL_DRAW_DEFORMED, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vertices[i].altPos[0], local[i].x) << "reset to rest " << i;

    // At x 55 the first two vertices are in: a fifth of the wave, no lift.
    at = {55, 0, 0};
    RunWorldRenderCallbacks(&model, &turn, &at, &flags);
    EXPECT_NE(flags & MODEL_DRAW_DEFORMED, 0);
    for (int i = 0; i < 2; ++i) {
        const VECTOR3 got{vertices[i].altPos[0], vertices[i].altPos[1], vertices[i].altPos[2]};
        // The expected wave comes from the model's own coordinates: -5 * 3 gives 15, and 15 % 9 =
        // 6, so the second vertex uses waves 6, 0 and 3.
        ExpectNear(got, local[i] + Offset(local[i].x, local[i].z, 0.2f, 0), "inside");
    }
    EXPECT_EQ(vertices[2].altPos[0], 10.0f);

    // A sphere clear of the box leaves everything as it was.
    vertices[2].altPos[0] = 999.0f;
    at = {70.5f, 0, 0};
    flags = 0;
    RunWorldRenderCallbacks(&model, &turn, &at, &flags);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(vertices[2].altPos[0], 999.0f);
}

TEST_F(WaterVolume, TheWaveFollowsTheWallClock)
{
    Volume({0, 0, 0}, 50, 50, 50);
    gWallTimeMs = 1000;
    RunFrame();
    // Each wave has its own speed: at 1000 ms wave 0 is at 5 radians and wave 8 at 1000 / 280,
    // about 3.57. The height of 6 equals the world's lift, so a world vertex in one volume moves 0
    // to 12 in y.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(gWaterWobble[i], 6.0f * std::sin(1000.0f / (200.0f + 10.0f * i)), 1e-5f);
}

TEST_F(WaterVolume, ASplashGoesInTheFrameItsSlowestSheetReachesTheEnd)
{
    const VECTOR3 at{10, 20, 30};
    const uint32_t gameplay = ks::gGameplayRandom.state;
    WORLD_OBJECT* splash = CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_SPLASH, nullptr);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay) << "a splash is only looked at";
    SPLASH_DATA& d = *static_cast<SPLASH_DATA*>(splash->data);
    EXPECT_EQ(d.liveCount, SPLASH_PARTICLE_COUNT);
    for (const SPLASH_PARTICLE& p : d.particles) {
        EXPECT_GE(p.frameRate, 16.0f);
        EXPECT_LE(p.frameRate, 24.0f);
        // The sheet stands on the ground (its lower edge at the splash's height) and rises from it.
        EXPECT_FLOAT_EQ(p.corners[2].y, at.y);
        // Up is negative y, so an upper corner at least 32 above the ground has a y smaller by 32
        // or more.
        EXPECT_LE(p.corners[0].y, at.y - 32.0f + 1e-3f);
        EXPECT_LT(p.velocities[0].y, 0.0f) << "thrown upward";
    }
    for (SPLASH_PARTICLE& p : d.particles) p.frameRate = 24.0f;
    // A sheet ends at frame 16. At 24 frames a second the others gain 1.5 per update and end in
    // the eleventh; this one gains exactly 1 and needs all sixteen.
    d.particles[7].frameRate = 16.0f;   // the slowest

    gFrameDt = 1.0f / 16.0f;   // the slowest sheet ages one frame per update
    for (int frame = 1; frame <= 15; ++frame) {
        UpdateSplash(splash);
        ASSERT_EQ(splash->onFrame, UpdateSplash) << "gone early at frame " << frame;
    }
    EXPECT_EQ(d.liveCount, 1);
    EXPECT_EQ(gObjectCount, 1);
    // This call destroys the splash from within its own handler, so neither the object nor its
    // data may be read afterwards.
    UpdateSplash(splash);
    EXPECT_EQ(gObjectCount, 0) << "the sixteenth frame, one second in";
}

} // namespace
