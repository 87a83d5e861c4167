// The intro's keyframe file and its playback: the reader refuses every
// defect without keeping anything, the generated flight path loads, and the
// sampled pose follows the keys at the ends of the path as well as inside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "frontend/intro/intro_keyframes.h"
#include "generated_content.h"
#include "physics/car_setup.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"
#include "objects/world_object.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"

namespace {

// Keys at frames 30, 60, 90, ... on the parabola x = t², y = 2t, z = 5 (t in
// key seconds), so the three-key window reproduces it exactly anywhere.
KEY_ANIMATION Parabola(int positionKeys = 5, int rotationKeys = 3)
{
    KEY_ANIMATION a;
    // The path ends on its last position key. The first key is at frame 30 and not 0, which leaves
    // frames before it for the extrapolation tests.
    a.endFrame = 30 * positionKeys;
    for (int k = 1; k <= positionKeys; ++k) {
        const float t = float(30 * k) * ANIM_FRAME_TIME;
        a.positionKeys.push_back({30 * k, {t * t, 2 * t, 5}});
    }
    for (int k = 1; k <= rotationKeys; ++k) {
        // A quaternion holds half the angle, so key k stores 0.25 k and turns the body by 0.5 k
        // radians.
        const float half = 0.25f * float(k);   // a turn about y of 0.5 rad per key
        a.rotationKeys.push_back({30 * k, {0, std::sin(half), 0, std::cos(half)}});
    }
    a.scaleKeys.push_back({0, {1, 1, 1}});
    a.scaleKeys.push_back({30, {1, 1, 1}});
    return a;
}

// Gives the file image in memory, so that tests can damage single bytes before Read sees them.
std::vector<uint8_t> Bytes(const KEY_ANIMATION& a)
{
    ks::ByteWriter w;
    WriteAnimKeyframes(w, a);
    return w.bytes;
}

// Returns null when the reader refuses the bytes. The keys come back as stored; turning them onto
// the game's axes is the separate step ConvertAnimRotations.
std::unique_ptr<KEY_ANIMATION> Read(const std::vector<uint8_t>& bytes)
{
    ks::ByteReader r(bytes);
    return ReadAnimKeyframes(r);
}

// Offsets in the file of Parabola(5, 3): header 40, position head 12 + 5 × 16,
// rotation head 12 + 3 × 20, scale head 12 + 2 × 16.
constexpr size_t kPosHead = 40, kPosKeys = kPosHead + 12, kRotHead = kPosKeys + 80, kRotKeys = kRotHead + 12,
                 kSclHead = kRotKeys + 60, kSclKeys = kSclHead + 12, kEnd = kSclKeys + 32;

// Overwrites four bytes in place, lowest byte first; the vector must already reach at + 4.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(IntroKeyframes, TheReaderRefusesEveryDefect)
{
    const std::vector<uint8_t> good = Bytes(Parabola());
    // Ties the offsets above to the writer: 40 + 92 + 72 + 44 = 248 bytes. If the layout changed,
    // the cases below would damage other fields than they name. The undamaged file must also load,
    // or a null further down would prove nothing.
    ASSERT_EQ(good.size(), kEnd);
    ASSERT_NE(Read(good), nullptr);

    // The key count is the last field of a 12-byte chunk head, hence the + 8. 0x40000000 keys of
    // 16 bytes come to 2^34, which is 0 in 32 bits, so a size check done in 32 bits would let it
    // pass. The last two cases are well-formed files with too few keys: a position needs a window
    // of three, a rotation a pair.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"first tag not ANIM", [](auto& b) { b[0] = 'X'; }},
        {"second tag not KPOS", [](auto& b) { b[kPosHead + 1] = 'R'; }},
        {"third tag not KROT", [](auto& b) { b[kRotHead] = 'k'; }},
        {"fourth tag not KSCL", [](auto& b) { b[kSclHead + 3] = 'X'; }},
        {"ends inside the header", [](auto& b) { b.resize(kPosHead - 3); }},
        {"ends inside the position keys", [](auto& b) { b.resize(kPosKeys + 70); }},
        {"ends inside the rotation keys", [](auto& b) { b.resize(kRotKeys + 41); }},
        {"ends inside the scale keys", [](auto& b) { b.resize(kEnd - 1); }},
        {"ends after a chunk's tag", [](auto& b) { b.resize(kSclHead + 4); }},
        {"position count beyond the file", [](auto& b) { PutU32(b, kPosHead + 8, 0x40000000u); }},
        {"rotation count beyond the file", [](auto& b) { PutU32(b, kRotHead + 8, 0xFFFFFFFFu); }},
        {"scale count one beyond the file", [](auto& b) { PutU32(b, kSclHead + 8, 3); }},
        {"two position keys", [](auto& b) { b = Bytes(Parabola(2, 3)); }},
        {"one rotation key", [](auto& b) { b = Bytes(Parabola(5, 1)); }},
    };
    for (const Case& c : cases) {
        // Each case starts again from the good bytes, so one defect is tried at a time.
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        EXPECT_EQ(Read(bytes), nullptr) << c.what;
    }
}

