// The motion exchange without a race: the motion codec's orientation check,
// the host's acceptance of a client's OwnerMotion (range checks, order,
// delay from the ping, the sender's own slot only) and the stored record.
// Three player slots get bare body objects; only their ids are read.
#include "online/owner_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "fake_net_link.h"
#include "objects/world_object.h"
#include "online/car_motion.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "physics/player_slots.h"

namespace {

// Being above zero, it lets kRace - 1 stand for another race without wrapping round.
constexpr uint32_t kRace = 5;
constexpr NetConnection kClientA = 11;   // player 7, slot 1
constexpr NetConnection kClientB = 12;   // player 9, slot 2

// Returns the text of a std::runtime_error, or an empty string when the body ends normally. An
// exception of another type is not caught here and fails the test through GoogleTest.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// The braces leave no field uninitialised, and w = 1 makes the orientation a unit quaternion.
// Without it the codec's length check would come into play in tests that are about something else.
CarMotion RestMotion() {
    CarMotion m{};
    m.orientation.w = 1.0f;
    m.position = {1.0f, 2.0f, 3.0f};
    return m;
}

// Sets up a host in a running race where roster index, player slot and body line up: index 1 is
// player 7 on kClientA with body id 101, index 2 is player 9 on kClientB with body id 102. The
// state lives in globals, so it has to be put back after each test.
class OnlineMotion : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(savedSlots_, gPlayerSlots, sizeof savedSlots_);
        // Clearing comes before the assignments below, which build on an empty session; done after
        // them it would undo them.
        ClearOnlineSessionState();
        gOnlineIsHost = gOnlineSessionActive = true;
        gOnlineRaceId = kRace;
        gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
        gRoster.resize(3);
        gRoster[0].playerId = 0;
        gRoster[1].playerId = 7;
        gRoster[2].playerId = 9;
        gOnlinePeers = {{kClientA, 7}, {kClientB, 9}};
        for (int i = 0; i < 3; i++) {
            bodies_[i] = WORLD_OBJECT{};
            // Stored motion is looked up by this id, so slot 1 is found under 101.
            bodies_[i].id = 100 + i;
            gPlayerSlots[i].type = PLAYER_REMOTE;
            gPlayerSlots[i].index = i;
            gPlayerSlots[i].body = &bodies_[i];
            // With zero as the baseline, a nonzero value found after a Receive shows that a
            // message was applied to this slot.
            gPlayerSlots[i].car.steer = gPlayerSlots[i].car.engine = 0.0f;
        }
        // The clock is static and outlives a test, so each one has to start it at 1000 again.
        clock_ = 1000;
        savedClock_ = gOnlineClock;
        // The lambda needs no capture because clock_ is static; a test moves time on by assigning
        // to it.
        gOnlineClock = [] { return clock_; };
    }
    // The slots point into bodies_, which dies with the fixture, so the saved slots must go back
    // or the global table would keep dangling pointers.
    void TearDown() override {
        gOnlineClock = savedClock_;
        ClearOnlineSessionState();
        std::memcpy(gPlayerSlots, savedSlots_, sizeof savedSlots_);
    }

    // Takes the message through the real writer and reader, reading the header first because
    // ReceiveOwnerMotion continues at the payload. An empty result means that nothing was thrown.
    // A message dropped in silence gives the same result, so callers also have to look at Stored.
    static std::string Receive(NetConnection connection, uint32_t sender, const OwnerMotionMessage& message) {
        const PacketWriter writer = WriteOwnerMotionMessage(message);
        return ErrorOf([&] {
            PacketReader reader(writer.Bytes());
            ReadOnlineHeader(reader);
            ReceiveOwnerMotion(connection, sender, reader);
        });
    }
    static OwnerMotionMessage Message(uint32_t sequence) {
        OwnerMotionMessage message;
        message.raceId = kRace;
        message.sequence = sequence;
        message.motion = RestMotion();
        return message;
    }
    // Uses find, so asking for an absent record gives null and does not add an empty one that
    // would upset the size and empty checks.
    static const RemoteMotion* Stored(int32_t id) {
        const auto found = gOnlineRemoteMotion.find(uint32_t(id));
        return found == gOnlineRemoteMotion.end() ? nullptr : &found->second;
    }

    kstest::FakeNetLink link_;
    WORLD_OBJECT bodies_[3];
    PLAYER_SLOT savedSlots_[PLAYER_SLOT_COUNT];
    OnlineClock savedClock_ = nullptr;
    static inline uint64_t clock_ = 0;
};

