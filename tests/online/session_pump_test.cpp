// The per-frame session pump on a fake wire and a test clock, over the
// generated content (track_00): the events of one batch in order and what
// stops them, the refusal of a message and its sender, the handshake and
// loading time-outs, the hosted room's LAN record and the loss of the host
// in and after a race.
#include "online/session_pump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_net_link.h"
#include "level/level_table.h"
#include "online/car_folders.h"
#include "online/content_digest.h"
#include "online/lan_discovery.h"
#include "online/net_transport.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "online/packet_codec.h"
#include "online/room_roster.h"
#include "physics/player_slots.h"
#include "race/race_fixture.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "replay/replay_screens.h"
#include "replay/replay_sounds.h"
#include "frontend/state_engine.h"

namespace {

// Link numbers on the fake wire. They differ from one another and from 0, the value
// gOnlineHostConnection holds when there is no link to a host.
constexpr NetConnection kHostLink = 1;
constexpr NetConnection kClientLink = 31;   // player 5, "Bo"
constexpr NetConnection kOtherLink = 32;    // player 6, "Cy"
constexpr NetConnection kNewLink = 40;      // not yet admitted
// Bo's player id. Cy takes kClient + 1 and the room's next free id is kClient + 2, so MakeRoom
// hands out 0, 5 and 6 and leaves 7 free.
constexpr uint32_t kClient = 5;

// The test clock in milliseconds. SetUp installs Now as gOnlineClock, so time passes only where a
// test writes gNow and a limit can be met to the millisecond.
uint64_t gNow = 0;
uint64_t Now() { return gNow; }

NetEvent Connected(NetConnection connection) { return NetEvent{NET_EVENT_CONNECTED, connection, {}, {}}; }
NetEvent Closed(NetConnection connection, const std::string& reason) {
    return NetEvent{NET_EVENT_CLOSED, connection, {}, reason};
}
NetEvent Message(NetConnection connection, const PacketWriter& writer) {
    return NetEvent{NET_EVENT_MESSAGE, connection, writer.Bytes(), {}};
}
// A message with a chosen length and a constant filling. The filling does not pass as a packet
// header, so a message of allowed size is still refused, but for another reason than its length.
NetEvent Bytes(NetConnection connection, size_t size) {
    return NetEvent{NET_EVENT_MESSAGE, connection, std::vector<uint8_t>(size, 0x5A), {}};
}

// Carries the game's own version and Bo's id, so a wrong version cannot be the reason when this
// message has no effect.
WelcomeMessage Welcome() {
    WelcomeMessage welcome;
    welcome.version = kOnlineGameVersion;
    welcome.playerId = kClient;
    return welcome;
}

// The pump works on global session state, so the fixture saves the four globals it overwrites by
// hand and clears the rest before and after each test. Events go in through link_.incoming; what
// the pump did is read from link_.sent, link_.closed and the globals.
class OnlinePump : public kstest::RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        savedClock_ = gOnlineClock;
        savedMode_ = gOnlineMode;
        savedLan_ = gLanHost;
        savedRules_ = gRoomRules;
        gOnlineClock = Now;
        // The handshake test counts its ten seconds from this value, so a change here must be made
        // in its step table too.
        gNow = 50000;
        ClearOnlineSessionState();
        gReplayRecordingFinished = false;
    }
    void TearDown() override {
        // The saved values go back after the clear, so nothing the clear does to them can outlast
        // the test. The base fixture goes last, the reverse of SetUp.
        ClearOnlineSessionState();
        gOnlineClock = savedClock_;
        gOnlineMode = savedMode_;
        gLanHost = savedLan_;
        gRoomRules = savedRules_;
        gReplayRecordingFinished = false;
        gCurrentStateEngine = nullptr;
        RaceFixture::TearDown();
    }

    // The room in the lobby: the host Ada (0) with Bo (5) and Cy (6)
    // admitted, or the client Bo joined to the host's link.
    void MakeRoom(bool host) {
        // All three players drive the locally selected car, so its digest can be computed in the
        // tests by the same folder name.
        const std::string car = GetCarFolderName(gSelectedCar);
        RosterEntry ada, bo, cy;
        ada.playerId = 0, ada.name = "Ada", ada.carFolder = car, ada.ready = true;
        bo.playerId = kClient, bo.name = "Bo", bo.carFolder = car;
        cy.playerId = kClient + 1, cy.name = "Cy", cy.carFolder = car;
        gRoster = {ada, bo, cy};
        gOnlineSessionActive = true;
        // The two roles differ in four places: the host has id 0, no host link and two peers,
        // while the client has id 5, counts as connected and holds kHostLink.
        gOnlineIsHost = host;
        gOnlineLocal.playerId = host ? 0 : kClient;
        gOnlineLocal.connected = !host;
        gOnlineHostConnection = host ? 0 : kHostLink;
        // Written for the host only, so peers of an earlier hosted room would stay for a client.
        // Tests that change the role therefore call ClearOnlineSessionState before MakeRoom.
        if (host) gOnlinePeers = {{kClientLink, kClient}, {kOtherLink, kClient + 1}};
        gRoomRules.track = gLevelTable[Track00()].path;
        gRoomRules.nextPlayerId = kClient + 2;
        gOnlineRaceId = 3;
    }
    // The room's race launched, set up and loaded as the peer would.
    void LoadRaceOf(bool host) {
        MakeRoom(host);
        gInOnlineRace = true;
        // The launch is dated now, so the 90 second loading limit has not begun to run out when
        // the race is loaded.
        gOnlineLocal.launchTimeMs = gNow;
        SetUpRace(GAME_MODE_MULTIPLAYER);
        ASSERT_EQ(LoadRace(), "");
        ASSERT_TRUE(gOnlineRaceLoaded);
        gOnlineRaceRunning = true;
        // Wipes what the set-up itself may have requested or sent, so later checks see only the
        // effects of the test's own pump.
        gRaceEndRequest = 0;
        link_.sent.clear();
    }
    // One frame of the pump. The events replace any left on the wire; with an empty list only the
    // work that depends on time and state remains, which is how the time-out tests use it.
    void Pump(std::vector<NetEvent> events) {
        link_.incoming = std::move(events);
        UpdateOnlineSession();
    }
    // The pump's lines on the standard error stream.
    std::string PumpCapturingErrors(std::vector<NetEvent> events) {
        testing::internal::CaptureStderr();
        Pump(std::move(events));
        return testing::internal::GetCapturedStderr();
    }

    kstest::FakeNetLink link_;
    OnlineClock savedClock_ = nullptr;
    int32_t savedMode_ = 0;
    LanDiscovery* savedLan_ = nullptr;
    RoomRules savedRules_;
};

