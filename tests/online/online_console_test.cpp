// The console's online actions in a loaded three-car race on the generated
// track_00, on a fake wire: the room is the host Ada (id 0, slot 0), the
// client Bo (id 5, slot 1, on connection 31) and a room bot (slot 2). Each
// case plays the peer whose console acts: a pickup granted or asked of the
// host (and the grant's way back in a snapshot), and the debug host's bots
// added, refused, reused and removed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "devtools/devtools_services.h"
#include "devtools/race_debug_tools.h"
#include "fake_net_link.h"
#include "online/car_folders.h"
#include "online/car_motion.h"
#include "online/message_dispatch.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "online/packet_codec.h"
#include "online/race_snapshot.h"
#include "online/room_roster.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"

namespace {

// Connection handles as each side sees them: kHostLink is the client's way to the host,
// kClientLink the host's way to Bo.
constexpr NetConnection kHostLink = 1;
constexpr NetConnection kClientLink = 31;
constexpr uint32_t kClient = 5;
constexpr uint32_t kRace = 7;

// The clock installed in SetUp reads this, so online time stands still unless a case moves it.
uint64_t gNow = 0;
uint64_t Now() { return gNow; }

// Both sides of the wire are played in one process on one set of globals. BeHost and BeClient
// switch only the role; the race, the roster and the car slots stay shared, so a case that tests a
// transfer must wipe the values in between.
class OnlineConsole : public kstest::RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        kstest::RACE_CHOICE choice;
        choice.cars = 3;
        kstest::ChooseRace(choice);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        // The race is really loaded and stepped before any online state is set, so the online code
        // works on real car bodies and slots.
        ASSERT_EQ(LoadRace(), "");
        StepFrames(2);
        ASSERT_EQ(Players().size(), 3u);
        // The clock and the rules are globals that outlive the case, so they are kept here and put
        // back in TearDown.
        savedClock_ = gOnlineClock;
        savedRules_ = gRoomRules;
        gOnlineClock = Now;
        gNow = 80000;
        ClearOnlineSessionState();
        const char* names[] = {"Ada", "Bo", "[BOT] Axle"};
        const uint32_t ids[] = {0, kClient, kRoomBotIdBase};
        // The roster index is also the car slot: entry i describes gPlayerSlots[i], and its folder
        // is read from the car loaded there.
        for (int32_t i = 0; i < 3; i++) {
            RosterEntry entry;
            entry.playerId = ids[i];
            entry.name = names[i];
            entry.carFolder = GetCarFolderName(gPlayerSlots[i].car.carInfoIndex);
            entry.bot = i == 2;
            entry.loaded = entry.ready = true;
            gRoster.push_back(entry);
        }
        gOnlineSessionActive = true;
        gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
        gOnlineRaceId = kRace;
        gOnlineStars.assign(3, {});
    }
    // Undoes the online globals first and lets the base fixture take down the race last, the
    // reverse of SetUp.
    void TearDown() override {
        ClearOnlineSessionState();
        gOnlineDebugMode = false;
        gOnlineClock = savedClock_;
        gRoomRules = savedRules_;
        ResetDebugToolState();
        RaceFixture::TearDown();
    }

    static void BeHost(bool debug) {
        gOnlineIsHost = true;
        gOnlineDebugMode = debug;
        gOnlineLocal.playerId = 0;
        gOnlineHostConnection = 0;
        // Ties connection 31 to player 5, which is how a message arriving on that connection is
        // credited to Bo.
        gOnlinePeers = {{kClientLink, kClient}};
    }
    // Clears the debug flag too, so a case that wants a client with debugging has to set it after
    // this call.
    static void BeClient() {
        gOnlineIsHost = false;
        gOnlineDebugMode = false;
        gOnlineLocal.playerId = kClient;
        gOnlineLocal.connected = true;
        gOnlineHostConnection = kHostLink;
        gOnlinePeers.clear();
    }
    // What ChangeOnlineBots prints.
    static std::string BotChange(bool add, int32_t n) {
        testing::internal::CaptureStdout();
        ChangeOnlineBots(add, n);
        return testing::internal::GetCapturedStdout();
    }
    struct BotChangeSeen {
        uint32_t sequence;
        uint8_t operation;
        uint32_t slot;
    };
    // Decodes the common front part of the bot messages, checking on the way that each went
    // reliably to Bo and names this race. The reads must follow the wire order: race id, sequence,
    // operation, slot. What an add message carries beyond that is left unread.
    std::vector<BotChangeSeen> BotMessages() const {
        std::vector<BotChangeSeen> seen;
        for (const auto& sent : link_.OfKind(MSG_BOT_ROSTER)) {
            EXPECT_EQ(sent.connection, kClientLink);
            EXPECT_TRUE(sent.reliable);
            PacketReader r(sent.bytes);
            ReadOnlineHeader(r);
            EXPECT_EQ(r.ReadU32(), kRace);
            BotChangeSeen s{};
            s.sequence = r.ReadU32();
            s.operation = r.ReadU8();
            s.slot = r.ReadU32();
            seen.push_back(s);
        }
        return seen;
    }

    // Records what is sent instead of sending it; connections listed in its refused set fail, and
    // the reason of a close is kept in closed.
    kstest::FakeNetLink link_;
    OnlineClock savedClock_ = nullptr;
    RoomRules savedRules_;
};

