// The shockwave: its launch, the lift of the cars it passes, the trail on
// fixed marks of its path, the stop and lifetime rules with the shrinking
// warp, and the four world warps (shockwave and blast) on world meshes,
// mirror vertices and drawn models.
#include "objects/shockwave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "level/models.h"
#include "objects/bomb.h"
#include "level/world_file.h"
#include "objects/sparks.h"
#include "objects/world_warps.h"
#include "scene/model_draw.h"
#include "scene/world_callbacks.h"
#include "weapon_fixture.h"

namespace {

class Shockwave : public WeaponFixture {
protected:
    void SetUp() override
    {
        WeaponFixture::SetUp();
        ResetSparks();
        ClearWorldCallbacks();
        savedMeshes_ = gWorldMeshes;
        savedMeshCount_ = gWorldMeshCount;
        gWorldMeshes = nullptr;
        gWorldMeshCount = 0;
    }
    void TearDown() override
    {
        ClearWorldCallbacks();
        ResetSparks();
        gWorldMeshes = savedMeshes_;
        gWorldMeshCount = savedMeshCount_;
        WeaponFixture::TearDown();
    }

    // A shockwave fired by `p` (the player's car at its place, looking along +z).
    static WORLD_OBJECT* Fire(PLAYER_SLOT* p)
    {
        const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, 0);
        return CreateObject(&p->body->body.pos, &p->body->body.matrix, OBJECT_TYPE_SHOCKWAVE, &record);
    }
    static SHOCKWAVE& Data(WORLD_OBJECT* o) { return *static_cast<SHOCKWAVE*>(o->data); }
    static bool Alive(WORLD_OBJECT* o) { return o->prev ? o->prev->next == o : gObjectList == o; }
    // One frame of the shockwave with its callback lists emptied first.
    static void Frame(WORLD_OBJECT* o)
    {
        ClearWorldCallbacks();
        UpdateShockwave(o);
    }

private:
    WORLD_MESH* savedMeshes_ = nullptr;
    int32_t savedMeshCount_ = 0;
};

TEST_F(Shockwave, LeavesFromTheWeaponPointAlongTheLookRow)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {100, -20, 300});
    p->car.weapons = {0, -10, 80};
    MATRIX3 turned;
    RotationMatrixY(&turned, 0.25f);   // looking along +x
    p->body->body.matrix = turned;
    WORLD_OBJECT* o = Fire(p);
    ASSERT_NE(o, nullptr);
    const VECTOR3 look = MatrixRow(turned, 2), up = MatrixRow(turned, 1);
    const VECTOR3 expected = VECTOR3{100, -20, 300} + look * 80.0f + up * -10.0f;
    EXPECT_NEAR(o->body.pos.x, expected.x, 1e-3f);
    EXPECT_NEAR(o->body.pos.y, expected.y, 1e-3f);
    EXPECT_NEAR(o->body.pos.z, expected.z, 1e-3f);
    EXPECT_NEAR(o->body.vel.x, look.x * 6000.0f, 1e-2f);
    EXPECT_NEAR(o->body.vel.z, look.z * 6000.0f, 1e-2f);
    EXPECT_EQ(o->owner, p);
    EXPECT_EQ(Data(o).moving, 1);
    EXPECT_EQ(Data(o).radius, 1024.0f);
    EXPECT_EQ(o->collisionClass, OBJECT_COLLIDE_BODY);
    EXPECT_EQ(o->body.bodyCollide, 0);
    EXPECT_EQ(o->body.shape.sphereCount, 1);
    EXPECT_EQ(o->body.linDamping, 0.0f);
    ASSERT_NE(o->lights[0], nullptr);
    EXPECT_EQ(o->lights[0]->blue, 128);
    EXPECT_EQ(o->lights[0]->reach, 1024.0f);
    EXPECT_EQ(SoundCount(31), 1);   // the launch
    // Without a player nothing is made.
    const OBJECT_INIT_RECORD nobody = PlayerObjectRecord(nullptr, 0);
    EXPECT_EQ(CreateObject(&expected, &gIdentityMatrix, OBJECT_TYPE_SHOCKWAVE, &nobody), nullptr);
}

