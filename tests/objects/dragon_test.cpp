// The dragon: its head's pose through the cycle, the wait of an unseen
// dragon, the flames and their pace, the fire light and sound, its body, and
// head frame files that are missing, short or made for another head.
#include "objects/dragon.h"
#include "objects/morph_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "objects/object_frame.h"
#include "scenery_fixture.h"

namespace {

constexpr float kHalf = 30.0f;

// A frame of the head cube: its vertices scaled by `scale`, the last
// `dropVertices` left out (negative: as many extra copies of vertex 0).
std::string HeadFrame(float scale, int dropVertices = 0)
{
    // The cube is read back into its LOD record, changed there and written out again, so a scaled
    // or resized frame has the same file layout as the head it is meant for.
    const std::vector<uint8_t> bytes = kstest::CubeModelBytes(kHalf, 0xFF808080u);
    ks::ByteReader r(bytes);
    std::vector<MODEL_LOD_DATA> lods;
    EXPECT_TRUE(ReadModelFileData(r, lods));
    MODEL_LOD_DATA& lod = lods[0];
    for (WORLD_VERTEX_RECORD& v : lod.vertices)
        for (float& c : v.pos) c *= scale;
    // A positive count cuts vertices off the end, so 4 leaves 20 of the cube's 24. A negative one
    // runs the loop below instead, and -4 gives 28.
    if (dropVertices >= 0) lod.vertices.resize(lod.vertices.size() - size_t(dropVertices));
    for (int k = dropVertices; k < 0; ++k) lod.vertices.push_back(lod.vertices[0]);
    return kstest::ModelFileBytes(lod);
}

class Dragon : public SceneryFixture {
protected:
    void SetUp() override {
        SceneryFixture::SetUp();
        // The head and its two frames come from the same cube, so their vertex counts agree, which
        // a frame needs to be accepted. The open frame is the shut one at twice the size, which
        // makes each blended position easy to work out.
        WriteData("models/dragon.m", kstest::CubeFileBytes(300.0f));
        WriteData("models/dragonhead.m", kstest::CubeFileBytes(kHalf));
        WriteData("models/dragonhead_shut.m", HeadFrame(1.0f));
        WriteData("models/dragonhead_open.m", HeadFrame(2.0f));
        gFrameDt = 0.01f;
    }
    static DRAGON* Data(WORLD_OBJECT* o) { return static_cast<DRAGON*>(o->data); }
    static MODEL& Head(WORLD_OBJECT* o) { return gObjectModels[Data(o)->headModel].model; }
    // A life of exactly 0 marks a free slot, so the comparison needs no tolerance: a flame that
    // burns out is left at 0, not below it.
    static int32_t LiveFlames(WORLD_OBJECT* o) {
        int32_t n = 0;
        for (const FIRE_PARTICLE& f : Data(o)->flames) n += f.life != 0.0f;
        return n;
    }
    // The frame just before `cycle`, then the frame that reaches it.
    static void RunTo(WORLD_OBJECT* o, float cycle) {
        // DragonFrame adds gFrameDt itself, so the cycle is set one frame early. Set gFrameDt
        // before calling this, since both the step back and the step forward use it.
        Data(o)->cycle = cycle - gFrameDt;
        DragonFrame(o);
    }
};

TEST_F(Dragon, TheHeadFollowsItsTableThroughTheCycle)
{
    struct Case { float cycle; int32_t a; float t; int32_t b; };
    // The pose lies the fraction t of the way from frame a to frame b. At 1.0 the head is half
    // open; at 2.1 t is 1.03, so it swings 3% past the open frame before resting on it at 2.2.
    // Closing mirrors this: t is back to 0.5 at 5.0, and 6.1 goes 3% past shut. Where t is 0 the
    // pose is frame a alone.
    const Case cases[] = {
        {0.0f, 0, 0.0f, 1},  {1.0f, 0, 0.5f, 1},  {2.0f, 0, 1.0f, 1},   {2.1f, 0, 1.03f, 1},
        {2.2f, 1, 0.0f, 0},  {3.0f, 1, 0.0f, 0},  {4.0f, 1, 0.0f, 0},   {5.0f, 0, 0.5f, 1},
        {6.0f, 0, 0.0f, 1},  {6.1f, 1, 1.03f, 0}, {6.2f, 0, 0.0f, 0},   {7.9f, 0, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycle);
        const DRAGON_HEAD_POSE pose = DragonHeadPose(c.cycle);
        EXPECT_EQ(pose.a, c.a);
        EXPECT_NEAR(pose.t, c.t, 1e-4f);
        EXPECT_EQ(pose.b, c.b);
    }
}

TEST_F(Dragon, AtCycleTwoPointOneTheHeadIsDrawnJustBeyondItsOpenFrame)
{
    WORLD_OBJECT* d = Make(5, {0, 0, 0});
    ASSERT_NE(d, nullptr);
    ASSERT_GE(Data(d)->headModel, 0);
    MODEL& head = Head(d);
    ASSERT_NE(head.morphFrames, nullptr);
    const float shut = head.morphFrames[0];   // vertex 0's x in frame 0; frame 1 is twice as far out
    MarkDrawn(d);
    RunTo(d, 2.1f);
    // With shut at -30 the open frame has -60, and 1.03 of the way gives -30 - 30.9 = -60.9.
    EXPECT_NEAR(head.vertices[0].pos[0], shut + (2.0f * shut - shut) * 1.03f, 1e-3f);
    RunTo(d, 3.0f);
    EXPECT_NEAR(head.vertices[0].pos[0], 2.0f * shut, 1e-5f) << "frame 1 as stored";
}

TEST_F(Dragon, OutOfSightItWaitsJustAboveSixAndResumesThere)
{
    WORLD_OBJECT* d = Make(5, {0, 0, 0});
    ASSERT_NE(d, nullptr);
    MarkUndrawn(d);
    // At 0.05 s a frame, 400 frames would take the cycle far beyond 6 if it were not held there.
    gFrameDt = 0.05f;
    for (int i = 0; i < 400; ++i) DragonFrame(d);   // 20 s unseen
    const float waited = Data(d)->cycle;
    EXPECT_GT(waited, 6.0f);
    // The wait begins with the first frame that carries the cycle past 6, so it can overshoot by
    // one frame time at most; the extra 1e-4 allows for rounding in the repeated sums.
    EXPECT_LE(waited, 6.0f + gFrameDt + 1e-4f);
    EXPECT_EQ(d->lights[0], nullptr) << "the breath was finished";
    MarkDrawn(d);
    DragonFrame(d);
    // The first seen frame adds a single frame time. The 20 unseen seconds are not made up for, so
    // the head does not jump when the dragon comes back into view.
    EXPECT_NEAR(Data(d)->cycle, waited + gFrameDt, 1e-5f);
}

TEST_F(Dragon, AFlamesGreyFallsFrom255ToZeroOverItsLife)
{
    WORLD_OBJECT* d = Make(5, {0, 0, 0});
    ASSERT_NE(d, nullptr);
    MarkDrawn(d);
    // This has to come before RunTo, which steps back by the current frame time. Frames this short
    // also let the grey be followed in small steps.
    gFrameDt = 0.001f;
    RunTo(d, 2.5f);
    const FIRE_PARTICLE& flame = Data(d)->flames[0];
    // A new flame is already aged in the frame that starts it, so one frame time is gone from its
    // life here.
    ASSERT_FLOAT_EQ(flame.life, DRAGON_FLAME_LIFE - gFrameDt);
    EXPECT_EQ(flame.colour, 0xFFFFFFu);
    gWallTimeMs += 100000;   // no further flames while this one lives
    // Flames are paced by the wall clock, which the loop below does not move. Pushing the next
    // start far ahead keeps the dragon from starting more flames while this one is followed.
    Data(d)->nextEmitMs = gWallTimeMs + 100000;
    uint32_t grey = 255, last = 255;
    int frames = 0;
    // The frame limit ends the loop should the life stop falling; the check after it then fails
    // instead of the test hanging.
    while (flame.life > 0.0f && frames < 1000) {
        DragonFrame(d);
        grey = flame.colour & 0xFFu;
        // Multiplying by 0x010101 copies the grey into all three colour bytes, so 0x80 becomes
        // 0x808080.
        ASSERT_EQ(flame.colour, grey * 0x010101u);
        // Equal greys in a row are allowed, because a 1 ms frame may change the life by less than
        // one grey level.
        ASSERT_LE(grey, last) << frames;
        last = grey;
        ++frames;
    }
    EXPECT_EQ(flame.life, 0.0f);
    EXPECT_LE(grey, 1u);
    EXPECT_NEAR(flame.size, flame.baseSize + 32.0f * 0.5f, 0.1f);
}

TEST_F(Dragon, AtMostTwoFlamesStartAFrameAndNoneWithin20MsOfTheLast)
{
    WORLD_OBJECT* d = Make(5, {0, 0, 0});
    ASSERT_NE(d, nullptr);
    MarkDrawn(d);
    struct Step { uint32_t advanceMs; int32_t live; };
    // The waits are counted from the last start: 19 ms is too soon, one more makes 20 and starts a
    // pair, and 5 + 15 starts the next. The step of 100 ms still adds only two flames, so missed
    // starts are not caught up.
    const Step steps[] = {{0, 2}, {0, 2}, {19, 2}, {1, 4}, {5, 4}, {15, 6}, {100, 8}};
    gFrameDt = 0.001f;
    // The cycle is set directly because RunTo would run a frame of its own and start the first
    // pair before the table does.
    Data(d)->cycle = 2.5f;
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        gWallTimeMs += s.advanceMs;
        DragonFrame(d);
        EXPECT_EQ(LiveFlames(d), s.live);
    }
    // All fifty alive: no more start until one dies.
    for (int k = 0; k < 40; ++k) {
        // From 8 live flames, 21 of these rounds fill the array two at a time; the remaining
        // rounds find no free slot. The 1 ms frame time keeps the early flames alive meanwhile.
        gWallTimeMs += 20;
        DragonFrame(d);
    }
    EXPECT_EQ(LiveFlames(d), DRAGON_FLAME_COUNT);
}

