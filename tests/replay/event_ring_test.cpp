// The event ring on small rings: the layout of recorded events across the
// ring's end, the overflow rule, closing, the recorders' timing and the
// playback's handling of events it cannot apply.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frontend/menu/menu_controller.h"
#include "frontend/screens/in_game_menu.h"
#include "frontend/state_engine.h"
#include "objects/object_types.h"
#include "objects/world_object.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "replay/event_ring.h"

namespace {

// One decoded event. On the ring it is an 8-byte header, time then type, followed by the payload,
// whose length is not stored but follows from the type.
struct EVENT {
    uint32_t time;
    uint32_t type;
    std::vector<uint32_t> payload;
};

// The ring's events from the oldest, read word by word with the wrap.
std::vector<EVENT> ReadRing()
{
    // The walk goes by logical offset: `read` counts bytes from the oldest event and ends the
    // loop, while `at` is the real address and may wrap at any word. Comparing `at` with the
    // cursor would not do, since the two also meet when the ring is exactly full.
    std::vector<EVENT> events;
    uint8_t* at = gEventReplay.oldest;
    uint32_t read = 0;
    while (read + EVENT_HEADER_BYTES <= gEventReplay.usedBytes) {
        EVENT e;
        e.time = ReadReplayWord(at);
        e.type = ReadReplayWord(WrapReplayPosition(at, 4));
        at = WrapReplayPosition(at, 8);
        const uint32_t n = ReplayEventPayloadBytes(e.type);
        for (uint32_t i = 0; i < n; i += 4, at = WrapReplayPosition(at, 4)) e.payload.push_back(ReadReplayWord(at));
        read += 8 + n;
        events.push_back(e);
    }
    return events;
}

// The float's bit pattern, not its value converted: payloads are compared as whole words, so a
// pose must come back bit for bit.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The 14 words of a pose event: the id, then 13 floats counting up from `base`, so each field has
// a value of its own. Position starts at base, velocity at base + 3, angular velocity at base + 6
// and the quaternion at base + 9 with w last. With base 20 that gives vel.x 23, angVel.z 28 and
// quat.w 32.
std::vector<uint32_t> PoseWords(int32_t id, float base)
{
    std::vector<uint32_t> w = {uint32_t(id)};
    for (int i = 0; i < 13; ++i) w.push_back(Bits(base + float(i)));
    return w;
}

// Events are stamped from the race clock, so the clock is set first and stays at `time`
// afterwards; a later CloseEventReplay stamps its terminate with it unless the test moves it. The
// ASSERT leaves only this helper: a refused event fails the test but does not stop it.
void Record(uint32_t time, uint32_t type, const std::vector<uint32_t>& words)
{
    gRaceClockMs = time;
    ASSERT_TRUE(RecordReplayEvent(int32_t(type), words.data(), int32_t(words.size())));
}

// Works on the global ring, object pool and clock without loading a race. Each test allocates a
// ring small enough for the case it wants, and the fixture puts back the globals it changed.
class EventRing : public testing::Test {
protected:
    void SetUp() override
    {
        FreeEventReplay();
        ASSERT_EQ(InitObjectPool(), 1);
        savedClock_ = gRaceClockMs;
        savedDt_ = gFrameDt;
        // No frame loop runs here to set the frame time, so it is fixed at one physics step for
        // the recorders that are called directly.
        gFrameDt = PHYSICS_STEP_SECONDS;
        slot_ = std::make_unique<PLAYER_SLOT>();
        // Each index must name a different sample: a pose event rotates them, turning the order 0,
        // 1, 2 into 1, 2, 0.
        for (int i = 0; i < CAR_SAMPLE_COUNT; ++i) slot_->car.sampleIndex[i] = i;
    }
    void TearDown() override
    {
        FreeEventReplay();
        // The car body points at slot_ through its owner, so the objects go while the slot still
        // exists; slot_ itself is freed only after TearDown.
        DestroyAllObjects();
        gRaceClockMs = savedClock_;
        gFrameDt = savedDt_;
        // Playing a terminate event makes the in-game menu the current state engine, which must
        // not carry over into the next test.
        if (gCurrentStateEngine == &gInGameMenu) gCurrentStateEngine = nullptr;
    }

    // A car body (type -1 owned by the test's slot) and a plain object.
    WORLD_OBJECT* CarBody()
    {
        // Events name a car by its body's object id, and playback gets from there to the slot
        // through `owner`; the slot's `body` is the link back.
        WORLD_OBJECT* o = AllocObject();
        o->type = -1;
        o->owner = slot_.get();
        slot_->body = o;
        return o;
    }
    WORLD_OBJECT* Prop()
    {
        WORLD_OBJECT* o = AllocObject();
        o->type = 1;
        return o;
    }

