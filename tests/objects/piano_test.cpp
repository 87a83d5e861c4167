// The piano: which key a wheel strikes, the notes it plays, a key struck
// again while it runs, the timers running down, and the highlight quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "physics/car_wheels.h"
#include "trigger_fixture.h"

namespace {

// Puts wheels on chosen spots of the keyboard, runs the trigger frame and reads back the key
// timers, the sound log and the translucent quads. A strike sets the key's timer to 16 and plays a
// note if the key was at rest; the timer then runs down by 72 a second and sets the quad's
// opacity. The car's body stays inside the trigger box throughout, and just the wheel centres and
// flags move, so they alone decide what is struck. Timers, log and quad list are globals that last
// between frames.
class Piano : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        // The trigger over the keyboard, a little larger than it.
        Load({Box(0, 0, {2182.5f, -342.5f, -6400.0f}, {1200, 300, 200})});
        // The body stands inside the box, which reaches 1200 by 200 units either way from its
        // centre in x and z. That keeps the trigger firing even with the wheels lifted.
        car_ = AddPlayer(PLAYER_LOCAL, {2000, -360, -6400});
        Lift(car_);
        gSoundEventLog.clear();
    }
    // Every wheel of the car off the keys.
    static void Lift(PLAYER_SLOT* p) {
        for (WHEEL& w : p->car.wheels) w.flags = WHEEL_PRESENT;
    }
    // One wheel on the keyboard at (x, z), the others lifted.
    static void Press(PLAYER_SLOT* p, float x, float z, int wheel = 0) {
        Lift(p);
        p->car.wheels[wheel].centre = {x, -350.0f, z};
        p->car.wheels[wheel].flags = WHEEL_PRESENT | WHEEL_ON_FLOOR;
    }
    // The log entry of every note so far, as its frequency.
    static std::vector<int32_t> Notes() {
        // Also checks each entry's sound, volume and loop flag, so a foreign sound in the log
        // fails the test.
        std::vector<int32_t> hz;
        for (const SoundEventRecord& e : gSoundEventLog) {
            EXPECT_EQ(e.sound, uint32_t(PIANO_NOTE_SOUND));
            EXPECT_EQ(e.volume, 127);
            EXPECT_EQ(e.loop, 0);
            hz.push_back(e.rateHz);
        }
        return hz;
    }
    PLAYER_SLOT* car_ = nullptr;
};

TEST_F(Piano, TheFirstKeysPlayTheirNotesOnce)
{
    // 53.55 units from the corner is three quarters of key 0, and z -6485 is in front of the black
    // keys.
    Press(car_, 1093.5547f, -6485.0f);   // white key 0
    Frame();
    // Rates go up by 800 a semitone: (0 + 0 + 15) * 800 for white key 0, and (1 + 1 + 14) * 800 =
    // 12800 for the first black key.
    EXPECT_EQ(Notes(), std::vector<int32_t>{12000});
    // The key is struck and run down in the same frame, so 16 itself is not seen here.
    EXPECT_EQ(gPianoWhiteTimers[0], 16.0f - 72.0f * gFrameDt);

    gSoundEventLog.clear();
    Lift(car_);
    Press(car_, 1111.4063f, -6325.0f);   // black position 1
    Frame();
    EXPECT_EQ(Notes(), std::vector<int32_t>{12800});
    EXPECT_EQ(gPianoBlackTimers[0], 16.0f - 72.0f * gFrameDt);
}