// The close stands first in the batch, and the Welcome and the connection behind it would each
// leave a trace: the connected flag and a Hello on the wire.
TEST_F(OnlinePump, EventsAfterTheHostIsLostAreNotHandled) {
    MakeRoom(false);
    // MakeRoom sets this for a client. It has to be false here, or a handled Welcome could not be
    // told from an ignored one.
    gOnlineLocal.connected = false;
    Pump({Closed(kHostLink, "Host closed the room"), Message(kHostLink, WriteWelcomeMessage(Welcome())),
          Connected(kHostLink)});
    EXPECT_FALSE(gOnlineSessionActive);
    EXPECT_EQ(gOnlineStatusText, "Disconnected: Host closed the room");
    EXPECT_FALSE(gOnlineLocal.connected) << "the Welcome after the loss was handled";
    EXPECT_TRUE(link_.OfKind(MSG_HELLO).empty()) << "the connection after the loss was handled";
    EXPECT_EQ(gOnlineHostConnection, 0u);

    // Before the loss the same batch is handled in order.
    MakeRoom(false);
    gOnlineLocal.connected = false;
    const std::string errors = PumpCapturingErrors(
        {Connected(kHostLink), Message(kHostLink, WriteWelcomeMessage(Welcome())), Closed(kHostLink, "Bye")});
    EXPECT_NE(errors.find("ONLINE connected 1 host=0\n"), std::string::npos) << errors;
    // The sent list is not cleared between the halves, so exactly one Hello also confirms that the
    // first batch sent none.
    ASSERT_EQ(link_.OfKind(MSG_HELLO).size(), 1u);
    EXPECT_EQ(link_.OfKind(MSG_HELLO)[0].connection, kHostLink);
    EXPECT_TRUE(link_.OfKind(MSG_HELLO)[0].reliable);
    // The close was the last event, so its reason in the status text shows the batch ran to its
    // end.
    EXPECT_EQ(gOnlineStatusText, "Disconnected: Bye");
}