// Each case breaks one condition of an otherwise acceptable request, so a refusal can be traced to
// that condition alone.
TEST_F(OnlineConsole, PickupRequestsTheRaceIsNotReadyForAreRefused) {
    struct Case {
        const char* name;
        int32_t type, amount;
        std::function<void()> arrange;
    } cases[] = {
        {"type 11", 11, 5, [] {}},
        {"type -1", -1, 5, [] {}},
        {"amount 0", 3, 0, [] {}},
        {"amount 100", 3, 100, [] {}},
        {"not running", 3, 5, [] { gOnlineRaceRunning = false; }},
        {"not loaded", 3, 5, [] { gOnlineRaceLoaded = false; }},
        {"ending", 3, 5, [] { gOnlineRaceEnding = true; }},
        {"no race", 3, 5, [] { gInOnlineRace = false; }},
        {"departed", 3, 5, [] { gOnlineDeparted.insert(kClient); }},
        {"finished", 3, 5, [] { gPlayerSlots[1].finishTimeMs = 65000; }},
        {"no slot", 3, 5, [] { gRoster.resize(1); }},
    };
    // Kept because the "no slot" case cuts the roster down to Ada, leaving player 5 without an
    // entry.
    const auto roster = gRoster;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes whatever the previous case changed. The arrange step runs after BeClient so that
        // its change is not overwritten.
        gRoster = roster;
        gOnlineRaceRunning = gOnlineRaceLoaded = gInOnlineRace = true;
        gOnlineRaceEnding = false;
        gOnlineDeparted.clear();
        gPlayerSlots[1].finishTimeMs = 0;
        BeClient();
        c.arrange();
        link_.sent.clear();
        EXPECT_FALSE(RequestOnlinePickup(c.type, c.amount));
        EXPECT_TRUE(link_.sent.empty());
    }
    // The host's own car is refused by the same checks and keeps its weapon.
    gRoster = roster;
    // gOnlineRaceEnding needs no reset here: the loop clears it before each case and the last case
    // does not set it.
    gOnlineRaceRunning = gOnlineRaceLoaded = gInOnlineRace = true;
    gOnlineDeparted.clear();
    gPlayerSlots[1].finishTimeMs = 0;
    BeHost(false);
    // Starts from no weapon, so the value 3 further down can only come from the granted request.
    gPlayerSlots[0].heldWeapon = -1;
    gPlayerSlots[0].ammo = 0;
    gPlayerSlots[0].finishTimeMs = 65000;
    EXPECT_FALSE(RequestOnlinePickup(3, 5));
    EXPECT_EQ(gPlayerSlots[0].heldWeapon, -1);
    gPlayerSlots[0].finishTimeMs = 0;
    EXPECT_TRUE(RequestOnlinePickup(3, 5));
    EXPECT_EQ(gPlayerSlots[0].heldWeapon, 3);
    EXPECT_EQ(gPlayerSlots[0].ammo, 5);
    // The host grants to its own car directly; the request itself puts nothing on the wire.
    EXPECT_TRUE(link_.sent.empty());
}

