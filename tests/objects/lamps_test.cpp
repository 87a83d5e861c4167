// Flashing lamps, spark emitters and rippling pond water: lamps that chase on
// the wall clock whatever the frame rate and give their light back while
// dark; emitters that throw at their rate, draw at most five times a frame
// and hold back in a hidden zone; water whose vertices ripple only while
// drawn, come back every period and never turn NaN.
#include "objects/lamps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "level/world_file_format.h"
#include "objects/pond_water.h"
#include "objects/spark_emitter.h"
#include "platform/binary_io.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/dynamic_lights.h"
#include "scene/texture_pages.h"
#include "animated_scenery_fixture.h"

namespace {

class Lamps : public AnimatedSceneryFixture {
protected:
    // Steps the lamps' frames by wall-clock milliseconds, `step` a frame.
    static void RunWall(const std::vector<WORLD_OBJECT*>& lamps, uint32_t step) {
        gWallTimeMs += step;
        gFrameDt = float(step) / 1000.0f;
        for (WORLD_OBJECT* o : lamps) LampFrame(o);
    }
    static int32_t Red(const WORLD_OBJECT* o) { return o->lights[0] ? o->lights[0]->red : 0; }
    // How many draws the presentation stream made between two states.
    static int DrawsBetween(uint32_t before, uint32_t after) {
        ks::RandomStream s{before};
        for (int n = 0; n < 64; ++n) {
            if (s.state == after) return n;
            s.Next();
        }
        return -1;
    }
};

const VECTOR3 kAt{100, -60, 200};

TEST_F(Lamps, TwoLampsHalfAPeriodApartFlashAlternatelyOnceASecond)
{
    WORLD_OBJECT* a = Make(OBJECT_TYPE_LAMP, kAt, {1, 0, 50});
    WORLD_OBJECT* b = Make(OBJECT_TYPE_LAMP, kAt + VECTOR3{200, 0, 0}, {1, 25, 50});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(gObjectModels[a->model].id, 31);
    EXPECT_EQ(a->onDraw, DrawLamp);
    EXPECT_EQ(a->renderFlags & (OBJECT_RENDER_CAMERA_ENV | OBJECT_RENDER_MIRRORED), 0u);
    EXPECT_EQ(Data<LAMP>(a)->glowPos.y, kAt.y + 12.0f) << "kind 1's glow sits 12 along its up row";

    // Three seconds in steps of 10 ms.
    gWallTimeMs = 100;
    int darkA = 0, steps = 0;
    std::vector<uint32_t> peaksA, peaksB;
    for (uint32_t t = 0; t < 3000; t += 10) {
        RunWall({a, b}, 10);
        ++steps;
        EXPECT_FALSE(Red(a) > 0 && Red(b) > 0) << "never both lit, at " << gWallTimeMs;
        darkA += Red(a) == 0;
        for (auto [lamp, peaks] : {std::pair{a, &peaksA}, std::pair{b, &peaksB}})
            if (Red(lamp) == 128) {
                EXPECT_EQ(lamp->lights[0]->green, 0);
                EXPECT_EQ(lamp->lights[0]->blue, 0);
                if (peaks->empty() || gWallTimeMs - peaks->back() > 100) peaks->push_back(gWallTimeMs);
            }
    }
    EXPECT_EQ(peaksA, (std::vector<uint32_t>{1000, 2000, 3000}));
    EXPECT_EQ(peaksB, (std::vector<uint32_t>{500, 1500, 2500}));
    EXPECT_NEAR(double(darkA) / steps, 0.72, 0.02) << "dark about 0.7 s of each second";
}

TEST_F(Lamps, ALampIsBrightestExactlyAtItsPhaseAtAnyFrameRate)
{
    struct Case { int32_t kind, phase, period; uint32_t stepMs; };
    const Case cases[] = {{1, 0, 50, 10}, {1, 25, 50, 7}, {0, 36, 37, 16}, {2, 3, 10, 33}, {0, 5, 9, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " of " << c.period << " every " << c.stepMs << " ms");
        gWallTimeMs = 0;
        WORLD_OBJECT* o = Make(OBJECT_TYPE_LAMP, kAt, {c.kind, c.phase, c.period});
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(gObjectModels[o->model].id, 30 + c.kind);
        const uint32_t colour = gLampKinds[c.kind].colour;
        int peaks = 0;
        for (int frame = 0; frame < 400; ++frame) {
            RunWall({o}, c.stepMs);
            const bool atPhase = int32_t((gWallTimeMs / 20) % uint32_t(c.period)) == c.phase;
            const float intensity = Data<LAMP>(o)->intensity;
            EXPECT_EQ(intensity == 1.0f, atPhase) << gWallTimeMs;
            peaks += atPhase;
            if (atPhase) {
                ASSERT_NE(o->lights[0], nullptr);
                EXPECT_EQ(o->lights[0]->red, int32_t(colour >> 16));
                EXPECT_EQ(o->lights[0]->green, int32_t((colour >> 8) & 0xFF));
                EXPECT_EQ(o->lights[0]->kind, LIGHT_OMNI);
                EXPECT_EQ(o->lights[0]->reach, 1024.0f);
            }
            if (!o->lights[0]) {
                EXPECT_EQ(intensity, 0.0f) << "no glow without its light";
            }
        }
        EXPECT_GT(peaks, 0);
        DestroyObject(o);
    }
}

TEST_F(Lamps, LampsThatCannotLightStayDarkAndBadKindsAreRefused)
{
    // Period 0 (and a negative one) never lights and divides by nothing.
    for (const int32_t period : {0, -50}) {
        WORLD_OBJECT* o = Make(OBJECT_TYPE_LAMP, kAt, {1, 0, period});
        ASSERT_NE(o, nullptr);
        for (int frame = 0; frame < 200; ++frame) {
            RunWall({o}, 10);
            EXPECT_EQ(o->lights[0], nullptr);
            EXPECT_EQ(Data<LAMP>(o)->intensity, 0.0f);
        }
        DestroyObject(o);
    }
    EXPECT_EQ(Make(OBJECT_TYPE_LAMP, kAt, {3, 0, 50}), nullptr);
    EXPECT_EQ(Make(OBJECT_TYPE_LAMP, kAt, {-1, 0, 50}), nullptr);

    // With no light free the lamp pulses unlit, and takes one once it is free.
    for (LIGHT& l : gLights) l.flags = LIGHT_WORLD;
    WORLD_OBJECT* o = Make(OBJECT_TYPE_LAMP, kAt, {1, 0, 50});
    ASSERT_NE(o, nullptr);
    gWallTimeMs = 990;
    RunWall({o}, 10);   // the peak
    EXPECT_EQ(o->lights[0], nullptr);
    EXPECT_EQ(Data<LAMP>(o)->intensity, 0.0f);
    gLights[7].flags = 0;
    RunWall({o}, 10);
    ASSERT_EQ(o->lights[0], &gLights[7]);
    EXPECT_EQ(gLights[7].flags, LIGHT_WORLD | LIGHT_MODELS);
    EXPECT_EQ(gLights[7].red, 128);
    // 200 ms after the peak it fades out to nothing and is dark the tick after.
    for (int frame = 0; frame < 20; ++frame) RunWall({o}, 10);
    EXPECT_EQ(gLights[7].red, 0);
    EXPECT_EQ(gLights[7].flags, LIGHT_WORLD | LIGHT_MODELS);
    for (int frame = 0; frame < 2; ++frame) RunWall({o}, 10);
    EXPECT_EQ(gLights[7].flags, 0) << "given back once dark";
}

TEST_F(Lamps, AnEmitterThrowsAboutTenSparksASecondAtItsRate)
{
    // At 10 frames a second every frame's first draw finds a tenth of a
    // second gone: one spark a frame; the frame's second draw comes with the
    // timer just reset. At 5 a second each frame is longer than the interval.
    struct Case { float dt; double perSecond; int maxPerFrame; };
    const Case cases[] = {{1.0f / 10.0f, 10.0, 2}, {1.0f / 5.0f, 5.0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        ResetSparks();
        const MATRIX3 facing = TurnsRotationY(0.25f);   // look along -x
        WORLD_OBJECT* o = Make(OBJECT_TYPE_SPARK_EMITTER, kAt, {2, 30, 4, 50}, facing);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->model, -1);
        const SPARK_EMITTER* e = Data<SPARK_EMITTER>(o);
        EXPECT_EQ(e->sparkType, 2);
        EXPECT_FLOAT_EQ(e->interval, 0.1f);
        EXPECT_EQ(e->spread, 40.0f);
        EXPECT_LT(VectorLength(e->velocity - VECTOR3{-300, 0, 0}), 1e-3f);
        const uint32_t gameplay = ks::gGameplayRandom.state;
        int most = 0;
        const int frames = FramesFor(20.0f, c.dt);
        for (int frame = 0; frame < frames; ++frame) {
            const int32_t before = gSparkTypeCounts[2];
            Frames(o, 1, c.dt, false);
            most = std::max(most, gSparkTypeCounts[2] - before);
        }
        EXPECT_NEAR(gSparkTypeCounts[2] / 20.0, c.perSecond, 0.1);
        EXPECT_LE(most, c.maxPerFrame);
        EXPECT_EQ(ks::gGameplayRandom.state, gameplay) << "sparks are looks only";
        DestroyObject(o);
    }
}

TEST_F(Lamps, AnEmitterDrawsAtMostFiveTimesAFrame)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_SPARK_EMITTER, kAt, {2, 0, 0, 50});
    ASSERT_NE(o, nullptr);
    gSparksFrozen = true;   // the sparks' own draws are not counted
    struct Case { float dt; int draws; };
    const Case cases[] = {{1.0f / 60.0f, 1}, {0.1f, 2}, {0.25f, 3}, {0.45f, 5}, {2.0f, 5}, {60.0f, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        const uint32_t before = ks::gPresentationRandom.state;
        Frames(o, 1, c.dt, false);
        EXPECT_EQ(DrawsBetween(before, ks::gPresentationRandom.state), c.draws);
    }
}