// Where a wheel touches: the key it strikes and the note it plays.
TEST_F(Piano, WheelsStrikeTheKeyUnderThem)
{
    struct Case {
        const char* what;
        float h, m;           // from the keyboard's corner (x 1040, z -6525)
        int32_t white;        // key struck, -1 none
        // An index differs from a position, because positions such as 4 have no black key:
        // position 5 would be index 3.
        int32_t black;        // table index struck, -1 none
        // White key i sounds at (i + black keys up to position i + 15) * 800, a black key at
        // position p at (p + black keys up to and including it + 14) * 800. 0 stands for no note.
        int32_t hz;
    };
    const float W = PIANO_KEY_WIDTH;
    // The cases walk the borders. Corner 0, 0 and depth 250 belong to the keyboard, while the full
    // length does not. A black key reaches a quarter of a white key's width either side of its
    // position, so 3.24 strikes it and 3.26 misses, and it begins behind depth 112.5.
    const Case cases[] = {
        {"white 1", 1.5f * W, 50, 1, -1, (1 + 1 + 15) * 800},
        {"white 31, the last", 31.5f * W, 50, 31, -1, (31 + 23 + 15) * 800},
        {"white 4 after three black keys", 4.5f * W, 200, 4, -1, (4 + 3 + 15) * 800},
        {"black position 3 (index 2)", 3.0f * W, 200, -1, 2, (3 + 3 + 14) * 800},
        {"black position 31 (index 22)", 31.1f * W, 249, -1, 22, (31 + 23 + 14) * 800},
        {"no black key at position 4", 4.0f * W + 1, 200, 4, -1, (4 + 3 + 15) * 800},
        {"under the black key, in front of it", 2.9f * W, 112.5f, 2, -1, (2 + 2 + 15) * 800},
        {"just beside the black key", 3.26f * W, 200, 3, -1, (3 + 3 + 15) * 800},
        {"on the black key's edge", 3.24f * W, 200, -1, 2, (3 + 3 + 14) * 800},
        {"at the keyboard's corner", 0, 0, 0, -1, 15 * 800},
        {"at the far edge", 10.5f * W, 250, 10, -1, (10 + 8 + 15) * 800},
        {"before the keyboard", -0.5f, 50, -1, -1, 0},
        {"at its end", PIANO_LENGTH, 50, -1, -1, 0},
        {"beyond the far edge", 10.5f * W, 250.5f, -1, -1, 0},
        {"in front of it", 10.5f * W, -0.5f, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading the trigger again makes the next call clear the timers; otherwise a key still
        // running from the case before would restart without a note.
        FreeTriggers();
        Load({Box(0, 0, {2182.5f, -342.5f, -6400.0f}, {1200, 300, 200})});
        StopAllSounds();
        gSoundEventLog.clear();
        Press(car_, PIANO_X + c.h, PIANO_Z + c.m, 2);
        Frame();
        int32_t white = -1, black = -1;
        for (int32_t i = 0; i < PIANO_WHITE_KEYS; ++i)
            if (gPianoWhiteTimers[i] != 0.0f) white = i;
        for (int32_t k = 0; k < PIANO_BLACK_KEYS; ++k)
            if (gPianoBlackTimers[k] != 0.0f) black = k;
        EXPECT_EQ(white, c.white);
        EXPECT_EQ(black, c.black);
        EXPECT_EQ(Notes(), c.hz ? std::vector<int32_t>{c.hz} : std::vector<int32_t>{});
    }
}

TEST_F(Piano, OnlyTouchingWheelsStrike)
{
    struct Case {
        uint32_t flags;
        bool strikes;
    };
    // A strike needs the present flag together with floor, steep or side contact. Slick and
    // pushed-out do not count as touching.
    const Case cases[] = {
        {WHEEL_PRESENT | WHEEL_ON_FLOOR, true}, {WHEEL_PRESENT | WHEEL_ON_STEEP, true},
        {WHEEL_PRESENT | WHEEL_ON_SIDE, true},  {WHEEL_PRESENT, false},
        {WHEEL_ON_FLOOR, false},                {WHEEL_PRESENT | WHEEL_ON_SLICK | WHEEL_PUSHED_OUT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        FreeTriggers();
        Load({Box(0, 0, {2182.5f, -342.5f, -6400.0f}, {1200, 300, 200})});
        gSoundEventLog.clear();
        // 460 units along is 6.44 keys, so white key 6, and depth 75 keeps clear of the black
        // keys.
        Press(car_, 1500, -6450, 1);
        // Replaces the flags Press has just set with those of the case.
        car_->car.wheels[1].flags = c.flags;
        Frame();
        EXPECT_EQ(gSoundEventLog.size(), c.strikes ? 1u : 0u);
    }
}

TEST_F(Piano, AKeyStruckAgainWhileItRunsRestartsSilently)
{
    // All four wheels on white key 5 in one call: one note.
    for (int w = 0; w < 4; ++w) {
        car_->car.wheels[w].centre = {PIANO_X + 5.5f * PIANO_KEY_WIDTH, -350, -6500};
        car_->car.wheels[w].flags = WHEEL_PRESENT | WHEEL_ON_FLOOR;
    }
    Frame();
    // The first wheel starts the timer; the other three find it running and merely set it to 16
    // again.
    EXPECT_EQ(gSoundEventLog.size(), 1u);
    const float afterOne = 16.0f - 72.0f * gFrameDt;
    EXPECT_EQ(gPianoWhiteTimers[5], afterOne);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(gSoundEventLog.size(), 1u) << "no new note while the timer runs";
    EXPECT_EQ(gPianoWhiteTimers[5], afterOne) << "restarted at 16 each frame";
    // A second car on the same key in the same frame: restarted, not run down again.
    PLAYER_SLOT* other = AddPlayer(PLAYER_CPU, {2000, -360, -6400});
    Press(other, PIANO_X + 5.5f * PIANO_KEY_WIDTH, -6500);
    Frame();
    // The timers run down once a frame, during the first car's call. The second car's strike comes
    // after that, so 16 stands untouched.
    EXPECT_EQ(gPianoWhiteTimers[5], 16.0f);
    EXPECT_EQ(gSoundEventLog.size(), 1u);
}

TEST_F(Piano, TimersRunDownAndTheQuadsFadeWithThem)
{
    gFrameDt = 0.05f;
    Press(car_, PIANO_X + 8.5f * PIANO_KEY_WIDTH, -6500);   // white key 8
    Frame();
    Lift(car_);   // still inside the trigger, off the keys
    // A frame takes off 72 * 0.05 = 3.6, so the timer goes 12.4, 8.8, 5.2, 1.6 and then 0, giving
    // four frames with a quad.
    float expected = 16.0f - 3.6f;
    struct Quad {
        float timer;
        uint32_t alpha;
    };
    std::vector<Quad> seen;
    for (int i = 0; i < 6; ++i) {
        // The list is not emptied by Frame, so it is reset here to count this frame's quads alone.
        gTranslucentPolyCount = 0;
        EXPECT_NEAR(gPianoWhiteTimers[8], expected, 1e-4f);
        Frame();
        ASSERT_EQ(gTranslucentPolyCount, expected > 0 ? 1 : 0) << i;
        // The quad shows the timer as it stood before this frame's run-down, so it is paired with
        // the value checked above.
        if (gTranslucentPolyCount) seen.push_back({expected, gTranslucentPolys[0].templates[0].colour >> 24});
        expected = std::max(0.0f, expected - 3.6f);
    }
    EXPECT_EQ(gPianoWhiteTimers[8], 0.0f) << "stops at 0";
    // The fraction is cut before multiplying: 12.4 gives 12 * 12 = 144, not 148.
    for (const Quad& q : seen) EXPECT_EQ(q.alpha, 12u * uint32_t(q.timer)) << q.timer;
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(Piano, QuadsCoverTheirKeysInTheKeyColours)
{
    Press(car_, PIANO_X + 0.9f * PIANO_KEY_WIDTH, -6500, 0);   // white key 0
    car_->car.wheels[1].centre = {PIANO_X + 9.5f * PIANO_KEY_WIDTH, -350, -6500};   // white key 9
    car_->car.wheels[1].flags = WHEEL_PRESENT | WHEEL_ON_FLOOR;
    car_->car.wheels[2].centre = {PIANO_X + 10 * PIANO_KEY_WIDTH, -350, -6300};   // black position 10, index 7
    car_->car.wheels[2].flags = WHEEL_PRESENT | WHEEL_ON_FLOOR;
    Frame();
    ASSERT_EQ(gTranslucentPolyCount, 3);
    struct Expect {
        float x0, x1, z0;
        uint32_t rgb;
    };
    const float W = PIANO_KEY_WIDTH;
    // Quads come white keys first, then black. Key 0's starts half a key in, key 9's covers its
    // full width, and the black one spans 9.75 to 10.25 keys and begins at depth 112.5.
    const Expect expected[] = {
        {1040 + 35.703125f, 1040 + W, -6525, 0xFF0C07},
        {1040 + 9 * W, 1040 + 10 * W, -6525, 0xFFE300},   // the third of the seven colours
        {1040 + 9 * W + 53.554688f, 1040 + 9 * W + 53.554688f + 35.703125f, -6412.5f, 0x00FF00},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TRANSLUCENT_POLY& q = gTranslucentPolys[i];
        EXPECT_EQ(q.vertexCount, 4);
        EXPECT_EQ(q.texturePage, PIANO_QUAD_PAGE);
        // Compares the extents, so the order of the corners does not matter.
        float xmin = 1e9f, xmax = -1e9f, zmin = 1e9f, zmax = -1e9f;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(q.corners[k].y, -342.5f);
            xmin = std::min(xmin, q.corners[k].x);
            xmax = std::max(xmax, q.corners[k].x);
            zmin = std::min(zmin, q.corners[k].z);
            zmax = std::max(zmax, q.corners[k].z);
            // 192 is 12 * 16: the quad is drawn with the fresh timer, before the run-down.
            EXPECT_EQ(q.templates[k].colour, (192u << 24) | expected[i].rgb);
        }
        EXPECT_FLOAT_EQ(xmin, expected[i].x0);
        EXPECT_FLOAT_EQ(xmax, expected[i].x1);
        EXPECT_EQ(zmin, expected[i].z0);
        EXPECT_EQ(zmax, -6275.0f);
    }
    EXPECT_EQ(CountTranslucentPolysOfKind5(), 3);
}

TEST_F(Piano, TheQuadsStopAtTheListLimit)
{
    Press(car_, PIANO_X + 3.5f * PIANO_KEY_WIDTH, -6500, 0);
    car_->car.wheels[1].centre = {PIANO_X + 6.5f * PIANO_KEY_WIDTH, -350, -6500};
    car_->car.wheels[1].flags = WHEEL_PRESENT | WHEEL_ON_FLOOR;
    // Leaves room for one quad. Key 3 comes first and takes it, and key 6 gets none.
    gTranslucentPolyCount = TRANSLUCENT_POLY_LIMIT - 1;
    Frame();
    EXPECT_EQ(gTranslucentPolyCount, TRANSLUCENT_POLY_LIMIT);
    EXPECT_EQ(gTranslucentPolys[TRANSLUCENT_POLY_LIMIT - 1].templates[0].colour & 0xFFFFFF, 0x09C31Fu);   // key 3
    Frame();
    EXPECT_EQ(gTranslucentPolyCount, TRANSLUCENT_POLY_LIMIT);
    EXPECT_EQ(gPianoWhiteTimers[6], 16.0f - 72.0f * gFrameDt) << "a key without a quad still runs down";
}

TEST_F(Piano, TheFirstCallSinceLoadClearsEveryTimer)
{
    // Stale values from before the load. Since SetUp has loaded the trigger but not run it, the
    // next Frame is the first call.
    for (float& t : gPianoWhiteTimers) t = 5.0f;
    for (float& t : gPianoBlackTimers) t = 5.0f;
    Frame();   // the car is inside, off the keys
    for (float t : gPianoWhiteTimers) EXPECT_EQ(t, 0.0f);
    for (float t : gPianoBlackTimers) EXPECT_EQ(t, 0.0f);
    // The clearing comes before the drawing, or the stale timers would have left quads here.
    EXPECT_EQ(gTranslucentPolyCount, 0);
    // Later calls keep them.
    gPianoWhiteTimers[2] = 5.0f;
    Frame();
    EXPECT_EQ(gPianoWhiteTimers[2], 5.0f - 72.0f * gFrameDt);
}

} // namespace