TEST_F(OnlineConsole, AClientsRequestReachesTheHostAndTheGrantComesBackInASnapshot) {
    BeClient();
    ASSERT_TRUE(RequestOnlinePickup(6, 12));
    const auto requests = link_.OfKind(MSG_PICKUP_REQUEST);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].connection, kHostLink);
    EXPECT_TRUE(requests[0].reliable);
    // Pins the number used on the wire, which renumbering the message kinds would otherwise change
    // unnoticed.
    EXPECT_EQ(requests[0].Kind(), 14);
    {
        PacketReader r(requests[0].bytes);
        ReadOnlineHeader(r);
        const PickupRequestMessage m = ReadPickupRequestMessage(r);
        EXPECT_EQ(m.raceId, kRace);
        EXPECT_EQ(m.pickupType, 6u);
        EXPECT_EQ(m.amount, 12u);
    }
    // Also makes the check after the dispatch meaningful, as weapon 6 was not there before.
    EXPECT_NE(gPlayerSlots[1].heldWeapon, 6) << "a client grants nothing itself";

    // The host takes the request from Bo's connection and grants it to Bo's car.
    BeHost(false);
    PacketReader atHost(requests[0].bytes);
    // The recorded bytes are fed back in as if they had come over connection 31. That leads to
    // player 5, found at roster index 1, and so to slot 1.
    DispatchOnlineMessage(kClientLink, atHost);
    EXPECT_EQ(gPlayerSlots[1].heldWeapon, 6);
    EXPECT_EQ(gPlayerSlots[1].ammo, 12);
    // Built while slot 1 still holds weapon 6 with 12 rounds; the wipe has to come after this
    // line.
    const std::vector<uint8_t> snapshot = BuildRaceSnapshot().Bytes();

    // Bo's copy of the race learns of it from the snapshot.
    gPlayerSlots[1].heldWeapon = -1;
    // Host and client share the same slots here, so without the wipe the final checks would pass
    // even if the snapshot carried nothing.
    gPlayerSlots[1].ammo = 0;
    BeClient();
    PacketReader atClient(snapshot);
    // Reading the header also moves the reader to the body, where ReadRaceSnapshot starts.
    ASSERT_EQ(ReadOnlineHeader(atClient), MSG_SNAPSHOT);
    ReadRaceSnapshot(atClient);
    EXPECT_EQ(gPlayerSlots[1].heldWeapon, 6);
    EXPECT_EQ(gPlayerSlots[1].ammo, 12);
}

TEST_F(OnlineConsole, ARequestThatCannotBeSentIsNotReportedAsRequested) {
    BeClient();
    // The send fails, so the request must return false, and the failed reliable send closes the
    // connection to the host as well.
    link_.refused.insert(kHostLink);
    EXPECT_FALSE(RequestOnlinePickup(3, 5));
    EXPECT_EQ(link_.closed[kHostLink], "Network send queue is full or connection closed");
}

// Each case takes away one of the needed conditions: debug mode, being the host, a running race, a
// race that is not ending. Add and remove must both warn and leave the roster, the cars and the
// wire untouched.
TEST_F(OnlineConsole, OnlyARunningDebugHostChangesBots) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"host without -debug", [] { BeHost(false); }},
        {"client with -debug", [] { BeClient(); gOnlineDebugMode = true; }},
        {"race not running", [] { BeHost(true); gOnlineRaceRunning = false; }},
        {"race ending", [] { BeHost(true); gOnlineRaceEnding = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the two flags that the last two cases change; the role is set by each case
        // itself.
        gOnlineRaceRunning = true;
        gOnlineRaceEnding = false;
        c.arrange();
        for (bool add : {true, false}) {
            // A count of -1 asks to remove all bots, so even the broadest removal is turned down.
            EXPECT_EQ(BotChange(add, add ? 2 : -1), "[WARNING] Bot changes require a running debug host.\n");
            EXPECT_EQ(gRoster.size(), 3u);
            EXPECT_EQ(gPlayerCount, 3);
            EXPECT_TRUE(IsActiveBotSlot(2));
            EXPECT_TRUE(link_.sent.empty());
        }
    }
}