TEST_F(OnlinePump, ClientHelloCarriesTheLocalEntryAndItsCarDigest) {
    MakeRoom(false);
    // The flag is needed only during the pump, because the Hello is built and sent there as the
    // answer to the connection.
    gOnlineDebugMode = true;
    Pump({Connected(kHostLink)});
    gOnlineDebugMode = false;
    ASSERT_EQ(link_.OfKind(MSG_HELLO).size(), 1u);
    const std::vector<uint8_t> bytes = link_.OfKind(MSG_HELLO)[0].bytes;
    // The reader walks the packet front to back, so the reads below must follow the Hello's order:
    // header, version, roster entry, car digest, debug flag. A field added or moved in the message
    // changes this list too.
    PacketReader r(bytes);
    ASSERT_EQ(ReadOnlineHeader(r), MSG_HELLO);
    EXPECT_EQ(r.ReadString(64), kOnlineGameVersion);
    const RosterEntry entry = ReadRosterEntry(r);
    EXPECT_EQ(entry.carFolder, GetCarFolderName(gSelectedCar));
    EXPECT_EQ(r.ReadString(uint32_t(kDigestLength)), ComputeCarDigest(entry.carFolder));
    EXPECT_EQ(r.ReadU8(), 1u) << "the debug flag";
    r.ExpectEnd();

    // A Hello that cannot be queued closes the host link.
    MakeRoom(false);
    // Sends to a refused link fail in the fake, which stands for a full queue. The client cannot
    // join without its Hello, so the link is closed instead of being left to wait.
    link_.refused.insert(kHostLink);
    Pump({Connected(kHostLink)});
    EXPECT_EQ(link_.closed[kHostLink], "Network send queue is full or connection closed");
}

