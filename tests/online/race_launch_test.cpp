// The launch of an online race, the host's start gate and the refusals of a
// client's BotRoster reader (the bot that is added for real needs a loaded
// race: tests/online/race_snapshot_test.cpp). The wire is a fake link.
#include "online/race_launch.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "fake_net_link.h"
#include "online/car_motion.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "online/packet_codec.h"
#include "race/race_clock.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

constexpr NetConnection kClient = 21;

// An empty result means the body came back without a std::runtime_error, so a message that was
// ignored and one that was applied look alike here; callers tell them apart by checking the state
// afterwards. An exception of another type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

RosterEntry Entry(uint32_t id, bool bot, bool loaded) {
    RosterEntry entry;
    entry.playerId = id;
    entry.name = bot ? "Bot" : "Human";
    entry.carFolder = "car0";
    entry.bot = bot;
    entry.loaded = loaded;
    return entry;
}

class OnlineLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        // The values go into saved_ by position, and its six members share one type, so a swapped
        // pair would compile and TearDown would put back the wrong globals.
        saved_ = {gRaceRequested, gRaceEndRequest, gRaceTimingActive, gCountdownMs, gCountdownEndMs, gOnlineMode};
        ClearOnlineSessionState();
        gOnlineIsHost = gOnlineSessionActive = true;
        gOnlineRaceId = 12;
        // Slot 0 is this host, slot 1 the human whose car is still loading, slot 2 a loaded bot.
        // The next bot to be added would therefore take slot 3, which the refusal cases below
        // count on.
        gRoster = {Entry(0, false, true), Entry(7, false, false), Entry(kRoomBot, true, true)};
        gOnlinePeers = {{kClient, 7}};
        AllocateCarInfo(1);
        InitCarInfoDefaults(1);
        // The folder in this path is the car0 that Entry puts into each roster entry, so the
        // roster names a car this peer has in its catalogue.
        gCarCatalogue = {"cars\\car0\\parameters.txt"};
        gCarInstalled.assign(1, 1);
    }
    void TearDown() override {
        ClearOnlineSessionState();
        gCarCatalogue.clear();
        gCarInstalled.clear();
        InitCarInfoDefaults(gCarCount);
        AllocateCarInfo(0);
        gRaceRequested = saved_.requested;
        gRaceEndRequest = saved_.endRequest;
        gRaceTimingActive = saved_.timing;
        gCountdownMs = saved_.countdown;
        gCountdownEndMs = saved_.countdownEnd;
        gOnlineMode = saved_.mode;
    }

    static constexpr uint32_t kRoomBot = 0x40000002u;
    kstest::FakeNetLink link_;
    struct {
        int32_t requested, endRequest, timing, countdown, countdownEnd, mode;
    } saved_{};
};