TEST(IntroKeyframes, WhatTheWriterWritesReadsBackKeyForKey)
{
    // Two rotation keys are the fewest that load, as the refusal of a single one shows. Values are
    // compared exactly because floats must pass through the file unchanged.
    const KEY_ANIMATION a = Parabola(4, 2);
    const std::unique_ptr<KEY_ANIMATION> b = Read(Bytes(a));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->endFrame, a.endFrame);
    ASSERT_EQ(b->positionKeyCount(), 4);
    ASSERT_EQ(b->rotationKeyCount(), 2);
    ASSERT_EQ(b->scaleKeys.size(), 2u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(b->positionKeys[k].frame, a.positionKeys[k].frame);
        EXPECT_EQ(b->positionKeys[k].position.x, a.positionKeys[k].position.x);
        EXPECT_EQ(b->positionKeys[k].position.y, a.positionKeys[k].position.y);
    }
    EXPECT_EQ(b->rotationKeys[1].rotation.y, a.rotationKeys[1].rotation.y);
    EXPECT_EQ(b->rotationKeys[1].rotation.w, a.rotationKeys[1].rotation.w);
}

TEST(IntroKeyframes, TheGeneratedFlightPathLoads)
{
    const std::filesystem::path file = kstest::GeneratedContent() / "levels/intro/ufopath.pth";
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr) << file;
    const std::unique_ptr<KEY_ANIMATION> a = LoadAnimKeyframes(f);
    // The loader leaves the file open for its caller. It is closed before the assertions, so a
    // failed one does not leak it.
    std::fclose(f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->positionKeyCount(), 21);
    EXPECT_EQ(a->rotationKeyCount(), 21);
    EXPECT_EQ(a->scaleKeys.size(), 2u);
    EXPECT_EQ(a->endFrame, a->positionKeys.back().frame);
}

TEST(IntroKeyframes, TheRotationTurnMapsTheRecordingsAxesOntoTheGames)
{
    // M' = A · M · B with A rows (0,1,0),(0,0,1),(1,0,0) and B rows
    // (1,0,0),(0,0,-1),(0,1,0), and the result's y never negative.
    const float h = std::sqrt(0.5f);
    // The identity, quarter turns about z and x, and two mixed turns. The second has both parts
    // negative, which is the same turn as (0, 0, h, h) and so tries the choice of sign. The inputs
    // are brought to unit length below.
    const QUAT inputs[] = {{0, 0, 0, 1}, {0, 0, -h, -h}, {h, 0, 0, h}, {0.5f, 0.5f, -0.5f, 0.5f}, {0.1f, -0.7f, 0.7f, 0.1f}};
    KEY_ANIMATION a = Parabola(3, 2);
    a.rotationKeys.clear();
    for (const QUAT& q : inputs) {
        const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        a.rotationKeys.push_back({0, {q.x / l, q.y / l, q.z / l, q.w / l}});
    }
    // ConvertAnimRotations works in place, so the recording's rotations are kept for the
    // comparison.
    const KEY_ANIMATION before = a;
    ConvertAnimRotations(a);
    const float A[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    const float B[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    for (size_t k = 0; k < a.rotationKeys.size(); ++k) {
        MATRIX3 m, got;
        QuaternionToMatrix(&before.rotationKeys[k].rotation, &m);
        QuaternionToMatrix(&a.rotationKeys[k].rotation, &got);
        // q and -q are the same rotation, so the sign can be chosen freely and the matrix
        // comparison below cannot see it. That is why y is checked here separately.
        EXPECT_GE(a.rotationKeys[k].rotation.y, 0.0f) << k;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // One element of A · M · B written out as a sum. For the identity the product has
                // rows (0, 0, -1), (0, 1, 0), (1, 0, 0), a quarter turn about y.
                float want = 0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) want += A[r][i] * m.m[i][j] * B[j][c];
                EXPECT_NEAR(got.m[r][c], want, 1e-5f) << "key " << k << " m" << r << c;
            }
    }
}

// The curve of Parabola at any frame, also between its keys and before the first.
VECTOR3 Expected(uint32_t frame)
{
    const float t = float(frame) * ANIM_FRAME_TIME;
    return {t * t, 2 * t, 5};
}

