// The planetary system: bodies that find their centre and circle it on a
// tilted orbit, moons that follow their planet, spins only while drawn, the
// sun's visibility boxes shared by every body, and the star field that turns
// with wall time.
#include "objects/planets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "objects/object_frame.h"
#include "scenery_fixture.h"

namespace {

// Checks the bodies by stepping their frame functions directly and measuring distances and matrix
// changes. Body makes an object with its id, centre and rates, and Frames steps a chosen set in
// the order given. A body links to its centre during its first frame, so tests that need the link
// or the shared visibility mask step once before they look. Spin depends on the drawn mark, which
// the tests set by hand or through the draw functions. gFrameDt drives the orbits and gWallTimeMs
// the stars, so each can be stopped alone.
class Planets : public SceneryFixture {
protected:
    void SetUp() override {
        SceneryFixture::SetUp();
        // A planet's model row is its id plus 2, and the file number is the row minus 1: id 0 uses
        // row 2 and planet01, id 10 uses row 12 and planet11.
        for (int row = 2; row <= 12; ++row) {
            char name[32];
            std::snprintf(name, sizeof name, "models/planet%02d.m", row - 1);
            WriteData(name, kstest::CubeFileBytes(20.0f));
        }
        gFrameDt = 1.0f / 60.0f;
    }
    // The rates are the integers of the level data; an orbit of 100 is stored as 100 / 32768. The
    // order here differs from Make's, which takes the position before the id.
    static WORLD_OBJECT* Body(int32_t id, int32_t centre, VECTOR3 at, int32_t orbit = 0, int32_t spin = 0) {
        return Make(2, at, id, centre, orbit, spin);
    }
    static PLANET* Data(WORLD_OBJECT* o) { return static_cast<PLANET*>(o->data); }
    static void Frames(std::initializer_list<WORLD_OBJECT*> bodies, int n) {
        // Each round steps every body once before the next begins, as a game frame does. The order
        // matters for moons: a planet listed first has already moved when its moon is stepped.
        for (int i = 0; i < n; ++i)
            for (WORLD_OBJECT* b : bodies) PlanetFrame(b);
    }
    static float Distance(const WORLD_OBJECT* a, const WORLD_OBJECT* b) { return VectorLength(a->body.pos - b->body.pos); }
    // Sums how far the three rows moved. Zero means that the matrices are equal, which makes it a
    // test for a body that didn't spin at all.
    static float MatrixChange(const MATRIX3& a, const MATRIX3& b) {
        float d = 0.0f;
        for (int i = 0; i < 3; ++i) d += VectorLength(MatrixRow(a, i) - MatrixRow(b, i));
        return d;
    }
};

TEST_F(Planets, TheInitRefusesWhatIsNeitherAPlanetNorTheSun)
{
    struct Case { int32_t id; bool made; };
    const Case cases[] = {{0, true}, {10, true}, {11, true}, {12, false}, {-1, false}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each body is its own centre, so no other body has to exist for the creation to be
        // judged.
        WORLD_OBJECT* o = Body(c.id, c.id, {0, 0, 0});
        EXPECT_EQ(o != nullptr, c.made);
        if (!o) continue;
        EXPECT_EQ(o->onDraw, c.id == PLANET_SUN_ID ? &DrawSun : &DrawPlanet);
        EXPECT_EQ(o->renderFlags & 0x21u, 0u) << "no camera environment, no mirror copy";
        EXPECT_EQ(o->collisionClass, OBJECT_COLLIDE_NONE);
        if (c.id != PLANET_SUN_ID) {
            EXPECT_EQ(gObjectModels[o->model].id, c.id + 2);
        }
        DestroyObject(o);
    }
}

TEST_F(Planets, AMoonKeepsItsDistanceWhileItsPlanetCircles)
{
    WORLD_OBJECT* sun = Body(PLANET_SUN_ID, PLANET_SUN_ID, {0, 0, 0});
    WORLD_OBJECT* planet = Body(0, PLANET_SUN_ID, {1000, 0, 0}, 200, 10);
    WORLD_OBJECT* moon = Body(1, 0, {1150, 0, 0}, 900, 10);
    ASSERT_TRUE(sun && planet && moon);
    const VECTOR3 start = planet->body.pos;
    // The planet circles before the moon, later in the list, finds it: the
    // moon's orbit is its distance from where the planet is by then.
    Frames({sun, planet, moon}, 1);
    // Measured after the first frame, once the moon has linked. From the starting places it would
    // be 150, but the planet has moved on by then.
    const float orbit = Distance(moon, planet);
    EXPECT_NEAR(orbit, VectorLength(VECTOR3{1150, 0, 0} - planet->body.pos), 0.5f);
    for (int i = 0; i < 120; ++i) {
        Frames({sun, planet, moon}, 1);
        ASSERT_NEAR(Distance(planet, sun), 1000.0f, 0.5f) << i;
        ASSERT_NEAR(Distance(moon, planet), orbit, 0.5f) << i;
    }
    // Guards the loop above, whose distances would also hold if nothing moved.
    EXPECT_GT(VectorLength(planet->body.pos - start), 100.0f) << "the planet did circle";
    EXPECT_EQ(moon->linkedObject, planet);
    EXPECT_EQ(planet->linkedObject, sun);
}

TEST_F(Planets, ABodyThatCirclesItselfOnlySpins)
{
    WORLD_OBJECT* body = Body(3, 3, {500, -40, 200}, 300, 100);
    ASSERT_NE(body, nullptr);
    // Without the mark the body wouldn't turn, and the matrix check below would fail for a reason
    // that has nothing to do with its centre.
    MarkDrawn(body);
    const MATRIX3 before = body->body.matrix;
    Frames({body}, 30);
    EXPECT_EQ(body->linkedObject, body);
    EXPECT_EQ(body->body.pos.x, 500.0f);
    EXPECT_EQ(body->body.pos.y, -40.0f);
    EXPECT_EQ(body->body.pos.z, 200.0f);
    EXPECT_GT(MatrixChange(body->body.matrix, before), 0.1f);
    // The spin is about the body's own y axis: that row stays.
    EXPECT_LT(VectorLength(MatrixRow(body->body.matrix, 1) - MatrixRow(before, 1)), 1e-4f);
}

TEST_F(Planets, ANegativeOrbitRateCirclesAsThePositiveOneDoes)
{
    WORLD_OBJECT* sun = Body(PLANET_SUN_ID, PLANET_SUN_ID, {0, 0, 0});
    // Both start at the same place with rates of opposite sign, so equal positions after 90 frames
    // show that the sign is dropped and not merely that the speeds match.
    WORLD_OBJECT* forward = Body(0, PLANET_SUN_ID, {800, 0, 300}, 100);
    WORLD_OBJECT* backward = Body(1, PLANET_SUN_ID, {800, 0, 300}, -100);
    ASSERT_TRUE(sun && forward && backward);
    EXPECT_FLOAT_EQ(Data(forward)->orbitRate, 100.0f / 32768.0f);
    EXPECT_EQ(Data(backward)->orbitRate, Data(forward)->orbitRate);
    Frames({sun, forward, backward}, 90);
    EXPECT_GT(VectorLength(forward->body.pos - VECTOR3{800, 0, 300}), 10.0f);
    EXPECT_LT(VectorLength(forward->body.pos - backward->body.pos), 1e-3f);
}

TEST_F(Planets, PlanetsAndTheSunHideTogetherInACameraBoxHoldingTheSunsCube)
{
    const VECTOR3 sunAt{0, 0, 8000};
    const float cube[6] = {-1000, 1000, -1000, 1000, 6000, 7000};     // meets the sun's cube
    const float camera[6] = {-50, 50, -50, 50, -50, 50};              // holds the eye
    AddVisiboxPair(5, cube, camera);
    WORLD_OBJECT* sun = Body(PLANET_SUN_ID, PLANET_SUN_ID, sunAt);
    WORLD_OBJECT* planet = Body(2, PLANET_SUN_ID, {0, 0, 7000}, 0);
    ASSERT_TRUE(sun && planet);
    // A pair's id is its bit in the 64-bit mask, so the shift has to be made in 64 bits.
    const uint64_t bit = uint64_t(1) << 5;
    EXPECT_EQ(static_cast<SUN*>(sun->data)->sunVisiboxMask, bit);
    EXPECT_EQ(Data(planet)->visiboxMask, 0u) << "not before the centre is found";
    Frames({sun, planet}, 1);
    EXPECT_EQ(Data(planet)->visiboxMask, bit);

    struct Case { VECTOR3 eye; bool hidden; };
    // The camera box spans -50 to 50 on each axis: the first eye is inside it, the second lies 150
    // units beyond its z side.
    const Case cases[] = {{{0, 0, 0}, true}, {{0, 0, -200}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden);
        UpdateCameraVisiboxMask(c.eye);
        // Clears what the previous case left, so the drawn state read below comes from these two
        // draws.
        MarkUndrawn(sun);
        MarkUndrawn(planet);
        const int32_t polys = gEffectPolyCount;
        DrawSun(sun);
        DrawPlanet(planet);
        EXPECT_EQ(IsObjectDrawn(sun), !c.hidden);
        EXPECT_EQ(IsObjectDrawn(planet), !c.hidden);
        EXPECT_EQ(gEffectPolyCount > polys, !c.hidden) << "the flares";
    }
}

TEST_F(Planets, WithoutFrameTimeOrbitsStandStillButTheStarsTurn)
{
    WORLD_OBJECT* sun = Body(PLANET_SUN_ID, PLANET_SUN_ID, {0, 0, 7000});
    WORLD_OBJECT* planet = Body(4, PLANET_SUN_ID, {600, 0, 7000}, 500, 50);
    ASSERT_TRUE(sun && planet);
    MarkDrawn(planet);
    // One frame with time links the planet to the sun. The standstill is then tested on a body
    // already in orbit, marked drawn so that its spin could show too.
    Frames({sun, planet}, 1);
    gFrameDt = 0.0f;
    const VECTOR3 at = planet->body.pos;
    const MATRIX3 spin = planet->body.matrix;
    Frames({sun, planet}, 50);
    EXPECT_LT(VectorLength(planet->body.pos - at), 1e-3f);
    EXPECT_LT(MatrixChange(planet->body.matrix, spin), 1e-4f);

    SUN* data = static_cast<SUN*>(sun->data);
    gWallTimeMs = 0;
    const int32_t first = ProjectSunStars(data, sun->body.pos);
    ASSERT_GT(first, 0);
    // Copied by value, because the next projection writes into the same vertex array.
    const DrawVertex star = data->starVertices[0];
    EXPECT_EQ(star.z, 0.99999f);
    EXPECT_EQ(star.w, 1.0f);
    gWallTimeMs = 25000;   // a quarter turn
    ASSERT_GT(ProjectSunStars(data, sun->body.pos), 0);
    const DrawVertex later = data->starVertices[0];
    EXPECT_GT(std::fabs(later.x - star.x) + std::fabs(later.y - star.y), 1.0f);
    gWallTimeMs = 100000;  // a whole turn brings the field back
    // A whole turn lasts 100000 ms, so the same number of stars must be in view again; the small
    // tolerance allows for rounding in the angle.
    EXPECT_EQ(ProjectSunStars(data, sun->body.pos), first);
    EXPECT_NEAR(data->starVertices[0].x, star.x, 0.05f);
    EXPECT_NEAR(data->starVertices[0].y, star.y, 0.05f);
}

TEST_F(Planets, AnUndrawnPlanetCirclesButDoesNotSpin)
{
    WORLD_OBJECT* sun = Body(PLANET_SUN_ID, PLANET_SUN_ID, {0, 0, 0});
    WORLD_OBJECT* planet = Body(5, PLANET_SUN_ID, {0, 0, 900}, 400, 200);
    ASSERT_TRUE(sun && planet);
    const MATRIX3 spin = planet->body.matrix;
    Frames({sun, planet}, 60);
    EXPECT_GT(VectorLength(planet->body.pos - VECTOR3{0, 0, 900}), 50.0f);
    // Exactly zero and not nearly so: an undrawn planet's matrix isn't touched, although its
    // position has moved by more than 50 units.
    EXPECT_EQ(MatrixChange(planet->body.matrix, spin), 0.0f);
    MarkDrawn(planet);
    Frames({sun, planet}, 1);
    EXPECT_GT(MatrixChange(planet->body.matrix, spin), 0.0f);
}

TEST_F(Planets, TheSunsFlaresDriftAndFlickerInsideTheirRanges)
{
    WORLD_OBJECT* sun = Body(PLANET_SUN_ID, PLANET_SUN_ID, {0, 0, 0});
    ASSERT_NE(sun, nullptr);
    SUN* data = static_cast<SUN*>(sun->data);
    ASSERT_NE(sun->lights[0], nullptr);
    EXPECT_EQ(sun->lights[0]->flags, LIGHT_MODELS);
    EXPECT_EQ(sun->lights[0]->reach, SUN_LIGHT_REACH);
    for (const SUN_STAR& s : data->stars) {
        ASSERT_NEAR(VectorLength(s.offset), SUN_STAR_DISTANCE, 0.5f);
        // Checks blue, green and red in turn from the low byte up. Each is at least 128, and the
        // top byte stays empty.
        for (int b = 0; b < 3; ++b) ASSERT_GE((s.colour >> (8 * b)) & 0xFFu, 128u);
        ASSERT_EQ(s.colour >> 24, 0u);
    }
    MarkDrawn(sun);
    // 400 frames of 1/60 s give the flicker about 6.7 s to run into its limits. They are checked
    // after every frame, so a brief overshoot is caught as well.
    for (int i = 0; i < 400; ++i) {
        PlanetFrame(sun);
        for (const SUN_FLARE& f : data->flares) {
            ASSERT_GE(f.red, 96);
            ASSERT_LE(f.red, 128);
            ASSERT_GE(f.green, 96);
            ASSERT_LE(f.green, 128);
            ASSERT_GE(f.blue, 64);
            ASSERT_LE(f.blue, 96);
            // The packed colour has to follow the channels in the same frame: red 128, green 96
            // and blue 64 give 0x806040.
            ASSERT_EQ(f.colour, uint32_t(f.red) << 16 | uint32_t(f.green) << 8 | uint32_t(f.blue));
        }
    }
}

} // namespace