// Acceptance goes by squared length: 0.72 passes while 0.49 and 1.51 are refused. A quaternion
// somewhat off unit length is thus scaled to 1, not rejected.
TEST_F(OnlineMotion, OrientationIsCheckedAndNormalised) {
    struct Case {
        QUAT q;
        bool accepted;
    };
    const Case cases[] = {
        {{0.6f, 0.0f, 0.0f, 0.6f}, true},    // 0.72
        {{0.7f, 0.0f, 0.0f, 0.0f}, false},   // 0.49
        {{0.0f, 0.0f, 0.0f, 1.2288206f}, false},   // 1.51
        {{0.0f, 0.0f, 0.0f, 1.0f}, true},
    };
    for (const Case& c : cases) {
        CarMotion motion = RestMotion();
        motion.orientation = c.q;
        PacketWriter writer;
        WriteCarMotion(writer, motion);
        ASSERT_EQ(writer.Size(), kCarMotionBytes);
        PacketReader reader(writer.Bytes());
        CarMotion read{};
        // The result is assigned inside the lambda, so after a refusal it still holds its initial
        // value; the loop moves on before looking at it.
        const std::string error = ErrorOf([&] { read = ReadCarMotion(reader); });
        EXPECT_EQ(error, c.accepted ? "" : "Invalid orientation") << c.q.x << " " << c.q.w;
        if (!c.accepted) continue;
        const QUAT& q = read.orientation;
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
        // Scaling must keep the direction as well as reach length 1. In the first row 0.6 /
        // sqrt(0.72) gives about 0.7071. y and z are 0 in every row, so x and w alone make up the
        // length.
        EXPECT_NEAR(q.x, c.q.x / std::sqrt(c.q.x * c.q.x + c.q.w * c.q.w), 1e-6f);
    }
}

TEST_F(OnlineMotion, RangesAreRefusedOnlyWhileRunning) {
    struct Case {
        const char* name;
        VECTOR3 CarMotion::*field;
        // 0, 1 or 2 for x, y or z. It indexes from the address of x, which relies on the three
        // floats of VECTOR3 lying one after another.
        int axis;
        // A float holds whole numbers exactly up to 16777216, so 10000001 stays distinct from the
        // limit of 10000000 and does not round back onto it.
        float value;
        bool running;
        const char* error;   // "" accepted
    };
    const Case cases[] = {
        {"position at the limit", &CarMotion::position, 0, 10000000.0f, true, ""},
        {"position over", &CarMotion::position, 2, -10000001.0f, true, "Car position out of range"},
        {"position over, not running", &CarMotion::position, 0, 10000001.0f, false, ""},
        {"speed at the limit", &CarMotion::velocity, 1, 100000.0f, true, ""},
        {"speed over", &CarMotion::velocity, 1, 100001.0f, true, "Car speed out of range"},
        {"spin at the limit", &CarMotion::angularVelocity, 0, -1000.0f, true, ""},
        {"spin over", &CarMotion::angularVelocity, 2, 1000.1f, true, "Car spin out of range"},
        {"spin over, not running", &CarMotion::angularVelocity, 1, 5000.0f, false, ""},
    };
    // The numbers keep rising across the rows, so no row can be dropped as a repeat of an earlier
    // one.
    uint32_t sequence = 1;
    for (const Case& c : cases) {
        gOnlineRemoteMotion.clear();
        gOnlineRaceRunning = c.running;
        OwnerMotionMessage message = Message(sequence++);
        (&(message.motion.*c.field).x)[c.axis] = c.value;
        EXPECT_EQ(Receive(kClientA, 7, message), c.error) << c.name;
        const RemoteMotion* stored = Stored(101);
        // A row that is not running expects no error and no record either: the message is ignored
        // before its range matters.
        const bool kept = c.running && !*c.error;
        EXPECT_EQ(stored != nullptr, kept) << c.name;
        if (kept) {
            EXPECT_EQ((&(stored->motion.*c.field).x)[c.axis], c.value) << c.name;
        }
    }
}

