// The sky and weather objects: the feature cloud in the direction the object
// faces and clouds that never overlap, sky variants out of range, rain kept
// out from under cover and processed per view, the later of two fog boxes
// deciding, and the lightning's flash cycle.
#include "objects/weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "objects/object_frame.h"
#include "objects/sky_objects.h"
#include "scene/sky.h"
#include "weather_fixture.h"

namespace {

using Weather = kstest::ObjectWorldTest;

// The data pointer is untyped, so this holds for rain objects alone. It returns the live data:
// tests edit drops through it and see the next update's changes.
RAIN_DATA* RainOf(WORLD_OBJECT* o) { return static_cast<RAIN_DATA*>(o->data); }

// SeedClouds puts the feature cloud in entry 0. Its place depends on the look direction, while the
// fixed seed keeps the run repeatable.
TEST_F(Weather, TheFeatureCloudStandsLowInTheDirectionTheObjectFaces)
{
    struct Case { VECTOR3 look; float azimuth; };
    // The azimuth is -(atan2(z, x) + 1.5 pi), which makes (sin, cos) of it equal to the look's (x,
    // z). For look (0, 0, 1), atan2 gives pi/2, so the azimuth is -2 pi and the cloud lies along
    // +z.
    const Case cases[] = {
        {{1, 0, 0}, -1.5f * kPi},
        {{0, 0, 1}, -2.0f * kPi},
        {{-1, 0, 0}, -2.5f * kPi},
        {{0, 0, -1}, -1.0f * kPi},
        {{0.6f, 0, 0.8f}, -(std::atan2(0.8f, 0.6f) / kTwoPi + 0.75f) * kTwoPi},
    };
    std::vector<CLOUD> clouds(CLOUD_COUNT);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.look.x << ", " << c.look.z);
        ks::gPresentationRandom.Seed(5);
        SeedClouds(clouds.data(), c.look);
        const CLOUD& feature = clouds[0];
        EXPECT_EQ(feature.flags, 3);
        EXPECT_EQ(feature.radius, 192.0f);
        // Three hundredths of a turn above the horizon, 10.8 degrees. On the sphere of radius 1024
        // that gives y about -192 and about 1006 along the look axis, which is where the bounds of
        // -200 and 1000 below come from.
        const float a = -0.03f * kTwoPi;
        const VECTOR3 expected = {std::sin(c.azimuth) * std::cos(a), std::sin(a), std::cos(c.azimuth) * std::cos(a)};
        EXPECT_LT(VectorLength(feature.centre - expected * 1024.0f), 0.05f);
        // It faces the look axis and stands just above the horizon (+y is down).
        EXPECT_GT(DotProduct(feature.centre, c.look), 1000.0f);
        EXPECT_LT(feature.centre.y, 0.0f);
        EXPECT_GT(feature.centre.y, -200.0f);
        // The corners run (-1, -1), (1, -1), (1, 1), (-1, 1) around the centre.
        EXPECT_LT(VectorLength((feature.corners[0] + feature.corners[2]) * 0.5f - feature.centre), 0.01f);
        // A side is twice the radius: 2 x 192 = 384.
        EXPECT_NEAR(VectorLength(feature.corners[1] - feature.corners[0]), 384.0f, 0.01f);
        EXPECT_NEAR(VectorLength(feature.corners[3] - feature.corners[0]), 384.0f, 0.01f);
    }
}

TEST_F(Weather, SeededCloudsNeverOverlapAndStayOnTheUpperSphere)
{
    std::vector<CLOUD> clouds(CLOUD_COUNT);
    for (uint32_t seed : {0u, 1u, 77u, 4242u}) {
        SCOPED_TRACE(seed);
        ks::gPresentationRandom.Seed(seed);
        SeedClouds(clouds.data(), {0, 0, 1});
        int placed = 0;
        for (int i = 0; i < CLOUD_COUNT; ++i) {
            const CLOUD& ci = clouds[i];
            // An entry without a positive radius counts as not placed, so the array may hold fewer
            // clouds than CLOUD_COUNT and gaps must be skipped.
            if (ci.radius <= 0.0f) continue;
            ++placed;
            EXPECT_NEAR(VectorLength(ci.centre), 1024.0f, 0.1f);
            // +y is down, so the upper half has y at or below 0; the small slack admits a cloud
            // exactly on the horizon.
            EXPECT_LE(ci.centre.y, 0.001f) << "cloud " << i << " below the horizon";
            EXPECT_GE(ci.flags, 0);
            EXPECT_LE(ci.flags, 3);
            for (int j = 0; j < i; ++j) {
                if (clouds[j].radius > 0.0f) {
                    // The distance is the straight line between centres, not the arc on the
                    // sphere. Two clouds of radius 192 must be at least 384 apart. With j below i
                    // each pair is tested once.
                    EXPECT_GE(VectorLength(ci.centre - clouds[j].centre), ci.radius + clouds[j].radius)
                        << "clouds " << j << " and " << i;
                }
            }
        }
        // Without a minimum count, a seeding that placed nothing would pass the checks above.
        EXPECT_GT(placed, 8);
    }
}

