// The race snapshot on a loaded race of three cars on the generated track_00
// made to look like an online race of a three-entry roster (the host flags
// set here): the host writes the snapshot from the live race, and the same
// race reads it back as a client. The refusals patch single fields of a
// written snapshot at offsets this test works out from the message's layout.
#include "online/race_snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "devtools/devtools_services.h"
#include "devtools/race_debug_tools.h"
#include "fake_net_link.h"
#include "objects/battle_star.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/pickups.h"
#include "objects/star_pickup.h"
#include "objects/world_object.h"
#include "online/car_folders.h"
#include "online/car_motion.h"
#include "online/message_dispatch.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "physics/collision_grid.h"
#include "physics/physics_services.h"
#include "physics/player_frame.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "replay/file/object_effect_state.h"

namespace {

constexpr uint32_t kRace = 3;
constexpr int32_t kLevelStars = 4;

// Offsets inside a player block (from its star count on), for a player
// without stars.
constexpr size_t kMotion = 4, kOrientation = 40, kSteer = 92, kThrottle = 96, kLaps = 117, kTarget = 139,
                 kHeld = 148, kAmmo = 152, kScrape = 184, kWheel0Material = 188 + 28;
// Inside an object record.
constexpr size_t kObjType = 4, kObjOwner = 8, kObjEffectCount = 102;

// Fields sit at odd offsets such as 117 and 139, so the value is copied out with memcpy instead of
// read through a cast pointer. The caller must keep at + 4 within the vector.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
void PutU32At(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void PutF32At(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }
float F32At(const std::vector<uint8_t>& b, size_t at) {
    float v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Where each part of a snapshot begins, walked from the counts it holds.
struct Layout {
    std::vector<size_t> players;
    size_t paths = 0, pickupCount = 0, tagOwner = 0, objectCount = 0;
    std::vector<size_t> objects;
    size_t end = 0;
};

// Follows the message from its head to its last object, adding each part's fixed size and the
// variable size its count gives. It takes those counts as they are, so it must be run on a
// snapshot as written, before a patch changes one.
Layout Walk(const std::vector<uint8_t>& b) {
    Layout l;
    const uint32_t players = U32At(b, 33);
    size_t at = kSnapshotHeadBytes;
    for (uint32_t i = 0; i < players; i++) {
        l.players.push_back(at);
        // The star count opens the block and each star adds four bytes: player 0 with two stars
        // takes kSnapshotPlayerBytes + 8, which puts player 1 eight bytes further on.
        at += kSnapshotPlayerBytes + 4 * size_t(U32At(b, at));
    }
    l.paths = at;
    // One count byte per player, then 12 bytes for each path point; a player with an empty path
    // still takes the one byte.
    for (uint32_t i = 0; i < players; i++) at += 1 + 12 * size_t(b[at]);
    l.pickupCount = at;
    at += 4 + PICKUP_SLOT_COUNT * kSnapshotPickupBytes;
    l.tagOwner = at;
    at += 4 + 4 * size_t(players);
    l.objectCount = at;
    const uint32_t objects = U32At(b, at);
    at += 4;
    for (uint32_t k = 0; k < objects; k++) {
        l.objects.push_back(at);
        // The count is read from inside the record's fixed part, 102 bytes in, and each value adds
        // four bytes: a bomb with 582 of them adds 2328.
        at += kSnapshotObjectBytes + 4 * size_t(U32At(b, at + kObjEffectCount));
    }
    l.end = at;
    return l;
}

// FNV-1a: the byte is mixed in by xor before the multiplication. The running value is passed in
// and returned, so several blocks chain into one hash that depends on their order.
uint64_t Fnv(uint64_t h, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// One loaded race plays both sides. HostSnapshot and ReadAsClient switch gOnlineIsHost over the
// same globals, so a test that wants to see the client change a given field must alter that field
// between writing and reading.
class OnlineSnapshot : public kstest::RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        kstest::RACE_CHOICE choice;
        choice.cars = 3;
        kstest::ChooseRace(choice);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        StepFrames(2);
        ASSERT_EQ(Players().size(), 3u);
        savedRole_ = gOnlineTestRole;
        savedStars_ = gStarCount;
        savedMode_ = gOnlineMode;
        ClearOnlineSessionState();
        gOnlineSessionActive = true;
        gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
        gOnlineRaceId = kRace;
        for (int32_t i = 0; i < 3; i++) {
            RosterEntry entry;
            entry.playerId = i == 0 ? 0u : 0x40000000u + uint32_t(i);
            entry.name = gPlayerSlots[i].playerName;
            entry.carFolder = GetCarFolderName(gPlayerSlots[i].car.carInfoIndex);
            entry.bot = i != 0;
            entry.loaded = entry.ready = true;
            gRoster.push_back(entry);
        }
        gOnlineStars.assign(3, {});
        gStarCount = kLevelStars;
        // Only player 0 has stars. The block offsets above hold for a player without any, which is
        // why the tests patch those fields in player 1's block.
        gOnlineStars[0] = {1, 2};
        // Two effect objects in flight, fired by player 1.
        VECTOR3 at = gPlayerSlots[1].body->body.pos;
        at.y -= 40.0f;
        const MATRIX3 identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        for (int32_t type : {EFFECT_TYPE_SHOCKWAVE, EFFECT_TYPE_BALL}) {
            // The record names player 1 as the owner; the snapshot carries that as slot 1, which
            // the refusals print as owner=1 and the replica must resolve back to the same slot.
            const OBJECT_INIT_RECORD record = PlayerObjectRecord(&gPlayerSlots[1], 0x80);
            WORLD_OBJECT* made = CreateObject(&at, &identity, type, &record);
            ASSERT_NE(made, nullptr) << type;
            // The shockwave comes first, and the replication test relies on it being effects_[0].
            // The vector only borrows the objects, which live in the world's object list.
            effects_.push_back(made);
        }
    }
    void TearDown() override {
        ClearOnlineSessionState();
        gOnlineTestRole = savedRole_;
        gStarCount = savedStars_;
        gOnlineMode = savedMode_;
        gBattleStarObject = nullptr;
        ResetDebugToolState();
        RaceFixture::TearDown();
    }

    // The host's next snapshot of the race as it stands.
    static std::vector<uint8_t> HostSnapshot() {
        gOnlineIsHost = true;
        // Each build takes the next message sequence, starting at 1 after the fixture's clear, and
        // the client ignores a sequence no higher than the last it applied. The order in which a
        // test builds and reads its snapshots therefore matters.
        return BuildRaceSnapshot().Bytes();
    }
    // The same race reading it as the client that drives player 0.
    static std::string ReadAsClient(const std::vector<uint8_t>& bytes) {
        gOnlineIsHost = false;
        gOnlineLocal.playerId = 0;
        try {
            PacketReader reader(bytes);
            if (ReadOnlineHeader(reader) != MSG_SNAPSHOT) return "(not a snapshot)";
            ReadRaceSnapshot(reader);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        // An ignored snapshot ends here as well, so an empty string alone does not prove that
        // anything was applied; the hash or the stored sequence tells.
        return "";
    }
    // The slots, pickups and object records, and the received state.
    static uint64_t RaceHash() {
        uint64_t h = 1469598103934665603ull;
        h = Fnv(h, gPlayerSlots, sizeof gPlayerSlots);
        h = Fnv(h, gPickups, sizeof gPickups);
        // Whole objects are hashed as raw bytes, pointers included, so two hashes compare only
        // within the same loaded race.
        for (const WORLD_OBJECT* o = gObjectList; o; o = o->next) h = Fnv(h, o, sizeof *o);
        for (const auto& [id, motion] : gOnlineRemoteMotion) {
            h = Fnv(h, &id, sizeof id);
            h = Fnv(h, &motion, sizeof motion);
        }
        const uint32_t clocks[] = {gRaceTimeMs, uint32_t(gCountdownMs), gOnlineLocal.snapshotSequence};
        return Fnv(h, clocks, sizeof clocks);
    }
    static int CountOfType(int32_t type) {
        int n = 0;
        for (const WORLD_OBJECT* o = gObjectList; o; o = o->next) n += o->type == type;
        return n;
    }

    kstest::FakeNetLink link_;
    std::vector<WORLD_OBJECT*> effects_;
    std::string savedRole_;
    int32_t savedStars_ = 0;
    int32_t savedMode_ = 0;
};

TEST_F(OnlineSnapshot, SizeFollowsTheLayout) {
    const std::vector<uint8_t> bytes = HostSnapshot();
    const Layout l = Walk(bytes);
    EXPECT_EQ(l.end, bytes.size());
    // The head holds the race id at byte 9, the sequence at 13, the bot change number at 17, the
    // countdown at 29 and the player count at 33; the tests below patch several of these offsets
    // directly.
    EXPECT_EQ(U32At(bytes, 9), kRace);
    EXPECT_EQ(U32At(bytes, 13), 1u);
    EXPECT_EQ(U32At(bytes, l.pickupCount), uint32_t(PICKUP_SLOT_COUNT));
    EXPECT_EQ(U32At(bytes, l.players[0]), 2u);   // player 0's two stars
    // The two effect objects and the level's colliding objects, no car body.
    size_t colliding = 0;
    // Repeats the rule for what a snapshot lists: car bodies are left out because their motion
    // travels in the player blocks, and an object that does not collide still counts when it has
    // effect state.
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type != OBJECT_TYPE_CAR_BODY && (o->body.bodyCollide || HasEffectState(o->type))) colliding++;
    EXPECT_EQ(l.objects.size(), colliding);
    EXPECT_GE(colliding, 2u);
    EXPECT_EQ(U32At(bytes, 13 + 0), 1u);
    EXPECT_EQ(U32At(HostSnapshot(), 13), 2u);
}

TEST_F(OnlineSnapshot, RefusalsNameTheFaultAndChangeNothing) {
    const std::vector<uint8_t> good = HostSnapshot();
    const Layout l = Walk(good);
    ASSERT_GE(l.objects.size(), 1u);
    size_t shockwave = 0;
    for (size_t at : l.objects)
        if (U32At(good, at + kObjType) == uint32_t(EFFECT_TYPE_SHOCKWAVE)) shockwave = at;
    ASSERT_NE(shockwave, 0u);
    const size_t p1 = l.players[1];
    using Patch = std::function<void(std::vector<uint8_t>&)>;
    // The offset and value are captured by copy since the patch runs later, after this lambda's
    // parameters are gone.
    auto u32 = [](size_t at, uint32_t v) -> Patch { return [=](std::vector<uint8_t>& b) { PutU32At(b, at, v); }; };
    struct Case {
        const char* error;
        Patch patch;
    };
    // Player 1's position y lies four bytes into the motion. The string must outlive the cases,
    // which keep only the pointer from c_str().
    const std::string nanAt = "Invalid network number at byte " + std::to_string(p1 + kMotion + 4);
    // Many values lie one step past a limit: countdown 120001 against 120000, target 3 in a race
    // with slots 0 to 2, material 27 against 26, ammo 101 against 100. EdgeValuesAreAccepted holds
    // the other side of these limits, so both tables have to change together.
    const std::vector<Case> cases = {
        {"Invalid race snapshot", u32(33, 2)},
        {"Invalid race snapshot", u32(33, 17)},
        {"Invalid race snapshot", u32(29, 120001)},
        {"Invalid stunt score", u32(l.players[0], kLevelStars + 1)},
        {"Invalid stunt star", u32(l.players[0] + 8, 1)},            // 1 twice
        {"Invalid stunt star", u32(l.players[0] + 4, kLevelStars)},  // beyond the level's stars
        {"Invalid orientation",
         [=](std::vector<uint8_t>& b) {
             // Leaves a quaternion of (0, 0, 0, 0.5): finite numbers, but of length 0.5 instead of
             // 1, so it is the orientation check that must catch it and not the number check.
             for (int k = 0; k < 4; k++) PutF32At(b, p1 + kOrientation + 4 * k, k == 3 ? 0.5f : 0.0f);
         }},
        {nanAt.c_str(),
         [=](std::vector<uint8_t>& b) { PutF32At(b, p1 + kMotion + 4, std::numeric_limits<float>::quiet_NaN()); }},
        {"Invalid remote controls", u32(p1 + kSteer, 128)},
        {"Invalid remote controls", u32(p1 + kThrottle, uint32_t(-128))},
        {"Invalid weapon target", u32(p1 + kTarget, 3)},
        {"Invalid weapon target", u32(p1 + kTarget, uint32_t(-2))},
        {"Invalid player state", u32(p1 + kHeld, 11)},
        {"Invalid player state", u32(p1 + kAmmo, 101)},
        {"Invalid player state", u32(p1 + kLaps, 10001)},
        {"Invalid scrape material", u32(p1 + kScrape, 27)},
        {"Invalid wheel material", u32(p1 + kWheel0Material, 27)},
        {"Invalid bot path", [=](std::vector<uint8_t>& b) { b[l.paths] = 33; }},
        {"Pickup count mismatch", u32(l.pickupCount, 255)},
        {"Invalid tag owner", u32(l.tagOwner, 3)},
        {"Invalid tag owner", u32(l.tagOwner, uint32_t(-2))},
        {"Too many objects", u32(l.objectCount, 1025)},
        {"Invalid object: type=74 owner=-1 players=3",
         [=](std::vector<uint8_t>& b) {
             // The error text echoes type and owner, so both are set. The next row changes the
             // type alone and prints owner=1, the slot that fired the shockwave.
             PutU32At(b, shockwave + kObjType, 74);
             PutU32At(b, shockwave + kObjOwner, uint32_t(-1));
         }},
        {"Invalid object: type=76 owner=1 players=3", u32(shockwave + kObjType, 76)},
        {"Invalid object: type=18 owner=3 players=3", u32(shockwave + kObjOwner, 3)},
        {"Effect too large", u32(shockwave + kObjEffectCount, 1025)},
        {"Invalid effect payload", u32(shockwave + kObjEffectCount, 4)},
        {"Unexpected network payload", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"Truncated network packet", [](std::vector<uint8_t>& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        // Each patch gets its own copy of sequence 1. The refusals leave the client's stored
        // sequence unchanged, which is why the unpatched message can still be applied afterwards.
        std::vector<uint8_t> bytes = good;
        c.patch(bytes);
        // Even the packet that is short by its last byte must leave the hash as it was, so the
        // reader has to check the message to its end before it applies the first field.
        const uint64_t before = RaceHash();
        EXPECT_EQ(ReadAsClient(bytes), c.error);
        EXPECT_EQ(RaceHash(), before) << c.error;
    }
    // The unpatched message passes and applies.
    const uint64_t before = RaceHash();
    EXPECT_EQ(ReadAsClient(good), "");
    EXPECT_NE(RaceHash(), before);
    EXPECT_EQ(gOnlineLocal.snapshotSequence, 1u);
}

TEST_F(OnlineSnapshot, EdgeValuesAreAccepted) {
    struct Case {
        const char* name;
        size_t field;   // in player 1's block; 0 for the countdown
        uint32_t value;
    };
    const Case cases[] = {
        {"countdown 120000", 0, 120000},
        {"wheel material 26", kWheel0Material, 26},
        {"wheel material none", kWheel0Material, uint32_t(-1)},
        {"scrape material 26", kScrape, 26},
        {"no weapon target", kTarget, uint32_t(-1)},
        {"weapon target 2", kTarget, 2},
        {"held weapon 10 with 100 shots", kHeld, 10},
    };
    for (const Case& c : cases) {
        // A new snapshot for each row, because a repeated sequence would be ignored and return the
        // same empty string without its values being looked at.
        std::vector<uint8_t> bytes = HostSnapshot();
        const Layout l = Walk(bytes);
        // Offset 0 is free to mean the countdown, since in a player block it is the star count,
        // which no row edits.
        if (c.field == 0) PutU32At(bytes, 29, c.value);
        else PutU32At(bytes, l.players[1] + c.field, c.value);
        if (c.field == kHeld) PutU32At(bytes, l.players[1] + kAmmo, 100);
        EXPECT_EQ(ReadAsClient(bytes), "") << c.name;
    }
}

TEST_F(OnlineSnapshot, LateForeignAndEarlySnapshotsAreIgnored) {
    const std::vector<uint8_t> first = HostSnapshot();
    const std::vector<uint8_t> second = HostSnapshot();
    ASSERT_EQ(ReadAsClient(second), "");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> oldRace = HostSnapshot();
    // This snapshot has sequence 3, newer than the client's 2, so only the race id can be the
    // reason it is ignored. The next one has sequence 4 and is held back by a bot change one ahead
    // of the client's.
    PutU32At(oldRace, 9, kRace - 1);
    std::vector<uint8_t> pendingBots = HostSnapshot();
    PutU32At(pendingBots, 17, gOnlineBotChangeSeq + 1);
    const Case cases[] = {
        {"equal sequence", second},
        {"lower sequence", first},
        {"old race id", oldRace},
        {"bot change not applied yet", pendingBots},
    };
    for (const Case& c : cases) {
        const uint64_t before = RaceHash();
        EXPECT_EQ(ReadAsClient(c.bytes), "") << c.name;
        EXPECT_EQ(RaceHash(), before) << c.name;
        EXPECT_EQ(gOnlineLocal.snapshotSequence, 2u) << c.name;
    }
    // Before this peer has loaded the race nothing is read.
    gOnlineRaceLoaded = false;
    std::vector<uint8_t> garbage = HostSnapshot();
    // Thirty bytes end inside the countdown, which starts at byte 29, so a reader that went on
    // would report a truncated packet.
    garbage.resize(30);
    EXPECT_EQ(ReadAsClient(garbage), "");
}

// A client hears RaceRunning a little after the host armed its countdown, so
// the host's snapshots can say "racing" while this side still counts down: a
// countdown of 0 there gives the start signal here and lets the held cars go
// (else they would stand for the whole race); a countdown still running
// there changes neither.
TEST_F(OnlineSnapshot, HostsStartedRaceLetsTheHeldCarsGo) {
    struct Case {
        const char* name;
        int32_t hostCountdownMs;
        bool started;
    };
    const Case cases[] = {{"host racing", 0, true}, {"host counting down", 300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArmStartCountdown();
        HoldAllCars();
        gCountdownMs = c.hostCountdownMs;
        const std::vector<uint8_t> bytes = HostSnapshot();
        gCountdownMs = 120;   // this side's own countdown, a little behind
        ASSERT_EQ(ReadAsClient(bytes), "");
        EXPECT_EQ(gCountdownMs, c.hostCountdownMs);
        EXPECT_EQ(gRaceStarted, c.started);
        for (const PLAYER_SLOT* p : Players())
            EXPECT_EQ(p->body->onMove == MoveCarHeld, !c.started) << "car " << p->index;
        if (c.started) {
            EXPECT_EQ(gRaceStartMs, gCountdownEndMs);
        }
    }
}

TEST_F(OnlineSnapshot, OwnCarKeepsItsMotionWhileItsRaceStateFollows) {
    PLAYER_SLOT& own = gPlayerSlots[0];
    PLAYER_SLOT& other = gPlayerSlots[1];
    own.car.lapsDone = 2;
    own.heldWeapon = 3;
    own.ammo = 5;
    own.car.stunTime = 1.5f;
    own.car.steer = 0.25f;
    other.car.steer = -0.5f;
    gRaceTimeMs = 4321;
    const std::vector<uint8_t> bytes = HostSnapshot();

    // From here the same race is the client. The values now differ from the host's, so a check can
    // tell whether a field came from the snapshot or was kept.
    own.car.lapsDone = 0;
    own.heldWeapon = -1;
    own.ammo = 0;
    own.car.stunTime = 0.0f;
    own.car.steer = 0.75f;
    other.car.steer = 0.0f;
    gRaceTimeMs = 0;
    gRaceTimingActive = 0;
    own.body->body.pos.x += 50.0f;
    own.body->body.vel = {1.0f, 2.0f, 3.0f};
    const VECTOR3 pos = own.body->body.pos;
    gOnlineTestRole = "client";
    ASSERT_EQ(ReadAsClient(bytes), "");
    gOnlineTestRole.clear();

    EXPECT_EQ(own.body->body.pos.x, pos.x);
    EXPECT_EQ(own.body->body.vel.z, 3.0f);
    EXPECT_EQ(own.car.lapsDone, 2);
    EXPECT_EQ(own.heldWeapon, 3);
    EXPECT_EQ(own.ammo, 5);
    EXPECT_EQ(own.car.stunTime, 1.5f);
    EXPECT_EQ(own.car.steer, 0.75f);   // the own car steers itself
    EXPECT_EQ(other.car.steer, -0.5f);
    EXPECT_EQ(gRaceTimeMs, 4321u);
    EXPECT_EQ(gRaceTimingActive, 1);
    // The own car gets no remote motion entry, so there is no host pose stored to pull it; the
    // other car's entry is keyed by its body id and carries the snapshot's sequence.
    EXPECT_EQ(gOnlineRemoteMotion.count(uint32_t(own.body->id)), 0u);
    ASSERT_EQ(gOnlineRemoteMotion.count(uint32_t(other.body->id)), 1u);
    const RemoteMotion& remote = gOnlineRemoteMotion[uint32_t(other.body->id)];
    EXPECT_EQ(remote.sequence, 1u);
    EXPECT_FALSE(remote.snap);
    EXPECT_EQ(remote.motion.position.x, other.body->body.pos.x);
    ASSERT_EQ(gOnlineStars.size(), 3u);
    EXPECT_EQ(gOnlineStars[0].size(), 2u);
}

TEST_F(OnlineSnapshot, TestRunMovesPlayerOneAtSequenceSixty) {
    gOnlineTestRole = "host";
    // One below the test sequence, because the build raises the counter first: the first snapshot
    // gets kSnapshotTestSequence itself and the second the number after it.
    gOnlineLocal.messageSequence = kSnapshotTestSequence - 1;
    const std::vector<uint8_t> moved = HostSnapshot();
    const std::vector<uint8_t> next = HostSnapshot();
    // The live x is read after both builds. The second snapshot must equal it, so the offset was
    // put into the first message and not into the car.
    const float x = gPlayerSlots[1].body->body.pos.x;
    EXPECT_EQ(F32At(moved, Walk(moved).players[1] + kMotion), x + kSnapshotTestOffset);
    EXPECT_EQ(F32At(next, Walk(next).players[1] + kMotion), x);
    EXPECT_EQ(F32At(moved, Walk(moved).players[2] + kMotion), gPlayerSlots[2].body->body.pos.x);
}

TEST_F(OnlineSnapshot, EffectObjectsAreReplicatedAndRemoved) {
    const std::vector<uint8_t> withEffects = HostSnapshot();
    const int32_t shockwaveId = effects_[0]->id;
    for (WORLD_OBJECT* o : effects_) DestroyObject(o);
    const std::vector<uint8_t> without = HostSnapshot();

    ASSERT_EQ(ReadAsClient(withEffects), "");
    // A replica's id is the host's id with kRemoteObjectIdBit set, which keeps it apart from ids
    // this side hands out to its own objects.
    const int32_t localId = int32_t(uint32_t(shockwaveId) | kRemoteObjectIdBit);
    WORLD_OBJECT* replica = FindObjectById(localId);
    ASSERT_NE(replica, nullptr);
    EXPECT_EQ(replica->type, EFFECT_TYPE_SHOCKWAVE);
    EXPECT_EQ(replica->owner, &gPlayerSlots[1]);
    EXPECT_EQ(gOnlineRemoteMotion.count(uint32_t(localId)), 1u);
    EXPECT_EQ(CountOfType(EFFECT_TYPE_BALL), 1);

    // An object that the newer snapshot no longer lists is destroyed along with its remote motion
    // entry.
    ASSERT_EQ(ReadAsClient(without), "");
    EXPECT_EQ(FindObjectById(localId), nullptr);
    EXPECT_EQ(CountOfType(EFFECT_TYPE_SHOCKWAVE), 0);
    EXPECT_EQ(CountOfType(EFFECT_TYPE_BALL), 0);
    EXPECT_EQ(gOnlineRemoteMotion.count(uint32_t(localId)), 0u);
}

TEST_F(OnlineSnapshot, TagOwnerTakesTheStarInOneSnapshot) {
    gOnlineMode = ONLINE_MODE_BATTLE_TAG;
    PLAYER_SLOT* p0 = &gPlayerSlots[0];
    PLAYER_SLOT* p2 = &gPlayerSlots[2];
    struct Case {
        const char* name;
        bool recorded;   // the client knows its star as gBattleStarObject
        float previousTimer;
    };
    const Case cases[] = {
        {"recorded star", true, BATTLE_STAR_PROTECTION},
        // A carried star the client does not hold as the recorded one, on a
        // lower slot than the host's holder: the host's holder still wins.
        {"unrecorded star on a lower slot", false, 0.0f},
    };
    for (const Case& c : cases) {
        // In the first round there is no star, and a null first argument makes one; in the next
        // the star from the round before is passed in.
        GiveBattleStar(gBattleStarObject, nullptr, p2);
        ASSERT_NE(gBattleStarObject, nullptr);
        std::vector<uint8_t> bytes = HostSnapshot();
        EXPECT_EQ(U32At(bytes, Walk(bytes).tagOwner), 2u) << c.name;
        // The client still has the star on player 0's car.
        DestroyObject(gBattleStarObject);
        // The star is destroyed directly rather than handed over, so the pointer and player 2's
        // holder flag have to be cleared by hand before player 0 gets a new one.
        gBattleStarObject = nullptr;
        p2->starHolder = 0;
        GiveBattleStar(nullptr, nullptr, p0);
        ASSERT_NE(gBattleStarObject, nullptr);
        // The star object stays in the list on player 0's car; only the pointer is lost, so the
        // reader has to find the star by other means than the pointer.
        if (!c.recorded) gBattleStarObject = nullptr;

        ASSERT_EQ(ReadAsClient(bytes), "") << c.name;
        EXPECT_EQ(CountOfType(OBJECT_TYPE_BATTLE_STAR), 1) << c.name;
        ASSERT_NE(gBattleStarObject, nullptr) << c.name;
        EXPECT_EQ(gBattleStarObject->owner, p2) << c.name;
        EXPECT_EQ(p2->starHolder, 1) << c.name;
        EXPECT_EQ(p2->car.starTimer, BATTLE_STAR_PROTECTION) << c.name;
        EXPECT_EQ(p0->starHolder, 0) << c.name;
        // The car that loses the recorded star gets the protection time too, while losing an
        // unrecorded one leaves its timer at 0.
        EXPECT_EQ(p0->car.starTimer, c.previousTimer) << c.name;
    }
    // The host's star gone: the client's goes too.
    DestroyObject(gBattleStarObject);
    gBattleStarObject = nullptr;
    p2->starHolder = 0;
    const std::vector<uint8_t> none = HostSnapshot();
    GiveBattleStar(nullptr, nullptr, p0);
    ASSERT_EQ(ReadAsClient(none), "");
    EXPECT_EQ(gBattleStarObject, nullptr);
    EXPECT_EQ(CountOfType(OBJECT_TYPE_BATTLE_STAR), 0);
    EXPECT_EQ(p0->starHolder, 0);
}

TEST_F(OnlineSnapshot, ApplyCarMotionMovesEverythingThatFollowsThePose) {
    WORLD_OBJECT* body = gPlayerSlots[1].body;
    CarMotion motion = CaptureCarMotion(body->body);
    motion.position.x += 2500.0f;
    // A quaternion holds half the angle: sine and cosine of 45 degrees are both sqrt(0.5), and
    // their squares add up to length 1.
    motion.orientation = {0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};   // a quarter turn about y
    motion.velocity = {3.0f, 0.0f, -4.0f};
    motion.angularVelocity = {0.0f, 1.0f, 0.0f};
    motion.pendingCorrection = {0.0f, -1.0f, 0.0f};
    ApplyCarMotion(body, motion);

    const RIGID_BODY& b = body->body;
    EXPECT_EQ(b.pos.x, motion.position.x);
    // The previous pose must move as well, or the body would seem to have travelled 2500 units in
    // one step.
    EXPECT_EQ(b.prevPos.x, motion.position.x);
    EXPECT_EQ(b.vel.z, -4.0f);
    EXPECT_EQ(b.angVel.y, 1.0f);
    EXPECT_EQ(b.posCorrection.y, -1.0f);
    MATRIX3 expected;
    QuaternionToMatrix(&motion.orientation, &expected);
    EXPECT_EQ(std::memcmp(&b.matrix, &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&b.prevMatrix, &expected, sizeof expected), 0);
    MATRIX3 inertia;
    TransformInertiaToWorld(&b.invInertia, &expected, &inertia);
    EXPECT_EQ(std::memcmp(&b.invInertiaWorld, &inertia, sizeof inertia), 0);
    ASSERT_GT(b.shape.sphereCount, 0);
    // The car moved 2500 along x, so spheres left at the old place would miss the bound of 400 by
    // far. Current and previous spheres are both checked.
    for (const HULL_SPHERE* spheres : {b.shape.worldSpheres, b.shape.prevWorldSpheres}) {
        EXPECT_LT(std::fabs(spheres[0].x - b.pos.x), 400.0f);
        EXPECT_LT(std::fabs(spheres[0].z - b.pos.z), 400.0f);
    }
    EXPECT_EQ(body->cell, GridCellIndex(&b.pos));
}

TEST_F(OnlineSnapshot, ReplicatedBotJoinsLeavesAndJoinsAgain) {
    gOnlineIsHost = false;
    gOnlineLocal.playerId = 0;
    BotRosterMessage add;
    add.raceId = kRace;
    add.sequence = 1;
    add.operation = kBotRosterAdd;
    add.slot = 3;
    add.entry = gRoster[1];
    add.entry.playerId = kBotRosterIdBase + 3;
    add.entry.name = "Replica bot";
    add.objectId = 7777;
    add.motion = CaptureCarMotion(gPlayerSlots[0].body->body);
    add.motion.position.z += 300.0f;
    auto receive = [](const BotRosterMessage& message) {
        const PacketWriter writer = WriteBotRosterMessage(message);
        try {
            PacketReader reader(writer.Bytes());
            ReadOnlineHeader(reader);
            ReceiveBotRoster(reader);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    ASSERT_EQ(receive(add), "");
    ASSERT_EQ(gRoster.size(), 4u);
    EXPECT_EQ(gRoster[3].name, "Replica bot");
    PLAYER_SLOT& bot = gPlayerSlots[3];
    ASSERT_NE(bot.body, nullptr);
    EXPECT_EQ(bot.body->id, 7777);
    EXPECT_EQ(bot.body->body.pos.z, add.motion.position.z);
    EXPECT_EQ(bot.readControls, ApplyRemoteControls);
    EXPECT_EQ(bot.body->onFrame, UpdateRemotePlayerFrame);
    EXPECT_STREQ(bot.playerName, "Replica bot");
    EXPECT_EQ(bot.rosterId, int32_t(kBotRosterIdBase + 3));
    EXPECT_EQ(gOnlineBotChangeSeq, 1u);

    // Indexing creates the entry if there is none, so the check after the removal cannot pass
    // merely because nothing was stored.
    gOnlineRemoteMotion[7777].sequence = 5;
    BotRosterMessage remove;
    remove.raceId = kRace;
    remove.sequence = 2;
    remove.operation = kBotRosterRemove;
    remove.slot = 3;
    ASSERT_EQ(receive(remove), "");
    // Removal detaches the car but keeps the roster at four entries. Slot 3 can then be filled
    // again without moving another entry, as the third message does.
    EXPECT_TRUE(IsCarSlotDetached(3));
    EXPECT_EQ(gRoster.size(), 4u);
    EXPECT_EQ(gOnlineRemoteMotion.count(7777), 0u);

    add.sequence = 3;
    add.objectId = 7778;
    ASSERT_EQ(receive(add), "");
    EXPECT_FALSE(IsCarSlotDetached(3));
    EXPECT_EQ(gRoster.size(), 4u);
    EXPECT_EQ(gPlayerSlots[3].body->id, 7778);
    EXPECT_EQ(gOnlineBotChangeSeq, 3u);
}

TEST_F(OnlineSnapshot, OversizeSnapshotIsReportedOncePerRace) {
    gOnlineIsHost = true;
    // With a peer to send to, the count of zero snapshots below comes from the size limit and not
    // from an empty peer list.
    gOnlinePeers = {{5, 0x77}};
    // Effect objects up to past the limit: bombs carry 582 values each.
    VECTOR3 at = gPlayerSlots[2].body->body.pos;
    at.y -= 200.0f;
    const MATRIX3 identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // Sixty bombs of 582 values are 34920 values, or 139680 bytes at four bytes each, before the
    // records' fixed parts.
    for (int i = 0; i < 60; i++) {
        const OBJECT_INIT_RECORD record = PlayerObjectRecord(&gPlayerSlots[2], 1);
        ASSERT_NE(CreateObject(&at, &identity, EFFECT_TYPE_BOMB, &record), nullptr);
    }
    const size_t size = BuildRaceSnapshot().Size();
    ASSERT_GT(size, kOnlineMessageLimit);
    testing::internal::CaptureStderr();
    WriteRaceSnapshot();
    WriteRaceSnapshot();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(link_.OfKind(MSG_SNAPSHOT).size(), 0u);
    EXPECT_EQ(printed.rfind("Snapshot of ", 0), 0u) << printed;
    EXPECT_NE(printed.find(" bytes exceeds the message limit\n"), std::string::npos);
    // Searching from index 1 skips the report at the start, so a second report from the second
    // write would be found.
    EXPECT_EQ(printed.find("Snapshot", 1), std::string::npos) << printed;
    gOnlineRaceId++;
    testing::internal::CaptureStderr();
    WriteRaceSnapshot();
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

// Level objects carry the same ids on every load of a level, so that host
// and clients name them alike.
class OnlineLevelIds : public kstest::RaceFixture {};

TEST_F(OnlineLevelIds, TwoLoadsGiveEqualIds) {
    const std::pair<const char*, int32_t> tracks[] = {{"track_00", GAME_MODE_SINGLE_RACE},
                                                      {"track_16", GAME_MODE_SINGLE_RACE}};
    for (const auto& [track, mode] : tracks) {
        // One list per load of type and id pairs in object list order, so equal lists need the
        // same order of objects as well as the same ids.
        std::vector<std::vector<std::pair<int32_t, int32_t>>> loads;
        for (int load = 0; load < 2; load++) {
            kstest::RACE_CHOICE choice;
            choice.track = track;
            choice.cars = 2;
            choice.mode = mode;
            kstest::ChooseRace(choice);
            SetUpRace(mode);
            ASSERT_EQ(LoadRace(), "") << track;
            std::vector<std::pair<int32_t, int32_t>> ids;
            for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
                if (o->type != OBJECT_TYPE_CAR_BODY) ids.emplace_back(o->type, o->id);
            loads.push_back(ids);
            FreeRace();
        }
        // Two empty lists would compare equal and prove nothing.
        EXPECT_FALSE(loads[0].empty()) << track;
        EXPECT_EQ(loads[0], loads[1]) << track;
    }
}

} // namespace

namespace {

// A player who leaves a running Battle Tag race hands the star on to the first
// entry still racing, or takes it out of play; its car stays, neutral and
// without body collisions.
TEST_F(OnlineSnapshot, DepartingHolderPassesTheStarOn) {
    gOnlineMode = ONLINE_MODE_BATTLE_TAG;
    gOnlineIsHost = true;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t next;   // -1 the star goes
    };
    // The leaver is slot 1, so the search begins at slot 0 and goes on to slot 2. A finished car
    // or a departed player id is passed over; the last row rules out one in each way.
    const std::vector<Case> cases = {
        {"to the first entry", [] {}, 0},
        {"past a finished car", [] { gPlayerSlots[0].finishTimeMs = 1000; }, 2},
        {"past a departed one", [] { gOnlineDeparted.insert(gRoster[0].playerId); }, 2},
        {"nobody left",
         [] {
             gPlayerSlots[0].finishTimeMs = 1000;
             gOnlineDeparted.insert(gRoster[2].playerId);
         },
         -1},
    };
    PLAYER_SLOT* leaver = &gPlayerSlots[1];
    for (const Case& c : cases) {
        gOnlineDeparted.clear();
        // The cases share one race, and RemovePlayerFromRace turns off the leaver's body
        // collisions, so each case puts the slots back first.
        for (int i = 0; i < 3; i++) {
            gPlayerSlots[i].finishTimeMs = 0;
            gPlayerSlots[i].starHolder = 0;
            gPlayerSlots[i].body->body.bodyCollide = 1;
        }
        // A star left over from the previous case would stay in the object list and make the count
        // at the end 2.
        if (gBattleStarObject) DestroyObject(gBattleStarObject);
        gBattleStarObject = nullptr;
        GiveBattleStar(nullptr, nullptr, leaver);
        ASSERT_NE(gBattleStarObject, nullptr);
        c.arrange();
        // A steer of 90 and a motion entry are planted so that their removal can be seen.
        leaver->controls.steer = 90;
        gOnlineRemoteMotion[uint32_t(leaver->body->id)].sequence = 4;
        RemovePlayerFromRace(gRoster[1].playerId);
        EXPECT_EQ(leaver->starHolder, 0) << c.name;
        EXPECT_EQ(leaver->controls.steer, 0) << c.name;
        EXPECT_EQ(leaver->body->body.bodyCollide, 0) << c.name;
        EXPECT_EQ(gOnlineRemoteMotion.count(uint32_t(leaver->body->id)), 0u) << c.name;
        if (c.next < 0) {
            EXPECT_EQ(gBattleStarObject, nullptr) << c.name;
            EXPECT_EQ(CountOfType(OBJECT_TYPE_BATTLE_STAR), 0) << c.name;
            continue;
        }
        ASSERT_NE(gBattleStarObject, nullptr) << c.name;
        EXPECT_EQ(gBattleStarObject->owner, &gPlayerSlots[c.next]) << c.name;
        EXPECT_EQ(gPlayerSlots[c.next].starHolder, 1) << c.name;
        EXPECT_EQ(leaver->car.starTimer, BATTLE_STAR_PROTECTION) << c.name;
        EXPECT_EQ(CountOfType(OBJECT_TYPE_BATTLE_STAR), 1) << c.name;
    }
}

} // namespace