TEST_F(Dragon, TheFireLightAndSoundLastFromTheBreathToItsFade)
{
    WORLD_OBJECT* d = Make(5, {0, 0, 0});
    ASSERT_NE(d, nullptr);
    MarkDrawn(d);
    gFrameDt = 0.05f;
    RunTo(d, 2.05f);
    LIGHT* light = d->lights[0];
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->flags, LIGHT_WORLD | LIGHT_MODELS);
    EXPECT_EQ(light->kind, LIGHT_OMNI_FACING);
    EXPECT_EQ(light->reach, 1024.0f);
    // Red flickers from frame to frame between 22 and 53, and green is half of it in whole
    // numbers, so a red of 35 goes with a green of 17.
    EXPECT_GE(light->red, 22);
    EXPECT_LE(light->red, 22 + 31);
    EXPECT_EQ(light->green, light->red / 2);
    EXPECT_EQ(light->blue, 0);
    EXPECT_EQ(SoundCount(DRAGON_FIRE_SOUND), 1);
    // These frames stay short of 4.5, where the fade ends. The same light has to serve throughout,
    // and the sound must not be started again by each frame.
    for (float c = 2.1f; c < 4.4f; c += gFrameDt) DragonFrame(d);
    EXPECT_EQ(d->lights[0], light);
    EXPECT_EQ(SoundCount(DRAGON_FIRE_SOUND), 1) << "once a breath";
    Data(d)->cycle = 4.5f;
    DragonFrame(d);
    EXPECT_EQ(d->lights[0], nullptr);
    // The pointer kept from before shows that the light itself was given back, not merely
    // forgotten by the dragon.
    EXPECT_EQ(light->flags, 0);
    EXPECT_EQ(d->loopSound, nullptr);
}

