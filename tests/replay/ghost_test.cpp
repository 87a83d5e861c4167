// Ghost laps: the capture rule, the lap-end sample, the empty ghost, the ghost
// car's glide between stored samples, and the ghost file's bytes, checks and
// safe save.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "level/level_queries.h"
#include "level/level_table.h"
#include "objects/world_object.h"
#include "physics/car_record.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/crc32.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/ghost_cars.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"

namespace {

namespace fs = std::filesystem;
using kstest::ReadWholeFile;
using kstest::ScratchDir;

// The globals a ghost test changes, put back when it ends.
class Ghost : public testing::Test {
protected:
    // Every global is copied before the first one is overwritten, so TearDown can put back what
    // was there. With gViewPlayer null, the ghost follows gRaceClockMs alone; a test that needs
    // timingPending to hold the ghost back points gViewPlayer at slot_ itself.
    void SetUp() override
    {
        saved_.clock = gRaceClockMs;
        saved_.dt = gFrameDt;
        saved_.enabled = gGhostsEnabled;
        saved_.valid = gGhostValid;
        saved_.view = gViewPlayer;
        saved_.session = gSession;
        saved_.setup = gRaceSetup;
        saved_.saveDir = gSaveDirectory;
        gGhostsEnabled = true;
        gGhostValid = false;
        gViewPlayer = nullptr;
        gFrameDt = PHYSICS_STEP_SECONDS;
        slot_ = std::make_unique<PLAYER_SLOT>();
        body_ = std::make_unique<WORLD_OBJECT>();
        // Slot, car and body point at one another, so one pair of objects can serve as the
        // recorded player in the capture tests and as the ghost car in the playback tests.
        body_->owner = slot_.get();
        body_->type = -1;
        body_->body.quat = {0.0f, 0.0f, 0.0f, 1.0f};
        slot_->body = body_.get();
        slot_->car.body = body_.get();
        *gGhostBuffers.recording = GHOST_INFO{};
        gGhostBuffers.recording->lapTimeMs = GHOST_EMPTY_LAP_MS;
    }
    // gViewPlayer and gGhostCar must let go of the slot here, because slot_ and body_ are
    // destroyed with the fixture right after. The ghost buffers are not put back, so a test that
    // relies on stored samples has to fill them first.
    void TearDown() override
    {
        gRaceClockMs = saved_.clock;
        gFrameDt = saved_.dt;
        gGhostsEnabled = saved_.enabled;
        gGhostValid = saved_.valid;
        gViewPlayer = saved_.view;
        gSession = saved_.session;
        gRaceSetup = saved_.setup;
        gSaveDirectory = saved_.saveDir;
        gGhostCar = nullptr;
    }

    CAR& Car() { return slot_->car; }
    // The capture takes its time from the race clock, so the clock is set first. The result tells
    // whether the sample was kept, and a kept one raises Recorded() by one.
    bool CaptureAt(uint32_t ms)
    {
        gRaceClockMs = ms;
        return CaptureGhostSample(&Car());
    }
    int32_t Recorded() const { return gGhostBuffers.recording->sampleCount; }

    // A stored ghost of the given samples (time, x, quaternion w x 100).
    static void Store(std::initializer_list<GHOST_SAMPLE> samples)
    {
        // Clearing the whole record also drops the car index and player name of an earlier ghost.
        // gGhostValid is left alone, so tests that need a valid ghost set it themselves.
        GHOST_INFO& info = *gGhostBuffers.stored;
        info = GHOST_INFO{};
        info.sampleCount = int32_t(samples.size());
        int32_t i = 0;
        for (const GHOST_SAMPLE& s : samples) gGhostBuffers.storedSamples[i++] = s;
        // The lap ends at the last sample, so the list must hold at least one; with an empty list
        // the index would be -1.
        info.lapTimeMs = gGhostBuffers.storedSamples[i - 1].timeMs;
        // The playback position of an earlier ghost must not carry over to the new samples.
        gGhostCursor = 0;
    }
    // Quaternion parts are in hundredths, so the defaults 0 and 100 mean no turn at all. Height,
    // steering and the other two quaternion parts stay 0, which limits these samples to turns
    // about y.
    static GHOST_SAMPLE Sample(uint32_t ms, int16_t x, int16_t z, int8_t qy = 0, int8_t qw = 100)
    {
        GHOST_SAMPLE s = {};
        s.timeMs = ms;
        s.pos[0] = x;
        s.pos[2] = z;
        s.quat[1] = qy;
        s.quat[3] = qw;
        return s;
    }

