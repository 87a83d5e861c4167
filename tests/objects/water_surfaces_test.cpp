// Ripple water and wave water: the field laid over the model, the models
// refused at init, the wakes of cars, the fountain, the shared model edit,
// the bobbing vertices, and both standing still while unseen.
#include "objects/water_surfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "level/level_load_steps.h"
#include "level/object_file_format.h"
#include "objects/object_frame.h"
#include "scenery_fixture.h"

namespace {

// Makes ripple and wave water objects from small generated grid models and checks the height
// field, the shared model and the vertex motion after hand-driven updates. An object is made for a
// table row, and that row's model file must be written before the object is made. Ripple updates
// swap two height buffers, so a test has to know whether a value lands before or after the swap.
// Both kinds move only when marked drawn, which is why the tests mark them before updating.
constexpr int32_t kRipple = 69, kWave = 47;

// The stock model file of each table row.
const char* const kRowFiles[WATER_SURFACE_ROWS] = {"models/water1.m", "models/water2.m", "models/water3.m",
                                                   "models/water4.m", "models/water5.m", "models/water6.m"};

class RippleWater : public SceneryFixture {
protected:
    void SetUp() override {
        SceneryFixture::SetUp();
        // Each row starts with a model 200 by 100 units, which gives a field of 128 by 64 cells at
        // 0.64 cells per unit.
        for (const char* file : kRowFiles) WriteData(file, kstest::ModelFileBytes(kstest::GridModel(0, 0, 200, 100, 4, 2)));
        gFrameDt = 0.04f;
    }
    // If the row's model may already be loaded, call ReleaseObjectModels afterwards, so that the
    // next object is made from the new file.
    void WriteRow(int row, const MODEL_LOD_DATA& lod) { WriteData(kRowFiles[row], kstest::ModelFileBytes(lod)); }
    // Neither this cast nor the next is checked: use this one on ripple water and Waves on wave
    // water only.
    static RIPPLE* Field(WORLD_OBJECT* o) { return static_cast<RIPPLE*>(o->data); }
    static WAVE_WATER_DATA* Waves(WORLD_OBJECT* o) { return static_cast<WAVE_WATER_DATA*>(o->data); }
    // One update that steps the field (the timer has run out).
    static void Step(WORLD_OBJECT* o) {
        MarkDrawn(o);
        // Setting the timer below zero forces the step whatever the frame time is, so one call is
        // one step.
        Field(o)->stepTimer = -1.0f;
        UpdateRippleWater(o);
    }
    // Rows are always RIPPLE_SIZE cells apart, even in a narrower field: row 32, column 64 is cell
    // 32 * 128 + 64 = 4160.
    static float Cell(WORLD_OBJECT* o, int row, int column) { return Field(o)->current[row * RIPPLE_SIZE + column]; }
};

TEST_F(RippleWater, TheLongerSideOfTheModelGets128Cells)
{
    struct Case { float x, z; int32_t width, height; float perUnit; };
    // The scale is 128 over the longer side, and the shorter side is cut down to whole cells: 30 *
    // 0.128 = 3.84 gives 3.
    const Case cases[] = {
        {200, 100, 128, 64, 0.64f}, {100, 200, 64, 128, 0.64f}, {300, 300, 128, 128, 128.0f / 300.0f},
        {1000, 30, 128, 3, 0.128f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.z);
        // The grid is set off from the origin, so the result must come from the size of the box
        // and not from its far corner.
        WriteRow(0, kstest::GridModel(-c.x / 2, 10, c.x / 2, 10 + c.z, 2, 2));
        ReleaseObjectModels();
        WORLD_OBJECT* o = Make(kRipple, {0, 0, 0}, 0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(Field(o)->width, c.width);
        EXPECT_EQ(Field(o)->height, c.height);
        EXPECT_FLOAT_EQ(Field(o)->cellsPerUnit, c.perUnit);
        EXPECT_EQ(Field(o)->slot, 90);
        EXPECT_EQ(Field(o)->current, Field(o)->heights[0]);
        EXPECT_EQ(Field(o)->previous, Field(o)->heights[1]);
        // Destroying the object frees its slot, and the next case expects slot 90 again.
        DestroyObject(o);
    }
}

TEST_F(RippleWater, RowsAndModelsTheFieldCannotTakeAreRefusedAtInit)
{
    struct Case { const char* what; int32_t row; float x, z; bool made; };
    const Case cases[] = {
        {"row below the table", -1, 200, 100, false},
        {"row past the table", 6, 200, 100, false},
        {"two cells wide", 0, 2, 128, false},
        {"three cells wide", 0, 3, 128, true},
        {"a flat box", 0, 0, 0, false},
        {"row 3 at 33 cells high", 3, 128, 33, true},
        {"row 3 at 34 cells high", 3, 128, 34, false},
        {"row 4 at 65 cells wide", 4, 65, 128, true},
        {"row 4 at 66 cells wide", 4, 66, 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows outside the table have no file name, so they must not index kRowFiles.
        if (c.row >= 0 && c.row < WATER_SURFACE_ROWS) WriteRow(c.row, kstest::GridModel(0, 0, c.x, c.z, 1, 1));
        ReleaseObjectModels();
        WORLD_OBJECT* o = Make(kRipple, {0, 0, 0}, c.row);
        EXPECT_EQ(o != nullptr, c.made);
        if (!o) continue;
        for (int k = 0; k < 20; ++k) EXPECT_NO_THROW(Step(o));   // every cell it shades lies in the atlas
        DestroyObject(o);
    }
    // The level load names the type it could not make.
    WriteRow(0, kstest::GridModel(0, 0, 2, 128, 1, 1));
    ReleaseObjectModels();
    OBJECT_FILE_RECORD record{kRipple, {0, 0, 0, 0}, {0, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    ks::ByteWriter w;
    WriteObjectFile(w, {record});
    try {
        // Row 0 now holds the model two cells wide that was refused above, so the load has to
        // throw, and the number in the message is the object type.
        CreateLevelObjectsFromBytes(w.bytes.data(), w.bytes.size());
        ADD_FAILURE() << "the load went on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Object init failed: 69");
    }
}

TEST_F(RippleWater, CarsTouchingGroundOrABodyLeaveWakesByTheirSpeed)
{
    WORLD_OBJECT* o = Make(kRipple, {0, 0, 0}, 0);
    ASSERT_NE(o, nullptr);
    PLAYER_SLOT* car = AddPlayer(PLAYER_CPU, {100, 0, 50});   // column 64, row 32
    struct Case { const char* what; float speed; int32_t wheels, bodies; float written; };
    // The cases share one object, so waves from earlier cases are still in the field. The exact
    // values, 0 at rest included, show that a wake replaces the cell's height and is not added to
    // it. Ten times the speed gives far less than ten times the depth.
    const Case cases[] = {
        {"through at 1000", 1000, 4, 0, -0.5f},
        {"through at 100", 100, 4, 0, -0.08f},
        {"against a body at 100", 100, 0, 1, -0.08f},
        {"at rest", 0, 4, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        car->body->body.vel = {0, 0, c.speed};
        car->car.contactCount = c.wheels;
        car->body->body.bodyContacts = c.bodies;
        Step(o);
        EXPECT_FLOAT_EQ(Cell(o, 32, 64), c.written);
    }
    car->body->body.vel = {0, 0, 1000};
    car->car.contactCount = 0;
    car->body->body.bodyContacts = 0;
    // The car keeps its speed but touches nothing. Old waves may still pass through the cell, but
    // a fresh wake would put it at -0.5, well below the limit.
    for (int k = 0; k < 10; ++k) {
        Step(o);
        EXPECT_GT(Cell(o, 32, 64), -0.3f) << "airborne: no wake";
    }
    EXPECT_EQ(RippleWakeHeight(1000), -0.5f);
    EXPECT_FLOAT_EQ(RippleWakeHeight(100), -0.08f);
}

TEST_F(RippleWater, RowTwosFountainBeatsFourStepsInEveryEight)
{
    WORLD_OBJECT* o = Make(kRipple, {0, 0, 0}, 2);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(Field(o)->fountain, 1);
    std::string beats;
    for (int k = 0; k < 16; ++k) {
        // The mark goes into both buffers because the swap decides which one the step uses;
        // afterwards the cell holds -1 on a beat or still 5.
        Field(o)->heights[0][17 * 128 + 63] = Field(o)->heights[1][17 * 128 + 63] = 5.0f;
        Step(o);
        // The step reads the swapped-out buffer: the beat is there.
        beats += Field(o)->previous[17 * 128 + 63] == -1.0f ? 'x' : '.';
    }
    // Counting steps from 1, it beats when the count modulo 8 is below 4: steps 1 to 3, 8 to 11
    // and 16. The first run is short because there is no step 0.
    EXPECT_EQ(beats, "xxx....xxxx....x");
    WORLD_OBJECT* plain = Make(kRipple, {0, 0, 0}, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Field(plain)->fountain, 0);
}

TEST_F(RippleWater, TwoObjectsOfOneRowShareTheRemappedModel)
{
    WriteRow(3, kstest::GridModel(0, 0, 200, 50, 4, 2));
    WORLD_OBJECT* a = Make(kRipple, {0, 0, 0}, 3);
    WORLD_OBJECT* b = Make(kRipple, {5000, 0, 0}, 3);
    ASSERT_TRUE(a && b);
    // The second object meets a model that is already split into triangles and remapped, so the
    // checks below would catch an edit applied twice.
    ASSERT_EQ(a->model, b->model);
    const MODEL& m = ModelOf(a);
    EXPECT_EQ(m.texturedQuads, 0);
    EXPECT_EQ(m.texturedTris, m.polyCount);
    EXPECT_EQ(m.plainQuads + m.plainTris, 0);
    for (int32_t i = 0; i < m.polyCount; ++i) {
        const MODEL_POLY& p = m.polys[i];
        ASSERT_EQ(p.flags, WATER_SURFACE_POLY_FLAGS);
        ASSERT_EQ(p.texture, 90);
        for (int k = 0; k < 3; ++k) {
            ASSERT_FLOAT_EQ(p.uv[k][0], p.v[k]->pos[0] / 200.0f);
            // Both axes divide by the longer side, 200. The far edge, z 50, gives 0.25 + 0.75 = 1,
            // so row 3's strip ends at the texture's edge.
            ASSERT_FLOAT_EQ(p.uv[k][1], p.v[k]->pos[2] / 200.0f + 96.0f / 128.0f);
            ASSERT_EQ(m.colours[i][k], RIPPLE_CORNER_COLOUR);
        }
    }
}

TEST_F(RippleWater, AWaveVertexOfPeriod2Point5HasTime1After6SecondsSeen)
{
    WORLD_OBJECT* o = Make(kWave, {0, 0, 0}, 1);
    ASSERT_NE(o, nullptr);
    WAVE_WATER_DATA* d = Waves(o);
    MODEL& m = ModelOf(o);
    ASSERT_EQ(d->vertexCount, m.vertexCount);
    EXPECT_EQ(d->amplitude, 2.0f);
    WAVE_VERTEX* w = WaveVertices(d);
    for (int32_t i = 0; i < d->vertexCount; ++i) {
        ASSERT_GE(w[i].period, 1.0f);
        ASSERT_LE(w[i].period, 3.0f);
    }
    // Init picks a period from 1 to 3, so the test fixes one to get a known result: 60 updates of
    // 0.1 s make 6 s, less two periods of 2.5 leaves 1.
    w[0].period = 2.5f;
    gFrameDt = 0.1f;
    for (int k = 0; k < 60; ++k) {
        MarkDrawn(o);
        UpdateWaveWater(o);
    }
    EXPECT_NEAR(w[0].time, 1.0f, 1e-4f);
    // At time 1 the vertex is 0.4 of the way through its period, so it stands 2 * sin(0.8 pi),
    // about 1.18, from its rest height.
    EXPECT_NEAR(m.vertices[0].pos[1], w[0].restHeight + 2.0f * std::sin(1.0f / 2.5f * kTwoPi), 1e-3f);
    for (int32_t i = 0; i < m.polyCount; ++i) {
        ASSERT_EQ(m.polys[i].texture, WAVE_WATER_FIRST_PAGE + 1);
        ASSERT_EQ(m.colours[i][0], 0xffffffu);
        ASSERT_EQ(m.polys[i].uv[0][0], m.polys[i].v[0]->envU);
    }
}

TEST_F(RippleWater, BothStopWhileUndrawn)
{
    WORLD_OBJECT* ripple = Make(kRipple, {0, 0, 0}, 0);
    WORLD_OBJECT* wave = Make(kWave, {0, 0, 500}, 0);
    ASSERT_TRUE(ripple && wave);
    MarkUndrawn(ripple);
    MarkUndrawn(wave);
    // A step is already due, so only the undrawn state can hold it back; the timer must not even
    // count down.
    Field(ripple)->stepTimer = -1.0f;
    const int32_t steps = gRippleUpdateCount;
    const float time = WaveVertices(Waves(wave))[0].time;
    const float y = ModelOf(wave).vertices[0].pos[1];
    for (int k = 0; k < 10; ++k) {
        UpdateRippleWater(ripple);
        UpdateWaveWater(wave);
    }
    EXPECT_EQ(gRippleUpdateCount, steps);
    EXPECT_EQ(Field(ripple)->stepTimer, -1.0f);
    EXPECT_EQ(WaveVertices(Waves(wave))[0].time, time);
    EXPECT_EQ(ModelOf(wave).vertices[0].pos[1], y);
    MarkDrawn(ripple);
    UpdateRippleWater(ripple);
    EXPECT_EQ(gRippleUpdateCount, steps + 1);
    // At most one step a frame, however long the frame.
    gFrameDt = 1.0f;
    UpdateRippleWater(ripple);
    UpdateRippleWater(ripple);
    // One step came from the first drawn update and one from each of the two long frames; a full
    // second is not caught up with extra steps.
    EXPECT_EQ(gRippleUpdateCount, steps + 3);
}

TEST_F(RippleWater, AWaveVertexNoFaceUsesKeepsAUnitNormal)
{
    MODEL_LOD_DATA lod = kstest::GridModel(0, 0, 100, 100, 2, 2);
    // It is added last, so its index is the vertex count less one. With no face to give it a
    // normal, scaling a zero sum to unit length would divide by zero.
    lod.vertices.push_back({{50, 0, 500}, {0, -1, 0}});   // used by no polygon
    WriteRow(2, lod);
    WORLD_OBJECT* o = Make(kWave, {0, 0, 0}, 2);
    ASSERT_NE(o, nullptr);
    MODEL& m = ModelOf(o);
    const int32_t lone = m.vertexCount - 1;
    for (int k = 0; k < 5; ++k) {
        MarkDrawn(o);
        UpdateWaveWater(o);
    }
    for (int32_t i = 0; i < m.vertexCount; ++i) {
        const MODEL_VERTEX& v = m.vertices[i];
        ASSERT_NEAR(VectorLength({v.normal[0], v.normal[1], v.normal[2]}), 1.0f, 1e-3f) << i;
        ASSERT_TRUE(std::isfinite(v.envU) && std::isfinite(v.envV)) << i;
    }
    // A normal straight up has no x or z part, which puts the vertex at the middle of the
    // environment map.
    EXPECT_FLOAT_EQ(m.vertices[lone].envU, 0.5f);
    EXPECT_FLOAT_EQ(m.vertices[lone].envV, 0.5f);
    // Wave water takes rows 0 to 5, the same range as ripple water.
    EXPECT_EQ(Make(kWave, {0, 0, 0}, 6), nullptr);
    EXPECT_EQ(Make(kWave, {0, 0, 0}, -1), nullptr);
}

} // namespace