TEST_F(Weather, ASkyVariantOutsideZeroToFourLoadsNothingAndIsNotKept)
{
    for (int32_t variant : {-1, 5, 99}) {
        SCOPED_TRACE(variant);
        // Set to 1 first, so that the 0 read afterwards shows the refused init itself switched the
        // sky off. The variants -1 and 5 lie just outside the accepted range.
        gSkyEnabled = 1;
        EXPECT_EQ(Make(OBJECT_TYPE_SKY, {0, 0, 0}, LevelObjectRecord(variant, 0, 0, 0)), nullptr);
        EXPECT_EQ(gSkyEnabled, 0);
        EXPECT_EQ(gSkyFaces[0], nullptr);
    }
    EXPECT_TRUE(IsObjectRefusalTolerated(OBJECT_TYPE_SKY));
    EXPECT_EQ(gObjectCount, 0);
}

// A roof over the whole test area at y -500 (above the camera at the origin)
// and a floor at y 100.
void LoadRoofedWorld(bool roof)
{
    // With +y down, 100 is below the camera and -500 above it. The helper returns void because
    // ASSERT_TRUE leaves a function with a bare return.
    std::vector<COLL_POLY_RECORD> polys = {kstest::FloorSquare(-20000, 20000, -20000, 20000, 100)};
    if (roof) polys.push_back(kstest::FloorSquare(-20000, 20000, -20000, 20000, -500));
    const COLL_GRID_DATA grid = BuildCollisionGrid(polys, 4000.0f, 10.0f);
    ASSERT_TRUE(kstest::LoadSparkWorld(polys, &grid));
}

TEST_F(Weather, NoDropIsBornUnderCoverAboveTheCameraItWaitsASecond)
{
    for (const bool roof : {true, false}) {
        SCOPED_TRACE(roof ? "under a roof" : "in the open");
        LoadRoofedWorld(roof);
        WORLD_OBJECT* rain = Make(OBJECT_TYPE_RAIN, {0, 0, 0}, LevelObjectRecord(0, 0, 0, 0));
        ASSERT_NE(rain, nullptr);
        EXPECT_EQ(rain->collisionClass, OBJECT_COLLIDE_NONE);
        RAIN_DATA* data = RainOf(rain);
        EXPECT_FLOAT_EQ(data->drops[250].timer, 0.25f) << "a view's drops start over half a second";
        // Start timers are staggered below half a second, with drop 250 at 0.25, so one step of
        // 0.6 s runs out all 500 of them.
        gFrameDt = 0.6f;   // every drop of the view comes due
        UpdateRain(rain);
        for (int n = 0; n < RAIN_DROPS_PER_VIEW; ++n) {
            const RAIN_DROP& d = data->drops[n];
            if (roof) {
                ASSERT_EQ(d.state, RAIN_WAITING) << "drop " << n;
                // The wait is set afresh to the full value; the part of the step left over after
                // the old timer ran out is not taken off it.
                ASSERT_EQ(d.timer, RAIN_COVER_WAIT);
            } else {
                ASSERT_EQ(d.state, RAIN_FALLING) << "drop " << n;
                ASSERT_EQ(d.hitsWorld, 1);
                // The landing height is found when the drop is born: the floor at y 100.
                ASSERT_NEAR(d.stopY, 100.0f, 0.5f);
                ASSERT_EQ(d.velocity.y, RAIN_SPEED);
            }
        }
        // The drop falls to the floor, splashes on it for 0.25 s and waits again.
        if (!roof) {
            RAIN_DROP& d = data->drops[0];
            // Ten units above the floor, so the 0.01 s step below crosses it only if RAIN_SPEED is
            // at least 1000. The stop height from birth still fits, as the floor is flat.
            d.position = {0, 90, 300};
            gFrameDt = 0.01f;
            UpdateRain(rain);
            EXPECT_EQ(d.state, RAIN_SPLASHING);
            EXPECT_NEAR(d.position.y, 100.0f, 0.01f) << "the splash sits where it crossed the floor";
            // Just longer than the 0.25 s splash, so a single update ends it.
            gFrameDt = 0.26f;
            UpdateRain(rain);
            EXPECT_EQ(d.state, RAIN_WAITING);
        }
        DestroyObject(rain);
    }
}