TEST_F(Lamps, AnEmitterInAHiddenZoneWaitsAndThrowsAsSoonAsItIsSeen)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_SPARK_EMITTER, kAt, {2, 0, 0, 50});
    ASSERT_NE(o, nullptr);
    SPARK_EMITTER* e = Data<SPARK_EMITTER>(o);
    e->visiboxMask = 0x14;
    gCameraVisiboxMask = 0x4;
    const uint32_t presentation = ks::gPresentationRandom.state;
    Frames(o, 60, 1.0f / 60.0f, false);
    EXPECT_EQ(gSparkCount, 0);
    EXPECT_EQ(ks::gPresentationRandom.state, presentation);
    EXPECT_NEAR(e->timer, 1.0f, 1e-4f);

    gCameraVisiboxMask = 0x3;
    Frames(o, 1, 1.0f / 60.0f, false);
    ASSERT_EQ(gSparkCount, 1) << "its timer grew while hidden";
    EXPECT_EQ(e->timer, 0.0f);
    const SPARK* spark = nullptr;
    for (const SPARK& s : gSparks)
        if (s.type == &gSparkTypes[2]) spark = &s;
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->visiboxMask, 0x14u) << "the spark hides where its emitter hides";

    // A rate of 0 throws nothing and draws nothing.
    WORLD_OBJECT* idle = Make(OBJECT_TYPE_SPARK_EMITTER, kAt, {2, 0, 0, 0});
    ASSERT_NE(idle, nullptr);
    const uint32_t before = ks::gPresentationRandom.state;
    Frames(idle, 120, 0.05f, false);
    EXPECT_EQ(ks::gPresentationRandom.state, before);
    EXPECT_EQ(Make(OBJECT_TYPE_SPARK_EMITTER, kAt, {64, 0, 0, 50}), nullptr) << "no such spark kind";
}