    std::unique_ptr<PLAYER_SLOT> slot_;
    uint32_t savedClock_ = 0;
    float savedDt_ = 0.0f;
};

TEST_F(EventRing, StartingLeavesOneStartupEventAtTimeZero)
{
    AllocEventReplayOfSize(256);
    gRaceClockMs = 4321;
    StartEventReplay();
    // The startup event has no payload, so the header's 8 bytes are all that is used. Its time is
    // 0 although the clock stands at 4321.
    EXPECT_EQ(gEventReplay.usedBytes, 8u);
    EXPECT_EQ(gEventReplay.active, 1);
    EXPECT_EQ(gEventReplay.oldest, gEventReplay.base);
    EXPECT_EQ(gEventReplay.cursor, gEventReplay.base + 8);
    const std::vector<EVENT> events = ReadRing();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].time, 0u);
    EXPECT_EQ(events[0].type, uint32_t(REPLAY_EVENT_STARTUP));
    EXPECT_EQ(gEventReplay.base[0], 0);

    // A payload of the wrong length is refused whole.
    const uint32_t one = 1;
    // GOT_PICKUP takes two words and gets one here; the next call has a type that does not exist.
    // Neither may move the used count.
    EXPECT_FALSE(RecordReplayEvent(REPLAY_EVENT_GOT_PICKUP, &one, 1));
    EXPECT_FALSE(RecordReplayEvent(99, &one, 0));
    EXPECT_EQ(gEventReplay.usedBytes, 8u);
    gEventReplay.active = 0;
    const uint32_t two[2] = {1, 2};
    EXPECT_FALSE(RecordReplayEvent(REPLAY_EVENT_GOT_PICKUP, two, 2)) << "nothing is recorded while the ring is off";
}

TEST_F(EventRing, AnEventAcrossTheEndReadsBackAtItsLogicalOffsets)
{
    // Header and payload each cross the end at every word offset of a 56-byte pose.
    for (uint32_t lead = 0; lead < 16; ++lead) {
        SCOPED_TRACE(lead);
        AllocEventReplayOfSize(96);
        StartEventReplay();
        // Fill so that the pose starts `lead` words before the end (events of 16 bytes and 8).
        uint32_t target = 96 - 4 * lead;
        while (gEventReplay.usedBytes + 16 <= target) Record(1, REPLAY_EVENT_GOT_PICKUP, {7, 8});
        while (gEventReplay.usedBytes + 12 <= target) Record(1, REPLAY_EVENT_RESET_CAR, {7});
        // For lead 4 the target is 80, but the fill stops at 72 because another 12 bytes would
        // pass it.
        if (gEventReplay.usedBytes != target) continue;   // a word offset the fill cannot reach
        const std::vector<uint32_t> pose = PoseWords(42, 0.5f);
        Record(77, REPLAY_EVENT_UPDATE_OBJECT_POS, pose);
        const std::vector<EVENT> events = ReadRing();
        ASSERT_FALSE(events.empty());
        // The smallest fill that gets here is 36 bytes (lead 15), and 36 + 64 is more than 96. So
        // every pose written here also forces a drop, and the ring must still open with a startup.
        EXPECT_EQ(events.front().type, uint32_t(REPLAY_EVENT_STARTUP));
        EXPECT_EQ(events.back().time, 77u);
        EXPECT_EQ(events.back().type, uint32_t(REPLAY_EVENT_UPDATE_OBJECT_POS));
        EXPECT_EQ(events.back().payload, pose);
        EXPECT_LE(gEventReplay.usedBytes, gEventReplay.size);
    }
}

