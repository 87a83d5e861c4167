// Dynamic lights: the flicker clock and its presentation-stream draws, the
// per-frame lists, gathering for a model and the integer vertex lighting.
#include "scene/dynamic_lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "level/level_info.h"
#include "level/models.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "scene/scene_services.h"

namespace {

// Each row is the world direction of one local axis. A spot's beam follows the third row, so a
// light left with this matrix shines along world +z.
constexpr MATRIX3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Derived fields are computed last because they depend on the values set above them. A test that
// later changes an input must run UpdateLights, or call ComputeLightDerivedFields again when it
// gathers the light directly. For LIGHT_SHADOW_BOX the three colour arguments serve as the half
// sizes of the box, not as a colour.
LIGHT MakeLight(VECTOR3 position, float reach, uint8_t kind, int32_t r, int32_t g, int32_t b,
                uint8_t flags = LIGHT_WORLD | LIGHT_MODELS)
{
    LIGHT l{};
    l.position = position;
    l.reach = reach;
    l.axes = kIdentity;
    l.coneWidth = 90.0f;
    l.red = r;
    l.green = g;
    l.blue = b;
    l.kind = kind;
    l.flags = flags;
    ComputeLightDerivedFields(&l);
    return l;
}

// A model of loose vertices (no polygons) for the lighting routines.
struct TestModel {
    // Owns the storage that model.vertices points into, so a copied TestModel would still refer to
    // the vertices of the one it was copied from.
    std::vector<MODEL_VERTEX> vertices;
    MODEL model{};

    explicit TestModel(std::initializer_list<VECTOR3> points, VECTOR3 normal = {0, -1, 0})
    {
        for (const VECTOR3& p : points) {
            MODEL_VERTEX v{};
            v.pos[0] = p.x; v.pos[1] = p.y; v.pos[2] = p.z;
            v.normal[0] = normal.x; v.normal[1] = normal.y; v.normal[2] = normal.z;
            vertices.push_back(v);
        }
        // Taken after the loop because push_back may move the vector's storage and leave an
        // earlier pointer dangling.
        model.vertices = vertices.data();
        model.vertexCount = int16_t(vertices.size());
    }
    // Gives every sum a known starting value, so a test can tell a routine that wrote zero from
    // one that left the vertex alone.
    void SetSums(int32_t s)
    {
        for (MODEL_VERTEX& v : vertices) v.lightRed = v.lightGreen = v.lightBlue = s;
    }
};

// Number of draws between two states of a stream (bounded search).
int DrawsBetween(ks::RandomStream from, uint32_t to)
{
    // The stream is a copy, so stepping it leaves the caller's untouched. Comparing before
    // stepping makes equal states count as 0 draws, and the bound turns a state that is not
    // reached into -1, which matches no expected count.
    for (int n = 0; n < 100000; ++n) {
        if (from.state == to) return n;
        from.Next();
    }
    return -1;
}

// The light table, lists, counts, clock and frame time are globals, so each test starts from and
// leaves behind an empty table. Tests of the lists go through UpdateLights, while the vertex
// lighting tests fill the gathered list by hand and so do not depend on the culling.
class SceneDynamicLights : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A record with zero flags is a free slot, so this empties the whole table.
        for (LIGHT& l : gLights) l = LIGHT{};
        gRenderOptions = RENDER_OPTIONS{};
        gRenderOptions.dynamicLights = 1;
        gLightFlickerClock = 0.0;
        gWorldLightCount = gModelLightCount = gActiveLightCount = gGatheredLightCount = 0;
        gFrameDt = 0.0f;
        // The amount a shadow box adds to each colour sum; the expected -96 values below come from
        // here.
        gLevelShadowBox = -96;
        // Different fixed seeds make runs repeatable and keep the two streams apart, so a draw
        // from the wrong one shows.
        ks::gPresentationRandom.Seed(12345);
        ks::gGameplayRandom.Seed(777);
    }
    void TearDown() override
    {
        for (LIGHT& l : gLights) l = LIGHT{};
        gRenderOptions = RENDER_OPTIONS{};
        gWorldLightCount = gModelLightCount = gActiveLightCount = gGatheredLightCount = 0;
        gLightFlickerClock = 0.0;
        gFrameDt = 0.0f;
    }
    // Gathers the given lights directly, in order, with their inside bytes.
    void Gather(std::initializer_list<std::pair<LIGHT*, uint8_t>> lights)
    {
        gGatheredLightCount = 0;
        for (auto [light, inside] : lights) {
            // Written before the count goes up in the next statement, so the inside byte and the
            // light share one index.
            gGatheredLightInside[gGatheredLightCount] = inside;
            gGatheredLights[gGatheredLightCount++] = light;
        }
    }
};