TEST_F(Weather, AFourViewRaceProcessesTwoThousandDropsFiveHundredPerView)
{
    LoadRoofedWorld(false);
    CAMERA views[4] = {};
    for (int k = 0; k < 4; ++k) {
        views[k].matrix = gIdentityMatrix;
        // The views stand 100000 apart, so a drop born at the wrong camera fails the 8000 limit
        // below by a wide margin.
        views[k].pos = {float(k) * 100000.0f, 0.0f, 0.0f};
        gSplitListenerCameras[k] = &views[k];
    }
    struct Case { bool split; int players; int processed; };
    const Case cases[] = {{false, 0, 500}, {true, 2, 1000}, {true, 4, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        gSplitRaceActive = c.split;
        gSplitPlayerCount = c.players;
        WORLD_OBJECT* rain = Make(OBJECT_TYPE_RAIN, {0, 0, 0}, LevelObjectRecord(0, 0, 0, 0));
        ASSERT_NE(rain, nullptr);
        RAIN_DATA* data = RainOf(rain);
        // Long enough to bring every processed drop to birth, and with no roof each one falls.
        // Drops of unprocessed views stay waiting, so the falling count equals the processed
        // count.
        gFrameDt = 0.6f;
        UpdateRain(rain);
        int falling = 0;
        for (int n = 0; n < RAIN_DROP_COUNT; ++n) {
            const RAIN_DROP& d = data->drops[n];
            if (d.state != RAIN_FALLING) continue;
            ++falling;
            // Born in front of the camera of its own view.
            const CAMERA* k = c.split ? &views[n / RAIN_DROPS_PER_VIEW] : gCurrentCamera;
            // Drops belong to views in blocks of 500: drop 700 is checked against views[1], at x
            // 100000.
            ASSERT_LT(std::fabs(d.position.x - k->pos.x), 8000.0f) << "drop " << n;
        }
        EXPECT_EQ(falling, c.processed);
        DestroyObject(rain);
    }
}

TEST_F(Weather, EachViewDrawsOnlyItsOwnDrops)
{
    gSplitRaceActive = true;
    gSplitPlayerCount = 4;
    WORLD_OBJECT* rain = Make(OBJECT_TYPE_RAIN, {0, 0, 0}, LevelObjectRecord(0, 0, 0, 0));
    ASSERT_NE(rain, nullptr);
    RAIN_DATA* data = RainOf(rain);
    // Every drop falls far behind the eye, where the drawer sends it back to wait.
    for (RAIN_DROP& d : data->drops) {
        // The state works as a trace: a drop the drawer visits turns to waiting, and one it skips
        // stays falling.
        d.state = RAIN_FALLING;
        d.position = {0, 0, -2000};
        d.velocity = {0, RAIN_SPEED, 0};
    }
    DrawRain(rain);   // the view of no split player draws the first block
    for (int n = 0; n < RAIN_DROP_COUNT; ++n)
        ASSERT_EQ(data->drops[n].state, n < RAIN_DROPS_PER_VIEW ? RAIN_WAITING : RAIN_FALLING) << "drop " << n;

    // The rocket's picture-in-picture view draws no rain at all.
    for (RAIN_DROP& d : data->drops) d.state = RAIN_FALLING;
    // The view counts as the rocket's when the current slot holds gRocketCamera, so both are set.
    // The drops still lie behind the eye, where a visit would change their state; unchanged states
    // show that none was visited.
    gRocketCamera = &gCameras[1];
    gViewCameraSlot = 1;
    DrawRain(rain);
    gViewCameraSlot = 0;
    for (const RAIN_DROP& d : data->drops) ASSERT_EQ(d.state, RAIN_FALLING);
}

TEST_F(Weather, FallingDropsInViewDrawAsOneBatchOfStreaksAndSplashesAsBillboards)
{
    WORLD_OBJECT* rain = Make(OBJECT_TYPE_RAIN, {0, 0, 0}, LevelObjectRecord(0, 0, 0, 0));
    ASSERT_NE(rain, nullptr);
    RAIN_DATA* data = RainOf(rain);
    // Straight ahead of the eye, so its head projects to the screen centre (320, 240) whatever the
    // depth. The drops not set here are still waiting from creation and draw nothing.
    data->drops[0] = RAIN_DROP{RAIN_FALLING, 0, 100, {0, 0, 500}, {0, RAIN_SPEED, 0}, 0, {}};
    data->drops[1] = RAIN_DROP{RAIN_FALLING, 0, 100, {100, -50, 800}, {0, RAIN_SPEED, 0}, 0, {}};
    data->drops[2] = RAIN_DROP{RAIN_SPLASHING, 0.1f, 100, {0, 100, 600}, {0, RAIN_SPEED, 0}, 1, {}};
    const size_t vertices = gFrameVertices.size();
    const int32_t effects = gEffectPolyCount;
    DrawRain(rain);
    EXPECT_EQ(gFrameVertices.size(), vertices + 12) << "two streaks of two vertices as one line batch";
    EXPECT_EQ(gEffectPolyCount, effects + 1) << "one splash";
    EXPECT_EQ(gEffectPolys[effects].texturePage, RAIN_SPLASH_PAGE);
    // Each streak fades from transparent at the tail to grey at the head; the
    // head of the first is the projected drop.
    EXPECT_EQ(data->streaks[0][0].colour, 0x00000000u);
    EXPECT_EQ(data->streaks[0][1].colour, 0xFF606060u);
    EXPECT_FLOAT_EQ(data->streaks[0][1].x, 320.0f);
    EXPECT_FLOAT_EQ(data->streaks[0][1].y, 240.0f);
    EXPECT_LT(data->streaks[0][0].y, data->streaks[0][1].y) << "the tail lies above the head";
    EXPECT_EQ(gDrawState.alphaTest, 1);
    EXPECT_EQ(gBlendPreset, 0);
}

TEST_F(Weather, OfTwoFogBoxesTheLaterInTheListDecides)
{
    gCameras[0].pos = {0, 0, 0};
    gCameras[1].inUse = 1;
    gCameras[1].pos = {5000, 0, 0};
    gCameras[2].inUse = 0;                 // a free camera is left alone
    gCameras[2].fogOverride = 7;
    struct Case { bool insideFirst; const char* what; int32_t flag0; };
    // A box writes the flag of a camera in use whether it is inside or not, so the later box
    // overwrites the earlier one. Inside the first only, the flag goes to 1 and then back to 0.
    const Case cases[] = {{true, "inside the earlier box only", 0}, {false, "inside the later box only", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        const VECTOR3 inside{0, 0, 0}, away{0, 0, 3000};
        WORLD_OBJECT* first = Make(OBJECT_TYPE_FOG_BOX, c.insideFirst ? inside : away, LevelObjectRecord(100, 100, 100, 0));
        WORLD_OBJECT* second = Make(OBJECT_TYPE_FOG_BOX, c.insideFirst ? away : inside, LevelObjectRecord(100, 100, 100, 0));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // The cases depend on list order being creation order, so that is checked first.
        ASSERT_EQ(gObjectList, first);
        // A nonzero colour beforehand, so that 0 read afterwards shows the box wrote it.
        gCameras[0].fogColour = 0x123456;
        RunFrameHandlers();
        EXPECT_EQ(gCameras[0].fogOverride, c.flag0);
        if (c.flag0) {
            EXPECT_EQ(gCameras[0].fogColour, 0u);
        }
        EXPECT_EQ(gCameras[1].fogOverride, 0);
        EXPECT_EQ(gCameras[2].fogOverride, 7);
    }
}

TEST_F(Weather, TheFogBoxHoldsItsFacesInclusively)
{
    WORLD_OBJECT* box = Make(OBJECT_TYPE_FOG_BOX, {1000, -200, 50}, LevelObjectRecord(100, 50, 10, 0));
    ASSERT_NE(box, nullptr);
    struct Case { VECTOR3 at; int32_t flag; };
    // The half sizes 100, 50 and 10 span x 900 to 1100, y -250 to -150 and z 40 to 60. The first
    // two points are opposite corners exactly on the faces; the next three lie half a unit outside
    // on one axis each.
    const Case cases[] = {
        {{900, -250, 40}, 1}, {{1100, -150, 60}, 1}, {{1100.5f, -200, 50}, 0},
        {{1000, -250.5f, 50}, 0}, {{1000, -200, 60.5f}, 0}, {{1000, -200, 50}, 1},
    };
    for (const Case& c : cases) {
        gCameras[0].pos = c.at;
        UpdateFogBox(box);
        EXPECT_EQ(gCameras[0].fogOverride, c.flag) << c.at.x << ", " << c.at.y << ", " << c.at.z;
    }
}

TEST_F(Weather, LightningsGreyPeaksThreeHundredthsOfASecondIntoEachCycle)
{
    int32_t best = -1;
    float bestAt = 0.0f;
    // Samples one 0.15 s cycle in steps of 0.0001 s. The strict comparison keeps the first time at
    // which the highest grey is reached, which is mid-cycle at 0.075.
    for (int i = 0; i <= 1500; ++i) {
        const float t = float(i) * 0.0001f;
        const int32_t g = LightningGrey(t);
        EXPECT_GE(g, 0);
        if (g > best) best = g, bestAt = t;
    }
    EXPECT_EQ(best, 1000);
    EXPECT_NEAR(bestAt, 0.075f, 0.002f);
    for (float t : {0.02f, 0.075f, 0.11f})
        EXPECT_NEAR(LightningGrey(t + 0.15f), LightningGrey(t), 2) << "each 0.15 s of the flash repeats";
    // 0.375 is two cycles of 0.15 plus 0.075, so this is the peak of the third cycle.
    EXPECT_NEAR(LightningGrey(0.375f), 1000, 1);
}

TEST_F(Weather, LightningsFirstFrameOnlySchedulesAFlashTenToFortySecondsAhead)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_LIGHTNING, {0, 0, 0}, LevelObjectRecord(0, 0, 0, 0));
    ASSERT_NE(o, nullptr);
    const LIGHTNING_DATA* l = static_cast<const LIGHTNING_DATA*>(o->data);
    gFrameDt = 1.0f / 60.0f;
    // The timer starts spent, so this update draws the wait and leaves the state at 0.
    UpdateLightning(o);
    EXPECT_EQ(l->state, 0);
    EXPECT_GE(l->timer, 10.0f);
    EXPECT_LE(l->timer, 40.0f);
    EXPECT_EQ(o->lights[0], nullptr);
    for (const LIGHT& light : gLights) ASSERT_EQ(light.flags, 0) << "no light is taken before the flash";

    // The flash: a huge light whose grey follows the cycle, given back at its end.
    gFrameDt = l->timer + 0.001f;
    UpdateLightning(o);
    ASSERT_EQ(l->state, 1);
    // On entering the flash the timer is drawn again, now as the flash's length.
    EXPECT_GE(l->timer, 0.2f);
    EXPECT_LE(l->timer, 0.5f);
    LIGHT* light = o->lights[0];
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->flags, LIGHT_WORLD | LIGHT_MODELS);
    EXPECT_EQ(light->kind, LIGHT_OMNI_FACING);
    EXPECT_EQ(light->reach, 50000.0f);
    EXPECT_EQ(light->position.y, -10000.0f);
    // A zero step leaves the timer unchanged, so the grey the update wrote can be compared with
    // the timer read afterwards.
    gFrameDt = 0.0f;
    UpdateLightning(o);
    EXPECT_EQ(light->red, LightningGrey(l->timer));
    EXPECT_EQ(light->green, light->red);
    // Longer than the longest flash of 0.5 s, so one update ends it. The light pointer still names
    // a slot of gLights, so its cleared flags can be read after the object has let go of it.
    gFrameDt = 1.0f;
    UpdateLightning(o);
    EXPECT_EQ(l->state, 0);
    EXPECT_EQ(light->flags, 0);
    EXPECT_EQ(o->lights[0], nullptr);
    EXPECT_GE(l->timer, 10.0f);

    // With no light free the flash runs all the same.
    for (LIGHT& taken : gLights) taken.flags = LIGHT_WORLD;
    // The timer holds the new wait drawn when the last flash ended; stepping just past it starts
    // another, this time with every light slot taken.
    gFrameDt = l->timer + 0.001f;
    UpdateLightning(o);
    EXPECT_EQ(l->state, 1);
    EXPECT_EQ(o->lights[0], nullptr);
    gFrameDt = 1.0f;
    UpdateLightning(o);
    EXPECT_EQ(l->state, 0);
}

} // namespace
