// Sparks: the pool and its reservation, refused kinds, the presentation
// stream, ageing under camera boxes and freezing, fields and drag, collisions
// with hull bodies and world polygons (indexed and by full scan), and the
// verification switch that compares the two.
#include "objects/sparks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "objects/objects_services.h"
#include "objects/spark_index.h"
#include "spark_fixture.h"
#include "generated_content.h"
#include "test_support.h"
#include "physics/collision_file_load.h"

namespace {

using Sparks = kstest::SparkTest;

const VECTOR3 kOrigin{0, 0, 0};

SPARK* Make(int32_t type, VECTOR3 at = {0, 0, 0}, VECTOR3 velocity = {0, 0, 0}, float spread = 0.0f,
            uint64_t mask = 0)
{
    return CreateSpark(type, &at, spread, &velocity, mask);
}

int32_t Row(const SPARK* s) { return int32_t(s->type - gSparkTypes); }

// Sets the KESTRUNE_VERIFY_SPARKS switch for the lifetime of the object.
class VerifySwitch {
public:
    VerifySwitch()
    {
        setenv("KESTRUNE_VERIFY_SPARKS", "1", 1);
        ResetSparkVerifySwitch();
    }
    ~VerifySwitch()
    {
        unsetenv("KESTRUNE_VERIFY_SPARKS");
        ResetSparkVerifySwitch();
    }
};

TEST_F(Sparks, The1025thSparkIsRefusedAndReserveFreesTheLargestLifeShare)
{
    for (int i = 0; i < SPARK_LIMIT; ++i) ASSERT_NE(Make(13), nullptr) << i;
    EXPECT_EQ(gSparkCount, SPARK_LIMIT);
    EXPECT_EQ(gSparkTypeCounts[13], SPARK_LIMIT);
    EXPECT_EQ(Make(13), nullptr);
    // Kind 13 lives 0.5 s; kind 2 lives 10 s: 4 s of it is a smaller share
    // than 0.3 s of kind 13.
    for (int i = 0; i < SPARK_LIMIT; ++i) gSparks[i].age = 0.1f;
    gSparks[700].age = 0.3f;
    gSparks[40].type = &gSparkTypes[2];
    gSparks[40].age = 4.0f;
    ReserveSparks(1);
    EXPECT_EQ(gSparkCount, SPARK_LIMIT - 1);
    EXPECT_EQ(gSparks[700].free, 1);
    EXPECT_EQ(gSparks[40].free, 0);
    EXPECT_EQ(Make(13), &gSparks[700]);   // the first free spark in array order
    ReserveSparks(0);
    EXPECT_EQ(gSparkCount, SPARK_LIMIT);
}

// Rows 17 and 18 count 2 less: an old explosion outlives a young spark.
TEST_F(Sparks, ExplosionKindsAreReservedAwayLast)
{
    for (int i = 0; i < SPARK_LIMIT; ++i) ASSERT_NE(Make(i % 2 ? 18 : 13), nullptr);
    for (SPARK& s : gSparks) s.age = Row(&s) == 18 ? 0.45f : 0.05f;
    gSparks[10].age = 0.1f;   // kind 13: share 0.2, above 0.9 - 2
    ReserveSparks(1);
    EXPECT_EQ(gSparks[10].free, 1);
    ReserveSparks(SPARK_LIMIT / 2 + 1);
    EXPECT_EQ(gSparkTypeCounts[13], 0);
    EXPECT_EQ(gSparkTypeCounts[18], SPARK_LIMIT / 2 - 1);
}

// The pool check of the particle scenario: a saturated pool keeps a recent
// explosion and makes room for a whole burst.
TEST_F(Sparks, SaturatedPoolKeepsTheFireballAndMakesRoomForABurst)
{
    SPARK* fireball = Make(17);
    ASSERT_NE(fireball, nullptr);
    for (int i = 0; i < SPARK_LIMIT - 1; ++i) ASSERT_NE(Make(16), nullptr) << i;
    EXPECT_EQ(Make(11), nullptr);
    EXPECT_EQ(gTrailCount, TRAIL_LIMIT);   // kind 16 drags a trail while any is free
    ReserveSparks(64);
    EXPECT_EQ(gSparkCount, 960);
    EXPECT_EQ(fireball->free, 0);
    EXPECT_EQ(Row(fireball), 17);
    EXPECT_EQ(gSparkTypeCounts[16], 959);
    ASSERT_NE(Make(17), nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_NE(Make(11), nullptr);
    for (int i = 0; i < 60; ++i) ASSERT_NE(Make(15), nullptr) << i;
    EXPECT_EQ(gSparkCount, SPARK_LIMIT);
    int32_t trails = 0;
    for (const SPARK& s : gSparks) trails += s.trail ? 1 : 0;
    EXPECT_EQ(trails, gTrailCount);   // reserved sparks gave their trails back
    ResetSparks();
    EXPECT_EQ(gSparkCount, 0);
    EXPECT_EQ(gTrailCount, 0);
    EXPECT_EQ(gSparkTypeCounts[16], 0);
}

TEST_F(Sparks, RefusedKindsAndFrozenCreation)
{
    struct Case {
        int32_t type;
        bool made;
    } cases[] = {{-1, false}, {-64, false}, {64, false}, {31, false}, {63, false}, {0, true}, {30, true}};
    for (const Case& c : cases) EXPECT_EQ(Make(c.type) != nullptr, c.made) << "kind " << c.type;

    // A level kind needs a positive mass and lifetime.
    gSparkTypes[31].mass = 1.0f;
    EXPECT_EQ(Make(31), nullptr);
    gSparkTypes[31].lifetime = 2.0f;
    SPARK* s = Make(31);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, &gSparkTypes[31]);

    gSparksFrozen = true;
    const int32_t before = gSparkCount;
    EXPECT_EQ(Make(0), nullptr);
    ReserveSparks(SPARK_LIMIT);
    EXPECT_EQ(gSparkCount, before);
}

// Sparks draw only from the presentation stream, in the order velocity x, y,
// z, age, (spin angle, spin speed), extra size, (growth).
TEST_F(Sparks, CreationDrawsThePresentationStreamInOrder)
{
    SPARK_TYPE& t = gSparkTypes[6];   // spins
    t.flags |= SPARK_GROWS;
    t.spinRate = 2.0f;
    t.spinRateVar = 4.0f;
    t.growRate = 3.0f;
    t.growRateVar = 5.0f;
    const uint32_t gameplay = ks::gGameplayRandom.state;
    ks::RandomStream expect = ks::gPresentationRandom;
    const VECTOR3 at{10, 20, 30}, base{100, -50, 7};
    SPARK* s = CreateSpark(6, &at, 8.0f, &base, 0x5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay);
    const float vx = expect.Unit(), vy = expect.Unit(), vz = expect.Unit();
    EXPECT_EQ(s->velocity.x, 100 + (8.0f - 2.0f * 8.0f * vx));
    EXPECT_EQ(s->velocity.y, -50 + (8.0f - 2.0f * 8.0f * vy));
    EXPECT_EQ(s->velocity.z, 7 + (8.0f - 2.0f * 8.0f * vz));
    EXPECT_EQ(s->age, expect.Unit() * t.lifetimeVar);
    EXPECT_EQ(s->spinAngle, expect.Unit());
    EXPECT_EQ(s->spinSpeed, 2.0f + 4.0f * (0.5f - expect.Unit()));
    EXPECT_EQ(s->extraSize, expect.Unit() * t.sizeVar);
    EXPECT_EQ(s->growth, 3.0f + expect.Unit() * 5.0f);
    EXPECT_EQ(ks::gPresentationRandom.state, expect.state);
    EXPECT_EQ(s->visiboxMask, 0x5u);
    EXPECT_EQ(s->position.y, 20);

    // Without spin or growth those draws are skipped.
    expect = ks::gPresentationRandom;
    ASSERT_NE(Make(13), nullptr);
    for (int i = 0; i < 5; ++i) expect.Next();
    EXPECT_EQ(ks::gPresentationRandom.state, expect.state);
}

TEST_F(Sparks, HiddenSparksNeitherAgeNorMove)
{
    SPARK* hidden = Make(13, {0, 0, 100}, {10, 0, 0}, 0.0f, 0x4);
    SPARK* seen = Make(13, {0, 0, 100}, {10, 0, 0}, 0.0f, 0x2);
    ASSERT_TRUE(hidden && seen);
    gCameraVisiboxMask = 0x4;
    UpdateSparks();
    EXPECT_EQ(hidden->age, 0.0f);
    EXPECT_EQ(hidden->position.x, 0.0f);
    EXPECT_FLOAT_EQ(seen->age, gFrameDt);
    EXPECT_GT(seen->position.x, 0.0f);
    // Past its lifetime, a hidden spark is still not freed.
    gFrameDt = 1.0f;
    UpdateSparks();
    EXPECT_EQ(hidden->free, 0);
    EXPECT_EQ(seen->free, 1);
    EXPECT_EQ(gSparkCount, 1);
}

TEST_F(Sparks, FrozenSparksHoldAtTheirLifetime)
{
    SPARK* s = Make(13);
    ASSERT_NE(s, nullptr);
    gSparksFrozen = true;
    gFrameDt = 2.0f;
    UpdateSparks();
    EXPECT_EQ(s->free, 0);
    EXPECT_EQ(s->age, gSparkTypes[13].lifetime);
    gSparksFrozen = false;
    gFrameDt = 0.01f;
    UpdateSparks();
    EXPECT_EQ(s->free, 1);
    EXPECT_EQ(gSparkCount, 0);
    EXPECT_EQ(gSparkTypeCounts[13], 0);
}

TEST_F(Sparks, SpeedToUnitRange)
{
    struct Case {
        float amount, speed, share;
    } cases[] = {{1, 100, 0}, {1, 1600, 1}, {1, 850, 0.5f}, {1, 50, 0}, {1, 9000, 1}, {0.5f, 1600, 0.5f}, {0, 1600, 0}};
    for (const Case& c : cases) {
        gSparkAmount = c.amount;
        EXPECT_FLOAT_EQ(SpeedToUnitRange(c.speed), c.share) << c.amount << " " << c.speed;
    }
}

TEST_F(Sparks, FieldsPushByMassAndDragDampsPerFrame)
{
    const float everywhere[6] = {-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f};
    const float half[3] = {1e6f, 1e6f, 1e6f};
    gGravityField = AddForceField(0, &kOrigin, &gIdentityMatrix, everywhere, half, gGravityDir, 2200, 0, 0);
    ASSERT_NE(gGravityField, nullptr);
    gFrameDt = 0.02f;
    SPARK* falling = Make(9, {0, 0, 0}, {50, 0, 0});   // fields, drag 0.001
    SPARK* floating = Make(13, {0, 0, 0}, {50, 0, 0});  // no fields, no drag
    ASSERT_TRUE(falling && floating);
    UpdateSparks();
    const float keep = 1.0f - 0.001f * 120.0f * 0.02f;
    EXPECT_FLOAT_EQ(falling->velocity.y, 2200.0f * 0.02f * keep);
    EXPECT_FLOAT_EQ(falling->velocity.x, 50.0f * keep);
    EXPECT_FLOAT_EQ(falling->position.x, 50.0f * keep * 0.02f);
    EXPECT_EQ(floating->velocity.y, 0.0f);
    EXPECT_EQ(floating->velocity.x, 50.0f);
}

TEST_F(Sparks, SpinAndGrowthAdvanceOnlyWithoutAHit)
{
    ASSERT_TRUE(kstest::LoadSparkWorld({kstest::FloorSquare(-500, 500, -500, 500, 100)}, nullptr));
    gFrameDt = 0.1f;
    gSparkTypes[10].flags |= SPARK_COLLIDE_WORLD | SPARK_SPINS;   // smoke grows; make it spin and land
    gSparkTypes[10].spinRate = 3.0f;
    gSparkTypes[10].spinRateVar = 0.0f;
    gSparkTypes[10].resistance = 0.0f;
    SPARK* air = Make(10, {0, 0, 0}, {0, 10, 0});
    SPARK* landing = Make(10, {0, 95, 0}, {0, 100, 0});
    ASSERT_TRUE(air && landing);
    const float angle = air->spinAngle, size = air->extraSize, landingSize = landing->extraSize;
    UpdateSparks();
    EXPECT_FLOAT_EQ(air->spinAngle, angle + 3.0f * 0.1f);
    EXPECT_FLOAT_EQ(air->extraSize, size + air->growth * 0.1f);
    EXPECT_EQ(landing->extraSize, landingSize);
    EXPECT_LE(landing->position.y, 100.0f);
}

TEST_F(Sparks, WorldHitBouncesOffTheFloorAndKeepsTheRestByGrip)
{
    ASSERT_TRUE(kstest::LoadSparkWorld({kstest::FloorSquare(-500, 500, -500, 500, 100)}, nullptr));
    gFrameDt = 0.1f;
    SPARK_TYPE& t = gSparkTypes[3];   // world and objects, fields, spin
    t.flags &= ~SPARK_FIELD_AFFECT;
    t.resistance = 0.0f;
    SPARK* s = Make(3, {0, 90, 0}, {40, 200, 0});
    ASSERT_NE(s, nullptr);
    UpdateSparks();
    // It crossed y = 100 half-way through the step: back at the crossing point.
    EXPECT_FLOAT_EQ(s->position.x, 2.0f);
    EXPECT_FLOAT_EQ(s->position.y, 100.0f);
    EXPECT_FLOAT_EQ(s->velocity.x, 40.0f * (1.0f - t.friction));
    EXPECT_FLOAT_EQ(s->velocity.y, -200.0f * t.restitution);
    EXPECT_EQ(gSparkCollisionStats.worldHits, 1);

    // Coming from below the face, or missing the polygon by more than 2
    // units, it passes.
    SPARK* below = Make(3, {0, 110, 0}, {0, -200, 0});
    SPARK* beside = Make(3, {503, 90, 0}, {0, 200, 0});
    SPARK* edge = Make(3, {501, 90, 0}, {0, 200, 0});
    ASSERT_TRUE(below && beside && edge);
    UpdateSparks();
    EXPECT_FLOAT_EQ(below->position.y, 90.0f);
    EXPECT_FLOAT_EQ(beside->position.y, 110.0f);
    EXPECT_FLOAT_EQ(edge->position.y, 100.0f);
}

TEST_F(Sparks, ObjectHitPushesOutOfTheHullAndTakesItsVelocityByGrip)
{
    ASSERT_EQ(InitObjectPool(), 1);
    kstest::BOX_HULL box(50, 50, 50);
    WORLD_OBJECT* o = kstest::MakeHullObject(box, {0, 0, 0}, {0, 0, 30});
    ASSERT_NE(o, nullptr);
    gFrameDt = 0.01f;
    SPARK_TYPE& t = gSparkTypes[3];
    t.flags &= ~SPARK_FIELD_AFFECT;
    t.resistance = 0.0f;
    SPARK* s = Make(3, {-49, 0, 0}, {100, 0, 0});   // ends 1 unit inside the -x face
    ASSERT_NE(s, nullptr);
    UpdateSparks();
    EXPECT_FLOAT_EQ(s->position.x, -52.0f);
    const float vx = -100.0f * t.restitution;
    EXPECT_FLOAT_EQ(s->velocity.x, vx + (0 - vx) * t.friction);
    EXPECT_FLOAT_EQ(s->velocity.z, 30.0f * t.friction);
    EXPECT_EQ(gSparkCollisionStats.objectHits, 1);
    EXPECT_EQ(gSparkIndexObjectCount, 1);

    // An object that does not collide with others is not in the index.
    o->collisionClass = OBJECT_COLLIDE_NONE;
    SPARK* through = Make(3, {-40, 0, 0}, {100, 0, 0});
    ASSERT_NE(through, nullptr);
    UpdateSparks();
    EXPECT_EQ(gSparkIndexObjectCount, 0);
    EXPECT_FLOAT_EQ(through->position.x, -39.0f);
}

// The object index reports exactly the boxes that meet the query, ascending,
// for clustered and spread boxes and degenerate queries.
TEST_F(Sparks, ObjectIndexMatchesABruteForceScan)
{
    std::vector<BOUND_BOX> boxes;
    ks::RandomStream r;
    r.Seed(9);
    for (int i = 0; i < 700; ++i) {
        const float x = r.Unit() * 4000 - 2000, y = r.Unit() * 300, z = r.Unit() * 4000 - 2000;
        const float s = 5 + r.Unit() * (i % 7 == 0 ? 600 : 60);
        boxes.push_back({x - s, x + s, y - s, y + s, z - s, z + s});
    }
    BuildSparkIndex(boxes.data(), int32_t(boxes.size()));
    static int32_t found[SPARK_LIMIT];
    for (int q = 0; q < 400; ++q) {
        const float x = r.Unit() * 4400 - 2200, y = r.Unit() * 400 - 50, z = r.Unit() * 4400 - 2200;
        const float s = q % 2 ? 0.0f : r.Unit() * 200;
        const BOUND_BOX box{x - s, x + s, y - s, y + s, z - s, z + s};
        std::vector<int32_t> want;
        for (int32_t i = 0; i < int32_t(boxes.size()); ++i)
            if (BoxesMeet(boxes[size_t(i)], box)) want.push_back(i);
        const int32_t n = QuerySparkIndex(&box, found, SPARK_LIMIT);
        EXPECT_EQ(std::vector<int32_t>(found, found + n), want) << "query " << q;
    }
    ClearSparkIndex();
    const BOUND_BOX all{-1e9f, 1e9f, -1e9f, 1e9f, -1e9f, 1e9f};
    EXPECT_EQ(QuerySparkIndex(&all, found, SPARK_LIMIT), 0);
}

// A cell of 65 polygons or more is searched through its cached tree: random
// segments over a bumpy field of 300 small tiles land exactly as by a full
// scan of the cell.
TEST_F(Sparks, DenseCellTreeAgreesWithTheFullScan)
{
    std::vector<COLL_POLY_RECORD> polys;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 15; ++j) {
            const float x = float(i) * 20 - 200, z = float(j) * 20 - 150, y = 100 + float((i * 7 + j * 3) % 5) * 2;
            polys.push_back(kstest::FloorSquare(x, x + 20, z, z + 20, y));
        }
    ASSERT_TRUE(kstest::LoadSparkWorld(polys, nullptr));
    ASSERT_EQ(gCollisionGrid.cells[0].count, 300);
    ASSERT_NE(GetCellPolyTree(0), nullptr);
    ks::RandomStream r;
    r.Seed(3);
    int hits = 0;
    for (int k = 0; k < 3000; ++k) {
        SPARK a{};
        a.type = &gSparkTypes[3];
        const VECTOR3 from{r.Unit() * 440 - 220, 80 + r.Unit() * 25, r.Unit() * 340 - 170};
        a.position = {from.x + r.Unit() * 40 - 20, from.y + r.Unit() * 40, from.z + r.Unit() * 40 - 20};
        a.velocity = {r.Unit() * 200 - 100, r.Unit() * 300, r.Unit() * 200 - 100};
        SPARK b = a;
        const bool hitA = CollideSparkWithWorld(&a, from);
        const bool hitB = CollideSparkWithWorldFullScan(&b, from);
        ASSERT_EQ(hitA, hitB) << k;
        ASSERT_EQ(a.position.x, b.position.x) << k;
        ASSERT_EQ(a.position.y, b.position.y) << k;
        ASSERT_EQ(a.position.z, b.position.z) << k;
        ASSERT_EQ(a.velocity.y, b.velocity.y) << k;
        hits += hitA ? 1 : 0;
    }
    EXPECT_GT(hits, 300);
}