TEST_F(SceneDynamicLights, FlickerRunsSixtyStepsASecondAtAnyFrameRate)
{
    // The clock counts in steps, and its fraction carries over between frames. As a float, 1/30 is
    // about 0.033333335, so thirty frames come to slightly more than 60 steps. That lifts a carry
    // of 0.9999999 past 61, while a carry of 0.5 ends near 60.5 and still gives 60.
    const struct {
        int framesPerSecond;
        double carry;
        int steps;
    } cases[] = {
        {30, 0.0, 60}, {60, 0.0, 60}, {144, 0.0, 60}, {2000, 0.0, 60},
        {30, 0.5, 60}, {144, 0.5, 60},
        // A carried fraction that the second completes makes one step more.
        {30, 0.9999999, 61}, {60, 0.9999999, 61}, {144, 0.9999999, 61}, {2000, 0.9999999, 61},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "1/" << c.framesPerSecond << " s, carry " << c.carry);
        // The framework runs SetUp once per test, so it is repeated here to give each case fresh
        // lights, clock and seeds.
        SetUp();
        // Three flickering lights (whether they toggle does not matter: the
        // draws are counted) and one steady light.
        for (int i = 0; i < 3; ++i) {
            // Slots 0, 5 and 10 leave gaps in the table, so the update has to step over free
            // records.
            gLights[i * 5] = MakeLight({0, 0, 0}, 100, LIGHT_OMNI, 1, 1, 1);
            gLights[i * 5].flags |= LIGHT_FLICKER;
            gLights[i * 5].flickerDivisor = 255;
        }
        gLights[1] = MakeLight({0, 0, 0}, 100, LIGHT_OMNI, 1, 1, 1);
        gLightFlickerClock = c.carry;
        // The whole stream is copied, because DrawsBetween has to replay it from this point.
        const ks::RandomStream before = ks::gPresentationRandom;
        const uint32_t gameplay = ks::gGameplayRandom.state;
        gFrameDt = 1.0f / float(c.framesPerSecond);
        for (int f = 0; f < c.framesPerSecond; ++f) UpdateLights();
        // Each step makes one draw per flickering light and none for the steady one: 60 steps give
        // 180 draws, 61 give 183.
        EXPECT_EQ(DrawsBetween(before, ks::gPresentationRandom.state), 3 * c.steps);
        EXPECT_EQ(ks::gGameplayRandom.state, gameplay) << "flicker never draws from the gameplay stream";
        // Whole steps are taken out of the clock and the fraction stays, which keeps the rate
        // independent of frame length.
        EXPECT_GE(gLightFlickerClock, 0.0);
        EXPECT_LT(gLightFlickerClock, 1.0);
    }
}

TEST_F(SceneDynamicLights, PausedOrBrokenFrameTimesRunNoStep)
{
    gLights[0] = MakeLight({0, 0, 0}, 100, LIGHT_OMNI, 1, 1, 1);
    gLights[0].flags |= LIGHT_FLICKER;   // divisor 0: would toggle on every step
    gLightFlickerClock = 0.5;
    // NaN needs its own case because every ordered comparison with it is false, so a guard written
    // as dt <= 0 would let it through.
    const float times[] = {0.0f, -0.1f, std::numeric_limits<float>::infinity(), std::nanf("")};
    for (float dt : times) {
        gFrameDt = dt;
        const uint32_t state = ks::gPresentationRandom.state;
        // The count of lights in use is still returned on a frame that runs no step.
        EXPECT_EQ(UpdateLights(), 1);
        EXPECT_EQ(ks::gPresentationRandom.state, state) << dt;
        EXPECT_FALSE(gLights[0].flags & LIGHT_OFF) << dt;
        // Compared exactly, since a rejected time must add nothing. One NaN or infinity let into
        // the clock would stay there for later frames.
        EXPECT_EQ(gLightFlickerClock, 0.5) << dt;
    }
}

