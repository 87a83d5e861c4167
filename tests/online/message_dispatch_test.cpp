// The message dispatcher and the handshake, on a fake wire: a host with a
// room of itself ("Ada", car0) in a scratch data folder with three cars
// (car0 and car1 of rating 1, car2 of rating 2) and track_00's physics file;
// a client joined to host connection 1 as player 2. Each case is the role,
// the sender and the message, and what comes of it: the refusal's exact text
// or the change it makes.
#include "online/message_dispatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_net_link.h"
#include "level/level_table.h"
#include "online/car_motion.h"
#include "online/content_digest.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/packet_codec.h"
#include "online/room_roster.h"
#include "physics/player_slots.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// Connection 1 is the one BecomeClient records in gOnlineHostConnection, so client cases that
// should get past the sender check are sent from here.
constexpr NetConnection kHost = 1;
// Listed by SetUp in gOnlinePendingHandshakes and absent from gOnlinePeers: a connection that has
// not yet been given a player id.
constexpr NetConnection kPending = 30;
constexpr NetConnection kAdmitted = 31;   // player 5, "Bo", car1

// Turns a refusal into its text. An empty result means the body returned normally, which is why
// accepted messages are compared with "". An exception that is not a std::runtime_error is not
// caught here and fails the test.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// Fields not set here keep RosterEntry's defaults. The same helper builds the entries placed in
// gRoster and the entries carried inside messages.
RosterEntry Human(uint32_t id, const char* name, const char* car) {
    RosterEntry entry;
    entry.playerId = id;
    entry.name = name;
    entry.carFolder = car;
    return entry;
}

// Table-driven tests call SetUp again to get back to the same room, so it has to assign everything
// the cases depend on rather than rely on a fresh process.
class OnlineDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        // gCups is a global that NextRoundChecksTheRoundAndHumanCars writes to; the copy lets
        // TearDown put it back for other tests.
        std::memcpy(cups_, gCups, sizeof cups_);
        // Clearing comes before the room is filled in below. Done later, it would wipe the
        // session, roster and peers that the cases start from.
        ClearOnlineSessionState();
        ResetLevelTable();
        // The car table must be allocated and given its defaults before the loop writes ratings
        // into gCarInfo[car].
        AllocateCarInfo(3);
        InitCarInfoDefaults(3);
        gCarCatalogue.clear();
        // The file text differs from car to car ("car 0", "car 1", "car 2"), because the mismatch
        // cases need car0 and car1 to have different digests. Ratings come out as 1, 1, 2, so car2
        // is the one that does not fit a room of rating 1.
        for (int32_t car = 0; car < 3; car++) {
            gCarCatalogue.push_back("cars\\car" + std::to_string(car) + "\\parameters.txt");
            data_.write("cars/car" + std::to_string(car) + "/parameters.txt", "car " + std::to_string(car) + "\n");
            gCarInfo[car].rating = car < 2 ? 1 : 2;
        }
        gCarInstalled.assign(3, 1);
        data_.write("levels/track_00/track_00.ncp", "physics");
        // Taken from the level table, so ResetLevelTable has to have run already. The physics file
        // written just above gives ComputeTrackDigest something to read for this track.
        gRoomRules.track = gLevelTable[0].path;
        gOnlineSessionActive = gOnlineIsHost = true;
        // Order matters: tests address Bo as gRoster[1], and digest and car lists in messages
        // follow the same order. gOnlinePeers ties connection 31 to player 5, which is how a
        // message from it finds Bo's entry.
        gRoster = {Human(0, "Ada", "car0"), Human(5, "Bo", "car1")};
        gOnlinePeers = {{kAdmitted, 5}};
        gOnlinePendingHandshakes = {{kPending, 0}};
        // One above the highest id in the roster, 5, so the next admission cannot reuse a present
        // player's id.
        gRoomRules.nextPlayerId = 6;
        saved_ = {gRaceEndRequest, gRaceRequested};
    }
    void TearDown() override {
        ClearOnlineSessionState();
        gCarCatalogue.clear();
        gCarInstalled.clear();
        // The defaults are restored while the table still has its entries; AllocateCarInfo(0) then
        // empties it.
        InitCarInfoDefaults(gCarCount);
        AllocateCarInfo(0);
        std::memcpy(gCups, cups_, sizeof cups_);
        gRaceEndRequest = saved_.first;
        gRaceRequested = saved_.second;
    }

    // Runs one message through the dispatcher and returns the refusal text, or "" when it was
    // accepted. It works on raw bytes so that a test can damage a message after it has been
    // written.
    static std::string Dispatch(NetConnection from, const std::vector<uint8_t>& bytes) {
        return ErrorOf([&] {
            PacketReader reader(bytes);
            DispatchOnlineMessage(from, reader);
        });
    }
    static std::string Dispatch(NetConnection from, const PacketWriter& writer) { return Dispatch(from, writer.Bytes()); }
    // Turns the host made by SetUp into a client whose own id is 5, Bo's entry. The roster is
    // kept, so StartRace and NextRound still have Ada and Bo to check against; the peers go, since
    // a client here talks only to kHost.
    void BecomeClient() {
        gOnlineIsHost = false;
        gOnlineHostConnection = kHost;
        gOnlineLocal.playerId = 5;
        gOnlineLocal.connected = true;
        gOnlinePeers.clear();
    }
    // A Hello that would be accepted, so each case can spoil just the field it is about. The id 77
    // is deliberately unlike any id the host hands out: admission has to take ids from
    // gRoomRules.nextPlayerId instead.
    static HelloMessage Hello(const char* name = "Cy", const char* car = "car0") {
        HelloMessage hello;
        hello.version = kOnlineGameVersion;
        hello.entry = Human(77, name, car);
        hello.carDigest = ComputeCarDigest(car);
        return hello;
    }

    // Declared before inData_, which needs its path: members are built in this order and destroyed
    // in reverse.
    kstest::ScratchDir data_;
    kstest::ScopedCurrentDir inData_{data_.path()};
    // SetUp does not touch the link, so messages sent earlier in a test stay counted when SetUp is
    // called again in the middle of it.
    kstest::FakeNetLink link_;
    CUP cups_[6];
    std::pair<int32_t, int32_t> saved_{};
};