// The host must store the three pending vectors as zero whatever the client sent, while the rest
// of the motion comes through. The angular velocity of 2 shows that the motion was not simply
// blanked.
TEST_F(OnlineMotion, ClientPendingVectorsAreNotTaken) {
    OwnerMotionMessage message = Message(3);
    message.motion.pendingImpulse = {5e5f, 0.0f, 0.0f};
    message.motion.pendingAngImpulse = {0.0f, -7e5f, 0.0f};
    message.motion.pendingCorrection = {0.0f, 0.0f, 900.0f};
    message.motion.angularVelocity = {0.0f, 2.0f, 0.0f};
    message.collides = true;
    message.steering = -0.5f;
    message.engine = 0.75f;
    ASSERT_EQ(Receive(kClientA, 7, message), "");
    const RemoteMotion* stored = Stored(101);
    ASSERT_NE(stored, nullptr);
    const VECTOR3 zero{0.0f, 0.0f, 0.0f};
    for (const VECTOR3* v : {&stored->motion.pendingImpulse, &stored->motion.pendingAngImpulse,
                             &stored->motion.pendingCorrection}) {
        EXPECT_EQ(v->x, zero.x);
        EXPECT_EQ(v->y, zero.y);
        EXPECT_EQ(v->z, zero.z);
    }
    EXPECT_EQ(stored->motion.angularVelocity.y, 2.0f);
    EXPECT_TRUE(stored->fresh);
    EXPECT_TRUE(stored->collides);
    EXPECT_FALSE(stored->snap);
    EXPECT_EQ(stored->sequence, 3u);
    // The arrival time is the host's own clock, still 1000 here, as the message carries no time.
    EXPECT_EQ(stored->received, 1000u);
    // Steering and engine are written to the slot's car as well as the motion being stored under
    // the body id.
    EXPECT_EQ(gPlayerSlots[1].car.steer, -0.5f);
    EXPECT_EQ(gPlayerSlots[1].car.engine, 0.75f);
}

TEST_F(OnlineMotion, OlderAndRepeatedSequencesAreDropped) {
    OwnerMotionMessage newer = Message(8);
    newer.motion.position.x = 80.0f;
    OwnerMotionMessage older = Message(7);
    older.motion.position.x = 70.0f;
    ASSERT_EQ(Receive(kClientA, 7, newer), "");
    // Time moves on so that a wrongly accepted message would show itself by an arrival time of
    // 1500.
    clock_ = 1500;
    ASSERT_EQ(Receive(kClientA, 7, older), "");
    ASSERT_EQ(Receive(kClientA, 7, newer), "");
    const RemoteMotion* stored = Stored(101);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->sequence, 8u);
    EXPECT_EQ(stored->motion.position.x, 80.0f);
    EXPECT_EQ(stored->received, 1000u);
    // Both the older 7 and the second 8 count as stale. Neither is an error, since unreliable
    // messages may arrive late or twice.
    EXPECT_EQ(gOnlineStaleOwnerMotion, 2u);
}

TEST_F(OnlineMotion, DelayIsHalfThePingWithinLimits) {
    struct Case {
        int32_t ping;
        int32_t delay;
    };
    // Half the ping in whole numbers, held between 0 and 150: 400 gives 200 and is cut to 150, 301
    // gives 150 without a cut, 101 gives 50 and 1 gives 0.
    const Case cases[] = {{400, 150}, {-1, 0}, {301, 150}, {101, 50}, {1, 0}};
    uint32_t sequence = 1;
    for (const Case& c : cases) {
        link_.pings[kClientA] = c.ping;
        // Records stay between rows, so the sequence has to rise; a repeated number would be
        // dropped and leave the previous row's delay in place.
        ASSERT_EQ(Receive(kClientA, 7, Message(sequence++)), "");
        EXPECT_EQ(Stored(101)->delay, c.delay) << c.ping;
    }
    // A client takes half its ping to the host whatever the caller says.
    gOnlineIsHost = false;
    gOnlineHostConnection = 3;
    link_.pings[3] = 400;
    // The 20 passed here must lose to the ping of 400 on the host connection, which gives 150.
    StoreRemoteMotion(&bodies_[0], RestMotion(), 1, true, true, 20);
    EXPECT_EQ(Stored(100)->delay, 150);
    EXPECT_TRUE(Stored(100)->snap);
}

// Uses the second client, so a receiver that always wrote to the first remote slot would be
// caught.
TEST_F(OnlineMotion, EachSenderMovesOnlyItsOwnSlot) {
    OwnerMotionMessage message = Message(4);
    message.steering = 0.25f;
    ASSERT_EQ(Receive(kClientB, 9, message), "");
    EXPECT_EQ(Stored(100), nullptr);
    EXPECT_EQ(Stored(101), nullptr);
    ASSERT_NE(Stored(102), nullptr);
    EXPECT_EQ(gPlayerSlots[2].car.steer, 0.25f);
    EXPECT_EQ(gPlayerSlots[1].car.steer, 0.0f);
    EXPECT_EQ(gOnlineRemoteMotion.size(), 1u);
}