TEST_F(OnlineConsole, DebugBotsFillTheRoomAreReusedAndRemovedAsAnnounced) {
    BeHost(true);
    // Three cars are present, so a limit of 5 leaves exactly two places.
    gRoomRules.playerLimit = 5;
    // Counts of 0 and 17 are both rejected without printing anything, and the roster stays at
    // three.
    EXPECT_EQ(BotChange(true, 0), "");
    EXPECT_EQ(BotChange(true, 17), "");
    EXPECT_EQ(gRoster.size(), 3u);

    // Two places are left: the third bot finds the room full.
    EXPECT_EQ(BotChange(true, 3), "Added online bot 3\nAdded online bot 4\nRoom car limit reached.\n");
    // Must be an ASSERT, as slots 3 and 4 are indexed right after it.
    ASSERT_EQ(gRoster.size(), 5u);
    for (uint32_t slot : {3u, 4u}) {
        SCOPED_TRACE(slot);
        const RosterEntry& entry = gRoster[slot];
        // The id is derived from the slot, so it is the same each time a bot takes that slot; the
        // body of the removal check below relies on it.
        EXPECT_EQ(entry.playerId, kBotRosterIdBase + slot);
        EXPECT_TRUE(entry.bot && entry.ready && entry.loaded);
        EXPECT_EQ(entry.skin, 0);
        EXPECT_EQ(entry.name, gPlayerSlots[slot].playerName);
        EXPECT_EQ(entry.carFolder, GetCarFolderName(gPlayerSlots[0].car.carInfoIndex)) << "the local car";
        EXPECT_EQ(gPlayerSlots[slot].rosterId, int32_t(kBotRosterIdBase + slot));
        EXPECT_TRUE(IsActiveBotSlot(int32_t(slot)));
    }
    {
        // The add form carries the entry, the body's id and its motion.
        const auto sent = link_.OfKind(MSG_BOT_ROSTER);
        ASSERT_EQ(sent.size(), 2u);
        // The second message belongs to slot 4, since bots are announced in the order they are
        // added.
        PacketReader r(sent[1].bytes);
        ReadOnlineHeader(r);
        // Skips race id, sequence and operation to reach the slot.
        r.ReadU32(), r.ReadU32(), r.ReadU8();
        EXPECT_EQ(r.ReadU32(), 4u);
        EXPECT_EQ(ReadRosterEntry(r).playerId, kBotRosterIdBase + 4);
        EXPECT_EQ(r.ReadU32(), uint32_t(gPlayerSlots[4].body->id));
        const CarMotion motion = ReadCarMotion(r);
        EXPECT_EQ(motion.position.x, gPlayerSlots[4].body->body.pos.x);
        // Fails if bytes are left over, so a field added to the message cannot go unnoticed here.
        r.ExpectEnd();
    }

    // A removed bot's slot and roster index go to the next bot added.
    gOnlineReceivedControls[kBotRosterIdBase + 3].sequence = 9;
    // The entry stays in the roster and only the car is detached, so the slots behind it keep
    // their numbers. The stored controls must go: the next bot in slot 3 gets the same id and
    // would otherwise meet the old sequence 9.
    EXPECT_EQ(BotChange(false, 3), "");
    EXPECT_TRUE(IsCarSlotDetached(3));
    EXPECT_EQ(gRoster.size(), 5u);
    EXPECT_EQ(gOnlineReceivedControls.count(kBotRosterIdBase + 3), 0u);
    EXPECT_EQ(BotChange(false, 1), "") << "a human is not a bot";
    // The roster still has five entries and the limit is five, yet this succeeds, because a
    // detached slot is reused before a new one is needed.
    EXPECT_EQ(BotChange(true, 1), "Added online bot 3\n");
    EXPECT_EQ(gRoster.size(), 5u);
    EXPECT_FALSE(IsCarSlotDetached(3));
    EXPECT_EQ(gRoster[3].playerId, kBotRosterIdBase + 3);

    // Removing every bot: one remove message per bot, the entries kept.
    link_.sent.clear();
    EXPECT_EQ(BotChange(false, -1), "");
    const auto removes = BotMessages();
    // Three, because the room bot in slot 2 goes along with the two debug bots.
    ASSERT_EQ(removes.size(), 3u);
    const uint32_t slots[] = {2, 3, 4};
    for (size_t i = 0; i < removes.size(); i++) {
        EXPECT_EQ(removes[i].operation, kBotRosterRemove);
        EXPECT_EQ(removes[i].slot, slots[i]);
        // The earlier changes are add 3, add 4, remove 3 and add 3, numbered 1 to 4. Refused
        // attempts use no number, so these removals get 5, 6 and 7.
        EXPECT_EQ(removes[i].sequence, 5u + uint32_t(i)) << "after four earlier changes";
        EXPECT_TRUE(IsCarSlotDetached(int32_t(slots[i])));
    }
    EXPECT_EQ(gOnlineBotChangeSeq, 7u);
    ASSERT_EQ(gRoster.size(), 5u);
    EXPECT_TRUE(gRoster[2].bot && gRoster[3].bot && gRoster[4].bot);
    EXPECT_EQ(gPlayerSlots[0].type == PLAYER_NONE, false) << "the host's own car stays";
}

} // namespace
