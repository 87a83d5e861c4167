// The online race flow on the generated track_00: a room of the host ("Ada",
// id 0), one client ("Bo", id 5) and one bot, set up and loaded through the
// race session as either peer would, on a fake wire and a test clock. Each
// case is a peer's role and what the flow makes of the loaded race: control
// sources, loaded flags, sent messages, the received controls applied, the
// leave and the return to the lobby.
#include "online/online_race_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_net_link.h"
#include "level/level_table.h"
#include "objects/world_object.h"
#include "online/car_folders.h"
#include "online/content_digest.h"
#include "online/lobby_operations.h"
#include "online/message_dispatch.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "online/packet_codec.h"
#include "online/remote_smoothing.h"
#include "online/room_roster.h"
#include "physics/car_controls.h"
#include "physics/player_frame.h"
#include "physics/player_slots.h"
#include "platform/local_input.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_skins.h"

namespace {

// Plays one peer at a time: MakeRoom fills the session globals as host or client, LoadOnlineRace
// sets up and loads the race from them, and the tests then call the flow's functions directly.
// Incoming messages are built with the packet writers and pushed through Dispatch; outgoing ones
// collect in link_ and are read back with the packet readers. Several tests skip the loading and
// set the loaded and running flags by hand. Because all this state is global, each case loop that
// builds a new room calls ClearOnlineSessionState first.
constexpr NetConnection kHostLink = 1;
constexpr NetConnection kClientLink = 31;
constexpr uint32_t kClient = 5;
constexpr uint32_t kBot = kRoomBotIdBase;
constexpr uint32_t kSeed = 0xC0FFEE11u;

uint64_t gNow = 0;
// Installed as gOnlineClock, so ages and send spacings can land on an exact millisecond, such as
// 500 against 501.
uint64_t Now() { return gNow; }

// An empty string means nothing was thrown, so accepted and refused messages are compared in the
// same way. Exceptions not derived from std::runtime_error pass through and fail the test.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

class OnlineRaceFlow : public kstest::RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        savedClock_ = gOnlineClock;
        savedMode_ = gOnlineMode;
        savedInput_ = gLocalInputs[0];
        gOnlineClock = Now;
        // The clock is unsigned, so it starts well above zero: a test can then subtract an age
        // such as 501 ms without wrapping around.
        gNow = 50000;
        ClearOnlineSessionState();
        gLocalInputs[0] = {};
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the session is cleared while the test clock is
        // still installed, and the base fixture goes last.
        ClearOnlineSessionState();
        gOnlineClock = savedClock_;
        gOnlineMode = savedMode_;
        gLocalInputs[0] = savedInput_;
        RaceFixture::TearDown();
    }

    // The room in the lobby, as the host (own id 0) or the client (own id 5).
    void MakeRoom(bool host, int32_t onlineMode = ONLINE_MODE_SINGLE_RACE) {
        const std::string car = GetCarFolderName(gSelectedCar);
        RosterEntry ada, bo, bot;
        ada.playerId = 0, ada.name = "Ada", ada.carFolder = car, ada.ready = true;
        // Bo is not ready, and skin 5 lies beyond the single skin of the selected car, which the
        // skin test relies on.
        bo.playerId = kClient, bo.name = "Bo", bo.carFolder = car, bo.skin = 5;
        bot.playerId = kBot, bot.name = "[BOT] Axle", bot.carFolder = car, bot.bot = bot.ready = true;
        // The order matters: the roster index becomes the grid slot and the index into
        // gPlayerSlots, so Ada is 0, Bo is 1 and the bot is 2 on both peers.
        gRoster = {ada, bo, bot};
        gOnlineSessionActive = true;
        gOnlineIsHost = host;
        gOnlineMode = onlineMode;
        gOnlineLocal.playerId = host ? 0 : kClient;
        gOnlineLocal.connected = !host;
        gOnlineHostConnection = host ? 0 : kHostLink;
        // Connections and player ids are different numbers: the host finds player 5 behind
        // connection 31. A client room leaves this list alone, so a host room has to be cleared
        // before a client room is made.
        if (host) gOnlinePeers = {{kClientLink, kClient}};
        gRoomRules.track = gLevelTable[Track00()].path;
        gRoomRules.laps = 2;
        gRoomRules.pickups = false;
        gRoomRules.handlingMode = 1;
        gOnlineRaceId = 3;
        gOnlineRaceSeed = kSeed;
        gInOnlineRace = true;
    }
    // The room's race set up and loaded through the race session.
    void LoadOnlineRace() {
        SetUpRace(GAME_MODE_MULTIPLAYER);
        // LoadRace returns an error text, empty on success. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_EQ(LoadRace(), "");
        ASSERT_EQ(Players().size(), 3u);
    }
    // Handles the message as if it had arrived on the given connection and returns the error text,
    // empty when the message was accepted.
    static std::string Dispatch(NetConnection from, const PacketWriter& writer) {
        return ErrorOf([&] {
            PacketReader reader(writer.Bytes());
            DispatchOnlineMessage(from, reader);
        });
    }
    // The race id is taken from gOnlineRaceId at the time of the call, so call this after
    // MakeRoom.
    static PacketWriter Controls(uint32_t sequence, int32_t steer, uint32_t buttons, uint32_t fires) {
        ControlsMessage m;
        m.raceId = gOnlineRaceId;
        m.sequence = sequence;
        m.steer = steer;
        m.throttle = -90;
        m.buttons = buttons;
        m.firePresses = fires;
        return WriteControlsMessage(m);
    }

    kstest::FakeNetLink link_;
    OnlineClock savedClock_ = nullptr;
    int32_t savedMode_ = 0;
    LocalInputState savedInput_{};
};