TEST_F(Dragon, ItIsAnImmovableBodyOfCollisionPolygons)
{
    const MATRIX3 turned = TurnsRotationY(0.25f);
    WORLD_OBJECT* d = Make(5, {100, -50, 200}, 0, 0, 0, 0, turned);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->model, -1);
    EXPECT_EQ(d->collisionClass, OBJECT_COLLIDE_BODY);
    EXPECT_EQ(d->body.shapeKind, 2);
    EXPECT_EQ(d->body.worldCollide, 0);
    EXPECT_EQ(d->body.bodyCollide, 1);
    // With an inverse mass of 0, no impulse can change the dragon's velocity, so cars bounce off
    // it without moving it.
    EXPECT_EQ(d->body.invMass, 0.0f);
    EXPECT_EQ(d->body.shape.modelBox.xmin, -750.0f);
    EXPECT_EQ(d->body.shape.modelBox.ymin, -800.0f);
    EXPECT_EQ(d->body.shape.modelBox.zmax, 650.0f);
    EXPECT_EQ(d->renderFlags & 0x20u, 0u);
    const VECTOR3 mouth = ObjectOffsetPoint(d, -494.2f, 208.0f, 96.0f);
    EXPECT_LT(VectorLength(Data(d)->mouth - mouth), 1e-3f);
    // The breath is turned with the dragon but not shifted by its position, since it is a
    // direction with a speed. The mouth above is a point and takes both.
    EXPECT_LT(VectorLength(Data(d)->breath - LocalToWorld(turned, {-0.45f, 2.0f, 6.0f})), 1e-5f);
}