TEST_F(OnlineLaunch, StartGateWaitsForHumansThatHaveNotLeft) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool starts;
    };
    // Each arrangement starts from the fixture's roster, where player 7 has not loaded and would
    // block the start. The refusals from the fifth row on therefore set that flag first, so that
    // only the named condition can hold the race back.
    const Case cases[] = {
        {"a human still loading", [] {}, false},
        {"that human left", [] { gOnlineDeparted.insert(7); }, true},
        {"every human loaded", [] { gRoster[1].loaded = true; }, true},
        {"an unloaded bot does not count", [] { gRoster[1].loaded = true; gRoster[2].loaded = false; }, true},
        {"this peer has not loaded", [] { gRoster[1].loaded = true; gOnlineRaceLoaded = false; }, false},
        {"already running", [] { gRoster[1].loaded = true; gOnlineRaceRunning = true; }, false},
        {"ending", [] { gRoster[1].loaded = true; gOnlineRaceEnding = true; }, false},
        {"a client", [] { gRoster[1].loaded = true; gOnlineIsHost = false; }, false},
    };
    for (const Case& c : cases) {
        // Arrangements from the row before, such as a departure or a running race, must not reach
        // this one, so the fixture state is built again and the link's sent messages are dropped.
        SetUp();
        gOnlineRaceLoaded = true;
        gRaceTimingActive = 0;
        link_.sent.clear();
        c.arrange();
        // Read before the call because the row that is already running keeps the flag true
        // although no message goes out; without it the check below would expect false.
        const bool wasRunning = gOnlineRaceRunning;
        StartRaceWhenAllLoaded();
        const auto running = link_.OfKind(MSG_RACE_RUNNING);
        EXPECT_EQ(running.size(), c.starts ? 1u : 0u) << c.name;
        EXPECT_EQ(gOnlineRaceRunning, c.starts || wasRunning) << c.name;
        EXPECT_EQ(gRaceTimingActive, c.starts ? 1 : 0) << c.name;
        if (!c.starts) continue;
        EXPECT_TRUE(running[0].reliable);
        EXPECT_EQ(running[0].connection, kClient);
        PacketReader reader(running[0].bytes);
        ReadOnlineHeader(reader);
        EXPECT_EQ(ReadRaceRunningMessage(reader), 12u);
        EXPECT_EQ(gOnlineStatusText, "Race running") << c.name;
        EXPECT_EQ(gCountdownMs, RACE_COUNTDOWN_MS) << c.name;
    }
}

TEST_F(OnlineLaunch, FreshRaceAndNextRound) {
    struct Case {
        bool nextRound;
        int32_t mode;
    };
    // A fresh race drops the departures, requests a race and keeps the loaded flags. The next
    // round keeps the departures, sets the end request, marks settings as pending and clears the
    // loaded flags, so the start gate has to wait for the humans again.
    for (const Case c : {Case{false, ONLINE_MODE_SINGLE_RACE}, Case{true, ONLINE_MODE_CHAMPIONSHIP}}) {
        SetUp();
        gOnlineMode = c.mode;
        gOnlineDeparted = {7};
        gOnlineDepartedInRace = {7};
        gOnlineContinued = {0};
        gOnlineRoundScored = {true, 55};
        gOnlineRaceLoaded = gOnlineRaceRunning = gOnlineRaceEnding = true;
        gOnlineLocal.leaving = true;
        gOnlineLocal.messageSequence = gOnlineLocal.snapshotSequence = 40;
        gOnlineReceivedControls[7].sequence = 3;
        gOnlineRemoteMotion[5].sequence = 9;
        gOnlineBotChangeSeq = 4;
        gOnlineOwnerMotionSeq = 80;
        gRaceRequested = 0;
        gRaceEndRequest = 0;
        for (RosterEntry& entry : gRoster) entry.loaded = true;

        testing::internal::CaptureStderr();
        LaunchOnlineRace(c.nextRound);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ONLINE launch epoch 12\n");

        EXPECT_TRUE(gInOnlineRace);
        EXPECT_FALSE(gOnlineRaceLoaded || gOnlineRaceRunning || gOnlineRaceEnding || gOnlineLocal.leaving);
        EXPECT_TRUE(gOnlineContinued.empty());
        EXPECT_FALSE(gOnlineRoundScored.scored);
        EXPECT_EQ(gOnlineStars.size(), gRoster.size());
        EXPECT_EQ(gOnlineBotChangeSeq, 0u);
        EXPECT_EQ(gOnlineOwnerMotionSeq, 0u);
        EXPECT_TRUE(gOnlineRemoteMotion.empty());
        EXPECT_TRUE(gOnlineReceivedControls.empty());
        EXPECT_EQ(gOnlineLocal.messageSequence, 0u);
        EXPECT_EQ(gOnlineLocal.snapshotSequence, 0u);
        EXPECT_EQ(gOnlineChampionship.started, c.mode == ONLINE_MODE_CHAMPIONSHIP);
        EXPECT_EQ(gOnlineDeparted.size(), c.nextRound ? 1u : 0u);
        EXPECT_EQ(gOnlineDepartedInRace.size(), c.nextRound ? 1u : 0u);
        EXPECT_EQ(gRaceRequested, c.nextRound ? 0 : 1);
        EXPECT_EQ(gRaceEndRequest, c.nextRound ? 5 : 0);
        EXPECT_EQ(gOnlinePendingRaceSettings, c.nextRound);
        for (const RosterEntry& entry : gRoster) EXPECT_EQ(entry.loaded, !c.nextRound);
    }
}