TEST_F(OnlineRaceFlow, RaceSetupFromTheRoom) {
    struct Case {
        const char* name;
        int32_t onlineMode;
        bool host;
        int32_t gameMode, localEntry;
    };
    const Case cases[] = {
        {"single race, host", ONLINE_MODE_SINGLE_RACE, true, GAME_MODE_MULTIPLAYER, 0},
        {"single race, client", ONLINE_MODE_SINGLE_RACE, false, GAME_MODE_MULTIPLAYER, 1},
        {"Battle Tag", ONLINE_MODE_BATTLE_TAG, true, GAME_MODE_BATTLE_TAG, 0},
        {"Stunt Arena", ONLINE_MODE_STUNT_ARENA, false, GAME_MODE_STUNT_ARENA, 1},
        {"championship", ONLINE_MODE_CHAMPIONSHIP, true, GAME_MODE_MULTIPLAYER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearOnlineSessionState();
        MakeRoom(c.host, c.onlineMode);
        gRoomRules.mirror = true;
        gOnlineLocal.reverse = true;
        // Both random options are switched on so that the online setup has to turn them off.
        gSession.randomCars = gSession.randomTracks = 1;
        // Every byte gets a junk value, so a field that ApplyOnlineRaceSettings does not fill
        // shows up instead of passing as a lucky zero.
        std::memset(&gRaceSetup, 0x5A, sizeof gRaceSetup);
        ApplyOnlineRaceSettings();
        const RACE_SETUP& s = gRaceSetup;
        EXPECT_EQ(s.gameMode, c.gameMode);
        EXPECT_EQ(gSession.gameMode, c.gameMode);
        EXPECT_EQ(s.randomSeed, kSeed);
        EXPECT_EQ(s.mirror, 1);
        EXPECT_EQ(s.reverse, 1);
        EXPECT_EQ(s.laps, 2);
        EXPECT_EQ(s.pickups, 0);
        EXPECT_EQ(gSession.physicsMode, 1);
        EXPECT_EQ(gSession.levelIndex, Track00());
        EXPECT_EQ(gSession.randomCars + gSession.randomTracks, 0);
        EXPECT_STREQ(s.levelFolder, gLevelTable[Track00()].path);
        EXPECT_EQ(s.entryCount, 3);
        // One human is counted although two entries have the human kind.
        EXPECT_EQ(s.humanCount, 1);
        // This is a roster index and not a player id: the client with id 5 stands second in the
        // roster and gets 1.
        EXPECT_EQ(s.localEntry, c.localEntry);
        const int32_t kinds[] = {GRID_KIND_HUMAN, GRID_KIND_HUMAN, GRID_KIND_CPU};
        // At setup both humans have the local source on either peer. The remote car gets its
        // ApplyRemoteControls only when the race is loaded.
        const int32_t sources[] = {CONTROL_SOURCE_LOCAL, CONTROL_SOURCE_LOCAL, CONTROL_SOURCE_NONE};
        for (int32_t i = 0; i < 3; i++) {
            EXPECT_EQ(s.entries[i].kind, kinds[i]) << i;
            EXPECT_EQ(s.entries[i].gridSlot, i) << i;
            EXPECT_EQ(s.entries[i].controlSource, sources[i]) << i;
            EXPECT_EQ(uint32_t(s.entries[i].rosterId), gRoster[size_t(i)].playerId) << i;
            EXPECT_EQ(s.entries[i].car, gSelectedCar) << i;
            EXPECT_EQ(s.entries[i].name, gRoster[size_t(i)].name) << i;
        }
    }
}

TEST_F(OnlineRaceFlow, RosterSkinsOutsideTheCarsListBecomeTheFirst) {
    // The expected fallbacks below hold only while the car has a single skin, so the test stops
    // here if the fixture's car has more.
    ASSERT_EQ(GetCarSkinCount(gSelectedCar), 1);
    MakeRoom(true);
    gRoster[0].skin = 0;
    gRoster[2].skin = -3;
    ApplyOnlineRaceSettings();
    EXPECT_EQ(gRaceSetup.entries[0].skin, 0);
    EXPECT_EQ(gRaceSetup.entries[1].skin, 0);   // the roster's 5
    EXPECT_EQ(gRaceSetup.entries[2].skin, 0);
    // A car with three skins keeps a skin it has.
    const CAR_SKIN_SET saved = gCarSkins[size_t(gSelectedCar)];
    // Three skins make 0 to 2 valid: Bo's 2 stays, while the bot's 3 is one past the end and
    // becomes 0. The added entries repeat the first image path.
    gCarSkins[size_t(gSelectedCar)].imagePaths.resize(3, saved.imagePaths[0]);
    gRoster[1].skin = 2;
    gRoster[2].skin = 3;
    ApplyOnlineRaceSettings();
    EXPECT_EQ(gRaceSetup.entries[1].skin, 2);
    EXPECT_EQ(gRaceSetup.entries[2].skin, 0);
    // The skin list is global, so it is put back before the race below is loaded and before other
    // tests see it.
    gCarSkins[size_t(gSelectedCar)] = saved;
    // And the one-skin car's race loads with its skin 0.
    gRoster[1].skin = 5;
    LoadOnlineRace();
    EXPECT_EQ(gRaceSetup.entries[1].skin, 0);
}

TEST_F(OnlineRaceFlow, LoadedRaceOnEachPeer) {
    struct Case {
        const char* name;
        bool host;
        bool clientLeft;   // the client left before the race loaded
    };
    const Case cases[] = {{"host", true, false}, {"client", false, false}, {"host, the client left", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearOnlineSessionState();
        // The fake link keeps what earlier cases sent, which would spoil the message counts below.
        link_.sent.clear();
        MakeRoom(c.host);
        // With the only other human gone before the load, there is nobody left to wait for, so the
        // host's race has to start at once.
        if (c.clientLeft) gOnlineDeparted.insert(kClient);
        LoadOnlineRace();
        // A failed ASSERT inside LoadOnlineRace returns only to this point; without the check the
        // loop would go on to use slots that may not be set up.
        if (HasFatalFailure()) return;
        EXPECT_TRUE(gOnlineRaceLoaded);
        EXPECT_EQ(gOnlineStatusText, c.clientLeft ? "Race running" : "Waiting for players to load");
        PLAYER_SLOT* ada = &gPlayerSlots[0];
        PLAYER_SLOT* bo = &gPlayerSlots[1];
        PLAYER_SLOT* bot = &gPlayerSlots[2];
        if (c.host) {
            EXPECT_EQ(ada->readControls, &ReadLocalControls);
            EXPECT_EQ(bo->readControls, &ApplyRemoteControls);
            EXPECT_EQ(bo->body->onFrame, &UpdateRemotePlayerFrame);
            // The bot is driven on the host itself, so it must not wait for controls from the
            // wire; on the client the same bot is a remote car.
            EXPECT_NE(bot->readControls, &ApplyRemoteControls);
            // The host marks itself and its bot as loaded, as no message will come for them. Bo's
            // flag stays clear after the host's own load.
            EXPECT_TRUE(gRoster[0].loaded && gRoster[2].loaded);
            EXPECT_FALSE(gRoster[1].loaded);
            // The race runs at once only when no human still has to load.
            EXPECT_EQ(gOnlineRaceRunning, c.clientLeft);
            EXPECT_EQ(link_.OfKind(MSG_RACE_RUNNING).size(), c.clientLeft ? 1u : 0u);
            EXPECT_TRUE(link_.OfKind(MSG_LOADED).empty());
        } else {
            // The client's own car has its own reader, which takes the input that
            // SendOnlineControls sampled, unlike the host's ReadLocalControls.
            EXPECT_EQ(bo->readControls, &ReadOnlineLocalControls);
            EXPECT_EQ(ada->readControls, &ApplyRemoteControls);
            EXPECT_EQ(bot->readControls, &ApplyRemoteControls);
            EXPECT_EQ(bot->body->onFrame, &UpdateRemotePlayerFrame);
            EXPECT_TRUE(gRoster[1].loaded);
            // A client marks only itself; it does not assume anything about the others.
            EXPECT_FALSE(gRoster[0].loaded || gRoster[2].loaded);
            EXPECT_FALSE(gOnlineRaceRunning);
            EXPECT_EQ(gRaceTimingActive, 0);
            const auto loaded = link_.OfKind(MSG_LOADED);
            ASSERT_EQ(loaded.size(), 1u);
            EXPECT_TRUE(loaded[0].reliable);
            EXPECT_EQ(loaded[0].connection, kHostLink);
            PacketReader reader(loaded[0].bytes);
            // The header comes before the body and has to be read first, or the body's fields
            // would be taken from the wrong bytes.
            ReadOnlineHeader(reader);
            const RaceDigestMessage m = ReadLoadedMessage(reader);
            EXPECT_EQ(m.raceId, 3u);
            EXPECT_EQ(m.trackDigest, ComputeTrackDigest());
        }
        // A player who left before the load still has a slot, but the car is out of play and its
        // body does not collide.
        EXPECT_EQ(bo->outOfPlay, c.clientLeft ? 1 : 0);
        EXPECT_EQ(bo->body->body.bodyCollide == 0, c.clientLeft);
        FreeRace();
    }
}

TEST_F(OnlineRaceFlow, ALoadedRaceStandsUntilTheHostReportsItRunning) {
    MakeRoom(false);
    LoadOnlineRace();
    EXPECT_TRUE(IsOnlineRaceWaiting());
    // The height is what gravity would change if the physics ran during the wait.
    const VECTOR3 at = gPlayerSlots[0].body->body.pos;
    const int32_t countdown = gCountdownMs;
    const uint32_t raceTime = gRaceTimeMs;
    link_.sent.clear();
    StepFrames(10);
    EXPECT_EQ(gCountdownMs, countdown);
    EXPECT_EQ(gRaceTimeMs, raceTime);
    EXPECT_EQ(gPlayerSlots[0].body->body.pos.y, at.y);
    EXPECT_TRUE(link_.OfKind(MSG_OWNER_MOTION).empty());
    // The 3 is the race id that MakeRoom sets, so the message belongs to the loaded race.
    ASSERT_EQ(Dispatch(kHostLink, WriteRaceRunningMessage(3)), "");
    EXPECT_FALSE(IsOnlineRaceWaiting());
    EXPECT_EQ(gRaceTimingActive, 1);
    StepFrames(10);
    // The same ten frames that changed nothing before the message now move the countdown and send
    // the own car's motion.
    EXPECT_NE(gCountdownMs, countdown);
    EXPECT_FALSE(link_.OfKind(MSG_OWNER_MOTION).empty());
}

TEST_F(OnlineRaceFlow, ReceivedControlsDriveARemoteCar) {
    MakeRoom(true);
    LoadOnlineRace();
    PLAYER_SLOT* bo = &gPlayerSlots[1];
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int8_t steer, throttle;
        uint16_t buttons;
    };
    // Stores controls as if they had arrived ageMs ago, with sequence 9 not yet applied. Assigning
    // an empty record first keeps one case's presses out of the next.
    const auto held = [](uint64_t ageMs, uint32_t buttons, uint32_t pending) {
        ReceivedControls& r = gOnlineReceivedControls[kClient];
        r = {};
        r.sequence = 9;
        r.steer = 40;
        r.throttle = -100;
        r.buttons = buttons;
        r.pendingPresses = pending;
        r.receivedMs = gNow - ageMs;
    };
    // The age limit is inclusive: at 500 ms the car still steers 40, at 501 ms everything is zero
    // and even a pending fire press is not applied. Reposition is filtered out whether it is held
    // or pending. On a client the steering and throttle still apply and only the buttons are
    // dropped.
    const Case cases[] = {
        {"fresh", [&] { held(0, CONTROL_HORN, 0); }, 40, -100, CONTROL_HORN},
        {"500 ms old", [&] { held(500, 0, 0); }, 40, -100, 0},
        {"501 ms old stops the car", [&] { held(501, CONTROL_HORN, CONTROL_FIRE); }, 0, 0, 0},
        {"a pending fire press", [&] { held(10, 0, CONTROL_FIRE); }, 40, -100, CONTROL_FIRE},
        {"a held reposition is not applied", [&] { held(10, CONTROL_REPOSITION, CONTROL_REPOSITION); }, 40, -100, 0},
        {"departed", [&] { held(0, CONTROL_HORN, 0); gOnlineDeparted.insert(kClient); }, 0, 0, 0},
        {"nothing received", [] { gOnlineReceivedControls.clear(); }, 0, 0, 0},
        {"on a client no buttons", [&] { held(0, CONTROL_HORN, CONTROL_FIRE); gOnlineIsHost = false; }, 40, -100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases change both globals, the departed list and the host role, so both are reset before
        // each arrange.
        gOnlineDeparted.clear();
        gOnlineIsHost = true;
        c.arrange();
        // Leftover input from an earlier frame: the cases that stop the car must overwrite it with
        // zeros, not just leave the controls alone.
        bo->controls.steer = 7;
        bo->controls.buttons = 0xFFFF;
        bo->controls.previousButtons = CONTROL_FIRE | CONTROL_HORN;
        ApplyRemoteControls(bo);
        EXPECT_EQ(bo->controls.steer, c.steer);
        EXPECT_EQ(bo->controls.throttle, c.throttle);
        EXPECT_EQ(bo->controls.buttons, c.buttons);
        const auto r = gOnlineReceivedControls.find(kClient);
        // A zero steer marks the cases where the car is stopped; the bookkeeping below is checked
        // only where the controls were applied.
        if (r == gOnlineReceivedControls.end() || c.steer == 0) continue;
        EXPECT_EQ(r->second.pendingPresses, 0u);
        EXPECT_EQ(r->second.appliedSequence, 9u);
        // A pending press counts as new: the previous buttons lose it.
        if (c.buttons & CONTROL_FIRE) {
            EXPECT_EQ(bo->controls.previousButtons, CONTROL_HORN);
        }
    }
}

// The press field is a running total, not a flag. Message 1 reports 0 presses and message 3
// reports 1, so the host sees one new press although fire is up in message 3 and message 2 never
// came.
TEST_F(OnlineRaceFlow, AFirePressInALostMessageIsAppliedByTheNext) {
    MakeRoom(true);
    LoadOnlineRace();
    PLAYER_SLOT* bo = &gPlayerSlots[1];
    ASSERT_EQ(Dispatch(kClientLink, Controls(1, 10, 0, 0)), "");
    ApplyRemoteControls(bo);
    EXPECT_EQ(bo->controls.buttons & CONTROL_FIRE, 0);
    // Message 2 (fire held, one press) is lost; message 3 has fire released.
    ASSERT_EQ(Dispatch(kClientLink, Controls(3, 20, 0, 1)), "");
    ApplyRemoteControls(bo);
    EXPECT_EQ(bo->controls.steer, 20);
    EXPECT_EQ(bo->controls.buttons & CONTROL_FIRE, CONTROL_FIRE);
    // Applied once.
    ApplyRemoteControls(bo);
    EXPECT_EQ(bo->controls.buttons & CONTROL_FIRE, 0);
}

TEST_F(OnlineRaceFlow, TheClientSendsItsControlsAndDrivesWhatItSent) {
    MakeRoom(false);
    LoadOnlineRace();
    PLAYER_SLOT* own = &gPlayerSlots[1];
    struct Step {
        uint64_t at;
        uint16_t keys;
        uint8_t fire, horn;
        bool sends;
        uint32_t fires, horns;
    };
    // Messages go out at least 16 ms apart, measured from the last one sent: 1000 sends, 1008 and
    // 1015 do not, 1016 does. Presses are counted on every call, also when nothing is sent. The
    // horn pressed at 1008 and released by 1015 is therefore still reported at 1016 as a total of
    // 1. Fire held from 1000 to 1008 counts once; its release at 1015 makes 1016 a second press.
    const Step steps[] = {
        {1000, 0x4, 1, 0, true, 1, 0},    // steer left, fire
        {1008, 0x4, 1, 1, false, 1, 1},   // fire still held; horn: 8 ms later, no message
        {1015, 0x0, 0, 0, false, 1, 1},
        {1016, 0x8, 1, 0, true, 2, 1},    // a second fire press, 16 ms after the first message
    };
    uint32_t sequence = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        gNow = s.at;
        gLocalInputs[0].buttons = s.keys;
        gLocalInputs[0].actions[0] = s.fire;
        gLocalInputs[0].actions[2] = s.horn;
        own->controls.steer = 33;   // the car's own input stays as it was
        link_.sent.clear();
        SendOnlineControls();
        EXPECT_EQ(own->controls.steer, 33);
        EXPECT_EQ(gOnlinePressCounts.fire, s.fires);
        EXPECT_EQ(gOnlinePressCounts.horn, s.horns);
        const auto sent = link_.OfKind(MSG_CONTROLS);
        ASSERT_EQ(sent.size(), s.sends ? 1u : 0u);
        // Key bit 0x4 is full left, 0x8 full right, and no key centres the wheel.
        const int8_t steer = s.keys == 0x4 ? -127 : s.keys == 0x8 ? 127 : 0;
        if (s.sends) {
            EXPECT_FALSE(sent[0].reliable);
            PacketReader reader(sent[0].bytes);
            ReadOnlineHeader(reader);
            const ControlsMessage m = ReadControlsMessage(reader);
            EXPECT_EQ(m.raceId, 3u);
            // The count goes up only in steps that send, so the two messages carry 1 and 2: the
            // sequence numbers messages, not input samples.
            EXPECT_EQ(m.sequence, ++sequence);
            EXPECT_EQ(m.steer, steer);
            EXPECT_EQ(m.buttons & CONTROL_FIRE, s.fire ? CONTROL_FIRE : 0u);
            EXPECT_EQ(m.firePresses, s.fires);
            EXPECT_EQ(m.hornPresses, s.horns);
        }
        // The own car is driven from what was read, without the fire button.
        ReadOnlineLocalControls(own);
        // This holds in the steps without a message too: at 1015 the keys are up and the car
        // steers 0, although the last message sent said -127.
        EXPECT_EQ(own->controls.steer, steer);
        EXPECT_EQ(own->controls.buttons & CONTROL_FIRE, 0);
        EXPECT_EQ(own->controls.buttons & CONTROL_HORN, s.horn ? CONTROL_HORN : 0);
    }
}

// A host refuses Controls with any bit beside fire, reposition and horn: the
// flip (0x20, the righting key or the auto-righting) drives only the own car.
TEST_F(OnlineRaceFlow, TheFlipButtonStaysWithTheOwnCar) {
    MakeRoom(false);
    LoadOnlineRace();
    PLAYER_SLOT* own = &gPlayerSlots[1];
    gNow = 1000;
    gLocalInputs[0].actions[5] = 1;   // the righting key
    gLocalInputs[0].actions[3] = 1;   // reposition, a bit the host takes
    link_.sent.clear();
    SendOnlineControls();
    const auto sent = link_.OfKind(MSG_CONTROLS);
    ASSERT_EQ(sent.size(), 1u);
    PacketReader reader(sent[0].bytes);
    ReadOnlineHeader(reader);
    const ControlsMessage m = ReadControlsMessage(reader);
    // The whole mask is compared, so a flip bit, or any other stray bit, next to reposition fails
    // the test.
    EXPECT_EQ(m.buttons, uint32_t(CONTROL_REPOSITION));
    ReadOnlineLocalControls(own);
    EXPECT_EQ(own->controls.buttons & CONTROL_FLIP, CONTROL_FLIP);
}

TEST_F(OnlineRaceFlow, MotionAndSnapshotsArePaced) {
    struct Case {
        const char* name;
        bool host;
        uint8_t kind;
        uint64_t spacing;
    };
    const Case cases[] = {{"client motion", false, MSG_OWNER_MOTION, 16}, {"host snapshots", true, MSG_SNAPSHOT, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearOnlineSessionState();
        MakeRoom(c.host);
        LoadOnlineRace();
        // Set by hand, because sending is checked here and not how the race gets going.
        gOnlineRaceRunning = true;
        link_.sent.clear();
        gNow = 2000;
        UpdateOnlineRace();
        // One millisecond short of the spacing: after the send at 2000, the client is tried at
        // 2015 and the host at 2032, and neither may send again.
        gNow = 2000 + c.spacing - 1;
        UpdateOnlineRace();
        EXPECT_EQ(link_.OfKind(c.kind).size(), 1u);
        gNow = 2000 + c.spacing;
        UpdateOnlineRace();
        EXPECT_EQ(link_.OfKind(c.kind).size(), 2u);
        gOnlineRaceRunning = false;
        // Once the race is not running, nothing more goes out, even a full second later when the
        // spacing has long passed.
        UpdateOnlineRace();
        gNow += 1000;
        UpdateOnlineRace();
        EXPECT_EQ(link_.OfKind(c.kind).size(), 2u);
        FreeRace();
    }
}

TEST_F(OnlineRaceFlow, LeavingTheRace) {
    struct Case {
        const char* name;
        bool host, championship;
        bool leaves;
    };
    const Case cases[] = {{"client", false, false, true},
                          {"host", true, false, true},
                          {"client in a running championship", false, true, false},
                          {"host in a running championship", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearOnlineSessionState();
        link_.sent.clear();
        MakeRoom(c.host, c.championship ? ONLINE_MODE_CHAMPIONSHIP : ONLINE_MODE_SINGLE_RACE);
        gOnlineChampionship.started = c.championship;
        // No race is loaded here; the two flags are enough for LeaveOnlineRace.
        gOnlineRaceLoaded = gOnlineRaceRunning = true;
        gRaceEndRequest = 0;
        LeaveOnlineRace();
        // A started championship refuses the leave for host and client alike: no message is sent,
        // no end is requested and the race keeps running.
        EXPECT_EQ(gOnlineLeftRace, c.leaves);
        EXPECT_EQ(gRaceEndRequest, c.leaves ? 1 : 0);
        EXPECT_EQ(gOnlineRaceRunning, !c.leaves);
        // The role decides the message. A client tells the host with LeaveRace and is marked as
        // leaving; the host sends EndRace and is marked as ending the race.
        EXPECT_EQ(link_.OfKind(MSG_LEAVE_RACE).size(), c.leaves && !c.host ? 1u : 0u);
        EXPECT_EQ(link_.OfKind(MSG_END_RACE).size(), c.leaves && c.host ? 1u : 0u);
        EXPECT_EQ(gOnlineLocal.leaving, c.leaves && !c.host);
        EXPECT_EQ(gOnlineRaceEnding, c.leaves && c.host);
    }
    // This fixture's TearDown does not reset the request, so it is cleared here for the tests that
    // follow.
    gRaceEndRequest = 0;
}

// After leaving, the client is back in the lobby while the others may still race. Until EndRace
// arrives, the leaving flag outlasts the return and keeps the client from sending lobby changes.
TEST_F(OnlineRaceFlow, ALeavingClientWaitsForEndRace) {
    MakeRoom(false);
    gOnlineRaceLoaded = gOnlineRaceRunning = true;
    LeaveOnlineRace();
    ASSERT_TRUE(gOnlineLocal.leaving);
    ReturnOnlineRaceToLobby();
    EXPECT_FALSE(gInOnlineRace);
    EXPECT_TRUE(gOnlineLocal.leaving);
    EXPECT_FALSE(gOnlineLeftRace);   // the waiting room was entered
    link_.sent.clear();
    // Both calls are tried while the flag is set, and neither may put anything on the wire.
    SetOnlineReady(true);
    SubmitOnlineCarSelection();
    EXPECT_TRUE(link_.sent.empty());
    ASSERT_EQ(Dispatch(kHostLink, WriteEndRaceMessage()), "");
    EXPECT_FALSE(gOnlineLocal.leaving);
    SetOnlineReady(true);
    // The call that was silent above now sends exactly one message, so the refused attempt did not
    // count as being ready already.
    EXPECT_EQ(link_.OfKind(MSG_READY).size(), 1u);
    gRaceEndRequest = 0;
}

TEST_F(OnlineRaceFlow, TheLobbyReturnDropsWhoDisconnectedAndRefillsBots) {
    MakeRoom(true);
    gRoomRules.playerLimit = 4;
    gOnlineBotsEnabled = true;
    // Ada starts unready, so the check that everyone is ready afterwards shows that the return
    // itself sets it.
    gRoster[0].ready = gRoster[1].ready = false;
    for (RosterEntry& e : gRoster) e.loaded = true;
    gOnlineDepartedInRace = {kClient};
    gOnlineDeparted = {kClient};
    // Bo's connection is gone as well, as it would be after a disconnect during the race.
    gOnlinePeers.clear();
    gOnlineReceivedControls[kClient] = {};
    gOnlineRaceLoaded = gOnlineRaceRunning = true;
    ReturnOnlineRaceToLobby();
    EXPECT_FALSE(gInOnlineRace || gOnlineRaceLoaded || gOnlineRaceRunning);
    // Dropping Bo leaves Ada and one bot, so two more bots are added to reach the player limit of
    // 4. The host keeps the first place.
    ASSERT_EQ(gRoster.size(), 4u);
    EXPECT_EQ(gRoster[0].playerId, 0u);
    for (size_t i = 1; i < gRoster.size(); i++) EXPECT_TRUE(gRoster[i].bot) << i;
    for (const RosterEntry& e : gRoster) {
        EXPECT_TRUE(e.ready) << e.name;
        EXPECT_FALSE(e.loaded) << e.name;
    }
    EXPECT_TRUE(gOnlineDeparted.empty() && gOnlineDepartedInRace.empty() && gOnlineReceivedControls.empty());

    // Bots with no car left to drive leave the humans in the room.
    MakeRoom(true);
    gOnlineBotsEnabled = true;
    const std::vector<uint8_t> installed = gCarInstalled;
    // With every car marked as not installed, no bot can be given one. The return must then report
    // it in the status text and still finish, with Ada and Bo in the room.
    std::fill(gCarInstalled.begin(), gCarInstalled.end(), 0);
    ReturnOnlineRaceToLobby();
    // The list is global, so it is put back right after the call that needs it empty.
    gCarInstalled = installed;
    EXPECT_EQ(gOnlineStatusText, "No AI cars available for this rating");
    EXPECT_EQ(CountOnlineHumans(), 2);
    EXPECT_FALSE(gInOnlineRace);

    // A lost session ends in the reset.
    MakeRoom(true);
    // The host flag and the roster are filled just above, so finding both cleared below comes from
    // the reset.
    gOnlineSessionActive = false;
    ReturnOnlineRaceToLobby();
    EXPECT_TRUE(gRoster.empty());
    EXPECT_FALSE(gOnlineIsHost);
}

TEST_F(OnlineRaceFlow, AClientOnTheResultScreenTakesTheNextStartRace) {
    // The host's next room: four laps, Bo on skin 0.
    MakeRoom(true);
    gRoomRules.laps = 4;
    gRoster[1].skin = 0;
    // Without the bot this room has two players against the client's three, so the roster size
    // tells whether the room was applied.
    gRoster.pop_back();
    // The message is written from the current globals, so it must be made now, before the loop
    // replaces them with the client's own room.
    const PacketWriter room = WriteRoomStateMessage();
    StartRaceMessage start;
    start.raceId = 4;
    start.raceSeed = 77;
    start.trackDigest = ComputeTrackDigest();
    // One digest for each player, in roster order.
    for (const RosterEntry& e : gRoster) start.carDigests.push_back(ComputeCarDigest(e.carFolder));

    struct Case {
        const char* name;
        bool endRace;
        const char* error;
    };
    const Case cases[] = {{"still racing", false, "Unexpected server message"}, {"after EndRace", true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearOnlineSessionState();
        MakeRoom(false);
        gOnlineRaceLoaded = gOnlineRaceRunning = true;
        gRaceEndRequest = 0;
        if (c.endRace) {
            ASSERT_EQ(Dispatch(kHostLink, WriteEndRaceMessage()), "");
        }
        // The room state is accepted in both cases, but during the race it is only held: the
        // client keeps its three-player roster until a StartRace is accepted.
        ASSERT_EQ(Dispatch(kHostLink, room), "");
        EXPECT_EQ(gRoster.size(), 3u);   // not applied during the race
        // The room is the same in both cases; only an EndRace received earlier lets the StartRace
        // through. Without it the message is refused with an error.
        EXPECT_EQ(Dispatch(kHostLink, WriteStartRaceMessage(start)), c.error);
        // A non-empty text means a refusal was expected, so there is no new race to look at.
        if (*c.error) continue;
        EXPECT_TRUE(gInOnlineRace);
        EXPECT_FALSE(gOnlineRaceLoaded || gOnlineRaceRunning);
        EXPECT_EQ(gOnlineRaceId, 4u);
        EXPECT_EQ(gOnlineRaceSeed, 77u);
        // The held room takes effect together with the StartRace: two players and four laps
        // replace three and two.
        EXPECT_EQ(gRoster.size(), 2u);
        EXPECT_EQ(gRoomRules.laps, 4);
        // The finished race is torn down and the new one loaded.
        EXPECT_TRUE(gOnlinePendingRaceSettings);
        // Not the 1 that LeaveOnlineRace sets: this request goes on to the next race and not to
        // the lobby.
        EXPECT_EQ(gRaceEndRequest, 5);
        // The EndRace is used up, so a later StartRace cannot get through on the strength of this
        // one.
        EXPECT_FALSE(gOnlineLocal.endRaceReceived);
    }
    gRaceEndRequest = 0;
}

} // namespace