TEST_F(Sparks, VerifySwitchCatchesAnIndexThatMissesAnObject)
{
    VerifySwitch on;
    ASSERT_EQ(InitObjectPool(), 1);
    kstest::BOX_HULL box(50, 50, 50);
    WORLD_OBJECT* o = kstest::MakeHullObject(box, {0, 0, 0});
    ASSERT_NE(o, nullptr);
    const BOUND_BOX far{5000, 5100, 0, 100, 5000, 5100};
    BuildSparkIndex(&far, 1);
    gSparkIndexObjects[0] = o;
    gSparkIndexObjectCount = 1;
    SPARK s{};
    s.type = &gSparkTypes[3];
    s.position = {10, 0, 0};
    try {
        CollideSparkWithObjects(&s);
        ADD_FAILURE() << "no mismatch reported";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Particle object query differs from full collision scan");
    }
}

TEST_F(Sparks, VerifySwitchCatchesAStaleCellTree)
{
    VerifySwitch on;
    std::vector<COLL_POLY_RECORD> polys;
    for (int i = 0; i < 70; ++i) polys.push_back(kstest::FloorSquare(float(i) * 10, float(i) * 10 + 10, 0, 10, 100));
    ASSERT_TRUE(kstest::LoadSparkWorld(polys, nullptr));
    ASSERT_NE(GetCellPolyTree(0), nullptr);
    // The polygon moves after its box went into the tree: the tree misses it.
    gWorldPolys[3] = kstest::FloorSquare(500, 510, 500, 510, 100);
    SPARK s{};
    s.type = &gSparkTypes[3];
    s.position = {505, 110, 505};
    try {
        CollideSparkWithWorld(&s, {505, 90, 505});
        ADD_FAILURE() << "no mismatch reported";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Particle spatial query differs from full collision scan");
    }
}