    // The session and the race setup are copied whole, since tests write single fields of them.
    // The view pointer is only remembered, not owned.
    struct SAVED {
        uint32_t clock;
        float dt;
        bool enabled, valid;
        PLAYER_SLOT* view;
        SESSION_STATE session;
        RACE_SETUP setup;
        std::string saveDir;
    } saved_ = {};
    std::unique_ptr<PLAYER_SLOT> slot_;
    std::unique_ptr<WORLD_OBJECT> body_;
};

// ---- Capture --------------------------------------------------------------------------

TEST_F(Ghost, SamplesAreSpacedBy75Milliseconds)
{
    // An empty recording takes its first sample whatever the pose. The gap is then counted from
    // that sample: 1074 is 74 ms on and refused, 1075 is exactly 75 ms on and accepted.
    EXPECT_TRUE(CaptureAt(1000));
    EXPECT_FALSE(CaptureAt(1074));
    EXPECT_EQ(Recorded(), 1);
    EXPECT_TRUE(CaptureAt(1075)) << "75 ms on the second sample is a candidate";
    EXPECT_EQ(Recorded(), 2);
    EXPECT_EQ(gGhostBuffers.recordingSamples[1].timeMs, 1075u);

    // Nothing is captured with ghosts off or while the lap does not count.
    gGhostsEnabled = false;
    EXPECT_FALSE(CaptureAt(5000));
    gGhostsEnabled = true;
    slot_->progress.timingPending = 1;
    EXPECT_FALSE(CaptureAt(5000));
    EXPECT_EQ(Recorded(), 2);
}

TEST_F(Ghost, AStraightSteadyDriveKeepsItsFirstTwoSamplesUntilItTurns)
{
    // 0.5 units per ms along x, a sample every frame of 80 ms.
    uint32_t t = 0;
    // Time is captured by reference, so it runs on from one call to the next. After the first 30
    // frames it stands at 2400 ms with the car at x 1200.
    auto drive = [&](int frames, float speed) {
        int kept = 0;
        for (int i = 0; i < frames; ++i, t += 80) {
            body_->body.pos.x += speed * 80.0f;
            kept += CaptureAt(t);
        }
        return kept;
    };
    // The samples at 0 ms (x 40) and 80 ms (x 80) are kept. At 160 ms their line predicts 40 + 2 *
    // 40 = 120, just where the car is, and so on for the other 27 frames.
    EXPECT_EQ(drive(30, 0.5f), 2);
    EXPECT_EQ(Recorded(), 2);
    // Still on the line but turned half round: the orientation no longer follows.
    body_->body.pos.x += 40.0f;
    // At 2400 ms the line predicts x 40 + 0.5 * 2400 = 1240, and the car is there, so position
    // gives no reason to keep the sample. The dot product of this half turn with the kept identity
    // quaternion is 0, and that does.
    body_->body.quat = {0.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(CaptureAt(t));
    // This capture was made outside the lambda, so the clock has to be moved on by hand; otherwise
    // the next drive would begin with no gap to the sample just kept.
    t += 80;
    EXPECT_EQ(Recorded(), 3);
    // Twice as fast: the position leaves the straight continuation.
    EXPECT_GE(drive(10, 1.0f), 1);
}

TEST_F(Ghost, ACandidateIsDroppedOnlyWhileItFollowsTheLastTwoSamplesClosely)
{
    // Kept samples at x 0 and 100, 100 ms apart, facing ahead; the candidate at
    // 200 ms is predicted at x 200 (and at 300 ms, beyond the pair, at x 300).
    struct CASE {
        uint32_t ms;
        float x, z;        // the car's actual position
        // Both kept samples face ahead with w = 1, so the dot product with them is simply this
        // value. The last two cases put the limit between 0.59 and 0.61.
        float cosHalf;     // its quaternion's w, turned about y
        bool kept;
    };
    // The distance cases bracket the position limit: 31.5 squared is 992 and dropped, 31.7 squared
    // is 1005 and kept. In the standing-still case the car is 100 units short of the predicted x
    // 300, or 10000 squared units.
    const CASE cases[] = {
        {200, 200.0f, 0.0f, 1.0f, false},    // on the straight continuation
        {200, 200.0f, 31.5f, 1.0f, false},   // 992 squared units off
        {200, 200.0f, 31.7f, 1.0f, true},    // 1005 squared units off
        {200, 231.7f, 0.0f, 1.0f, true},     // too far ahead along the line
        {300, 300.0f, 31.5f, 1.0f, false},   // f beyond 1 is not clamped
        {300, 200.0f, 0.0f, 1.0f, true},     // ... so standing still is a change
        {200, 200.0f, 0.0f, 0.61f, false},   // the turn still within the dot product
        {200, 200.0f, 0.0f, 0.59f, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ms << " " << c.x << " " << c.z << " " << c.cosHalf);
        // Setting the count to zero is enough to start over, as the next captures overwrite the
        // old entries.
        gGhostBuffers.recording->sampleCount = 0;
        body_->body.quat = {0.0f, 0.0f, 0.0f, 1.0f};
        body_->body.pos = {0.0f, 0.0f, 0.0f};
        ASSERT_TRUE(CaptureAt(0));
        body_->body.pos.x = 100.0f;
        // The second sample is kept without a prediction, for a straight line needs two samples.
        // From the third on, the rule under test decides.
        ASSERT_TRUE(CaptureAt(100));
        body_->body.pos = {c.x, 0.0f, c.z};
        // The y part is worked out from w so that the quaternion keeps unit length: w 0.61 gives y
        // of about 0.79.
        body_->body.quat = {0.0f, std::sqrt(1.0f - c.cosHalf * c.cosHalf), 0.0f, c.cosHalf};
        EXPECT_EQ(CaptureAt(c.ms), c.kept);
        EXPECT_EQ(Recorded(), c.kept ? 3 : 2);
    }
}

TEST_F(Ghost, AFullRecordingTakesNoMoreSamplesNorAClosingEntry)
{
    // Only the count is raised; the entries keep whatever they held. A copy of the last one is
    // therefore taken, to show afterwards that neither call wrote over it.
    gGhostBuffers.recording->sampleCount = GHOST_SAMPLE_COUNT;
    GHOST_SAMPLE last = gGhostBuffers.recordingSamples[GHOST_SAMPLE_COUNT - 1];
    EXPECT_FALSE(CaptureAt(999999));
    Car().lastLapMs = 61000;
    // The lap time is still recorded when there is no room for a closing sample, so a full
    // recording ends up with a valid lap time of 61000 and an unchanged count.
    RecordGhostLapEndSample(slot_.get());
    EXPECT_EQ(Recorded(), GHOST_SAMPLE_COUNT);
    EXPECT_EQ(gGhostBuffers.recording->lapTimeMs, 61000u);
    EXPECT_EQ(std::memcmp(&last, &gGhostBuffers.recordingSamples[GHOST_SAMPLE_COUNT - 1], sizeof last), 0);
}

TEST_F(Ghost, TheLapEndSampleTakesTheLapTime)
{
    EXPECT_TRUE(CaptureAt(0));
    EXPECT_TRUE(CaptureAt(100));
    // The fractions tell truncation from rounding: 123.9 must become 123, not 124, and -4.5 must
    // become -4.
    body_->body.pos = {123.9f, -4.5f, 7.0f};
    Car().lastLapMs = 45678;
    gRaceClockMs = 12;   // the clock of the next lap
    // By the time a lap is closed the clock has already restarted, so the sample's time has to
    // come from lastLapMs. Taken from the clock it would be 12, earlier than the sample before it
    // at 100, and the times would no longer rise.
    RecordGhostLapEndSample(slot_.get());
    ASSERT_EQ(Recorded(), 3);
    const GHOST_SAMPLE& s = gGhostBuffers.recordingSamples[2];
    EXPECT_EQ(s.timeMs, 45678u);
    EXPECT_EQ(s.pos[0], 123);
    EXPECT_EQ(s.pos[1], -4);
    EXPECT_EQ(gGhostBuffers.recording->lapTimeMs, 45678u);
}

TEST_F(Ghost, QuantisingTruncatesTowardZero)
{
    // Components are stored in hundredths: -0.999 becomes -99.9, is cut to -99 and reads back as
    // -0.99. The loss is therefore less than 0.01 for each component.
    struct CASE {
        float component;
        int8_t stored;
        float readBack;
    } const cases[] = {{1.0f, 100, 1.0f}, {-0.999f, -99, -0.99f}, {0.5f, 50, 0.5f}, {0.0f, 0, 0.0f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.component);
        body_->body.quat = {c.component, 0.0f, 0.0f, 0.0f};
        const GHOST_SAMPLE s = QuantiseGhostSample(Car(), 0);
        EXPECT_EQ(s.quat[0], c.stored);
        EXPECT_FLOAT_EQ(GhostQuatComponent(s.quat[0]), c.readBack);
    }
    body_->body.pos = {-7.9f, 40000.0f, -40000.0f};
    // Steering is stored in steps of 0.2, so -0.39 is -1.95 steps and is cut to -1. Positions out
    // of the 16-bit range stop at its ends instead of wrapping round to the other side of the
    // level.
    Car().wheels[0].steerAngle = -0.39f;
    const GHOST_SAMPLE s = QuantiseGhostSample(Car(), 5);
    EXPECT_EQ(s.pos[0], -7);
    EXPECT_EQ(s.pos[1], 32767) << "kept in range";
    EXPECT_EQ(s.pos[2], -32768);
    EXPECT_EQ(s.steer, -1);
}

// ---- The empty ghost and the ghost car ------------------------------------------------------

TEST_F(Ghost, ResettingLeavesAnEmptyGhostAndNoGhostCar)
{
    // Starting from a valid ghost with samples away from the origin makes sure that the zeros
    // checked below come from the reset.
    Store({Sample(0, 5, 5), Sample(100, 9, 9)});
    gGhostValid = true;
    ResetGhostRecords();
    EXPECT_FALSE(gGhostValid);
    EXPECT_EQ(gGhostBuffers.stored->lapTimeMs, GHOST_EMPTY_LAP_MS);
    EXPECT_EQ(gGhostBuffers.stored->sampleCount, 1);
    EXPECT_EQ(gGhostBuffers.storedSamples[0].timeMs, 0u);
    EXPECT_EQ(gGhostBuffers.storedSamples[0].pos[0], 0);
    // This entry lies beyond the sample count of 1. It carries the empty lap time, but is not
    // counted as a sample.
    EXPECT_EQ(gGhostBuffers.storedSamples[1].timeMs, GHOST_EMPTY_LAP_MS) << "the closing entry";
    EXPECT_EQ(gGhostCar, nullptr);
    EXPECT_EQ(SpawnGhostCar(), nullptr) << "an empty ghost shows no car";
}

TEST_F(Ghost, WithoutItsCarOrTheFallbackCarNoGhostCarIsShown)
{
    Store({Sample(0, 5, 5), Sample(100, 9, 9)});
    gGhostBuffers.stored->carIndex = 3;
    gGhostValid = true;
    const std::vector<uint8_t> installed = gCarInstalled;
    // The list reaches just to the fallback car's index and is all zeros, so neither the ghost's
    // own car 3 nor the fallback counts as installed.
    gCarInstalled.assign(size_t(GHOST_FALLBACK_CAR) + 1, 0);
    EXPECT_EQ(SpawnGhostCar(), nullptr);
    EXPECT_EQ(gGhostCar, nullptr);
    // The fixture does not save this list, so the test puts it back itself. The checks above are
    // EXPECTs for that reason: a failing ASSERT would return before this line.
    gCarInstalled = installed;
}

TEST_F(Ghost, TheGhostGlidesBetweenSamplesAndRestsOnTheEnds)
{
    // The first leg moves only along x and the second only along z. At 1500 ms x is 100 + 0.5 *
    // 100 = 150; at 2750 ms z is -50 + 0.75 * 200 = 100.
    Store({Sample(1000, 100, -50, 0, 100), Sample(2000, 200, -50, 70, 70), Sample(3000, 200, 150, 100, 0)});
    struct CASE {
        uint32_t t;
        VECTOR3 pos;
    } const cases[] = {
        {0, {100, 0, -50}},      {999, {100, 0, -50}},    {1000, {100, 0, -50}}, {1500, {150, 0, -50}},
        {2000, {200, 0, -50}},   {2750, {200, 0, 100}},   {3000, {200, 0, 150}}, {9000, {200, 0, 150}},
        {1250, {125, 0, -50}},   // and back again
    };
    // The cases share one ghost and run in order, so the step from 9000 back to 1250 checks that
    // the search for the sample pair can also go backwards.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.t);
        gRaceClockMs = c.t;
        UpdateGhostCar(&Car());
        // Exact comparison works here because the fractions used, 0.25, 0.5 and 0.75, have exact
        // float values.
        EXPECT_EQ(body_->body.pos.x, c.pos.x);
        EXPECT_EQ(body_->body.pos.y, c.pos.y);
        EXPECT_EQ(body_->body.pos.z, c.pos.z);
    }
    // Resting on the last sample: its orientation exactly, no motion.
    for (uint32_t t : {9000u, 9008u}) {
        // Two updates are needed: the first jumps from the pose at 1250 ms to the last sample, and
        // only the second starts and ends on the same pose, which gives the zero velocity expected
        // below.
        gRaceClockMs = t;
        UpdateGhostCar(&Car());
    }
    EXPECT_EQ(body_->body.quat.y, 1.0f);
    EXPECT_EQ(body_->body.quat.w, 0.0f);
    EXPECT_EQ(body_->body.vel.x, 0.0f);
    // While the player's lap does not count the ghost waits on its first sample.
    slot_->progress.timingPending = 1;
    // The pending flag is read through the view player, so the slot acts as player and ghost at
    // once. Without the wait, 2500 ms would put the ghost at x 200.
    gViewPlayer = slot_.get();
    gRaceClockMs = 2500;
    UpdateGhostCar(&Car());
    EXPECT_EQ(body_->body.pos.x, 100.0f);
}

TEST_F(Ghost, AOneSampleGhostRestsOnIt)
{
    // With a single sample there is no pair to blend between; times before, on and after it must
    // all give the same pose.
    Store({Sample(400, -30, 60)});
    for (uint32_t t : {0u, 400u, 100000u}) {
        gRaceClockMs = t;
        UpdateGhostCar(&Car());
        EXPECT_EQ(body_->body.pos.x, -30.0f);
        EXPECT_EQ(body_->body.pos.z, 60.0f);
    }
}

TEST_F(Ghost, TheGhostsWheelsRollWithItsMotion)
{
    Store({Sample(0, 0, 0), Sample(1000, 0, 100)});
    // The spin is the speed divided by the radius, so each wheel needs a radius other than zero.
    for (WHEEL& w : Car().wheels) w.radius = 2.0f;
    gGhostBuffers.storedSamples[0].steer = 2;
    gRaceClockMs = 500;
    UpdateGhostCar(&Car());
    // The first update puts the ghost at z 50, the second 8 ms later at z 50.8. That is 0.8 units
    // in 0.008 seconds, or 100 a second, and 100 / 2 gives the spin of 50.
    gRaceClockMs = 508;
    UpdateGhostCar(&Car());
    // 100 units a second along the look axis (z), wheels of radius 2.
    EXPECT_NEAR(body_->body.vel.z, 100.0f, 0.01f);
    EXPECT_NEAR(Car().wheels[3].spinVel, 50.0f, 0.01f);
    EXPECT_NEAR(Car().wheelSpeed, 22.5f * 200.0f, 0.5f);
    // Steering is not blended: halfway between steer 2 and steer 0 the wheel still has the earlier
    // sample's 2 * 0.2 = 0.4. Wheel 2 does not steer.
    EXPECT_FLOAT_EQ(Car().wheels[0].steerAngle, 0.4f);
    EXPECT_EQ(Car().wheels[2].steerAngle, 0.0f);
}

// ---- The ghost file ---------------------------------------------------------------------

class GhostFile : public Ghost {
protected:
    // The base SetUp must run first, since it saves the session, race setup and save directory
    // that are changed here. Saving into the scratch directory keeps the tests away from real
    // ghost files.
    void SetUp() override
    {
        Ghost::SetUp();
        if (!GetLevelEntry(0)) ResetLevelTable();
        gSession.levelIndex = 0;
        gSession.mirror = 0;
        gSession.reverse = 0;
        gSession.trialGhost = 1;
        LEVEL_ENTRY* entry = GetLevelEntry(0);
        ASSERT_NE(entry, nullptr);
        savedName_ = entry->displayName;
        std::wcsncpy(entry->displayName, L"Caf\u00e9 Ring", LEVEL_NAME_SIZE);
        std::snprintf(gRaceSetup.levelFolder, sizeof gRaceSetup.levelFolder, "D:\\levels\\track_00");
        std::snprintf(gRaceSetup.entries[0].name, sizeof gRaceSetup.entries[0].name, "Kit");
        gRaceSetup.entries[0].car = -1;   // no car table here
        gSaveDirectory = scratch_.path().string();
        Store({Sample(0, 10, 20), Sample(900, 30, 40), Sample(72345, 50, 60)});
        // 72345 ms is 1 minute, 12 seconds and 345 ms, the value the header test expects as text.
        gGhostBuffers.stored->lapTimeMs = 72345;
        std::strcpy(gGhostBuffers.stored->playerName, "Kit");
        gGhostValid = true;
    }
    // The level table is not among the globals the base class saves, so the level's name is put
    // back here.
    void TearDown() override
    {
        GetLevelEntry(0)->displayName[0] = 0;
        std::wcsncpy(GetLevelEntry(0)->displayName, savedName_.c_str(), LEVEL_NAME_SIZE);
        Ghost::TearDown();
    }
    // The header is cut into fields of 32 bytes, so field 1 is bytes 32 to 63.
    static std::string Field(const std::string& header, int index) { return header.substr(size_t(index) * 32, 32); }

