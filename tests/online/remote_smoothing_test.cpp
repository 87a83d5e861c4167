// The smoothing of bodies another peer owns, on a loaded race of three cars
// on the generated track_00 made to look like an online race joined as the
// client that drives player 0: player 1's car is the remote body under test.
// The session clock is the test's own; every call runs as inside a physics
// step (gFrameDt 0.008 s), with the body's contact lists emptied so that only
// the contacts a case makes count.
#include "online/remote_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "objects/world_object.h"
#include "online/car_motion.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "physics/body_contacts.h"
#include "physics/physics_services.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"

namespace {

// Record ages are subtracted from this unsigned time, so it must stay larger than the oldest age a
// case uses, 501 ms, or the received time would wrap round.
constexpr uint64_t kNow = 100000;

// SmoothRemoteCar and the interpolators work on global race and session state, so each case loads
// its own race. The body is moved in place, and loops therefore measure a move from where the case
// before left the body.
class OnlineSmoothing : public kstest::RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        kstest::RACE_CHOICE choice;
        choice.cars = 3;
        kstest::ChooseRace(choice);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        StepFrames(2);
        ClearOnlineSessionState();
        gOnlineSessionActive = true;
        gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
        gOnlineLocal.playerId = 0;
        gRoster.resize(3);
        // The ids become 0, 10 and 20, so for players 1 and 2 the slot number and the player id
        // differ. Code that looks up one with the other would miss.
        for (uint32_t i = 0; i < 3; i++) gRoster[i].playerId = i * 10;
        savedClock_ = gOnlineClock;
        // With the clock standing still, a record's age is exactly the number a case gives, so the
        // 500 and 501 ms cases can test the two sides of the limit.
        gOnlineClock = [] { return kNow; };
        savedDt_ = gFrameDt;
        gFrameDt = 0.008f;
        remote_ = gPlayerSlots[1].body;
        for (int i = 0; i < 3; i++) {
            gPlayerSlots[i].body->body.contacts = nullptr;
            gPlayerSlots[i].car.contactList = nullptr;
        }
    }
    void TearDown() override {
        // The step time and clock are put back before the base fixture takes the race down, so
        // that nothing after this case runs on the test's values.
        gFrameDt = savedDt_;
        gOnlineClock = savedClock_;
        ClearOnlineSessionState();
        RaceFixture::TearDown();
    }

    // A record for the body: its own motion moved by `offset`, received `age` ms ago.
    static RemoteMotion& Record(WORLD_OBJECT* object, VECTOR3 offset, uint64_t age, bool fresh = true) {
        RemoteMotion& r = gOnlineRemoteMotion[uint32_t(object->id)];
        // Starting from a default record drops the delay, snap flag and impulse that an earlier
        // case left in the same map entry.
        r = RemoteMotion{};
        r.motion = CaptureCarMotion(object->body);
        // With zero speeds the target is the body's pose plus the offset alone. A case that wants
        // a lead sets its speed through the returned reference, after this call.
        r.motion.velocity = r.motion.angularVelocity = VECTOR3{0, 0, 0};
        r.motion.position.x += offset.x;
        r.motion.position.y += offset.y;
        r.motion.position.z += offset.z;
        r.received = kNow - age;
        r.sequence = 1;
        r.fresh = fresh;
        r.collides = true;
        return r;
    }

    WORLD_OBJECT* remote_ = nullptr;
    OnlineClock savedClock_ = nullptr;
    float savedDt_ = 0.0f;
};

// The blend is 1 - exp(-rate * dt). At 0.008 s a rate of 12 gives 1 - exp(-0.096) = 0.0915, and 18
// gives 1 - exp(-0.144) = 0.1341.
TEST_F(OnlineSmoothing, BlendFollowsTheStepTime) {
    EXPECT_NEAR(ComputeSmoothingBlend(12.0f), 0.0915f, 1e-4f);
    EXPECT_NEAR(ComputeSmoothingBlend(18.0f), 0.1341f, 1e-4f);
    // A negative step must give no blend at all, since the formula alone would give a negative one
    // and push the body away from its target.
    gFrameDt = -1.0f;
    EXPECT_EQ(ComputeSmoothingBlend(12.0f), 0.0f);
    // The step time is capped at 0.1 s: 12 * 0.1 = 1.2 is the exponent expected here, not 12 * 2 =
    // 24.
    gFrameDt = 2.0f;
    EXPECT_NEAR(ComputeSmoothingBlend(12.0f), 1.0f - std::exp(-1.2f), 1e-6f);
}