#ifdef KESTRUNE_CONTENT_TOOL
// A generated circuit's collision polygons and grid, read as the level load
// reads them.
bool LoadGeneratedCircuit()
{
    static kstest::ScratchDir* dir = nullptr;
    static bool generated = false;
    if (!dir) {
        dir = new kstest::ScratchDir();
        generated = kstest::MakeGeneratedContentView(dir->path());
    }
    if (!generated) return false;
    kstest::FreeSparkWorld();
    return kstest::ReadCollisionWorld(dir->path() / "levels/track_00/track_00.ncp") == 1;
}

// 600 frames of bursts of bouncing sparks over the circuit's grid and 32 hull
// bodies standing on it, every collision checked against a full scan.
TEST_F(Sparks, BouncingOverAGeneratedCircuitAgreesWithTheFullScan)
{
    VerifySwitch on;
    ASSERT_TRUE(LoadGeneratedCircuit());
    ASSERT_EQ(InitObjectPool(), 1);
    kstest::BOX_HULL box(40, 30, 40);
    std::vector<VECTOR3> spots;
    for (int32_t i = 0; i < gWorldPolyCount && spots.size() < 32; i += 17) {
        const COLL_POLY& p = gWorldPolys[i];
        if (p.plane.n[1] > -0.9f) continue;   // floors only
        spots.push_back({(p.box.xmin + p.box.xmax) / 2, p.box.ymin - 25, (p.box.zmin + p.box.zmax) / 2});
    }
    ASSERT_EQ(spots.size(), 32u);
    for (const VECTOR3& at : spots) ASSERT_NE(kstest::MakeHullObject(box, at, {20, 0, -10}), nullptr);
    const float everywhere[6] = {-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f};
    const float half[3] = {1e6f, 1e6f, 1e6f};
    gGravityField = AddForceField(0, &kOrigin, &gIdentityMatrix, everywhere, half, gGravityDir, 2200, 0, 0);
    const int32_t kinds[] = {0, 2, 3, 5, 8, 9, 25};
    ks::RandomStream r;
    r.Seed(11);
    for (int frame = 0; frame < 600; ++frame) {
        ReserveSparks(24);
        for (int k = 0; k < 24; ++k) {
            const VECTOR3& spot = spots[size_t(r.Next()) % spots.size()];
            const VECTOR3 at{spot.x + r.Unit() * 160 - 80, spot.y - 60 - r.Unit() * 80, spot.z + r.Unit() * 160 - 80};
            const VECTOR3 v{r.Unit() * 400 - 200, r.Unit() * 300, r.Unit() * 400 - 200};
            CreateSpark(kinds[size_t(r.Next()) % std::size(kinds)], &at, 150.0f, &v, 0);
        }
        ASSERT_NO_THROW(UpdateSparks()) << "frame " << frame;
    }
    EXPECT_GT(gSparkCollisionStats.objectHits, 100);
    EXPECT_GT(gSparkCollisionStats.worldHits, 1000);
    EXPECT_EQ(gSparkIndexObjectCount, 32);
}
#endif