TEST_F(SceneDynamicLights, DivisorZeroTogglesOnEveryStep)
{
    gLights[0] = MakeLight({0, 0, 0}, 100, LIGHT_OMNI, 1, 1, 1);
    gLights[0].flags |= LIGHT_FLICKER;
    // The float value is slightly above 1/60, so starting from a clock of 0 each update completes
    // exactly one step.
    gFrameDt = 1.0f / 60.0f;
    UpdateLights();
    EXPECT_TRUE(gLights[0].flags & LIGHT_OFF);
    // The lists are built after the flicker step, so a light that has just gone off is missing
    // from them in the same update.
    EXPECT_EQ(gModelLightCount, 0);
    UpdateLights();
    // A light that is off still takes part in the flicker, otherwise it could not come back on.
    EXPECT_FALSE(gLights[0].flags & LIGHT_OFF);
    EXPECT_EQ(gModelLightCount, 1);
}

TEST_F(SceneDynamicLights, ListsHoldTheLightsThatAreOnInTableOrder)
{
    // Filled out of order, slot 7 before slot 3, to show that list order comes from the table
    // index and not from creation.
    gLights[7] = MakeLight({0, 0, 0}, 10, LIGHT_OMNI, 1, 1, 1, LIGHT_MODELS);
    gLights[3] = MakeLight({0, 0, 0}, 10, LIGHT_OMNI, 1, 1, 1, LIGHT_WORLD | LIGHT_MODELS);
    gLights[5] = MakeLight({0, 0, 0}, 10, LIGHT_OMNI, 1, 1, 1, LIGHT_WORLD | LIGHT_OFF);   // off: counted only
    gLights[9] = MakeLight({0, 0, 0}, 10, LIGHT_OMNI, 1, 1, 1, LIGHT_WORLD);
    gLights[9].position = {100, 200, 300};   // moved by its owner: derived fields follow
    gLights[9].reach = 50;
    // Slots 3, 5, 7 and 9 are in use. The result includes the light that is off, so it can exceed
    // the length of either list.
    EXPECT_EQ(UpdateLights(), 4);
    ASSERT_EQ(gWorldLightCount, 2);
    EXPECT_EQ(gWorldLightList[0], &gLights[3]);
    EXPECT_EQ(gWorldLightList[1], &gLights[9]);
    ASSERT_EQ(gModelLightCount, 2);
    EXPECT_EQ(gModelLightList[0], &gLights[3]);
    EXPECT_EQ(gModelLightList[1], &gLights[7]);
    // 50 * 50 = 2500. Bounds run min, max for x, y and z, so entry 0 is 100 - 50 and entry 5 is
    // 300 + 50.
    EXPECT_EQ(gLights[9].reachSq, 2500.0f);
    EXPECT_EQ(gLights[9].bounds[0], 50.0f);
    EXPECT_EQ(gLights[9].bounds[5], 350.0f);

    // Freeing a record drops it at the next update and hands out the lowest free slot.
    EXPECT_EQ(AllocLightSlot(), &gLights[0]);
    // Setting flags is what claims a slot; with 0 to 2 taken and 3 freed, the lowest free one is
    // 3.
    for (int i = 0; i < 3; ++i) gLights[i].flags = LIGHT_WORLD;
    gLights[3].flags = 0;
    EXPECT_EQ(AllocLightSlot(), &gLights[3]);
    // Slots 0, 1, 2, 5, 7 and 9. Slot 3 was handed out just above but is not counted, because it
    // remains free until the caller sets its flags.
    EXPECT_EQ(UpdateLights(), 6);
    EXPECT_EQ(gModelLightCount, 1);
    EXPECT_EQ(gModelLightList[0], &gLights[7]);

    // Switched off, the update keeps the lists and gathering finds nothing.
    gRenderOptions.dynamicLights = 0;
    gLights[7].flags = 0;
    // Slot 7 has been freed, yet the earlier count and list remain, so the list still points at a
    // free record. Gathering therefore has to check the option itself.
    EXPECT_EQ(UpdateLights(), 6);
    EXPECT_EQ(gModelLightCount, 1);
    const float box[6] = {-1, 1, -1, 1, -1, 1};
    const VECTOR3 centre = {0, 0, 0};
    EXPECT_EQ(CollectLightsForBox(&centre, box, 1), 0);
    EXPECT_EQ(gGatheredLightCount, 0);

    for (LIGHT& l : gLights) l.flags = LIGHT_WORLD;
    // A full table yields null, which callers have to handle.
    EXPECT_EQ(AllocLightSlot(), nullptr);
}