// ---- rippling water ---------------------------------------------------------------

// A flat square of 3 x 3 vertices 100 apart in eight upward triangles, and a
// tenth vertex no triangle uses, loaded into the pond's model slot.
class PondWater : public Lamps {
protected:
    int32_t kSlot = -1;
    static constexpr int32_t kUnused = 9;
    void SetUp() override {
        Lamps::SetUp();
        BeginRenderFrame(facade_);
        MODEL_LOD_DATA lod;
        for (int z = 0; z < 3; ++z)
            for (int x = 0; x < 3; ++x) lod.vertices.push_back({{100.0f * x, 0, 100.0f * z}, {0, -1, 0}});
        lod.vertices.push_back({{500, 0, 500}, {0, -1, 0}});
        auto tri = [&](int a, int b, int c) {
            WORLD_POLY_RECORD p{};
            p.texture = -1;
            p.vertex[0] = uint16_t(a), p.vertex[1] = uint16_t(b), p.vertex[2] = uint16_t(c);
            for (uint32_t& colour : p.colour) colour = 0xFF204060u;
            lod.polys.push_back(p);
        };
        for (int z = 0; z < 2; ++z)
            for (int x = 0; x < 2; ++x) {
                const int i = 3 * z + x;
                tri(i, i + 3, i + 1);       // A, A + z, A + x: faces up
                tri(i + 1, i + 3, i + 4);
            }
        ks::ByteWriter w;
        WriteModelFile(w, {lod});
        for (int32_t i = 0; i < OBJECT_MODEL_SLOTS && kSlot < 0; ++i)
            if (gObjectModels[i].id == -1) kSlot = i;
        ASSERT_GE(kSlot, 0);
        OBJECT_MODEL& om = gObjectModels[kSlot];
        ASSERT_EQ(LoadModelFromBytes(w.bytes.data(), w.bytes.size(), "models/pond.m", &om.model, 0, 1, 0, 100), 1);
        om.id = 20;
        om.refCount = 1;
    }
    void TearDown() override {
        Lamps::TearDown();
        ReleaseTexturePage(POND_WATER_PAGE);
        DestroyRenderer(facade_);
    }
    RendererFacade facade_ = CreateRendererFacade(CreateRecordingBackend());   // the water loads its picture
    MODEL& Model() { return gObjectModels[kSlot].model; }
    static bool AllFinite(const MODEL& m) {
        for (int32_t i = 0; i < m.vertexCount; ++i) {
            const MODEL_VERTEX& v = m.vertices[i];
            for (float f : {v.pos[1], v.normal[0], v.normal[1], v.normal[2], v.envU, v.envV})
                if (!std::isfinite(f)) return false;
        }
        return true;
    }
};