    ScratchDir scratch_;
    std::wstring savedName_;
};

TEST_F(GhostFile, TheHeaderHoldsEightFieldsAndNoNul)
{
    gSession.mirror = 1;
    const std::string header = BuildGhostFileHeader();
    ASSERT_EQ(header.size(), 256u);
    EXPECT_EQ(header.find('\0'), std::string::npos);
    // Finding the text with rfind at position 0 is a starts-with test, which leaves the padding
    // behind the semicolon unchecked.
    EXPECT_EQ(header.rfind("Zapcar Ghost File   1.01;", 0), 0u);
    EXPECT_EQ(Field(header, 1).rfind("Caf\xc3\xa9 Ring;", 0), 0u) << "the display name as UTF-8";
    EXPECT_EQ(Field(header, 2).rfind("Mir:;", 0), 0u);
    EXPECT_EQ(Field(header, 4).rfind("Kit;  ", 0), 0u);
    EXPECT_EQ(Field(header, 5).rfind(" 1:12:345;", 0), 0u);
    EXPECT_EQ(Field(header, 6), ";" + std::string(31, ' '));
    EXPECT_EQ(Field(header, 7), ";" + std::string(31, ' '));

    // A long text runs into the next field, which cuts it; nothing passes the header.
    std::wcsncpy(GetLevelEntry(0)->displayName, std::wstring(60, L'x').c_str(), LEVEL_NAME_SIZE - 1);
    const std::string longer = BuildGhostFileHeader();
    ASSERT_EQ(longer.size(), 256u);
    // The name fills all of field 1, so its semicolon is missing there. Field 2 is written after
    // it, and its "Mir:;" replaces only the first five of the x's that ran over.
    EXPECT_EQ(Field(longer, 1), std::string(32, 'x'));
    EXPECT_EQ(Field(longer, 2).rfind("Mir:;xxxx", 0), 0u);
}

TEST_F(GhostFile, TheFileHasItsSizeAndAValidCrc)
{
    const std::string bytes = BuildGhostFileBytes();
    ASSERT_EQ(bytes.size(), GHOST_FILE_BYTES);
    uint32_t crc;
    std::memcpy(&crc, bytes.data() + GHOST_FILE_CRC_OFFSET, 4);
    // The checksum covers the bytes before its own position and not itself, so it can be computed
    // first and then stored behind them.
    EXPECT_EQ(crc, Crc32Words(bytes.data(), int32_t(GHOST_FILE_CRC_OFFSET)));
    EXPECT_EQ(std::memcmp(bytes.data() + GHOST_FILE_LEVEL_OFFSET, gRaceSetup.levelFolder, 260), 0);

    ASSERT_TRUE(SaveGhostFile());
    const fs::path file = GhostFilePath("LapLocal");
    // The file is named after the level's folder, not its display name, so the accented name set
    // up above does not reach the file system.
    EXPECT_EQ(file.filename().string(), std::string(GetLevelEntry(0)->folder) + ".LapLocal");
    EXPECT_EQ(ReadWholeFile(file), bytes);
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FileCrc32(f, true), crc);
    std::fclose(f);
}