TEST_F(EventRing, AFullRingDropsTheOldestEventsAfterItsStartup)
{
    AllocEventReplayOfSize(128);
    StartEventReplay();
    for (uint32_t t = 1; t <= 7; ++t) Record(t * 10, REPLAY_EVENT_GOT_PICKUP, {t, t});
    ASSERT_EQ(gEventReplay.usedBytes, 8u + 7 * 16);
    // 64 more bytes need four of the 16-byte events dropped.
    const std::vector<uint32_t> pose = PoseWords(5, 3.0f);
    // Dropping three events would leave 8 + 4 * 16 + 64 = 136 bytes, over the 128. Dropping the
    // fourth leaves 120, so the events at 50, 60 and 70 remain.
    Record(100, REPLAY_EVENT_UPDATE_PLAYER_POS, pose);
    EXPECT_LE(gEventReplay.usedBytes, gEventReplay.size);
    const std::vector<EVENT> events = ReadRing();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].type, uint32_t(REPLAY_EVENT_STARTUP));
    EXPECT_EQ(events[0].time, 40u) << "the startup carries the last dropped event's time";
    for (uint32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(events[i].time, (i + 4) * 10);
        EXPECT_EQ(events[i].payload, (std::vector<uint32_t>{i + 4, i + 4}));
    }
    EXPECT_EQ(events[4].payload, pose);

    // Long after: the ring stays whole however often it overflows.
    for (uint32_t t = 0; t < 500; ++t) {
        // Mixing 64-byte and 16-byte events makes the number of events dropped vary and moves the
        // write position round the ring.
        Record(200 + t, t % 3 ? REPLAY_EVENT_GOT_PICKUP : REPLAY_EVENT_UPDATE_OBJECT_POS,
               t % 3 ? std::vector<uint32_t>{t, t} : PoseWords(int32_t(t), 1.0f));
        ASSERT_LE(gEventReplay.usedBytes, gEventReplay.size);
    }
    const std::vector<EVENT> later = ReadRing();
    EXPECT_EQ(later.front().type, uint32_t(REPLAY_EVENT_STARTUP));
    EXPECT_EQ(later.back().time, 699u);
    // Every record has its own millisecond, so times must rise strictly. This holds for the
    // startup too, as its time comes from a dropped event, older than the oldest one kept.
    for (size_t i = 1; i < later.size(); ++i) EXPECT_GT(later[i].time, later[i - 1].time);
}

TEST_F(EventRing, AnUnknownTypeMetWhileDroppingStaysInsideTheTable)
{
    AllocEventReplayOfSize(128);
    StartEventReplay();
    Record(5, REPLAY_EVENT_GOT_PICKUP, {1, 2});
    // Damage the recorded type: the drop must not look it up past the table.
    gEventReplay.base[12] = 0xFF;
    // The event starts at offset 8, so its type word lies at 12 to 15, low byte first. It now
    // reads 0x7F0000FF, which is still positive as a signed number, so a test for negative types
    // alone would not catch it.
    gEventReplay.base[15] = 0x7F;
    // The first pose still fits, 24 + 64 = 88 bytes; the second needs room and is the first to
    // meet the damaged event. Two poses and a startup would take 136 bytes, so each later pose
    // forces a drop as well.
    for (uint32_t t = 0; t < 20; ++t) {
        Record(10 + t, REPLAY_EVENT_UPDATE_OBJECT_POS, PoseWords(1, 0.0f));
        ASSERT_LE(gEventReplay.usedBytes, gEventReplay.size);
    }
    EXPECT_EQ(ReadRing().front().type, uint32_t(REPLAY_EVENT_STARTUP));
    EXPECT_EQ(ReadRing().back().time, 29u);
}

TEST_F(EventRing, ClosingTwiceAppendsOneTerminate)
{
    AllocEventReplayOfSize(256);
    StartEventReplay();
    Record(30, REPLAY_EVENT_RESET_CAR, {3});
    gRaceClockMs = 50;
    CloseEventReplay();
    CloseEventReplay();
    EXPECT_EQ(gEventReplay.active, 0);
    EXPECT_EQ(gEventReplay.closed, 1);
    const std::vector<EVENT> events = ReadRing();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].type, uint32_t(REPLAY_EVENT_TERMINATE));
    EXPECT_EQ(events[2].time, 50u);
    // Starting again opens a fresh recording.
    StartEventReplay();
    EXPECT_EQ(gEventReplay.closed, 0);
    EXPECT_EQ(ReadRing().size(), 1u);
}

TEST_F(EventRing, APlayingRingIsNotRecordedOver)
{
    AllocEventReplayOfSize(256);
    StartEventReplay();
    Record(30, REPLAY_EVENT_RESET_CAR, {3});
    CloseEventReplay();
    EXPECT_EQ(RewindEventReplay(), 0u);
    EXPECT_EQ(gEventReplay.playing, 1);
    // Starting a recording must leave a ring that is being played alone, or the events still to be
    // played would be lost.
    StartEventReplay();
    EXPECT_EQ(gEventReplay.active, 0);
    EXPECT_EQ(ReadRing().size(), 3u);
}