// --- Drawing on the recording back-end ----------------------------------------------

// Draws the sparks and returns the index of the first vertex they added.
size_t DrawAll()
{
    const size_t first = gFrameVertices.size();
    DrawSparks();
    return first;
}

TEST_F(Sparks, AlphaFadeBlendsAndAdditiveFadeScalesTheColourInWholePercent)
{
    SPARK* water = Make(4, {0, 0, 100});   // alpha-faded, lives 1.5 s
    ASSERT_NE(water, nullptr);
    water->age = 0.75f;
    const DrawState before = gDrawState;
    size_t first = DrawAll();
    ASSERT_EQ(gFrameVertices.size() - first, 6u);
    EXPECT_EQ(kstest::QuadCorner(first, 0, 0).colour, 0x7FC0D8FFu);   // alpha 255 x 0.5, truncated
    const DrawBatch& alpha = gFrameBatches.back();
    EXPECT_EQ(alpha.blendMode, BLEND_MODE_ALPHA);   // (alpha-blended batches test against 0)
    EXPECT_EQ(alpha.depthWrite, 0);
    EXPECT_NE(alpha.useVertexAlpha, 0);

    ResetSparks();
    SPARK_TYPE& flash = gSparkTypes[13];   // additive
    flash.colour = 0xFF0A6432u;
    flash.lifetime = 1.0f;
    SPARK* s = Make(13, {0, 0, 100});
    ASSERT_NE(s, nullptr);
    s->age = 0.625f;   // 37.5 % left: 37
    first = DrawAll();
    ASSERT_EQ(gFrameVertices.size() - first, 6u);
    EXPECT_EQ(kstest::QuadCorner(first, 0, 0).colour, 0xFF032512u);
    const DrawBatch& added = gFrameBatches.back();
    EXPECT_EQ(added.blendMode, BLEND_MODE_ADDITIVE);
    EXPECT_FLOAT_EQ(added.alphaReference, 1.0f / 255.0f);

    // The caller's state comes back; the next drawer selects its page again.
    EXPECT_EQ(gDrawState.blendFunction, before.blendFunction);
    EXPECT_EQ(gDrawState.alphaReference, before.alphaReference);
    EXPECT_EQ(gDrawState.depthWrite, before.depthWrite);
    EXPECT_EQ(gCurrentTexturePage, -2);
}