TEST_F(GhostFile, ARejectedFileLeavesTheStoredGhostAsItWas)
{
    const std::string good = BuildGhostFileBytes();
    struct CASE {
        const char* name;
        size_t offset;   // byte changed; the CRC is made to match again unless `keepCrc`
        bool fixCrc;
        int32_t count;   // the sample count written, 0 to leave it
    } const cases[] = {
        {"a wrong CRC", 300, false, 0},
        {"another level path", GHOST_FILE_LEVEL_OFFSET + 1, true, 0},
        {"no samples", 0, true, -1},
        {"too many samples", 0, true, 1001},
    };
    // This record differs from the good file in sample count and lap time, so even a partly copied
    // header would show up in the comparison.
    GHOST_INFO kept = *gGhostBuffers.stored;
    kept.sampleCount = 2;
    kept.lapTimeMs = 11111;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        // Flipping one bit always changes the byte. Offset 0 means that no byte is touched, which
        // leaves the count cases with just their count altered.
        if (c.offset) bytes[c.offset] ^= 0x20;
        if (c.count) {
            // Zero in the table already means "leave the count", so -1 stands for writing a count
            // of zero.
            const int32_t n = c.count < 0 ? 0 : c.count;
            std::memcpy(&bytes[GHOST_FILE_HEADER_BYTES + offsetof(GHOST_INFO, sampleCount)], &n, 4);
        }
        // With a matching checksum the file gets past the CRC check, so the refusal has to come
        // from the level path or the sample count.
        if (c.fixCrc) {
            const uint32_t crc = Crc32Words(bytes.data(), int32_t(GHOST_FILE_CRC_OFFSET));
            std::memcpy(&bytes[GHOST_FILE_CRC_OFFSET], &crc, 4);
        }
        *gGhostBuffers.stored = kept;
        gGhostBuffers.storedSamples[0] = Sample(7, 7, 7);
        EXPECT_FALSE(ReadGhostFileBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_EQ(std::memcmp(gGhostBuffers.stored, &kept, sizeof kept), 0);
        EXPECT_EQ(gGhostBuffers.storedSamples[0].pos[0], 7);
    }
    EXPECT_FALSE(ReadGhostFileBytes(reinterpret_cast<const uint8_t*>(good.data()), good.size() - 1));
    // The unchanged bytes are accepted at the end, which shows that the refusals above were due to
    // the changes made and not to the setup.
    EXPECT_TRUE(ReadGhostFileBytes(reinterpret_cast<const uint8_t*>(good.data()), good.size()));
    EXPECT_EQ(gGhostBuffers.stored->lapTimeMs, 72345u);
    EXPECT_EQ(gGhostBuffers.storedSamples[0].pos[0], 10);
    EXPECT_EQ(gGhostBuffers.stored->carIndex, GHOST_FALLBACK_CAR) << "no catalogue car has the header's name";
}