TEST_F(EventRing, PlaybackSkipsWhatItCannotApplyAndReadsOn)
{
    WORLD_OBJECT* car = CarBody();
    WORLD_OBJECT* prop = Prop();
    AllocEventReplayOfSize(1024);
    StartEventReplay();
    // One word holds steer in the low byte, throttle in the next and buttons in the upper half:
    // 0x123464FB here. The cast through uint8_t keeps the sign of -5 from filling the other bytes.
    const uint32_t controls = uint32_t(uint8_t(-5)) | 100u << 8 | 0x1234u << 16;
    Record(8, REPLAY_EVENT_UPDATE_PLAYER_CTRL, {uint32_t(prop->id), controls});     // not a car body
    Record(8, REPLAY_EVENT_UPDATE_PLAYER_CTRL, {9999, controls});                   // no object
    Record(8, REPLAY_EVENT_UPDATE_PLAYER_POS, PoseWords(prop->id, 0.0f));           // not a car body
    Record(16, REPLAY_EVENT_GENERATE_PICKUP, {400});                                // no such slot
    Record(16, REPLAY_EVENT_UPDATE_OBJECT_POS, PoseWords(prop->id, 2.0f));
    Record(16, REPLAY_EVENT_UPDATE_PLAYER_CTRL, {uint32_t(car->id), controls});
    Record(24, REPLAY_EVENT_UPDATE_PLAYER_POS, PoseWords(car->id, 20.0f));
    Record(24, REPLAY_EVENT_RESET_CAR, {uint32_t(car->id)});
    Record(40, REPLAY_EVENT_DESTROY_OBJECT, {uint32_t(prop->id)});
    CloseEventReplay();
    RewindEventReplay();

    PlayReplayEventsUntil(8);
    EXPECT_EQ(prop->body.pos.x, 0.0f);
    // The limit is inclusive, so events stamped 16 are applied now. That the pose arrives intact
    // also shows that the four events skipped before it were passed over by their full length.
    PlayReplayEventsUntil(16);
    EXPECT_EQ(prop->body.pos.x, 2.0f);
    EXPECT_EQ(prop->body.pos.z, 4.0f);
    EXPECT_EQ(prop->body.angVel.x, 8.0f);
    EXPECT_EQ(prop->body.quat.w, 14.0f);
    const CAR& c = slot_->car;
    // Index 2 is the newest sample. A control event writes into it in place, without rotating the
    // samples.
    const REMOTE_CAR_SAMPLE& ctrl = c.samples[c.sampleIndex[2]];
    EXPECT_EQ(ctrl.steer, -5);
    EXPECT_EQ(ctrl.throttle, 100);
    EXPECT_EQ(ctrl.buttons, 0x1234);
    EXPECT_EQ(c.sampleCount, 0) << "control events change no sample count";

    // Plays the events at 24 but stops one millisecond short of the destroy event at 40.
    PlayReplayEventsUntil(39);
    const REMOTE_CAR_SAMPLE& pose = c.samples[c.sampleIndex[2]];
    EXPECT_EQ(c.sampleIndex[2], 0) << "the oldest sample became the newest";
    EXPECT_EQ(c.sampleCount, 1);
    EXPECT_EQ(pose.fresh, 1);
    EXPECT_EQ(pose.timeMs, 24u);
    EXPECT_EQ(pose.pos.x, 20.0f);
    EXPECT_EQ(pose.vel.x, 23.0f);
    EXPECT_EQ(pose.angVel.z, 28.0f);
    EXPECT_EQ(pose.quat.w, 32.0f);
    // The pose goes into the oldest sample's storage, which holds no current controls. Without the
    // copy the car would lose its steering at every pose until the next control event.
    EXPECT_EQ(pose.steer, -5) << "controls carried over from the previous newest sample";
    EXPECT_EQ(pose.buttons, 0x1234);
    // A reset event reaches the car as the flip button in its controls.
    EXPECT_EQ(slot_->controls.buttons & CONTROL_FLIP, CONTROL_FLIP);
    EXPECT_EQ(FindObjectById(prop->id), prop);
    PlayReplayEventsUntil(40);
    EXPECT_EQ(FindObjectById(car->id), car);
    EXPECT_NE(FindObjectById(prop->id), prop) << "destroyed";
}