TEST_F(OnlineLaunch, BotRosterRefusals) {
    gOnlineIsHost = false;
    gInOnlineRace = gOnlineRaceLoaded = true;
    // With change 2 taken last, 3 is the sequence that fits. Apart from the first row, the cases
    // use 3 wherever another field is at fault, while 4 and 2 test a gap and a repeat.
    gOnlineBotChangeSeq = 2;
    struct Case {
        const char* name;
        uint32_t raceId, sequence;
        uint8_t operation;
        uint32_t slot;
        bool bot;
        const char* error;
    };
    // The first row carries sequence 9 but gives no error, so the race id is looked at before the
    // sequence. Removing slot 1 is refused although the message calls the entry a bot: this side's
    // roster decides. The last row passes the roster checks and fails when the bot is created, and
    // that too must leave no change recorded.
    const Case cases[] = {
        {"another race", 11, 9, 0, 0, true, ""},
        {"a skipped sequence", 12, 4, 1, 2, true, "Invalid bot roster update"},
        {"a repeated sequence", 12, 2, 1, 2, true, "Invalid bot roster update"},
        {"slot 16", 12, 3, 1, 16, true, "Invalid bot roster update"},
        {"operation 2", 12, 3, 2, 2, true, "Invalid bot roster update"},
        {"remove a human", 12, 3, 1, 1, true, "Cannot remove a human"},
        {"remove beyond the roster", 12, 3, 1, 5, true, "Cannot remove a human"},
        {"add a human", 12, 3, 0, 3, false, "Invalid bot slot"},
        {"add past the end", 12, 3, 0, 4, true, "Invalid bot slot"},
        {"add over a live slot", 12, 3, 0, 2, true, "Invalid bot slot"},
        {"add without a race to join", 12, 3, 0, 3, true, "Cannot create replicated bot"},
    };
    for (const Case& c : cases) {
        BotRosterMessage message;
        message.raceId = c.raceId;
        message.sequence = c.sequence;
        message.operation = c.operation;
        message.slot = c.slot;
        message.entry = Entry(kBotRosterIdBase + c.slot, c.bot, true);
        message.objectId = 900;
        message.motion.orientation.w = 1.0f;
        const PacketWriter writer = WriteBotRosterMessage(message);
        const std::string error = ErrorOf([&] {
            PacketReader reader(writer.Bytes());
            ReadOnlineHeader(reader);
            ReceiveBotRoster(reader);
        });
        EXPECT_EQ(error, c.error) << c.name;
        // A refused message must leave the counter at 2; had it moved to 3, the host's correct
        // change 3 would then be refused as a repeat.
        EXPECT_EQ(gOnlineBotChangeSeq, 2u) << c.name;
        EXPECT_EQ(gRoster.size(), 3u) << c.name;
    }
    // Before the race has loaded the message is not even read.
    gOnlineRaceLoaded = false;
    BotRosterMessage early;
    early.raceId = 12;
    // A loaded client holding change 2 would refuse sequence 40 as a gap, so the empty result
    // shows that the loaded check comes first.
    early.sequence = 40;
    early.operation = 7;
    const PacketWriter writer = WriteBotRosterMessage(early);
    EXPECT_EQ(ErrorOf([&] {
                  PacketReader reader(writer.Bytes());
                  ReadOnlineHeader(reader);
                  ReceiveBotRoster(reader);
              }),
              "");
}

} // namespace