TEST_F(OnlineSmoothing, SlerpTakesTheShorterArc) {
    // Length 2 on purpose: the results expected below have length 1, so the inputs need not be
    // normalised.
    const QUAT a{0.0f, 0.0f, 0.0f, 2.0f};
    const QUAT quarter{0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
    struct Case {
        const char* name;
        QUAT a, b;
        float s;
        QUAT expected;
    };
    // A quaternion holds half the turn, so an eighth turn of 45 degrees uses the sine and cosine
    // of 22.5 degrees, 0.3926991 radians.
    const float h = std::sin(0.3926991f), c = std::cos(0.3926991f);   // an eighth turn about y
    // For b = -a both stand for the same rotation, and a plain halfway sum would be zero, so one
    // sign has to be flipped. Equal inputs have no angle between them, where dividing by its sine
    // would give no finite result.
    const Case cases[] = {
        {"s 0", a, quarter, 0.0f, {0, 0, 0, 1}},
        {"s 1", a, quarter, 1.0f, quarter},
        {"half", a, quarter, 0.5f, {0, h, 0, c}},
        {"b = -a", a, {0, 0, 0, -2.0f}, 0.5f, {0, 0, 0, 1}},
        {"nearly equal", quarter, quarter, 0.3f, quarter},
    };
    for (const Case& k : cases) {
        const QUAT q = SlerpQuat(k.a, k.b, k.s);
        EXPECT_NEAR(q.x, k.expected.x, 1e-5f) << k.name;
        EXPECT_NEAR(q.y, k.expected.y, 1e-5f) << k.name;
        EXPECT_NEAR(q.z, k.expected.z, 1e-5f) << k.name;
        EXPECT_NEAR(q.w, k.expected.w, 1e-5f) << k.name;
    }
}

TEST_F(OnlineSmoothing, PositionErrorsAreSmoothedOrTakenOver) {
    struct Case {
        const char* name;
        float error;        // along x
        uint64_t age;
        int32_t delay;
        float speed;        // received, along x
        float moved;        // expected move along x
        bool takenWhole;
    };
    const float k = 1.0f - std::exp(-0.096f);
    // The target leads the record by speed times age plus delay, capped at 0.15 s: 100 + 150 ms at
    // 100 units/s gives 15 units, not 25, and 20 + 30 ms gives 5. Errors up to 500 units are
    // blended; beyond that the pose is taken whole. A record of 500 ms still moves the body, one
    // of 501 ms does not.
    const Case cases[] = {
        {"10 units", 10.0f, 0, 0, 0.0f, 0.915f, false},
        {"500 units", 500.0f, 0, 0, 0.0f, 500.0f * k, false},
        {"500.1 units", 500.1f, 0, 0, 0.0f, 500.1f, true},
        {"lead capped at 0.15 s", 0.0f, 100, 150, 100.0f, 15.0f * k, false},
        {"lead of 0.05 s", 0.0f, 20, 30, 100.0f, 5.0f * k, false},
        {"500 ms old", 10.0f, 500, 0, 0.0f, 0.915f, false},
        {"501 ms old", 10.0f, 501, 0, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        const float x = remote_->body.pos.x;
        RemoteMotion& r = Record(remote_, {c.error, 0, 0}, c.age);
        r.delay = c.delay;
        r.motion.velocity.x = c.speed;
        r.motion.pendingImpulse = {0.0f, 0.0f, 7.0f};
        // The case taken over whole leaves 7 in impulse.z, which would make the next case fail if
        // it were not cleared.
        remote_->body.impulse = {0, 0, 0};
        remote_->body.bodyCollide = 1;
        SmoothRemoteCar(remote_);
        EXPECT_NEAR(remote_->body.pos.x - x, c.moved, 1e-3f) << c.name;
        // The pending impulse comes along only when the pose is taken whole; a blended correction
        // leaves the body's own impulse alone.
        EXPECT_EQ(remote_->body.impulse.z, c.takenWhole ? 7.0f : 0.0f) << c.name;
        // Collision ends one step earlier than the correction: at exactly 500 ms the record is
        // still applied, but the body no longer collides.
        EXPECT_EQ(remote_->body.bodyCollide, c.age < 500 ? 1 : 0) << c.name;
        // Using a record clears its fresh flag, while one that is too old is left unused and keeps
        // it.
        EXPECT_EQ(gOnlineRemoteMotion[uint32_t(remote_->id)].fresh, c.age > 500) << c.name;
    }
}

TEST_F(OnlineSmoothing, CorrectionNeverPushesIntoAContact) {
    BODY_CONTACT contact{};
    contact.bodyA = &remote_->body;
    contact.bodyB = &gWorldBody;
    struct Case {
        const char* name;
        PLANE normal;
        float moved;
    };
    // The correction points along +x. The part of it that runs against a contact's normal is
    // removed, so a normal of -x stops it altogether; with +x or a normal at right angles the full
    // 10 * 0.0915 = 0.915 remains.
    const Case cases[] = {
        {"into the normal", {-1.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
        {"away from it", {1.0f, 0.0f, 0.0f, 0.0f}, 0.915f},
        {"across it", {0.0f, -1.0f, 0.0f, 0.0f}, 0.915f},
    };
    for (const Case& c : cases) {
        contact.plane = c.normal;
        remote_->body.contacts = &contact;
        const float x = remote_->body.pos.x;
        Record(remote_, {10.0f, 0, 0}, 0);
        SmoothRemoteCar(remote_);
        EXPECT_NEAR(remote_->body.pos.x - x, c.moved, 1e-3f) << c.name;
    }
    // The contact lives on this function's stack, so the body must let go of it before the
    // function returns and the race is taken down.
    remote_->body.contacts = nullptr;
}

TEST_F(OnlineSmoothing, OwnAndDepartedCarsAreLeftAlone) {
    WORLD_OBJECT* own = gPlayerSlots[0].body;
    const VECTOR3 ownPos = own->body.pos;
    Record(own, {10.0f, 0, 0}, 0);
    SmoothRemoteCar(own);
    EXPECT_EQ(own->body.pos.x, ownPos.x);
    // The local player's record is not even used up: its fresh flag stays set, just as the car's
    // position stays put.
    EXPECT_TRUE(gOnlineRemoteMotion[uint32_t(own->id)].fresh);

    // Departed players are listed by player id, here 10, and not by slot number. Their car keeps
    // its place but stops colliding.
    gOnlineDeparted.insert(gRoster[1].playerId);
    const VECTOR3 pos = remote_->body.pos;
    remote_->body.bodyCollide = 1;
    Record(remote_, {10.0f, 0, 0}, 0);
    SmoothRemoteCar(remote_);
    EXPECT_EQ(remote_->body.pos.x, pos.x);
    EXPECT_EQ(remote_->body.bodyCollide, 0);

    // Outside a running race nothing happens at all.
    gOnlineDeparted.clear();
    // The collision flag is set to 1 again below and must stay so, which shows that the call
    // returns before the step that clears it for a departed car.
    gOnlineRaceRunning = false;
    remote_->body.bodyCollide = 1;
    SmoothRemoteCar(remote_);
    EXPECT_EQ(remote_->body.pos.x, pos.x);
    EXPECT_EQ(remote_->body.bodyCollide, 1);
}

TEST_F(OnlineSmoothing, AsleepPropRestsWithinTwoUnitsAndWakesBeyond) {
    WORLD_OBJECT* prop = nullptr;
    for (WORLD_OBJECT* o = gObjectList; o && !prop; o = o->next)
        if (o->collisionClass == OBJECT_COLLIDE_BODY && o->type != OBJECT_TYPE_CAR_BODY && o->onMove) prop = o;
    if (!prop) GTEST_SKIP() << "track_00 has no movable prop";
    prop->body.contacts = nullptr;
    prop->body.bodyContacts = 0;
    // Coming to rest replaces onMove with null, so the handler is kept here to check that waking
    // puts the same one back.
    const OBJECT_HANDLER move = prop->onMove;

    // An offset of 1.9 is within the resting distance: the prop takes the received position
    // exactly, gets none of the pending impulse and is put to sleep.
    RemoteMotion& rest = Record(prop, {1.9f, 0, 0}, 0);
    rest.snap = true;
    rest.motion.pendingImpulse = {1.0f, 2.0f, 3.0f};
    SmoothRemoteCar(prop);
    EXPECT_EQ(prop->body.pos.x, rest.motion.position.x);
    EXPECT_EQ(prop->body.impulse.y, 0.0f);
    EXPECT_EQ(prop->onMove, nullptr);
    EXPECT_EQ(prop->onPostCollision, UpdateRestingBody);
    EXPECT_EQ(prop->body.asleep, 1);
    EXPECT_EQ(prop->body.worldCollide, 0);

    const float x = prop->body.pos.x;
    // Exactly 2.0 already counts as beyond. The snap flag no longer applies, so the prop wakes and
    // moves only the blended share, 2 * 0.0915 = 0.183 units.
    RemoteMotion& far = Record(prop, {2.0f, 0, 0}, 0);
    far.sequence = 2;
    far.snap = true;
    SmoothRemoteCar(prop);
    EXPECT_NEAR(prop->body.pos.x - x, 2.0f * (1.0f - std::exp(-0.096f)), 1e-4f);
    EXPECT_EQ(prop->onMove, move);
    EXPECT_EQ(prop->body.asleep, 0);
    EXPECT_EQ(prop->body.worldCollide, 1);
    EXPECT_TRUE(IsHostDrivenObject(prop->id));
    // The same prop counts as host-driven only on a client; on the host the answer turns false.
    gOnlineIsHost = true;
    EXPECT_FALSE(IsHostDrivenObject(prop->id));
}

// Velocities are taken from the first sample on, but the pose waits until three samples have come
// in.
TEST_F(OnlineSmoothing, RemoteCarTakesThePoseFromTheThirdSample) {
    CAR& car = gPlayerSlots[1].car;
    car.sampleCount = 0;
    car.followSamples = 0;
    for (int n = 1; n <= 3; n++) {
        // A new sample, as playback adds one: the oldest entry becomes the newest.
        const int32_t oldest = car.sampleIndex[0];
        car.sampleIndex[0] = car.sampleIndex[1];
        car.sampleIndex[1] = car.sampleIndex[2];
        car.sampleIndex[2] = oldest;
        REMOTE_CAR_SAMPLE& s = car.samples[oldest];
        s.fresh = 1;
        s.pos = remote_->body.pos;
        s.pos.x += 100.0f;
        // The length of 2 shows that the rotation is normalised when the pose is taken, since w is
        // expected to be 1.
        s.quat = {0.0f, 0.0f, 0.0f, 2.0f};
        s.vel = {float(n), 0.0f, 0.0f};
        s.angVel = {0.0f, float(n), 0.0f};
        car.sampleCount = std::min(car.sampleCount + 1, 3);
        const float x = remote_->body.pos.x;
        InterpolateRemoteCar(remote_);
        EXPECT_EQ(remote_->body.vel.x, float(n)) << n;
        EXPECT_EQ(remote_->body.angVel.y, float(n)) << n;
        EXPECT_EQ(s.fresh, 0) << n;
        EXPECT_EQ(remote_->body.pos.x, n < 3 ? x : s.pos.x) << n;
        if (n == 3) {
            EXPECT_EQ(remote_->body.quat.w, 1.0f);
            // The count falls back to 1 rather than 0, so two more samples are enough to bring it
            // to three again.
            EXPECT_EQ(car.sampleCount, 1);
        }
    }
}

TEST_F(OnlineSmoothing, RemoteObjectFollowsAQuadraticPath) {
    WORLD_OBJECT* object = gPlayerSlots[2].body;   // any body with a sample ring
    // Three samples fix a quadratic exactly. At 0, 100 and 200 ms x is 0, 11 and 42, and at 150 ms
    // it must be 22.5 + 1.5 = 24, where a straight line between the last two would give 26.5.
    auto along = [](float t) { return VECTOR3{1000.0f * t * t + 10.0f * t, 0.0f, -50.0f * t}; };
    struct Case {
        const char* name;
        uint32_t times[3];
        uint32_t clock;
        bool interpolated;
    };
    // Equal times would put a zero divisor into the interpolation, and a newest sample 600 ms
    // behind the clock is too old to use. In these cases the body takes the newest sample's
    // position and the count drops to 1.
    const Case cases[] = {
        {"quadratic", {1000, 1100, 1200}, 1150, true},
        {"coinciding times", {1000, 1000, 1000}, 1000, false},
        {"two coinciding", {1000, 1100, 1100}, 1100, false},
        {"newest too old", {1000, 1100, 1200}, 1800, false},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; i++) {
            OBJECT_NET_SAMPLE& s = object->netSamples[i];
            object->netSampleOrder[i] = i;
            s.valid = 1;
            s.timeMs = c.times[i];
            const VECTOR3 p = along(float(c.times[i] - 1000) / 1000.0f);
            s.position = {object->body.pos.x + p.x, object->body.pos.y + p.y, object->body.pos.z + p.z};
            s.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
            s.velocity = {1.0f, 2.0f, 3.0f};
        }
        // Sample positions are offsets from the body's place before the call, so the start has to
        // be read before the interpolation moves it.
        const VECTOR3 start = object->body.pos;
        object->netSampleCount = 3;
        object->body.contacts = nullptr;
        gRaceClockMs = c.clock;
        InterpolateRemoteObject(object);
        const VECTOR3 p = object->body.pos;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.name;
        EXPECT_TRUE(std::isfinite(object->body.quat.w)) << c.name;
        EXPECT_EQ(object->body.vel.z, 3.0f) << c.name;
        if (c.interpolated) {
            const VECTOR3 expected = along(0.15f);
            EXPECT_NEAR(object->netTargetPos.x - start.x, expected.x, 1e-2f) << c.name;
            EXPECT_NEAR(object->netTargetPos.z - start.z, expected.z, 1e-2f) << c.name;
            // The body covers only a hundredth of the way to the target in one call: 0.24 of 24
            // units.
            EXPECT_NEAR(p.x - start.x, 0.01f * expected.x, 1e-2f) << c.name;
            EXPECT_EQ(object->netSampleCount, 3) << c.name;
        } else {
            EXPECT_EQ(p.x, object->netSamples[2].position.x) << c.name;
            EXPECT_EQ(object->netSampleCount, 1) << c.name;
        }
    }
}

} // namespace