TEST_F(EventRing, ACreateEventNeverReusesALiveIdOrMakesAnUnknownType)
{
    for (int i = 0; i < 5; ++i) Prop();   // ids 0..4
    const int32_t before = gObjectCount;
    AllocEventReplayOfSize(1024);
    StartEventReplay();
    auto create = [](uint32_t type, uint32_t id) {
        // 13 words in all: these six and the seven floats below. The ring refuses a payload of any
        // other length, so a change to the event's layout has to be made here too.
        std::vector<uint32_t> w = {type, id, 0, 0, 0, 0};
        for (int i = 0; i < 7; ++i) w.push_back(Bits(i == 6 ? 1.0f : 0.0f));
        Record(8, REPLAY_EVENT_CREATE_OBJECT, w);
    };
    create(1, 3);     // live id
    create(74, 40);   // outside the table
    // As a signed number this is -1, the type car bodies carry, so it lies below the table where
    // 74 lies above it.
    create(0xFFFFFFFFu, 41);
    create(1, 20);
    create(1, 10);    // below the next id: made, and the next id stays above 20
    CloseEventReplay();
    RewindEventReplay();
    // Type 1 made without content: an init that takes the object.
    const OBJECT_TYPE saved = gObjectTypes[1];
    gObjectTypes[1].init = [](WORLD_OBJECT*, const OBJECT_INIT_RECORD*) -> int32_t { return 1; };
    gObjectTypes[1].dataSize = 0;
    PlayReplayEventsUntil(100);
    // Put back before the first ASSERT below, since a failing ASSERT returns from the test and
    // would leave the changed entry in the global table.
    gObjectTypes[1] = saved;
    EXPECT_EQ(gObjectCount, before + 2);
    ASSERT_NE(FindObjectById(20), nullptr);
    ASSERT_NE(FindObjectById(10), nullptr);
    EXPECT_EQ(FindObjectById(3)->type, 1);
    // One above the highest id made. Had the event for id 10 set it to 11, ids given out later
    // would run into the live object 20.
    EXPECT_EQ(gNextObjectId, 21);
    EXPECT_EQ(gEventReplay.finished, 1) << "the events after them were read";
}

TEST_F(EventRing, TerminateStopsDispatchingAndOpensTheInGameMenu)
{
    WORLD_OBJECT* prop = Prop();
    AllocEventReplayOfSize(256);
    StartEventReplay();
    Record(10, REPLAY_EVENT_UPDATE_OBJECT_POS, PoseWords(prop->id, 1.0f));
    gRaceClockMs = 20;
    CloseEventReplay();
    // Past the terminate, as a benchmark stream could hold.
    gEventReplay.active = 1;
    Record(30, REPLAY_EVENT_UPDATE_OBJECT_POS, PoseWords(prop->id, 50.0f));
    gEventReplay.active = 0;
    // Leftover menu state, set so that the checks below can tell that opening the in-game menu
    // resets it.
    gMenu.rowCount = 3;
    gMenu.slideState = MENU_SLIDE_OUT;
    RewindEventReplay();
    PlayReplayEventsUntil(19);
    EXPECT_FALSE(IsEventPlaybackEnded());
    EXPECT_NE(gCurrentStateEngine, &gInGameMenu);
    // The limit lies well past the event at 30, so only the terminate at 20 can keep that one from
    // being played.
    PlayReplayEventsUntil(1000);
    EXPECT_TRUE(IsEventPlaybackEnded());
    EXPECT_EQ(prop->body.pos.x, 1.0f) << "nothing after the terminate is played";
    EXPECT_EQ(gCurrentStateEngine, &gInGameMenu);
    EXPECT_EQ(gInGameMenu.previous, nullptr);
    EXPECT_EQ(gMenu.rowCount, 0);
    EXPECT_EQ(gMenu.currentPage, nullptr);
    EXPECT_EQ(gMenu.slideState, MENU_SLIDE_REST);
}

// ---- Recorders ------------------------------------------------------------------------

// Times (ms from the start) of the pose events of `type` after `steps` steps
// of 8 ms, the object moved by `move(step)` before each.
template <typename Move>
std::vector<uint32_t> PoseTimes(WORLD_OBJECT* o, void (*recorder)(WORLD_OBJECT*), uint32_t type, int steps, Move move)
{
    // Large enough that nothing is dropped: the longest run is 800 steps, and even a 64-byte pose
    // in each would take 51,200 of the 65,536 bytes.
    AllocEventReplayOfSize(1 << 16);
    gRaceClockMs = 0;
    StartEventReplay();
    for (int s = 1; s <= steps; ++s) {
        gRaceClockMs = uint32_t(s) * 8;
        move(s);
        recorder(o);
    }
    std::vector<uint32_t> times;
    for (const EVENT& e : ReadRing())
        if (e.type == type) times.push_back(e.time);
    return times;
}