TEST(IntroKeyframes, ThePositionWindowStaysInsideTheKeys)
{
    const KEY_ANIMATION a = Parabola();   // keys at frames 30 .. 150
    // The cursor stops at the first key whose frame is not below the one asked for: 45 stops at
    // key 1 (frame 60), 100 at key 3 (frame 120). It starts from 0 in each case, so one call may
    // have to pass several keys.
    struct Case {
        uint32_t frame;
        int32_t cursor;   // after the advance
    } cases[] = {
        {0, 0},     // before the first key: keys 0..2, extrapolated
        {30, 0},    // on the first key
        {45, 1},
        {100, 3},
        {130, 4},   // the cursor on the last key: the last three keys
        {150, 4},
    };
    for (const Case& c : cases) {
        int32_t pos = 0, rot = 0;
        VECTOR3 p;
        QUAT q;
        SampleAnimKeyframes(a, c.frame, pos, rot, p, q);
        EXPECT_EQ(pos, c.cursor) << "frame " << c.frame;
        const VECTOR3 e = Expected(c.frame);
        // A quadratic through three keys of a parabola is that parabola, so the tolerance covers
        // rounding alone, for the extrapolated frame 0 too.
        EXPECT_NEAR(p.x, e.x, 1e-3f) << "frame " << c.frame;
        EXPECT_NEAR(p.y, e.y, 1e-4f) << "frame " << c.frame;
    }
    // Past the last key the last key is held.
    int32_t pos = 0, rot = 0;
    VECTOR3 p;
    QUAT q;
    SampleAnimKeyframes(a, 10000, pos, rot, p, q);
    // The cursor equals the key count here, one past the last index, which marks the path as
    // finished. The position is then the key itself, so it is compared exactly.
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(p.x, a.positionKeys.back().position.x);
    EXPECT_EQ(p.y, a.positionKeys.back().position.y);
}

TEST(IntroKeyframes, TheRotationSlerpsBetweenKeysAndExtrapolatesBeforeTheFirst)
{
    const KEY_ANIMATION a = Parabola(3, 2);   // rotation keys 0.5 and 1.0 rad about y at frames 30, 60
    // Halfway between the keys, 45 gives 0.5 + 0.5 · 0.5 = 0.75. Frame 0 is one whole interval
    // before the first key, so 0.5 - 0.5 = 0.
    struct Case {
        uint32_t frame;
        float angle;   // about y
    } cases[] = {
        {45, 0.75f},
        {60, 1.0f},
        {0, 0.0f},      // f = -1: backwards past the first key
        {1000, 1.0f},   // held
    };
    for (const Case& c : cases) {
        int32_t pos = 0, rot = 0;
        VECTOR3 p;
        QUAT q;
        SampleAnimKeyframes(a, c.frame, pos, rot, p, q);
        // ANIM_FRAME_TIME is not exactly 1 / 30, so f is a hair off the ideal.
        EXPECT_NEAR(2.0f * std::atan2(q.y, q.w), c.angle, 2e-3f) << "frame " << c.frame;
        // The result must stay a unit quaternion even where f lies outside 0..1.
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    }
}

TEST(IntroKeyframes, FramesCountInUnsignedMillisecondsSinceTheStart)
{
    EXPECT_EQ(AnimFrameAt(1000, 0), 30u);
    // Frames are rounded down: 33 ms · 30 / 1000 is 0.99, still frame 0, while 34 ms gives 1.02
    // and frame 1.
    EXPECT_EQ(AnimFrameAt(5033, 5000), 0u);
    EXPECT_EQ(AnimFrameAt(5034, 5000), 1u);
    // The unsigned difference is 356 ms although the start is the larger number, which makes frame
    // 10.
    EXPECT_EQ(AnimFrameAt(100, 0xFFFFFF00u), (100u + 256u) * 30u / 1000u) << "across the clock's wrap";
}

class IntroPlayback : public kstest::RaceFixture {};

TEST_F(IntroPlayback, AfterTheLastKeyTheBodyEasesOntoItAndStays)
{
    kstest::RACE_CHOICE choice;
    choice.cars = 1;
    kstest::ChooseRace(choice);
    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(LoadRace(), "");
    PLAYER_SLOT* car = Players().front();
    KEY_ANIMATION a = Parabola();
    WORLD_OBJECT* body = car->body;
    const VECTOR3 last = a.positionKeys.back().position;
    // Off in x and y but not in z, so that two axes have a gap to close and the third must hold
    // still.
    const VECTOR3 from{last.x + 100, last.y - 50, last.z};
    PlaceCarSimple(&car->car, &from, &gIdentityMatrix);
    body->keyAnimation = &a;
    // 10000 ms are 300 frames, well past the last key at frame 150, so the playback is in its
    // final phase from the first step.
    body->createdMs = gRaceClockMs - 10000;
    // Playback moves these cursors on from where they stand, so a new path has to start them at 0.
    body->keyPosIndex = body->keyRotIndex = 0;
    float gap = 100;
    for (int step = 0; step < 60; ++step) {
        PlayAnimKeyframes(body);
        const float now = body->body.pos.x - last.x;
        // Each step closes a fifth of what is left: 100, 80, 64 and so on. After 60 steps about
        // 0.00015 remains, inside the tolerance below. The gap is measured anew each time, so
        // rounding does not add up.
        EXPECT_NEAR(now, 0.8f * gap, 1e-2f) << "step " << step;
        gap = now;
    }
    EXPECT_EQ(body->keyPosIndex, 5);
    EXPECT_NEAR(body->body.pos.x, last.x, 1e-3f);
    EXPECT_NEAR(body->body.pos.y, last.y, 1e-3f);
    EXPECT_NEAR(body->body.pos.z, last.z, 1e-3f);
    // The keys live on this function's stack, so the body must let go of them before the fixture
    // takes the race down.
    body->keyAnimation = nullptr;
}

} // namespace