TEST_F(Shockwave, LiftsTheCarsInAFlattenedEllipsoid)
{
    const struct {
        VECTOR3 offset;
        float factor;
    } cases[] = {
        {{0, -50, 0}, 0.75f},    // 50 above the path: q = 250,000
        {{0, 50, 0}, 0.75f},     // and 50 below
        {{0, -101, 0}, 0.0f},    // 101 above: outside
        {{0, -100, 0}, 0.0f},    // on the rim
        {{500, 0, 0}, 0.75f},    // 500 to the side
        {{0, 0, -999}, 1.0f - 0.998001f},
        {{0, 0, 0}, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ShockwaveLiftFactor(c.offset), c.factor, 1e-6f) << c.offset.x << " " << c.offset.y << " " << c.offset.z;

    // In a step: a car 50 above gets 0.75 of the lift and the roll, one 101
    // above nothing, and the owner inside the ellipsoid never anything.
    PLAYER_SLOT* owner = AddPlayer(PLAYER_LOCAL, {0, 0, 0});
    PLAYER_SLOT* above = AddPlayer(PLAYER_CPU, {0, -50, 2000});
    PLAYER_SLOT* high = AddPlayer(PLAYER_CPU, {0, -101, 2000});
    for (PLAYER_SLOT* p : {owner, above, high}) p->body->body.inertia = MATRIX3{{{300, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    WORLD_OBJECT* o = Fire(owner);
    ASSERT_NE(o, nullptr);
    o->body.pos = {0, 0, 2000};
    o->body.vel = {0, 0, 0};   // it stays where it is for the step
    owner->body->body.pos = {0, 0, 2010};
    gFrameDt = 0.008f;
    MoveShockwave(o);
    const RIGID_BODY& a = above->body->body;
    EXPECT_NEAR(a.impulse.y, -0.75f * 2.0f * 4500.0f * 0.008f, 1e-3f);   // upward: +Y is down
    EXPECT_NEAR(a.angImpulse.z, 0.75f * 300.0f * 100.0f * 0.008f, 1e-3f); // about its own look row
    EXPECT_EQ(a.angImpulse.x, 0.0f);
    EXPECT_EQ(high->body->body.impulse.y, 0.0f);
    EXPECT_EQ(owner->body->body.impulse.y, 0.0f);
    EXPECT_EQ(owner->body->body.angImpulse.z, 0.0f);
}

TEST_F(Shockwave, TrailSparksFallOnFixedMarksOfThePath)
{
    // 200 a second whatever the frame rate, and the first of a frame's
    // sparks where the path crossed its 5 ms mark.
    for (const int fps : {30, 60, 144, 1000}) {
        ResetSparks();
        PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
        WORLD_OBJECT* o = Fire(p);
        ASSERT_NE(o, nullptr);
        gFrameDt = 1.0f / float(fps);
        for (int f = 0; f < fps; ++f) Frame(o);
        EXPECT_NEAR(gSparkCount, 200, 1) << fps;
        EXPECT_EQ(gSparkTypeCounts[13], gSparkCount) << fps;
        DestroyObject(o);
    }
    ResetSparks();
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    WORLD_OBJECT* o = Fire(p);
    ASSERT_NE(o, nullptr);
    o->body.pos = {0, 0, 1000};
    gFrameDt = 0.0125f;   // 2.5 marks: two sparks, half a mark carried
    Frame(o);
    ASSERT_EQ(gSparkCount, 2);
    // Sparks at (total - 1) / 200 and (total - 2) / 200 s behind: 1.5 and 0.5
    // marks of 30 units, each 6.4 units off the path.
    const float behind[2] = {45.0f, 15.0f};
    for (int i = 0; i < 2; ++i) {
        const SPARK& s = gSparks[i];
        EXPECT_NEAR(s.position.z, 1000.0f - behind[i], 1e-2f) << i;
        EXPECT_NEAR(std::hypot(s.position.x, s.position.y), 6.4f, 1e-2f) << i;
        EXPECT_NEAR(std::hypot(s.velocity.x, s.velocity.y), 64.0f, 1e-2f) << i;
        EXPECT_NEAR(s.velocity.z, 0.0f, 1e-4f) << i;
    }
    EXPECT_NEAR(Data(o).emissionCarry, 0.5, 1e-6);
}

TEST_F(Shockwave, StopsAfterItsGraceOrItsLifetimeAndItsWarpShrinksAway)
{
    // dt 1/64 s: ages are exact. A shot into a wall stands still; it bursts on
    // the first frame past 0.25 s, an unhindered one at 2 s, and each is gone
    // 0.25 s (16 frames of 64 units of radius) after its burst.
    const struct {
        const char* what;
        float speed;
        int burstFrame;
    } cases[] = {
        {"into a wall", 0.0f, 17},
        {"just at the threshold", 1500.0f, 128},
        {"unhindered", 6000.0f, 128},
    };
    gFrameDt = 1.0f / 64.0f;
    for (const auto& c : cases) {
        ResetSparks();
        PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
        WORLD_OBJECT* o = Fire(p);
        ASSERT_NE(o, nullptr);
        LIGHT* light = o->lights[0];
        ASSERT_NE(light, nullptr);
        int frame = 0;
        while (Data(o).moving && frame < 1000) {
            o->body.vel = {0, 0, c.speed};
            Frame(o);
            ++frame;
        }
        EXPECT_EQ(frame, c.burstFrame) << c.what;
        EXPECT_EQ(o->loopSound, nullptr) << c.what;
        EXPECT_EQ(gSparkTypeCounts[14], 128) << c.what;   // the burst ring
        for (int after = 1; after <= 16; ++after) {
            Frame(o);
            ASSERT_TRUE(Alive(o)) << c.what << " " << after;
            EXPECT_EQ(Data(o).radius, 1024.0f - 64.0f * float(after)) << c.what;
            EXPECT_EQ(light->blue, int32_t(std::lround(Data(o).radius * 0.125f))) << c.what;
            EXPECT_EQ(gWorldUpdateCallbackCount, 1);   // it warps until its radius is gone
        }
        Frame(o);
        EXPECT_FALSE(Alive(o)) << c.what;
        EXPECT_EQ(light->flags, 0) << c.what;   // its light went back
    }
}

TEST_F(Shockwave, RegistersItsWarpWithItsBoxEveryFrame)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    WORLD_OBJECT* o = Fire(p);
    ASSERT_NE(o, nullptr);
    o->body.pos = {10, 20, 30};
    gFrameDt = 0.01f;
    Frame(o);
    ASSERT_EQ(gWorldUpdateCallbackCount, 1);
    ASSERT_EQ(gWorldRenderCallbackCount, 1);
    EXPECT_EQ(gWorldUpdateCallbacks[0].fn, WarpWorldForShockwave);
    EXPECT_EQ(gWorldRenderCallbacks[0].fn, WarpMeshForShockwave);
    EXPECT_EQ(gWorldUpdateCallbacks[0].object, o);
    const BOUND_BOX& b = Data(o).warpBox;
    EXPECT_EQ(b.xmin, 10.0f - 1024.0f);
    EXPECT_EQ(b.ymax, 20.0f + 1024.0f);
    EXPECT_EQ(b.zmax, 30.0f + 1024.0f);
    EXPECT_EQ(Data(o).lastPosition.z, 30.0f);
    // Full lists drop it silently.
    WORLD_OBJECT others[WORLD_CALLBACK_LIMIT] = {};
    ClearWorldCallbacks();
    for (WORLD_OBJECT& other : others) AddWorldUpdateCallback(WarpWorldForShockwave, &other);
    UpdateShockwave(o);
    EXPECT_EQ(gWorldUpdateCallbackCount, WORLD_CALLBACK_LIMIT);
    EXPECT_EQ(gWorldRenderCallbackCount, 1);
}

// --- The warps -------------------------------------------------------------------

// A world mesh of loose vertices (no polygons), with mirror vertices that
// reflect the first ones.
struct TEST_MESH {
    std::vector<WORLD_VERTEX> vertices;
    std::vector<WORLD_VERTEX> mirrors;
    WORLD_MESH mesh{};

    explicit TEST_MESH(const std::vector<VECTOR3>& points, int mirrorCount = 0)
    {
        vertices.resize(points.size());
        BOUND_BOX box = kEmptyBox;
        for (size_t i = 0; i < points.size(); ++i) {
            const VECTOR3 p = points[i];
            vertices[i].pos[0] = p.x, vertices[i].pos[1] = p.y, vertices[i].pos[2] = p.z;
            box = {std::min(box.xmin, p.x), std::max(box.xmax, p.x), std::min(box.ymin, p.y),
                   std::max(box.ymax, p.y), std::min(box.zmin, p.z), std::max(box.zmax, p.z)};
        }
        mirrors.resize(size_t(mirrorCount));
        for (int i = 0; i < mirrorCount; ++i) {
            mirrors[i].pos[0] = points[i].x;
            mirrors[i].pos[1] = 200.0f - points[i].y;   // reflected in y = 100
            mirrors[i].pos[2] = points[i].z;
            mirrors[i].mirrorSource = &vertices[i];
        }
        mesh.vertices = vertices.data();
        mesh.vertexCount = int16_t(vertices.size());
        mesh.mirrorVertices = mirrors.data();
        mesh.mirrorVertexCount = int16_t(mirrors.size());
        mesh.xmin = box.xmin, mesh.xmax = box.xmax, mesh.ymin = box.ymin, mesh.ymax = box.ymax;
        mesh.zmin = box.zmin, mesh.zmax = box.zmax;
        const VECTOR3 c{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2, (box.zmin + box.zmax) / 2};
        mesh.centre[0] = c.x, mesh.centre[1] = c.y, mesh.centre[2] = c.z;
        float r = 0.0f;
        for (const VECTOR3& p : points) r = std::max(r, VectorLength(p - c));
        mesh.radius = r;
    }
    VECTOR3 Deformed(int i) const { return {vertices[i].deformed[0], vertices[i].deformed[1], vertices[i].deformed[2]}; }
    VECTOR3 MirrorDeformed(int i) const { return {mirrors[i].deformed[0], mirrors[i].deformed[1], mirrors[i].deformed[2]}; }
};

WORLD_WARP Pull(VECTOR3 centre, float radius = 1024.0f)
{
    return WORLD_WARP{WORLD_WARP_PULL, centre, radius, 0.0f,
                      {centre.x - radius, centre.x + radius, centre.y - radius, centre.y + radius, centre.z - radius,
                       centre.z + radius}};
}

void ExpectNear(VECTOR3 a, VECTOR3 b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(WorldWarps, TheShockwavePullsPointsInReachTowardItsCentre)
{
    const WORLD_WARP warp = Pull({0, 0, 0});
    const struct {
        const char* what;
        VECTOR3 point;
        VECTOR3 expected;
    } cases[] = {
        {"at the centre", {0, 0, 0}, {0, 0, 0}},
        {"exactly at the radius", {1024, 0, 0}, {1024, 0, 0}},
        {"beyond the radius", {0, 0, -1500}, {0, 0, -1500}},
        {"near: half its distance", {10, 0, 0}, {5, 0, 0}},
        {"far: a tenth of what is left", {0, 1000, 0}, {0, 997.6f, 0}},
        {"where both limits meet", {0, 0, 1024.0f / 6.0f}, {0, 0, 1024.0f / 12.0f}},
    };
    for (const auto& c : cases) ExpectNear(WarpPoint(warp, c.point), c.expected, 1e-3f, c.what);
}

TEST(WorldWarps, TheBlastPushesAShellSixtyFourThickWithItsStrengthFallingToZero)
{
    // Radius 300: points at 300 move out by 64 k, at 300 -+ 32 by 32 k, at
    // 300 -+ 64 and beyond not at all; k = (0.5 - age) * 2.
    const struct {
        float age;
        float k;
    } ages[] = {{0.0f, 1.0f}, {0.25f, 0.5f}, {0.5f, 0.0f}};
    const struct {
        float d;
        float push;   // at k = 1
    } points[] = {{300, 64}, {268, 32}, {332, 32}, {236, 0}, {364, 0}, {100, 0}, {400, 0}, {0, 0}};
    for (const auto& a : ages) {
        BOMB_BLAST_WARP head{};
        head.timer = a.age;
        head.radius = 300.0f;
        head.centre = {50, 60, 70};
        head.warpBox = {50 - 364, 50 + 364, 60 - 364, 60 + 364, 70 - 364, 70 + 364};
        WORLD_OBJECT bomb{};
        bomb.data = &head;
        const WORLD_WARP warp = BlastWarp(&bomb);
        EXPECT_EQ(warp.kind, WORLD_WARP_SHELL);
        EXPECT_FLOAT_EQ(warp.strength, a.k);
        for (const auto& p : points) {
            const VECTOR3 at = head.centre + VECTOR3{0, 0, p.d};
            const VECTOR3 moved = WarpPoint(warp, at);
            EXPECT_NEAR(moved.z - at.z, p.push * a.k, 1e-3f) << "age " << a.age << " d " << p.d;
            EXPECT_EQ(moved.x, at.x);
        }
    }
}

// A viewed replay runs no object updates: the warps of the shockwaves and of
// the bombs in the first half second of their blast are registered for the
// objects as shown, in list order, with their boxes.
TEST(WorldWarps, TheShownShockwavesAndYoungBlastsAreRegisteredWithTheirBoxes)
{
    SHOCKWAVE wave{};
    wave.radius = 500.0f;
    BOMB_BLAST_WARP young{}, old{}, fuse{};
    young.timer = 0.2f;
    young.radius = 100.0f;
    young.centre = {1, 2, 3};
    old.timer = 0.5f;
    fuse.timer = 0.1f;
    WORLD_OBJECT objects[5] = {};
    objects[0].type = OBJECT_TYPE_SHOCKWAVE;
    objects[0].data = &wave;
    objects[0].body.pos = {10, 20, 30};
    objects[1].type = OBJECT_TYPE_BOMB;
    objects[1].data = &young;
    objects[1].onDraw = DrawBombBlast;
    objects[2].type = OBJECT_TYPE_BOMB;   // exploding for half a second: no more warp
    objects[2].data = &old;
    objects[2].onDraw = DrawBombBlast;
    objects[3].type = OBJECT_TYPE_BOMB;   // still burning its fuse
    objects[3].data = &fuse;
    objects[4].type = OBJECT_TYPE_SHOCKWAVE;   // no data
    for (int i = 0; i < 4; i++) objects[i].next = &objects[i + 1];
    WORLD_OBJECT* const savedList = gObjectList;
    gObjectList = &objects[0];
    ClearWorldCallbacks();
    RegisterShownWarps();
    gObjectList = savedList;

    ASSERT_EQ(gWorldUpdateCallbackCount, 2);
    ASSERT_EQ(gWorldRenderCallbackCount, 2);
    EXPECT_EQ(gWorldUpdateCallbacks[0].fn, WarpWorldForShockwave);
    EXPECT_EQ(gWorldRenderCallbacks[0].fn, WarpMeshForShockwave);
    EXPECT_EQ(gWorldUpdateCallbacks[0].object, &objects[0]);
    EXPECT_EQ(gWorldUpdateCallbacks[1].fn, WarpWorldForBlast);
    EXPECT_EQ(gWorldRenderCallbacks[1].fn, WarpMeshForBlast);
    EXPECT_EQ(gWorldRenderCallbacks[1].object, &objects[1]);
    EXPECT_EQ(wave.warpBox.xmin, 10.0f - 500.0f);
    EXPECT_EQ(wave.warpBox.zmax, 30.0f + 500.0f);
    EXPECT_EQ(young.warpBox.xmin, 1.0f - 164.0f);
    EXPECT_EQ(young.warpBox.ymax, 2.0f + 164.0f);
    ClearWorldCallbacks();
}

// The start of a frame's scene: the draw list holds every mesh in order and
// the two per-frame words of each mesh are cleared.
TEST(WorldWarps, TheDrawListIsRebuiltWithEveryMeshAndItsFrameWordsCleared)
{
    WORLD_MESH meshes[3] = {};
    WORLD_MESH* list[3] = {};
    for (WORLD_MESH& m : meshes) {
        m.lit = 1;
        m.deformState = 1;
    }
    WORLD_MESH* const savedMeshes = gWorldMeshes;
    WORLD_MESH** const savedList = gWorldDrawList;
    const int32_t savedCount = gWorldMeshCount;
    gWorldMeshes = meshes;
    gWorldDrawList = list;
    gWorldMeshCount = 3;
    ResetWorldDrawList();
    gWorldMeshes = savedMeshes;
    gWorldDrawList = savedList;
    gWorldMeshCount = savedCount;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(list[i], &meshes[i]);
        EXPECT_EQ(meshes[i].lit, 0);
        EXPECT_EQ(meshes[i].deformState, 0);
    }
}

TEST_F(Shockwave, WorldMeshesWarpFromRestFirstAndCompoundAfter)
{
    // Two shockwaves over one mesh in one frame: the second pulls the already
    // pulled vertices further; mirror vertices move as their sources do.
    TEST_MESH near({{100, 0, 0}, {300, 0, 0}, {600, 0, 0}, {900, 0, 0}}, 2);
    TEST_MESH far({{5000, 0, 0}, {5200, 0, 0}});
    WORLD_MESH meshes[2] = {};
    meshes[0] = near.mesh;
    meshes[1] = far.mesh;
    gWorldMeshes = meshes;
    gWorldMeshCount = 2;
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    WORLD_OBJECT* a = Fire(p);
    WORLD_OBJECT* b = Fire(p);
    ASSERT_TRUE(a && b);
    a->body.pos = {0, 0, 0};
    b->body.pos = {1000, 0, 0};
    Frame(a);
    UpdateShockwave(b);   // same frame: both registered
    ASSERT_EQ(gWorldUpdateCallbackCount, 2);
    RunWorldUpdateCallbacks();

    const WORLD_WARP wa = Pull(a->body.pos), wb = Pull(b->body.pos);
    for (int i = 0; i < 4; ++i) {
        const VECTOR3 rest{near.vertices[i].pos[0], 0, 0};
        const VECTOR3 once = WarpPoint(wa, rest);
        const VECTOR3 twice = WarpPoint(wb, once);
        ExpectNear(VECTOR3{meshes[0].vertices[i].deformed[0], 0, 0}, twice, 1e-3f, "compounded");
        EXPECT_NE(twice.x, once.x);
    }
    for (int i = 0; i < 2; ++i) {
        const VECTOR3 rest{near.vertices[i].pos[0], 0, 0};
        const VECTOR3 once = WarpPoint(wa, rest);
        const float moved = WarpPoint(wb, once).x - rest.x;
        EXPECT_NEAR(near.mirrors[i].deformed[0], near.mirrors[i].pos[0] + moved, 1e-3f) << i;
        EXPECT_EQ(near.mirrors[i].deformed[1], near.mirrors[i].pos[1]) << i;
    }
    EXPECT_EQ(meshes[0].deformState & 1, 1);
    EXPECT_EQ(meshes[1].deformState, 0);   // out of reach: not looked at

    // The next frame starts from rest: only b is still registered.
    ClearWorldCallbacks();
    UpdateShockwave(b);
    RunWorldUpdateCallbacks();
    for (int i = 0; i < 4; ++i) {
        const VECTOR3 rest{near.vertices[i].pos[0], 0, 0};
        EXPECT_NEAR(meshes[0].vertices[i].deformed[0], WarpPoint(wb, rest).x, 1e-3f) << i;
    }
}

TEST_F(Shockwave, MeshesOutsideTheBoxOrTheSphereAreNotLookedAt)
{
    // The box overlaps (corner), but the distance test fails; touching boxes count.
    const struct {
        const char* what;
        std::vector<VECTOR3> points;
        bool reached;
    } cases[] = {
        {"inside", {{0, 0, 100}, {0, 0, 200}}, true},
        {"box corner, sphere beyond", {{1000, 1000, 1000}, {1020, 1020, 1020}}, false},
        {"touching the box", {{1024, 0, 0}, {1100, 0, 0}}, true},
        {"apart", {{1025, 0, 0}, {1100, 0, 0}}, false},
    };
    const WORLD_WARP warp = Pull({0, 0, 0});
    for (const auto& c : cases) {
        TEST_MESH m(c.points);
        EXPECT_EQ(WarpWorldMesh(warp, &m.mesh), c.reached) << c.what;
        EXPECT_EQ(m.mesh.deformState, c.reached ? 1 : 0) << c.what;
    }
}

TEST_F(Shockwave, ModelsWarpInTheirOwnAxesAndFillTheShaderWarpWhenAlone)
{
    MODEL_VERTEX vertices[2] = {};
    vertices[0].pos[0] = 10.0f;    // model x
    vertices[1].pos[2] = 50.0f;    // model z
    MODEL model{};
    model.vertexCount = 2;
    model.vertices = vertices;
    model.radius = 60.0f;
    model.xmin = -60, model.xmax = 60, model.ymin = -60, model.ymax = 60, model.zmin = -60, model.zmax = 60;

    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    WORLD_OBJECT* a = Fire(p);
    WORLD_OBJECT* b = Fire(p);
    ASSERT_TRUE(a && b);
    a->body.pos = {1000, 0, 500};   // 500 along the x of the model turned a quarter about y
    Frame(a);
    MATRIX3 turn;
    RotationMatrixY(&turn, 0.25f);
    VECTOR3 at{1000, 0, 0};
    const VECTOR3 local = WorldToLocal(turn, a->body.pos - at);
    uint16_t flags = 0;
    RunWorldRenderCallbacks(&model, &turn, &at, &flags);
    EXPECT_EQ(flags, MODEL_DRAW_DEFORMED);
    const float expectedWarp[8] = {local.x, local.y, local.z, 1024.0f, 1.0f, 0.1f, 0.5f, 0.0f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(gModelWarp[i], expectedWarp[i], 1e-3f) << i;
    const WORLD_WARP inModel = Pull(local);
    for (int i = 0; i < 2; ++i) {
        const VECTOR3 rest{vertices[i].pos[0], vertices[i].pos[1], vertices[i].pos[2]};
        ExpectNear(VECTOR3{vertices[i].altPos[0], vertices[i].altPos[1], vertices[i].altPos[2]},
                   WarpPoint(inModel, rest), 1e-3f, "from rest");
    }

    // A second shockwave: no shader warp, and the positions move on from the
    // deformed ones.
    std::fill(std::begin(gModelWarp), std::end(gModelWarp), 0.0f);
    b->body.pos = {1000, 0, -300};
    UpdateShockwave(b);
    ASSERT_EQ(gWorldRenderCallbackCount, 2);
    flags = 0;
    RunWorldRenderCallbacks(&model, &turn, &at, &flags);
    EXPECT_FALSE(ModelWarpEnabled());
    const WORLD_WARP second = Pull(WorldToLocal(turn, b->body.pos - at));
    for (int i = 0; i < 2; ++i) {
        const VECTOR3 rest{vertices[i].pos[0], vertices[i].pos[1], vertices[i].pos[2]};
        ExpectNear(VECTOR3{vertices[i].altPos[0], vertices[i].altPos[1], vertices[i].altPos[2]},
                   WarpPoint(second, WarpPoint(inModel, rest)), 1e-3f, "compounded");
    }

    // A model out of reach is left alone.
    ClearWorldCallbacks();
    UpdateShockwave(a);
    VECTOR3 away{5000, 0, 0};
    flags = 0;
    RunWorldRenderCallbacks(&model, &turn, &away, &flags);
    EXPECT_EQ(flags, 0);
}

} // namespace