TEST_F(PondWater, TheSharedModelBecomesSeeThroughTrianglesOfPage99)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_POND_WATER, kAt);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->model, kSlot);
    const MODEL& m = Model();
    EXPECT_EQ(m.texturedQuads, 0);
    EXPECT_EQ(m.texturedTris, 8);
    EXPECT_EQ(m.plainQuads + m.plainTris, 0);
    for (int32_t i = 0; i < m.polyCount; ++i) {
        EXPECT_EQ(m.polys[i].flags, 4);
        EXPECT_EQ(m.polys[i].texture, 99);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m.colours[i][k], 0xC0808080u);
    }
    EXPECT_STREQ(gTexturePages[POND_WATER_PAGE].fileName, POND_WATER_PICTURE);
    const WATER_MESH* mesh = Data<WATER_MESH>(o);
    ASSERT_EQ(mesh->vertexCount, 10);
    EXPECT_EQ(mesh->amplitude, 5.0f);
    for (int32_t i = 0; i < mesh->vertexCount; ++i) {
        EXPECT_GE(mesh->vertices[i].period, 1.0f);
        EXPECT_LE(mesh->vertices[i].period, 3.0f);
        EXPECT_EQ(mesh->vertices[i].time, 0.0f);
    }
    EXPECT_EQ(o->renderFlags & (OBJECT_RENDER_CAMERA_ENV | OBJECT_RENDER_MIRRORED), 0u);
}