TEST_F(Sparks, HiddenOrNegativeSizedSparksAreNotDrawn)
{
    SPARK* hidden = Make(13, {0, 0, 100}, {0, 0, 0}, 0.0f, 0x10);
    SPARK* shrunk = Make(13, {0, 0, 100});
    ASSERT_TRUE(hidden && shrunk);
    shrunk->extraSize = -5.0f;   // size 4 - 5
    gCameraVisiboxMask = 0x10;
    size_t first = DrawAll();
    EXPECT_EQ(gFrameVertices.size(), first);
    gCameraVisiboxMask = 0;
    first = DrawAll();
    EXPECT_EQ(gFrameVertices.size() - first, 6u);
}

TEST_F(Sparks, SpinTurnsTheSprite)
{
    SPARK* s = Make(6, {0, 0, 100});   // a spinning leaf
    ASSERT_NE(s, nullptr);
    s->spinAngle = 0.0f;
    const size_t upright = DrawAll();
    ASSERT_EQ(gFrameVertices.size() - upright, 6u);
    s->spinAngle = 0.5f * kRevolution / 2.0f;   // a quarter turn
    const size_t turned = DrawAll();
    ASSERT_EQ(gFrameVertices.size() - turned, 6u);
    const DrawVertex& a = kstest::QuadCorner(turned, 0, 0);
    const DrawVertex& b = kstest::QuadCorner(upright, 0, 0);
    EXPECT_FALSE(std::fabs(a.x - b.x) < 0.01f && std::fabs(a.y - b.y) < 0.01f);
    int matches = 0;
    for (int c = 1; c < 4; ++c) {
        const DrawVertex& u = kstest::QuadCorner(upright, 0, c);
        matches += std::fabs(u.x - a.x) < 0.01f && std::fabs(u.y - a.y) < 0.01f;
    }
    EXPECT_EQ(matches, 1);   // a quarter turn moves each corner onto another
}