TEST_F(GhostFile, AFailedSaveKeepsTheOldFileAndLoadingReadsItBack)
{
    ASSERT_TRUE(SaveGhostFile());
    const fs::path file = GhostFilePath("LapLocal");
    const std::string old = ReadWholeFile(file);
    // A directory standing where the temporary file should go makes opening it fail, so the save
    // stops before it can replace the real file.
    fs::create_directories(file.string() + ".tmp");
    // The ghost in memory now differs from the saved one; without this, an overwritten file would
    // look the same as a kept one.
    gGhostBuffers.storedSamples[0] = Sample(0, 999, 999);
    EXPECT_FALSE(SaveGhostFile());
    EXPECT_EQ(ReadWholeFile(file), old);

    // Memory now holds one sample with x 999, so the count of 3 and the x of 10 below can only
    // have come from the file.
    gGhostBuffers.stored->sampleCount = 1;
    EXPECT_TRUE(LoadGhostFile());
    EXPECT_TRUE(gGhostValid);
    EXPECT_EQ(gGhostBuffers.stored->sampleCount, 3);
    EXPECT_EQ(gGhostBuffers.storedSamples[0].pos[0], 10);
    // With the ghost option off only a downloaded ghost is read.
    gSession.trialGhost = 0;
    // The same file has just loaded, so it is the option, and below it the global switch, that
    // makes the load fail.
    EXPECT_FALSE(LoadGhostFile());
    gSession.trialGhost = 1;
    gGhostsEnabled = false;
    EXPECT_FALSE(LoadGhostFile());
}

} // namespace

namespace {

// The fuzzer's seed is a file the reader takes, so the fuzzer starts past the checks.
TEST_F(Ghost, TheFuzzSeedIsAGhostFileTheReaderTakes)
{
    const std::string seed = ReadWholeFile(fs::path(KESTRUNE_SOURCE_DIR) / "fuzz/seeds/ghost_file_fuzz/track_00.LapLocal");
    // The reader compares the level path in the file with the current race's folder, so the folder
    // has to match the seed's for it to be accepted.
    std::snprintf(gRaceSetup.levelFolder, sizeof gRaceSetup.levelFolder, "D:\\levels\\track_00");
    ASSERT_TRUE(ReadGhostFileBytes(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()));
    EXPECT_EQ(gGhostBuffers.stored->sampleCount, 3);
    EXPECT_EQ(gGhostBuffers.stored->lapTimeMs, 72345u);
}

} // namespace