TEST_F(Dragon, ABrokenHeadFrameIsReportedAndTheDragonIsNotMade)
{
    struct Case { const char* what; const char* file; bool present; std::string bytes; };
    const std::string open = HeadFrame(2.0f);
    // A frame holds a 4-byte header, six polys of 60 bytes and 24 vertices of 24. A cut at 200
    // therefore falls inside the polys, and a cut of 10 from the end falls inside the last vertex.
    // The last header is given its length of 4 because it contains a zero byte, which would
    // otherwise end the string early.
    const Case cases[] = {
        {"missing", "dragonhead_open.m", false, ""},
        {"short in its polys", "dragonhead_open.m", true, open.substr(0, 200)},
        {"short in its vertices", "dragonhead_open.m", true, open.substr(0, open.size() - 10)},
        {"a smaller head", "dragonhead_shut.m", true, HeadFrame(1.0f, 4)},
        {"a larger head", "dragonhead_shut.m", true, HeadFrame(1.0f, -4)},
        {"no header", "dragonhead_shut.m", true, "\x01"},
        {"a negative poly count", "dragonhead_shut.m", true, std::string("\xff\xff\x18\x00", 4) + open.substr(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both frames are written afresh in each round, so that only the file named by the case is
        // bad.
        WriteData("models/dragonhead_shut.m", HeadFrame(1.0f));
        WriteData("models/dragonhead_open.m", open);
        const std::filesystem::path file = data_ / "models" / c.file;
        std::filesystem::remove(file);
        if (c.present) WriteData(std::string("models/") + c.file, c.bytes);
        const int32_t objects = gObjectCount;
        const std::string path = std::string("D:\\models\\") + c.file;
        testing::internal::CaptureStderr();
        std::string message;
        // If nothing is thrown, the message stays empty and the comparison below fails, so a
        // dragon made in spite of a bad frame is noticed.
        try {
            Make(5, {0, 0, 0});
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(message, "ERROR: Can't load morph frame " + path);
        EXPECT_NE(printed.find("ASSET: ERROR: Can't load morph frame " + path + "\n"), std::string::npos) << printed;
        EXPECT_EQ(gObjectCount, objects);
        const int32_t head = AcquireObjectModel(DRAGON_HEAD_MODEL, true, DRAGON_TEXTURE_PAGE);
        ASSERT_GE(head, 0);
        EXPECT_EQ(gObjectModels[head].model.morphFrames, nullptr) << "the buffer went with the dragon";
    }
    // Good files again: the dragon is made.
    WriteData("models/dragonhead_shut.m", HeadFrame(1.0f));
    WriteData("models/dragonhead_open.m", open);
    EXPECT_NE(Make(5, {0, 0, 0}), nullptr);
}

TEST(MorphFrame, AFrameThatDoesNotFitLeavesTheBufferAsItWas)
{
    const std::string whole = HeadFrame(3.0f);
    const int32_t vertices = 24;
    struct Case { size_t keep; int32_t head; bool read; };
    // The third size ends exactly after the 23rd vertex, so a reader that only looked for
    // half-read records would accept it. The vertex count must also equal the head's, neither one
    // more nor one less.
    const Case cases[] = {{whole.size(), vertices, true}, {whole.size() - 1, vertices, false},
                          {4 + 6 * 60 + 23 * 24, vertices, false}, {whole.size(), vertices - 1, false},
                          {whole.size(), vertices + 1, false}, {3, vertices, false}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keep << " bytes, " << c.head << " vertices");
        // Each vertex takes six floats. The extra one at the end is a guard that shows a write
        // past the buffer, and it keeps the vector from being empty when the count is 0.
        std::vector<float> out(size_t(c.head) * 6 + 1, 7.0f);
        const bool read = ParseMorphFrame(reinterpret_cast<const uint8_t*>(whole.data()), c.keep, c.head, out.data());
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(out.back(), 7.0f);
        if (read) {
            EXPECT_EQ(out[0], 3.0f * -kHalf);
        } else {
            // A refused frame may not be half copied, so the sizes have to be checked before the
            // first float is written.
            for (float f : out) ASSERT_EQ(f, 7.0f);
        }
    }
}

TEST_F(Dragon, TheLastDragonOfAHeadTakesItsFramesWithIt)
{
    WORLD_OBJECT* first = Make(5, {0, 0, 0});
    WORLD_OBJECT* second = Make(5, {2000, 0, 0});
    ASSERT_TRUE(first && second);
    MODEL& head = Head(first);
    DestroyObject(first);
    EXPECT_NE(head.morphFrames, nullptr);
    MarkDrawn(second);
    // The second dragon still blends from the frames both shared, so they must outlive the first
    // one.
    RunTo(second, 3.0f);
    DestroyObject(second);
    EXPECT_EQ(head.morphFrames, nullptr);
}

} // namespace