TEST_F(Sparks, HorizontalKindsAreFlatQuadsAndViewSpritesFaceTheCamera)
{
    SPARK* wave = Make(20, {0, 50, 1000});   // the shockwave's flat ring
    ASSERT_NE(wave, nullptr);
    size_t first = DrawAll();
    ASSERT_EQ(gFrameVertices.size() - first, 6u);
    // Corners at z + b and z - b: different depths.
    EXPECT_NE(kstest::QuadCorner(first, 0, 0).w, kstest::QuadCorner(first, 0, 2).w);
    EXPECT_EQ(kstest::QuadCorner(first, 0, 0).w, kstest::QuadCorner(first, 0, 1).w);
    ResetSparks();
    ASSERT_NE(Make(13, {0, 50, 1000}), nullptr);
    first = DrawAll();
    for (int c = 1; c < 4; ++c) EXPECT_EQ(kstest::QuadCorner(first, 0, c).w, kstest::QuadCorner(first, 0, 0).w);
}

TEST_F(Sparks, GrowthWidensTheSprite)
{
    SPARK* ring = Make(19, {0, 0, 100});   // grows
    ASSERT_NE(ring, nullptr);
    ASSERT_GT(ring->growth, 0.0f);
    const float extra = ring->extraSize;
    gFrameDt = 0.1f;
    UpdateSparks();
    EXPECT_FLOAT_EQ(ring->extraSize, extra + ring->growth * 0.1f);
    const size_t first = DrawAll();
    const float width = kstest::QuadCorner(first, 0, 1).x - kstest::QuadCorner(first, 0, 0).x;
    EXPECT_NEAR(width, 2.0f * (gSparkTypes[19].size[0] + ring->extraSize) * 512.0f / 100.0f, 0.01f);
}

} // namespace
