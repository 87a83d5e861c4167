// The laser: its segments, the cut by a car with its sparks and sounds, a
// beam that cars never cut, and a beam that meets no wall.
#include "objects/laser.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "audio/sound_events.h"
#include "weather_fixture.h"

namespace {

class Laser : public kstest::ObjectWorldTest {
protected:
    // A wall across the beam's path (+z from the origin) at z, both faces.
    static void LoadWall(float z)
    {
        const float front[4][3] = {{-1000, -1000, z}, {1000, -1000, z}, {1000, 1000, z}, {-1000, 1000, z}};
        const float back[4][3] = {{-1000, 1000, z}, {1000, 1000, z}, {1000, -1000, z}, {-1000, -1000, z}};
        LoadWorld({MakeCollPoly(front, 4, 0, 0), MakeCollPoly(back, 4, 0, 0)});
    }
    // The polygons over a floor far below the beams, so that the grid covers
    // every beam's reach.
    static void LoadWorld(std::vector<COLL_POLY_RECORD> polys)
    {
        polys.push_back(kstest::FloorSquare(-2000, 2000, -2000, 12000, 500));
        const COLL_GRID_DATA grid = BuildCollisionGrid(polys, 1000.0f, 10.0f);
        ASSERT_TRUE(kstest::LoadSparkWorld(polys, &grid));
    }
    static WORLD_OBJECT* MakeLaser(int32_t cutByObjects, VECTOR3 at = {0, 0, 10})
    {
        return Make(OBJECT_TYPE_LASER, at, LevelObjectRecord(4, 2, cutByObjects, 0));
    }
    static LASER_DATA* Data(WORLD_OBJECT* o) { return static_cast<LASER_DATA*>(o->data); }
    static int BeamQuads(int32_t from)
    {
        int n = 0;
        for (int32_t i = from; i < gEffectPolyCount; ++i)
            n += gEffectPolys[i].vertexCount == 4 && gEffectPolys[i].texturePage == LASER_PAGE &&
                 gEffectPolys[i].vertices[0].colour == 0x888888u;
        return n;
    }
    static int32_t Playing(const WORLD_OBJECT* o) { return o->loopSound ? o->loopSound->soundType : -1; }
    // One frame: the views, then the frame handler, then the physics step's reset of the seen bit.
    static void Frame(WORLD_OBJECT* o)
    {
        DrawLaser(o);
        UpdateLaser(o);
        o->renderFlags &= ~OBJECT_RENDER_DRAWN;
    }
};

TEST_F(Laser, SegmentsAreAtMostAHundredUnitsLong)
{
    struct Case { float length; int32_t segments; };
    const Case cases[] = {{250, 3}, {100, 2}, {99.9f, 1}, {0.5f, 1}, {1000, 11}};
    for (const Case& c : cases) EXPECT_EQ(LaserSegmentCount(c.length), c.segments) << c.length;

    LoadWall(900);
    WORLD_OBJECT* o = MakeLaser(0);
    ASSERT_NE(o, nullptr);
    LASER_DATA* l = Data(o);
    EXPECT_NEAR(l->length, 890.0f, 0.1f);
    EXPECT_NEAR(l->end.z, 900.0f, 0.1f);
    for (const Case& c : {cases[0], cases[1]}) {
        SCOPED_TRACE(c.length);
        l->delta = {0, 0, c.length};
        l->end = o->body.pos + l->delta;
        l->length = c.length;
        const int32_t first = gEffectPolyCount;
        DrawLaser(o);
        EXPECT_EQ(BeamQuads(first), c.segments);
        EXPECT_TRUE(o->renderFlags & OBJECT_RENDER_DRAWN);
    }
}

TEST_F(Laser, ACarCuttingTheBeamShortensItThrowsSparksAndSwitchesItsSound)
{
    LoadWall(260);
    WORLD_OBJECT* o = MakeLaser(1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Playing(o), LASER_HUM_SOUND);
    kstest::BOX_HULL box(20, 20, 20);
    WORLD_OBJECT* car = kstest::MakeHullObject(box, {0, 0, 135});
    ASSERT_NE(car, nullptr);

    gFrameDt = 1.0f / 60.0f;
    ResetSparks();
    Frame(o);
    LASER_DATA* l = Data(o);
    EXPECT_NEAR(l->cut, 105.0f / 250.0f, 0.02f) << "cut where the car's front face meets it";
    EXPECT_EQ(gSparkTypeCounts[0], 1);
    Frame(o);
    EXPECT_EQ(Playing(o), LASER_CUT_SOUND) << "the cut sound at once";
    EXPECT_EQ(gSparkTypeCounts[0], 2) << "a spark every frame while seen";
    // Drawn only up to the car.
    const int32_t first = gEffectPolyCount;
    DrawLaser(o);
    EXPECT_EQ(BeamQuads(first), 2);

    // The car leaves: the beam is whole, the cut sound holds for 5 s.
    car->body.pos = {5000, 0, 135};
    SetBodyPosition(&car->body, &car->body.pos, &gIdentityMatrix);
    MoveHullSet(&car->body.shape, &car->body.pos, &car->body.matrix);
    Frame(o);
    EXPECT_EQ(l->cut, 1.0f);
    for (int i = 0; i < 60 * 5 - 10; ++i) Frame(o);
    EXPECT_EQ(Playing(o), LASER_CUT_SOUND);
    for (int i = 0; i < 20; ++i) Frame(o);
    EXPECT_EQ(Playing(o), LASER_HUM_SOUND);
}

TEST_F(Laser, WithTheThirdParameterZeroCarsNeverCutIt)
{
    LoadWall(260);
    WORLD_OBJECT* o = MakeLaser(0);
    ASSERT_NE(o, nullptr);
    kstest::BOX_HULL box(20, 20, 20);
    ASSERT_NE(kstest::MakeHullObject(box, {0, 0, 135}), nullptr);
    ResetSparks();
    for (int i = 0; i < 5; ++i) Frame(o);
    EXPECT_EQ(Data(o)->cut, 1.0f);
    EXPECT_EQ(gSparkTypeCounts[0], 0);
    EXPECT_EQ(Playing(o), LASER_HUM_SOUND);
}

TEST_F(Laser, AnUnseenLaserKeepsItsLastCut)
{
    LoadWall(260);
    WORLD_OBJECT* o = MakeLaser(1);
    ASSERT_NE(o, nullptr);
    Data(o)->cut = 0.5f;
    o->renderFlags &= ~OBJECT_RENDER_DRAWN;
    UpdateLaser(o);
    EXPECT_EQ(Data(o)->cut, 0.5f);
}

TEST_F(Laser, ABeamThatMeetsNoWallStopsTheLoad)
{
    LoadWorld({});
    testing::internal::CaptureStderr();
    EXPECT_THROW(MakeLaser(1), std::runtime_error);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ASSET: Error: Laser goes on for ever.........\n"), std::string::npos) << err;
    EXPECT_EQ(gObjectCount, 0) << "nothing half made stays";
}

} // namespace