TEST_F(SceneDynamicLights, ClearingFlickerFlagsStopsTheDraws)
{
    gLights[2] = MakeLight({0, 0, 0}, 100, LIGHT_OMNI, 1, 1, 1);
    gLights[2].flags |= LIGHT_FLICKER | LIGHT_OFF;
    ClearLightFlickerFlags();
    // Only the flicker bit is removed. A light caught in its off phase stays off, since nothing
    // toggles it any more.
    EXPECT_EQ(gLights[2].flags, LIGHT_WORLD | LIGHT_MODELS | LIGHT_OFF);
    const uint32_t state = ks::gPresentationRandom.state;
    // Long enough for about six steps, so a flag left behind would show up as draws.
    gFrameDt = 0.1f;
    UpdateLights();
    EXPECT_EQ(ks::gPresentationRandom.state, state);
}

TEST_F(SceneDynamicLights, GatheringTestsBoundsReachConesAndShadowBoxes)
{
    // The model: a sphere of radius 10 at the origin.
    const VECTOR3 centre = {0, 0, 0};
    const float box[6] = {-10, 10, -10, 10, -10, 10};
    // Touching counts as overlap: a light at x 30 with reach 20 starts at 10, the edge of the box.
    // At (25, 25) the bounds overlap, but the distance of about 35.4 exceeds reach plus radius,
    // 30. Shadow boxes go by their half sizes, not their reach: at x 45 the box starts at -5 and
    // cuts the sphere, while at z 60.5 it starts at 10.5 and misses it.
    const struct {
        const char* name;
        LIGHT light;
        bool gathered;
        uint8_t inside;
    } cases[] = {
        {"bounds touching the box", MakeLight({30, 0, 0}, 20, LIGHT_OMNI, 1, 1, 1), true, 0},
        {"bounds apart", MakeLight({30.5f, 0, 0}, 20, LIGHT_OMNI, 1, 1, 1), false, 0},
        {"bounds overlap, sphere out of reach", MakeLight({25, 25, 0}, 20, LIGHT_OMNI, 1, 1, 1), false, 0},
        {"spot aimed at the model",
         [] { LIGHT l = MakeLight({0, 0, -100}, 200, LIGHT_SPOT, 1, 1, 1); return l; }(), true, 0},
        {"spot aimed away",
         [] {
             LIGHT l = MakeLight({0, 0, -100}, 200, LIGHT_SPOT, 1, 1, 1);
             l.axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
             return l;
         }(),
         false, 0},
        {"spot inside the model ignores its cone",
         [] {
             // The light is 5 units from the centre of a sphere of radius 10. Some vertices may
             // lie in the beam whichever way it points, so the cone test must not reject it.
             LIGHT l = MakeLight({0, 0, -5}, 200, LIGHT_SPOT, 1, 1, 1);
             l.axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
             return l;
         }(),
         true, 0},
        {"shadow box holding the sphere", MakeLight({0, 0, 0}, 500, LIGHT_SHADOW_BOX, 50, 50, 50), true, 1},
        {"shadow box cutting the sphere", MakeLight({45, 0, 0}, 500, LIGHT_SHADOW_BOX, 50, 50, 50), true, 0},
        {"shadow box beside the sphere", MakeLight({0, 0, 60.5f}, 500, LIGHT_SHADOW_BOX, 50, 50, 50), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gLights[0] = c.light;
        // Gathering reads the lists built here, so the update has to come first.
        UpdateLights();
        EXPECT_EQ(CollectLightsForBox(&centre, box, 10), c.gathered ? 1 : 0);
        if (c.gathered) {
            EXPECT_EQ(gGatheredLights[0], &gLights[0]);
            EXPECT_EQ(gGatheredLightInside[0], c.inside);
        }
    }
}

TEST_F(SceneDynamicLights, VertexWeightsAreRoundedToEvenAndShiftedArithmetically)
{
    // Reach 16 (reach^2 256): d^2 = 127.5 gives x*256 = 128.5 -> 128, d^2 = 126.5
    // gives 129.5 -> 130.
    LIGHT light = MakeLight({0, 0, 0}, 16, LIGHT_OMNI, 256, -1, -100);
    // The weight is 256 * (1 - d^2 / 256), or 256 - d^2 at this reach. The first two points use
    // binary fractions so that the weight lands exactly on a half: 121 + 6.25 + 0.25 = 127.5.
    TestModel m({{11, 2.5f, 0.5f}, {10.5f, 4, 0.5f}, {0, 0, 0}, {16, 0, 0}, {0, 0, 8}});
    // A value no result contains, which shows that the first light replaces old sums instead of
    // adding to them.
    m.SetSums(999);
    Gather({{&light, 0}});
    const VECTOR3 position = {0, 0, 0};
    LightModelVertices(&m.model, &position, &kIdentity);
    // Each entry is (colour * W) >> 8, and the shift rounds down for negative colours: -100 * 130
    // = -13000, and -13000 / 256 = -50.8 becomes -51.
    const int32_t expected[][3] = {
        {128, -1, -50},   // W 128: (-1 * 128) >> 8 = -1, not 0
        {130, -1, -51},   // W 130
        {256, -1, -100},  // at the light: the full colour
        {0, 0, 0},        // exactly at the reach: nothing
        {192, -1, -75},   // d^2 = 64: W 192
    };
    for (size_t k = 0; k < m.vertices.size(); ++k) {
        EXPECT_EQ(m.vertices[k].lightRed, expected[k][0]) << k;
        EXPECT_EQ(m.vertices[k].lightGreen, expected[k][1]) << k;
        EXPECT_EQ(m.vertices[k].lightBlue, expected[k][2]) << k;
    }
}

TEST_F(SceneDynamicLights, KindsFactorsAndTheModelFrame)
{
    const VECTOR3 position = {100, 0, 0};
    // The model is turned a quarter about y: its +x axis points along world -z.
    const MATRIX3 turned = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    // The vertex is 10 units from a light of reach 20, so the falloff is 1 - 100 / 400 = 0.75, W
    // is 192 and 200 * 192 >> 8 = 150. Facing multiplies in before rounding: 0.6 * 0.75 * 256 =
    // 115.2 gives 115, and 200 * 115 >> 8 = 89. A normal turned away gives 0, not a negative
    // amount.
    const struct {
        const char* name;
        LIGHT light;
        // Given in the model's frame, so (1, 0, 0) points at the light once the model is turned.
        VECTOR3 normal;     // of the vertex at model (10, 0, 0) = world (100, 0, -10)
        int32_t red;
    } cases[] = {
        // The light sits 10 units beyond the vertex along world -z (model +x).
        {"omni", MakeLight({100, 0, -20}, 20, LIGHT_OMNI, 200, 0, 0), {0, -1, 0}, 150},
        {"facing the light", MakeLight({100, 0, -20}, 20, LIGHT_OMNI_FACING, 200, 0, 0), {1, 0, 0}, 150},
        {"half facing", MakeLight({100, 0, -20}, 20, LIGHT_OMNI_FACING, 200, 0, 0), {0.6f, 0.8f, 0}, 89},   // W 115
        {"facing away", MakeLight({100, 0, -20}, 20, LIGHT_OMNI_FACING, 200, 0, 0), {-1, 0, 0}, 0},
        {"spot on its axis",
         [] {
             LIGHT l = MakeLight({100, 0, -20}, 20, LIGHT_SPOT, 200, 0, 0);
             l.axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};   // beam along world +z, at the vertex
             return l;
         }(),
         {0, -1, 0}, 150},
        {"spot beside its cone",
         [] {
             LIGHT l = MakeLight({100, 0, -20}, 20, LIGHT_SPOT, 200, 0, 0);
             l.axes = {{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}};   // beam along world +x, 90 degrees off
             return l;
         }(),
         {0, -1, 0}, 0},
        {"spot of width 0 on its axis",
         [] {
             LIGHT l = MakeLight({100, 0, -20}, 20, LIGHT_SPOT_FACING, 200, 0, 0);
             l.coneWidth = 0;
             // The width feeds the derived fields, and this light goes straight to Gather without
             // an update, so they must be computed again.
             ComputeLightDerivedFields(&l);
             return l;
         }(),
         {1, 0, 0}, 150},
        {"unknown kind", MakeLight({100, 0, -20}, 20, 9, 200, 0, 0), {0, -1, 0}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestModel m({{10, 0, 0}}, c.normal);
        // Separates a light that contributes 0, which overwrites the 7, from an unknown kind,
        // which leaves it.
        m.SetSums(7);
        LIGHT light = c.light;
        Gather({{&light, 0}});
        LightModelVertices(&m.model, &position, &turned);
        EXPECT_EQ(m.vertices[0].lightRed, c.red);
    }
}

TEST_F(SceneDynamicLights, LaterLightsAddAndLeaveVerticesTheyMiss)
{
    LIGHT near = MakeLight({0, 0, 0}, 20, LIGHT_OMNI, 100, 10, 0);
    LIGHT far = MakeLight({1000, 0, 0}, 20, LIGHT_OMNI, 40, 0, 0);
    // One vertex at each light and one that neither reaches. The last must end at 0, because the
    // first light writes every vertex, including those it misses.
    TestModel m({{0, 0, 0}, {1000, 0, 0}, {500, 0, 0}});
    m.SetSums(55);
    Gather({{&near, 0}, {&far, 0}});
    const VECTOR3 position = {0, 0, 0};
    LightModelVertices(&m.model, &position, &kIdentity);
    EXPECT_EQ(m.vertices[0].lightRed, 100);
    EXPECT_EQ(m.vertices[1].lightRed, 40);
    EXPECT_EQ(m.vertices[1].lightGreen, 0);
    EXPECT_EQ(m.vertices[2].lightRed, 0);

    // With nothing gathered the sums stay as they are.
    m.SetSums(55);
    // An empty list makes both routines return without clearing, so sums from an earlier call
    // survive.
    Gather({});
    LightModelVertices(&m.model, &position, &kIdentity);
    LightModelAtPoint(&m.model, &position);
    for (const MODEL_VERTEX& v : m.vertices) EXPECT_EQ(v.lightRed, 55);
}

TEST_F(SceneDynamicLights, OverlappingShadowBoxesDarkenOnce)
{
    // Two boxes of half size 50 overlapping on x 0..50; vertices in A only, in
    // both, in B only and in neither.
    LIGHT a = MakeLight({-25, 0, 0}, 500, LIGHT_SHADOW_BOX, 50, 50, 50);
    LIGHT b = MakeLight({25, 0, 0}, 500, LIGHT_SHADOW_BOX, 50, 50, 50);
    // A black lamp changes no colour, but it takes the first place, so the boxes are tested both
    // when they write the sums and when they add to them.
    LIGHT lamp = MakeLight({0, 0, 0}, 1000, LIGHT_OMNI, 0, 0, 0);
    const VECTOR3 position = {0, 0, 0};
    // An inside byte of 1 darkens every vertex without a position test, which is why even the
    // vertex at x 200 gets -96. Whatever the mix of whole and partial boxes, no vertex goes below
    // a single -96.
    const struct {
        const char* name;
        std::vector<std::pair<LIGHT*, uint8_t>> lights;
        int32_t sums[4];
    } cases[] = {
        {"two partial boxes first", {{&a, 0}, {&b, 0}}, {-96, -96, -96, 0}},
        {"after a lamp", {{&lamp, 0}, {&a, 0}, {&b, 0}}, {-96, -96, -96, 0}},
        {"whole box then partial", {{&a, 1}, {&b, 0}}, {-96, -96, -96, -96}},
        {"after a lamp, whole then whole", {{&lamp, 0}, {&a, 1}, {&b, 1}}, {-96, -96, -96, -96}},
        {"after a lamp, partial then whole", {{&lamp, 0}, {&a, 0}, {&b, 1}}, {-96, -96, -96, -96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestModel m({{-60, 0, 0}, {25, 0, 0}, {60, 0, 0}, {200, 0, 0}});
        // A mark means a vertex is already darkened, so marks that were not reset would make the
        // boxes skip these vertices.
        for (MODEL_VERTEX& v : m.vertices) v.shadowMark = 1;   // stale marks of an earlier call
        gGatheredLightCount = 0;
        for (auto [light, inside] : c.lights) {
            gGatheredLightInside[gGatheredLightCount] = inside;
            gGatheredLights[gGatheredLightCount++] = light;
        }
        LightModelVertices(&m.model, &position, &kIdentity);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(m.vertices[k].lightRed, c.sums[k]) << k;
            EXPECT_EQ(m.vertices[k].lightBlue, c.sums[k]) << k;
        }
    }
}

TEST_F(SceneDynamicLights, OneColourAtAPoint)
{
    // At the point the lamp gives 100 * 192 >> 8 = 75 and 50 * 192 >> 8 = 37. The vertex normals
    // are at right angles to the light direction, so a facing factor would have made both 0.
    LIGHT lamp = MakeLight({0, 0, 0}, 16, LIGHT_OMNI_FACING, 100, 50, 0);   // facing not used here
    LIGHT dim = MakeLight({0, 0, 8}, 100, LIGHT_OMNI, 0, 0, 0);
    LIGHT shadow = MakeLight({0, 0, 0}, 100, LIGHT_SHADOW_BOX, 20, 20, 20);
    LIGHT shadow2 = MakeLight({0, 0, 0}, 100, LIGHT_SHADOW_BOX, 30, 30, 30);
    // Its near face is at 28 - 20 = 8, exactly where the point lies. Being outside, it must not
    // use up the one darkening allowed, so the shadow box after it still applies.
    LIGHT edge = MakeLight({0, 0, 28}, 100, LIGHT_SHADOW_BOX, 20, 20, 20);   // the point on its face
    const VECTOR3 point = {0, 0, 8};   // d^2 = 64 of 256: W 192
    // The vertex positions play no part; both vertices receive the colour found at the point.
    TestModel m({{1, 2, 3}, {4, 5, 6}});
    const struct {
        const char* name;
        std::vector<LIGHT*> lights;
        int32_t red, green;
    } cases[] = {
        {"one lamp", {&lamp}, 75, 37},
        {"a zero first light writes zeros", {&dim}, 0, 0},
        {"lamp then shadow", {&lamp, &shadow}, 75 - 96, 37 - 96},
        {"the second shadow box is ignored", {&lamp, &shadow, &shadow2}, 75 - 96, 37 - 96},
        {"a point on a box face is outside", {&lamp, &edge, &shadow}, 75 - 96, 37 - 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-zero start shows that a first light contributing 0 still overwrites the sums.
        m.SetSums(5);
        gGatheredLightCount = 0;
        for (LIGHT* l : c.lights) {
            gGatheredLightInside[gGatheredLightCount] = 0;
            gGatheredLights[gGatheredLightCount++] = l;
        }
        LightModelAtPoint(&m.model, &point);
        for (const MODEL_VERTEX& v : m.vertices) {
            // Sums are signed and not clamped here: 75 - 96 stays -21.
            EXPECT_EQ(v.lightRed, c.red);
            EXPECT_EQ(v.lightGreen, c.green);
        }
    }
}

} // namespace