TEST_F(PondWater, AVertexOfPeriodTwoComesBackEveryTwoSecondsAndOnlyWhileDrawn)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_POND_WATER, kAt);
    ASSERT_NE(o, nullptr);
    WATER_MESH* mesh = Data<WATER_MESH>(o);
    for (int32_t i = 0; i < mesh->vertexCount; ++i) mesh->vertices[i].period = 2.0f;
    mesh->vertices[4].period = 3.0f;   // the middle one out of step with the rest
    const float dt = 1.0f / 50.0f;
    struct Step { float seconds; float rise; };
    const Step steps[] = {{0.5f, 5.0f}, {0.5f, 0.0f}, {0.5f, -5.0f}, {0.5f, 0.0f}, {2.0f, 0.0f}, {0.5f, 5.0f}};
    for (const Step& s : steps) {
        Frames(o, FramesFor(s.seconds, dt), dt, true);
        EXPECT_NEAR(Model().vertices[0].pos[1], s.rise, 2e-3f);
        EXPECT_NEAR(Model().vertices[8].pos[1], s.rise, 2e-3f);
        EXPECT_LT(mesh->vertices[0].time, 2.0f);
    }
    // Not drawn: nothing moves, nothing is recomputed.
    const float y = Model().vertices[4].pos[1], u = Model().vertices[4].envU;
    const uint32_t alpha = Model().colours[0][0];
    Frames(o, 25, dt, false);
    EXPECT_EQ(Model().vertices[4].pos[1], y);
    EXPECT_EQ(Model().vertices[4].envU, u);
    EXPECT_EQ(Model().colours[0][0], alpha);
    EXPECT_TRUE(AllFinite(Model()));
}

TEST_F(PondWater, NormalsGiveTheEnvironmentCoordinatesAndAlphaAndAnUnusedVertexStaysUnit)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_POND_WATER, kAt);
    ASSERT_NE(o, nullptr);
    WATER_MESH* mesh = Data<WATER_MESH>(o);

    // Flat (no amplitude): every normal straight up, alpha 192, u and v 0.5.
    mesh->amplitude = 0.0f;
    Frames(o, 1, 0.02f, true);
    const MODEL& m = Model();
    for (int32_t i = 0; i < m.vertexCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(m.vertices[i].normal[1], -1.0f, 1e-6f);
        EXPECT_EQ(m.vertices[i].spare, 192);
        EXPECT_NEAR(m.vertices[i].envU, 0.5f, 1e-6f);
    }
    for (int32_t i = 0; i < m.polyCount; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(m.colours[i][k], 0xC0808080u);
            EXPECT_NEAR(m.polys[i].uv[k][1], 0.5f, 1e-6f);
        }
    }

    // The unused vertex: a unit normal facing up, never a NaN, however the rest moves.
    mesh->amplitude = 5.0f;
    mesh->vertices[0].period = 1.0f;
    mesh->vertices[0].time = 0.2f;   // the corner raised out of the plane
    for (int frame = 0; frame < 200; ++frame) {
        Frames(o, 1, 0.013f, true);
        ASSERT_TRUE(AllFinite(m)) << frame;
        const MODEL_VERTEX& v = m.vertices[kUnused];
        EXPECT_EQ(v.normal[1], -1.0f);
        EXPECT_EQ(v.spare, 192);
    }
    // A tilted corner: the normal averages its one face; alpha wraps in the low byte.
    const MODEL_VERTEX& corner = m.vertices[0];
    const float len = std::sqrt(corner.normal[0] * corner.normal[0] + corner.normal[1] * corner.normal[1] +
                                corner.normal[2] * corner.normal[2]);
    EXPECT_NEAR(len, 1.0f, 1e-5f) << "vertex 0 is a corner of one face only";
    EXPECT_NEAR(corner.envU, 6.0f * corner.normal[0] + 0.5f, 1e-6f);
    EXPECT_EQ(corner.spare, int32_t(std::lround((corner.normal[1] + 1.0f) * 11000.0f + 192.0f)));
    EXPECT_EQ(m.colours[0][0] >> 24, uint32_t(corner.spare) & 0xFFu);
    EXPECT_EQ(m.colours[0][0] & 0xFFFFFFu, 0x808080u);
}

TEST_F(PondWater, AWaterWithoutItsModelOrMeshIsRefused)
{
    gObjectModels[kSlot].id = -1;   // the slot no longer holds the pond
    FreeModels(&gObjectModels[kSlot].model, 1);
    for (OBJECT_MODEL& om : gObjectModels)
        if (om.id == -1) om.id = 1000;   // no slot free for it
    EXPECT_EQ(Make(OBJECT_TYPE_POND_WATER, kAt), nullptr);
    for (OBJECT_MODEL& om : gObjectModels)
        if (om.id == 1000) om.id = -1;
}

} // namespace