TEST_F(OnlineDispatch, HeaderAndRouting) {
    // The three damaged messages start as the same valid Ready. Byte 0 belongs to the magic, so
    // flipping one bit spoils it. The kind sits at index 8: cutting the message to 8 bytes leaves
    // the header without it, and writing 20 there gives a kind the host does not take.
    std::vector<uint8_t> badMagic = WriteReadyMessage(true).Bytes();
    badMagic[0] ^= 1;
    std::vector<uint8_t> noKind = WriteReadyMessage(true).Bytes();
    noKind.resize(8);
    std::vector<uint8_t> kind20 = WriteReadyMessage(true).Bytes();
    kind20[8] = 20;
    struct Case {
        const char* name;
        bool host;
        NetConnection from;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // Routing depends on role and sender together. A pending connection may not send Ready (kind
    // 4) before its Hello; a host refuses server kinds, a client refuses client kinds, and a
    // client refuses even a proper server message when it comes from connection 31 instead of 1.
    const std::vector<Case> cases = {
        {"wrong magic", true, kAdmitted, badMagic, "Incompatible Kestrune protocol"},
        {"no kind", true, kAdmitted, noKind, "Truncated network packet"},
        {"Ready before Hello", true, kPending, WriteReadyMessage(true).Bytes(), "Handshake required for message 4"},
        {"kind 20", true, kAdmitted, kind20, "Unexpected client message"},
        {"a server's kind at the host", true, kAdmitted, WriteRaceRunningMessage(0).Bytes(), "Unexpected client message"},
        {"not the host", false, kAdmitted, WriteRaceRunningMessage(0).Bytes(), "Unknown server"},
        {"a client's kind at a client", false, kHost, WriteReadyMessage(true).Bytes(), "Unexpected server message"},
    };
    for (const Case& c : cases) {
        // Starts each case as a host again; without it, the first BecomeClient would carry over
        // into later cases.
        SetUp();
        if (!c.host) BecomeClient();
        EXPECT_EQ(Dispatch(c.from, c.bytes), c.error) << c.name;
    }
    // StartRace while a race runs.
    SetUp();
    BecomeClient();
    // The running race alone causes the refusal. This message carries no digests either, yet the
    // answer is not "Roster mismatch", so the state is checked before the contents.
    gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
    StartRaceMessage start;
    start.raceId = 9;
    EXPECT_EQ(Dispatch(kHost, WriteStartRaceMessage(start)), "Unexpected server message");
}

TEST_F(OnlineDispatch, HelloRefusalsInOrder) {
    struct Case {
        const char* name;
        std::function<void(HelloMessage&)> arrange;
        const char* error;
    };
    // Several cases break two rules at once, and the expected text shows which check comes first:
    // version, then championship, then room full or racing, then the debug byte, then debug
    // against normal, and last the entry and its car. For example, version "0.0.0-test" with an
    // empty name reports the version.
    const std::vector<Case> cases = {
        {"version", [](HelloMessage& h) { h.version = "0.0.0-test"; h.entry.name = ""; },
         "Game version mismatch. Host: 0.9.4; client: 0.0.0-test. Use the same game version."},
        {"championship running",
         [](HelloMessage&) {
             gOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
             gOnlineChampionship.started = true;
             // Ada and Bo already fill a room of 2, so this Hello would also be refused as full;
             // the championship text has to win.
             gRoomRules.playerLimit = 2;
         },
         "Championship is in progress. Please wait until it has finished."},
        {"third human at limit 2",
         [](HelloMessage& h) {
             gRoomRules.playerLimit = 2;
             gRoster.push_back(RosterEntry{0x40000002u, "Bot", "car0", 0, true, true, true});
             h.debugMode = 2;
         },
         "Room is full or racing"},
        {"during a race", [](HelloMessage&) { gInOnlineRace = true; }, "Room is full or racing"},
        {"debug byte 2", [](HelloMessage& h) { h.debugMode = 2; h.entry.bot = true; }, "Invalid debug mode"},
        {"debug client, normal host", [](HelloMessage& h) { h.debugMode = 1; h.entry.name = ""; },
         "Debug mode cannot join a normal server. Restart without -debug or join a debug server."},
        {"empty name", [](HelloMessage& h) { h.entry.name = ""; }, "Car data mismatch"},
        {"a bot", [](HelloMessage& h) { h.entry.bot = true; }, "Car data mismatch"},
        {"wrong digest", [](HelloMessage& h) { h.carDigest = ComputeCarDigest("car1"); }, "Car data mismatch"},
        {"missing car", [](HelloMessage& h) { h.entry.carFolder = "car9"; }, "Missing car: car9"},
    };
    for (const Case& c : cases) {
        SetUp();
        HelloMessage hello = Hello();
        c.arrange(hello);
        // Measured after arrange, because a case may itself add a bot to the roster. A refusal
        // must then leave both the roster size and the peers as they were.
        const size_t roster = gRoster.size();
        EXPECT_EQ(Dispatch(kPending, WriteHelloMessage(hello)), c.error) << c.name;
        EXPECT_EQ(gRoster.size(), roster) << c.name;
        EXPECT_EQ(gOnlinePeers.count(kPending), 0u) << c.name;
    }
    // A finished championship takes players again; a debug host takes a normal client.
    SetUp();
    gOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
    // started stays true here, so the refusal must look at finished as well and not at started
    // alone.
    gOnlineChampionship.started = gOnlineChampionship.finished = true;
    gOnlineDebugMode = true;
    EXPECT_EQ(Dispatch(kPending, WriteHelloMessage(Hello())), "");
}

TEST_F(OnlineDispatch, AdmissionGivesIdsWelcomeAndRoomState) {
    // Only the host is left in the room and ids restart at 1, so the expected ids follow from the
    // order of the two Hellos: connection 40 gets 1, connection 41 gets 2.
    gRoster = {Human(0, "Ada", "car0")};
    gOnlinePeers.clear();
    gRoomRules.nextPlayerId = 1;
    gOnlinePendingHandshakes = {{40, 0}, {41, 0}};
    ASSERT_EQ(Dispatch(40, WriteHelloMessage(Hello("Cy"))), "");
    ASSERT_EQ(Dispatch(41, WriteHelloMessage(Hello("Di", "car1"))), "");
    ASSERT_EQ(gRoster.size(), 3u);
    EXPECT_EQ(gRoster[1].playerId, 1u);
    EXPECT_EQ(gRoster[2].playerId, 2u);
    EXPECT_EQ(gRoster[2].carFolder, "car1");
    EXPECT_FALSE(gRoster[1].ready || gRoster[1].loaded);
    EXPECT_EQ(gOnlinePeers[40], 1u);
    EXPECT_EQ(gOnlinePeers[41], 2u);
    EXPECT_TRUE(gOnlinePendingHandshakes.empty());
    const auto welcomes = link_.OfKind(MSG_WELCOME);
    ASSERT_EQ(welcomes.size(), 2u);
    EXPECT_EQ(welcomes[1].connection, 41u);
    EXPECT_TRUE(welcomes[1].reliable);
    // The header has to be read off first. After it come the host's version and then the id given
    // to the new player, 2 for Di.
    PacketReader reader(welcomes[1].bytes);
    ReadOnlineHeader(reader);
    EXPECT_EQ(reader.ReadString(64), "0.9.4");
    EXPECT_EQ(reader.ReadU32(), 2u);
    EXPECT_EQ(link_.OfKind(MSG_ROOM_STATE).size(), 1u + 2u);   // to peer 40, then to both
}

TEST_F(OnlineDispatch, ClientHandshake) {
    BecomeClient();
    gOnlineLocal.connected = false;
    struct Case {
        const char* name;
        std::string version;
        uint8_t debug;
        bool clientDebug;
        const char* error;
    };
    // Refusals come first and the accepted Welcome last, because nothing is reset between cases
    // and the checks after the loop look at what the last one left. Debug is one-sided: a debug
    // client may not join a normal host, but a normal client may join a debug host.
    const Case cases[] = {
        {"version", "1.0.0", 0, false, "Game version mismatch. Host: 1.0.0; client: 0.9.4. Use the same game version."},
        {"debug byte 2", "0.9.4", 2, false, "Invalid debug mode"},
        {"debug client, normal host", "0.9.4", 0, true,
         "Debug mode cannot join a normal server. Restart without -debug or join a debug server."},
        {"normal client, debug host", "0.9.4", 1, false, ""},
    };
    for (const Case& c : cases) {
        gOnlineDebugMode = c.clientDebug;
        WelcomeMessage welcome;
        welcome.version = c.version;
        welcome.playerId = 12;
        welcome.debugMode = c.debug;
        EXPECT_EQ(Dispatch(kHost, WriteWelcomeMessage(welcome)), c.error) << c.name;
    }
    EXPECT_TRUE(gOnlineLocal.connected);
    EXPECT_EQ(gOnlineLocal.playerId, 12u);
    EXPECT_EQ(gOnlineStatusText, "Connected");
}

TEST_F(OnlineDispatch, LobbyMessagesActOnTheSendersEntry) {
    gRoomRules.carRating = 1;
    // Ed, at gRoster[2], is the bystander who shows that messages from kAdmitted touch only Bo's
    // entry at gRoster[1].
    gRoster.push_back(Human(9, "Ed", "car0"));
    // Ready: the car must fit the rating.
    ASSERT_EQ(Dispatch(kAdmitted, WriteReadyMessage(true)), "");
    EXPECT_TRUE(gRoster[1].ready);
    EXPECT_FALSE(gRoster[2].ready);
    // car2 has rating 2 in a room of rating 1. Ready is then not refused with an error; the entry
    // simply ends up not ready, even though it was ready a moment before.
    gRoster[1].carFolder = "car2";
    ASSERT_EQ(Dispatch(kAdmitted, WriteReadyMessage(true)), "");
    EXPECT_FALSE(gRoster[1].ready);

    // CarChoice naming another player changes only the sender's entry.
    CarChoiceMessage choice;
    // The entry claims id 9, which is Ed's. The host goes by the connection instead: 31 means
    // player 5, so Bo's entry takes the name, car and skin.
    choice.entry = Human(9, "Mallory", "car0");
    choice.entry.skin = 3;
    choice.carDigest = ComputeCarDigest("car0");
    ASSERT_EQ(Dispatch(kAdmitted, WriteCarChoiceMessage(choice)), "");
    EXPECT_EQ(gRoster[1].name, "Mallory");
    EXPECT_EQ(gRoster[1].carFolder, "car0");
    EXPECT_EQ(gRoster[1].skin, 3);
    EXPECT_EQ(gRoster[2].name, "Ed");

    struct Case {
        const char* name;
        const char* car;
        bool bot;
        const char* digestOf;
        const char* error;
    };
    // Each row is wrong in one way only. The bot has a fitting car and the right digest; car1 fits
    // the rating, so its row gets as far as the digest comparison and fails there.
    const Case cases[] = {
        {"off the rating", "car2", false, "car2", "Car does not match the room rating"},
        {"a bot", "car0", true, "car0", "Car does not match the room rating"},
        {"digest of another car", "car1", false, "car0", "Car data mismatch"},
    };
    for (const Case& c : cases) {
        CarChoiceMessage bad;
        bad.entry = Human(5, "Bo", c.car);
        bad.entry.bot = c.bot;
        bad.carDigest = ComputeCarDigest(c.digestOf);
        EXPECT_EQ(Dispatch(kAdmitted, WriteCarChoiceMessage(bad)), c.error) << c.name;
        // The refused messages carry the name "Bo", so a choice applied in part before its check
        // failed would show up here.
        EXPECT_EQ(gRoster[1].name, "Mallory") << c.name;
    }
}

TEST_F(OnlineDispatch, ControlsAreCheckedAndCounted) {
    gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
    gOnlineRaceId = 4;
    auto controls = [](uint32_t sequence) {
        ControlsMessage m;
        m.raceId = 4;
        m.sequence = sequence;
        return m;
    };
    struct Case {
        const char* name;
        std::function<void(ControlsMessage&)> change;
        const char* error;
    };
    // Press counts are running totals, judged by how far they move from the held ones. From 0, a
    // step of 32 is accepted further down and 33 is not; uint32_t(-1) is one step back, which as
    // an unsigned difference is far above 32.
    const std::vector<Case> cases = {
        {"steer -128", [](ControlsMessage& m) { m.steer = -128; }, "Invalid controls"},
        {"throttle 128", [](ControlsMessage& m) { m.throttle = 128; }, "Invalid controls"},
        {"button 0x20", [](ControlsMessage& m) { m.buttons = 0x20; }, "Invalid controls"},
        {"fire +33", [](ControlsMessage& m) { m.firePresses = 33; }, "Invalid input action count"},
        {"horn back by one", [](ControlsMessage& m) { m.hornPresses = uint32_t(-1); }, "Invalid input action count"},
    };
    for (const Case& c : cases) {
        // Sequence 2 is newer than the held 0, so the message is refused for its contents and not
        // for its age. The held sequence must stay 0 afterwards.
        ControlsMessage m = controls(2);
        c.change(m);
        EXPECT_EQ(Dispatch(kAdmitted, WriteControlsMessage(m)), c.error) << c.name;
        EXPECT_EQ(gOnlineReceivedControls[5].sequence, 0u) << c.name;
    }
    ControlsMessage m = controls(3);
    // These values sit on the accepted side of the limits: -127 where -128 is refused, and 32 fire
    // presses where 33 is refused.
    m.steer = -127;
    m.throttle = 90;
    m.buttons = 0x10 | 0x80;
    m.firePresses = 32;
    m.hornPresses = 1;
    ASSERT_EQ(Dispatch(kAdmitted, WriteControlsMessage(m)), "");
    const ReceivedControls& held = gOnlineReceivedControls[5];
    EXPECT_EQ(held.steer, -127);
    EXPECT_EQ(held.throttle, 90);
    EXPECT_EQ(held.buttons, 0x90u);
    EXPECT_EQ(held.sequence, 3u);
    // Each count that grew sets one bit, so 32 fire presses and 1 horn press leave just the two
    // flags pending; the full total is kept in firePresses.
    EXPECT_EQ(held.pendingPresses, uint32_t(CONTROL_FIRE | CONTROL_HORN));
    EXPECT_EQ(held.firePresses, 32u);
    // An older sequence changes nothing; another race is ignored.
    ControlsMessage older = controls(2);
    // Sequence 2 is behind the held 3, so the message is dropped without an error. Its press
    // counts were left at their defaults, behind the held ones, which also shows that age is
    // checked before the counts.
    older.steer = 50;
    ASSERT_EQ(Dispatch(kAdmitted, WriteControlsMessage(older)), "");
    EXPECT_EQ(gOnlineReceivedControls[5].steer, -127);
    ControlsMessage foreign = controls(9);
    foreign.raceId = 3;
    // A steer of -128 would be refused in the current race, 4. Getting "" shows that the race id
    // is compared before the values, and sequence 9 must not be stored either.
    foreign.steer = -128;
    ASSERT_EQ(Dispatch(kAdmitted, WriteControlsMessage(foreign)), "");
    EXPECT_EQ(gOnlineReceivedControls[5].sequence, 3u);
}

TEST_F(OnlineDispatch, PickupRequestIsCheckedWithoutARace) {
    // Type 11 is just past the highest accepted type, 10, and amounts 0 and 100 lie just outside 1
    // to 99. Each pair is wrong in one value only, and the request below uses both upper limits.
    for (const auto& [type, amount] : {std::pair<uint32_t, uint32_t>{11, 1}, {3, 0}, {3, 100}}) {
        PickupRequestMessage m;
        m.pickupType = type;
        m.amount = amount;
        EXPECT_EQ(Dispatch(kAdmitted, WritePickupRequestMessage(m)), "Invalid pickup request") << type << " " << amount;
    }
    PickupRequestMessage fine;
    fine.pickupType = 10;
    fine.amount = 99;
    EXPECT_EQ(Dispatch(kAdmitted, WritePickupRequestMessage(fine)), "");
}

TEST_F(OnlineDispatch, StartRaceChecksRosterCarsAndTrack) {
    BecomeClient();
    const std::string track = ComputeTrackDigest();
    struct Case {
        const char* name;
        std::function<void(StartRaceMessage&)> change;
        const char* error;
    };
    // carDigests runs parallel to gRoster, so index 1 is Bo's car1. The accepted message stands
    // last: it puts the client into the race, and the checks after the loop read the id and seed
    // it stored.
    const std::vector<Case> cases = {
        {"one digest short", [](StartRaceMessage& m) { m.carDigests.pop_back(); }, "Roster mismatch"},
        {"a car's digest", [](StartRaceMessage& m) { m.carDigests[1] = m.carDigests[0]; }, "Car data mismatch"},
        {"the track's digest", [](StartRaceMessage& m) { m.trackDigest = m.carDigests[0]; }, "Track data mismatch"},
        {"fine", [](StartRaceMessage&) {}, ""},
    };
    for (const Case& c : cases) {
        StartRaceMessage m;
        m.raceId = 8;
        m.raceSeed = 1234;
        m.trackDigest = track;
        m.carDigests = {ComputeCarDigest("car0"), ComputeCarDigest("car1")};
        c.change(m);
        // Anything written to stderr during the dispatch is captured and dropped. Each capture has
        // to be ended before the next case starts another.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Dispatch(kHost, WriteStartRaceMessage(m)), c.error) << c.name;
        testing::internal::GetCapturedStderr();
        // An empty error text means acceptance, so the client must be in a race exactly when the
        // case expects no refusal.
        EXPECT_EQ(gInOnlineRace, !*c.error) << c.name;
    }
    EXPECT_EQ(gOnlineRaceId, 8u);
    EXPECT_EQ(gOnlineRaceSeed, 1234u);
}

TEST_F(OnlineDispatch, NextRoundChecksTheRoundAndHumanCars) {
    BecomeClient();
    gOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
    gRoomRules.cupIndex = 1;
    gCups[1].roundCount = 4;
    gOnlineChampionship.started = true;
    gOnlineChampionship.round = 1;
    gInOnlineRace = true;
    gOnlineRaceId = 20;
    // The third entry is a bot, whose car may change between rounds, unlike those of Ada and Bo.
    gRoster.push_back(RosterEntry{0x40000002u, "Bot", "car0", 0, true, true, true});
    struct Case {
        const char* name;
        uint32_t round, raceId;
        std::vector<std::string> cars;
        const char* error;
    };
    // From round 1 and race 20, a valid message has round 2 and a race id above 20. carFolders
    // follows the roster: in the third case index 1 moves Bo from car1 to car2, while the missing
    // car7 is given to the bot, so the human check passes and the folder check is reached.
    const Case cases[] = {
        {"skips a round", 3, 21, {"car0", "car1", "car2"}, "Invalid championship round"},
        {"race id does not grow", 2, 20, {"car0", "car1", "car2"}, "Invalid championship round"},
        {"a human's car changed", 2, 21, {"car0", "car2", "car2"}, "Championship changed human car"},
        {"a missing car", 2, 21, {"car0", "car1", "car7"}, "Missing car: car7"},
    };
    for (const Case& c : cases) {
        NextRoundMessage m;
        m.round = c.round;
        m.raceId = c.raceId;
        m.trackDigest = ComputeTrackDigest();
        m.points = {3, 2, 1};
        m.carFolders = c.cars;
        EXPECT_EQ(Dispatch(kHost, WriteNextRoundMessage(m)), c.error) << c.name;
        // Round and points must be untouched after a refusal, so nothing from the message may be
        // stored until all its checks have passed.
        EXPECT_EQ(gOnlineChampionship.round, 1) << c.name;
        EXPECT_TRUE(gOnlinePoints.empty()) << c.name;
    }
    gInOnlineRace = false;
    NextRoundMessage outside;
    // Round 2 would be the right next round; the refusal comes from not being in a race.
    outside.round = 2;
    EXPECT_EQ(Dispatch(kHost, WriteNextRoundMessage(outside)), "Unexpected championship transition");
}

TEST_F(OnlineDispatch, EndRaceBranches) {
    BecomeClient();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t endRequest;
    };
    // The number is the expected gRaceEndRequest. Without a race the request stays 0; it becomes 1
    // when the local player, 5, has already continued from a finished championship, and also when
    // there is no local car.
    const std::vector<Case> cases = {
        {"no race", [] { gInOnlineRace = false; }, 0},
        {"championship over and continued",
         [] {
             gOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
             gOnlineChampionship.finished = true;
             gOnlineContinued.insert(5);
         },
         1},
        {"no local car", [] {}, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        BecomeClient();
        gInOnlineRace = gOnlineRaceRunning = true;
        gOnlineLocal.leaving = true;
        gRaceEndRequest = 0;
        // Runs after the common state is set, since the first case has to turn gInOnlineRace off
        // again. The request is zeroed beforehand, so a 1 can only come from this dispatch.
        c.arrange();
        EXPECT_EQ(Dispatch(kHost, WriteEndRaceMessage()), "") << c.name;
        EXPECT_EQ(gRaceEndRequest, c.endRequest) << c.name;
        // Both flags must drop in every case, even when there was no race to end.
        EXPECT_FALSE(gOnlineRaceRunning || gOnlineLocal.leaving) << c.name;
    }
}

TEST_F(OnlineDispatch, DepartureInTheLobbyAndInARace) {
    // Lobby: the entry goes and the room is sent again.
    HandlePeerDisconnected(kAdmitted);
    ASSERT_EQ(gRoster.size(), 1u);
    EXPECT_TRUE(gOnlinePeers.empty());
    EXPECT_EQ(link_.OfKind(MSG_ROOM_STATE).size(), 0u);   // nobody is left to send it to
    // A pending connection only leaves the pending list.
    HandlePeerDisconnected(kPending);
    EXPECT_TRUE(gOnlinePendingHandshakes.empty());

    // In a race: the player departs, everyone hears it, the race goes on.
    SetUp();
    // A second peer, Cy on connection 32, is needed so that someone is left to be told about Bo's
    // departure.
    gOnlinePeers[32] = 6;
    gRoster.push_back(Human(6, "Cy", "car0"));
    gInOnlineRace = true;
    gOnlineRaceId = 4;
    // Gives player 5 held controls, so that the check below can see them removed.
    gOnlineReceivedControls[5].steer = 100;
    HandlePeerDisconnected(kAdmitted);
    // Unlike in the lobby, the entry stays in the roster during a race; the player is marked in
    // the two departed sets instead.
    EXPECT_EQ(gRoster.size(), 3u);
    EXPECT_EQ(gOnlineDeparted.count(5), 1u);
    EXPECT_EQ(gOnlineDepartedInRace.count(5), 1u);
    EXPECT_EQ(gOnlineReceivedControls.count(5), 0u);
    EXPECT_EQ(gOnlineStatusText, "A player left. The race continues.");
    const auto leave = link_.OfKind(MSG_LEAVE_RACE);
    ASSERT_EQ(leave.size(), 1u);
    // The one notice goes to Cy. Connection 31 has gone and gets none; the notice carries id 5 to
    // say who left.
    EXPECT_EQ(leave[0].connection, 32u);
    PacketReader reader(leave[0].bytes);
    ReadOnlineHeader(reader);
    const LeaveRaceMessage notice = ReadLeaveRaceMessage(reader, true);
    EXPECT_EQ(notice.raceId, 4u);
    EXPECT_EQ(notice.playerId, 5u);
}

} // namespace