// The limit itself is allowed: a message of kOnlineMessageLimit bytes passes the size check and
// fails on its header, one byte more fails on size. Three bytes end before the header does.
TEST_F(OnlinePump, AMessageTooLargeOrBrokenClosesItsSender) {
    struct Case {
        const char* name;
        bool host;
        size_t size;
        const char* reason;
    } cases[] = {
        {"host, one byte over", true, kOnlineMessageLimit + 1, "Network packet too large"},
        {"host, at the limit", true, kOnlineMessageLimit, "Incompatible Kestrune protocol"},
        {"client, one byte over", false, kOnlineMessageLimit + 1, "Network packet too large"},
        {"client, a short message", false, 3, "Truncated network packet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearOnlineSessionState();
        // The first two cases use the same link and so do the last two, so a reason left from the
        // case before would hide a missing close.
        link_.closed.clear();
        MakeRoom(c.host);
        const NetConnection from = c.host ? kClientLink : kHostLink;
        // The connection behind the bad message shows whether the pump goes on. A host loses one
        // guest and takes the new link as a pending handshake; a client loses its host, and with
        // it the session.
        const std::string errors = PumpCapturingErrors({Bytes(from, c.size), Connected(kNewLink)});
        EXPECT_NE(errors.find(std::string("ONLINE protocol error: ") + c.reason + "\n"), std::string::npos) << errors;
        EXPECT_EQ(link_.closed[from], c.reason);
        if (c.host) {
            // The sender is dropped from the room and the next events are handled.
            EXPECT_EQ(gOnlinePeers.count(kClientLink), 0u);
            ASSERT_EQ(gRoster.size(), 2u);
            // Bo stood at index 1. With his entry erased Cy moves up, and Ada stays first.
            EXPECT_EQ(gRoster[1].name, "Cy");
            EXPECT_EQ(gOnlinePendingHandshakes.count(kNewLink), 1u);
            EXPECT_TRUE(gOnlineSessionActive);
        } else {
            EXPECT_FALSE(gOnlineSessionActive);
            EXPECT_EQ(gOnlineStatusText, c.reason);
            EXPECT_TRUE(link_.OfKind(MSG_HELLO).empty()) << "the event after the loss was handled";
        }
    }
}

TEST_F(OnlinePump, HandshakesOlderThanTenSecondsClose) {
    MakeRoom(true);
    const std::string car = GetCarFolderName(gSelectedCar);
    HelloMessage hello;
    hello.version = kOnlineGameVersion;
    hello.entry.name = "Di";
    hello.entry.carFolder = car;
    hello.carDigest = ComputeCarDigest(car);
    const NetConnection admitted = kNewLink + 1;
    // Three links connect at 50000. Bo's already belongs to a peer, so only the two new ones start
    // a handshake clock.
    Pump({Connected(kNewLink), Connected(admitted), Connected(kClientLink)});
    EXPECT_EQ(gOnlinePendingHandshakes.size(), 2u) << "an admitted peer's link is no handshake";
    gNow += 3000;
    // Admitted at 53000, inside the limit. From here on this link must be free of the time-out.
    Pump({Message(admitted, WriteHelloMessage(hello))});
    ASSERT_EQ(gOnlinePeers.count(admitted), 1u);

    struct Step {
        uint64_t at;
        // The age counts from the connection at 50000 and must exceed 10000 ms: at 60000 the link
        // stays, at 60001 it closes.
        bool closed;
    } steps[] = {{50000 + 10000, false}, {50000 + 10001, true}};
    for (const Step& s : steps) {
        gNow = s.at;
        Pump({});
        // Uses count because operator[] would insert an empty entry for the link and make the
        // later counts wrong.
        EXPECT_EQ(link_.closed.count(kNewLink), s.closed ? 1u : 0u) << s.at;
        EXPECT_EQ(gOnlinePendingHandshakes.count(kNewLink), s.closed ? 0u : 1u) << s.at;
    }
    EXPECT_EQ(link_.closed[kNewLink], "Handshake timeout");
    // Ten minutes on, neither the guest admitted by Hello nor Bo is closed, so admission ends the
    // time-out for good.
    gNow += 600000;
    Pump({});
    EXPECT_EQ(link_.closed.count(admitted), 0u);
    EXPECT_EQ(link_.closed.count(kClientLink), 0u);
}

TEST_F(OnlinePump, ALaunchNotRunningAfterNinetySecondsEndsForEveryone) {
    MakeRoom(true);
    // MakeRoom leaves gOnlineRaceRunning unset, so this is a race that was launched and is still
    // loading.
    gInOnlineRace = true;
    gOnlineLocal.launchTimeMs = gNow;
    const uint64_t launch = gNow;
    // As with handshakes the limit is exclusive: an age of 90000 ms still waits, 90001 ms ends the
    // race.
    gNow = launch + 90000;
    Pump({});
    EXPECT_TRUE(link_.OfKind(MSG_END_RACE).empty());
    EXPECT_EQ(gRaceEndRequest, 0);
    gNow = launch + 90001;
    Pump({});
    EXPECT_EQ(gOnlineStatusText, "Loading timed out.");
    EXPECT_EQ(gRaceEndRequest, 1);
    const auto ends = link_.OfKind(MSG_END_RACE);
    // One reliable message for each of the two peers. The host gets none and ends its own race
    // through gRaceEndRequest.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].connection, kClientLink);
    EXPECT_EQ(ends[1].connection, kOtherLink);
    EXPECT_TRUE(ends[0].reliable);
    gNow += 1000;
    Pump({});
    EXPECT_EQ(link_.OfKind(MSG_END_RACE).size(), 2u) << "the race ends once";

    // A running race and a client's launch are not timed out.
    struct Case {
        bool host, running;
    } cases[] = {{true, true}, {false, false}};
    // Each case waits 200000 ms, more than twice the limit. The first is spared because its race
    // runs, the second because only a host times a launch out.
    for (const Case& c : cases) {
        ClearOnlineSessionState();
        gRaceEndRequest = 0;
        link_.sent.clear();
        MakeRoom(c.host);
        gInOnlineRace = true;
        gOnlineRaceRunning = c.running;
        gOnlineLocal.launchTimeMs = gNow;
        gNow += 200000;
        Pump({});
        EXPECT_EQ(gRaceEndRequest, 0) << c.host << c.running;
        EXPECT_TRUE(link_.OfKind(MSG_END_RACE).empty());
    }
}

// The announced player count holds humans only, and the room can be joined while that count is
// below the limit and no race is on. With limit 4, three humans and a bot fill four roster places,
// yet players is 3 and a human may still join.
TEST_F(OnlinePump, TheLanRecordOfTheHostedRoom) {
    LanDiscovery lan;
    lan.errorText = "no socket in this test";   // the record is kept, nothing is sent
    gLanHost = &lan;
    struct Case {
        const char* name;
        bool inRace;
        uint32_t limit;
        bool bot;
        uint32_t players;
        bool joinable;
    } cases[] = {
        {"lobby with room", false, 8, false, 3, true},
        {"lobby full of humans", false, 3, false, 3, false},
        {"a bot takes no human's place", false, 4, true, 3, true},
        {"in a race", true, 8, false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearOnlineSessionState();
        MakeRoom(true);
        gRoomRules.playerLimit = c.limit;
        gInOnlineRace = c.inRace;
        // Set together with gInOnlineRace, so the case is a running race to which the loading
        // time-out does not apply.
        gOnlineRaceRunning = c.inRace;
        if (c.bot) {
            RosterEntry bot;
            bot.playerId = kRoomBotIdBase, bot.name = "[BOT] Axle", bot.carFolder = gRoster[0].carFolder, bot.bot = true;
            gRoster.push_back(bot);
        }
        // Emptied before each pump, so the values checked were written by this frame and not by
        // the case before.
        lan.announcement = {};
        Pump({});
        const LanGameInfo& info = lan.announcement;
        EXPECT_EQ(info.hostName, "Ada");
        EXPECT_EQ(info.track, GetOnlineTrackName());
        EXPECT_EQ(info.mode, "Single Race");
        // Written out instead of taken from kOnlineGameVersion, so it must be changed together
        // with the announced version.
        EXPECT_EQ(info.gameVersion, "0.9.4");
        EXPECT_EQ(info.players, c.players);
        EXPECT_EQ(info.maxPlayers, c.limit);
        EXPECT_EQ(info.inRace, c.inRace);
        EXPECT_EQ(info.joinable, c.joinable);
    }
    // A client announces nothing.
    ClearOnlineSessionState();
    MakeRoom(false);
    lan.announcement = {};
    Pump({});
    EXPECT_TRUE(lan.announcement.hostName.empty());
}

// Before the finish a lost host ends the race through gRaceEndRequest. After it the player has a
// result to see, so the result screen opens and no end is requested.
TEST_F(OnlinePump, HostLostInARace) {
    struct Case {
        const char* name;
        bool finished;
        int32_t endRequest;
        bool resultScreen;
    } cases[] = {
        {"before the finish", false, 1, false},
        {"after the finish", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearOnlineSessionState();
        gReplayRecordingFinished = false;
        gCurrentStateEngine = nullptr;
        LoadRaceOf(false);
        // A finish time other than zero marks the local slot as finished, which is what the pump's
        // choice depends on.
        if (c.finished) GetOnlineLocalSlot()->finishTimeMs = 61234;
        Pump({Closed(kHostLink, "Host closed the room")});
        EXPECT_EQ(gOnlineStatusText, "Disconnected: Host closed the room");
        EXPECT_EQ(gRaceEndRequest, c.endRequest);
        EXPECT_EQ(IsResultScreenCurrent(), c.resultScreen);
        EXPECT_FALSE(gOnlineSessionActive);
        EXPECT_TRUE(gOnlineRaceEnding);
        EXPECT_FALSE(gOnlineRaceRunning);
        EXPECT_FALSE(gOnlineRaceLoaded);
        EXPECT_EQ(gRaceRequested, 0);
        EXPECT_TRUE(gInOnlineRace) << "the race-end path finds the launched race and resets the session";
        // The session is no longer active, but the roster keeps its three names until the race-end
        // path resets it.
        EXPECT_EQ(gRoster.size(), 3u);
        // Each case loads the race anew, so the loaded one must be freed before the next round.
        FreeRace();
    }
}

TEST_F(OnlinePump, AnOpenResultScreenIsNotOpenedAgain) {
    LoadRaceOf(false);
    GetOnlineLocalSlot()->finishTimeMs = 61234;
    // Tells the pump that the result screen has been opened before. The current engine is null, so
    // a second opening would show up as the result screen being current again.
    gReplayRecordingFinished = true;
    gCurrentStateEngine = nullptr;
    Pump({Closed(kHostLink, "Gone")});
    EXPECT_FALSE(IsResultScreenCurrent());
    EXPECT_EQ(gRaceEndRequest, 0);
}

} // namespace