// The car is checked only every 63 steps, 504 ms, the first multiple of 8 past half a second.
// Creeping, it is 10 units from its last pose after 70 steps, at 1064 ms, but the pose waits for
// the check at 1512.
TEST_F(EventRing, ACarRecordsItsFirstPoseAtHalfASecondAndLaterOnesAfterTenUnits)
{
    WORLD_OBJECT* car = CarBody();
    struct CASE {
        const char* name;
        float unitsPerStep;
        std::vector<uint32_t> poses;
    } const cases[] = {
        {"resting", 0.0f, {504}},
        // A skipped check keeps the old recorded position: 18 units at the third.
        {"creeping 9 units a half second", 9.0f / 63.0f, {504, 1512}},
        {"moving 1 unit a step", 1.0f, {504, 1008, 1512}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        car->recordTimer = 0.0f;
        // A last position this far off makes the first check record even a car at rest.
        car->lastRecordedPos = {1e6f, 1e6f, 1e6f};
        car->body.pos = {0.0f, 0.0f, 0.0f};
        slot_->controls.changed = 0;
        EXPECT_EQ(PoseTimes(car, RecordCarControlEvent, REPLAY_EVENT_UPDATE_PLAYER_POS, 200,
                            [&](int) { car->body.pos.z += c.unitsPerStep; }),
                  c.poses);
    }
    // Control changes are recorded in the step they happen, with the applied controls.
    car->recordTimer = 0.0f;
    // Ten steps are 80 ms, too short for a pose to fall due, so the ring holds just the startup
    // and the two control events, at steps 3 and 7.
    const std::vector<uint32_t> controls =
        PoseTimes(car, RecordCarControlEvent, REPLAY_EVENT_UPDATE_PLAYER_CTRL, 10, [&](int s) {
            slot_->controls.changed = s == 3 || s == 7;
            slot_->controls.steer = int8_t(-s);
            slot_->controls.throttle = 90;
            slot_->controls.buttons = 0x8001;
        });
    EXPECT_EQ(controls, (std::vector<uint32_t>{24, 56}));
    const std::vector<EVENT> events = ReadRing();
    // The first control event, from step 3: steer -3 is 0xFD and throttle 90 is 0x5A, so the word
    // is 0x80015AFD.
    EXPECT_EQ(events[1].payload, (std::vector<uint32_t>{uint32_t(car->id), uint32_t(uint8_t(-3)) | 90u << 8 | 0x8001u << 16}));
}

// Unlike the car, an object past its 0.2 s spacing is recorded in the very step it reaches the
// distance: at 0.36 units a step, 27 steps give 9.72 and 28 give 10.08, hence 200 + 28 * 8 = 424.
// At rest the poses are 376 steps, 3008 ms, apart.
TEST_F(EventRing, AnObjectRecordsEveryThreeSecondsAtRestAndAtMostEveryFifthMoving)
{
    WORLD_OBJECT* prop = Prop();
    struct CASE {
        const char* name;
        float unitsPerStep;
        std::vector<uint32_t> poses;
    } const cases[] = {
        // The first pose comes after 0.2 s (its last position lies far away).
        {"resting", 0.0f, {200, 3208, 6216}},
        // 2 units a step: 10 units take 40 ms, so the 0.2 s spacing rules.
        {"moving", 2.0f, {200, 400, 600, 800}},
        // 9 units in 0.2 s: recorded when the 10 units are reached, 28 steps on.
        {"slow", 0.36f, {200, 424}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        prop->recordTimer = 0.0f;
        prop->lastRecordedPos = {1e6f, 1e6f, 1e6f};
        prop->body.pos = {0.0f, 0.0f, 0.0f};
        // The run lengths are part of the expectation: 800 steps end at 6400 ms, after the third
        // resting pose, 100 end on the fourth moving pose at 800, and 60 end at 480, before the
        // slow object has gone another 10 units.
        std::vector<uint32_t> times = PoseTimes(prop, RecordObjectPosEvent, REPLAY_EVENT_UPDATE_OBJECT_POS,
                                                c.unitsPerStep == 2.0f ? 100 : (c.unitsPerStep == 0.0f ? 800 : 60),
                                                [&](int) { prop->body.pos.x += c.unitsPerStep; });
        EXPECT_EQ(times, c.poses);
    }
}

} // namespace