// Each row breaks one condition for acceptance. The message must then vanish without an exception
// and without a record, unlike a malformed one, which is refused with an error.
TEST_F(OnlineMotion, IgnoredSendersChangeNothing) {
    struct Case {
        const char* name;
        // Runs before the message is sent. What the rows change here is undone at the end of the
        // loop, so that each row fails for its own reason alone.
        std::function<void()> arrange;
        uint32_t sender;
        uint32_t raceId;
        // A sequence of 0 is ignored even when nothing has been stored yet, so a sender has to
        // begin at 1.
        uint32_t sequence;
    };
    const Case cases[] = {
        {"another race", [] {}, 7, kRace - 1, 2},
        {"departed sender", [] { gOnlineDeparted.insert(7); }, 7, kRace, 2},
        {"not in the roster", [] {}, 44, kRace, 2},
        {"slot without a body", [] { gPlayerSlots[1].body = nullptr; }, 7, kRace, 2},
        {"sequence 0", [] {}, 7, kRace, 0},
    };
    for (const Case& c : cases) {
        c.arrange();
        OwnerMotionMessage message = Message(c.sequence);
        message.raceId = c.raceId;
        EXPECT_EQ(Receive(kClientA, c.sender, message), "") << c.name;
        EXPECT_TRUE(gOnlineRemoteMotion.empty()) << c.name;
        gOnlineDeparted.clear();
        gPlayerSlots[1].body = &bodies_[1];
    }
}

TEST_F(OnlineMotion, ShortOrLongPayloadIsRefused) {
    PacketWriter writer = WriteOwnerMotionMessage(Message(1));
    EXPECT_EQ(writer.Size(), kOwnerMotionBytes);
    // One byte beyond the fixed size is enough for a refusal, and it must come before anything is
    // stored.
    writer.PutU8(0);
    EXPECT_EQ(ErrorOf([&] {
                  PacketReader reader(writer.Bytes());
                  ReadOnlineHeader(reader);
                  ReceiveOwnerMotion(kClientA, 7, reader);
              }),
              "Unexpected network payload");
    EXPECT_TRUE(gOnlineRemoteMotion.empty());
}

TEST_F(OnlineMotion, ClientSendsItsCarAndTheTestRepeat) {
    gOnlineIsHost = false;
    // Player 7 is at roster index 1, so the car that gets sent is the one in slot 1 with
    // bodies_[1].
    gOnlineLocal.playerId = 7;
    gOnlineHostConnection = 3;
    bodies_[1].body.pos = {10.0f, 20.0f, 30.0f};
    bodies_[1].body.quat = {0.0f, 0.0f, 0.0f, 1.0f};
    bodies_[1].body.bodyCollide = 1;
    gPlayerSlots[1].car.steer = 0.5f;
    // Saved and restored by hand, because the fixture does not cover the test role.
    const std::string savedRole = gOnlineTestRole;
    gOnlineTestRole = "client";
    // Exactly this many sends are needed for the client test role to add its one extra message.
    for (uint32_t i = 0; i < kOwnerMotionTestRepeat; i++) SendOwnerMotion();
    gOnlineTestRole = savedRole;
    const auto sent = link_.OfKind(MSG_OWNER_MOTION);
    ASSERT_EQ(sent.size(), kOwnerMotionTestRepeat + 1);
    // The 120 regular ones, unreliable, sequence 1 up; then the stale repeat.
    for (uint32_t i = 0; i < kOwnerMotionTestRepeat; i++) {
        EXPECT_FALSE(sent[i].reliable);
        EXPECT_EQ(sent[i].connection, 3u);
    }
    // Reads the fields in wire order, which must match WriteOwnerMotionMessage; ExpectEnd shows
    // that nothing follows the engine value.
    auto read = [](const std::vector<uint8_t>& bytes) {
        PacketReader reader(bytes);
        ReadOnlineHeader(reader);
        OwnerMotionMessage m;
        m.raceId = reader.ReadU32();
        m.sequence = reader.ReadU32();
        m.motion = ReadCarMotion(reader);
        m.collides = reader.ReadU8() != 0;
        m.steering = reader.ReadF32();
        m.engine = reader.ReadF32();
        reader.ExpectEnd();
        return m;
    };
    const OwnerMotionMessage last = read(sent[kOwnerMotionTestRepeat - 1].bytes);
    EXPECT_EQ(last.sequence, kOwnerMotionTestRepeat);
    EXPECT_EQ(last.motion.position.x, 10.0f);
    EXPECT_EQ(last.steering, 0.5f);
    EXPECT_TRUE(last.collides);
    // The extra message reuses sequence 1, long overtaken, so a host has to drop it. Its x is 10 +
    // 10000 = 10010 and its steering 0, so applying it by mistake would visibly throw the car away
    // from its place. It goes reliably, so it does arrive.
    const OwnerMotionMessage repeat = read(sent.back().bytes);
    EXPECT_TRUE(sent.back().reliable);
    EXPECT_EQ(repeat.sequence, 1u);
    EXPECT_EQ(repeat.motion.position.x, 10010.0f);
    EXPECT_EQ(repeat.steering, 0.0f);
}

} // namespace
