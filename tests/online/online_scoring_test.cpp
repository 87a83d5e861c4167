// The host's scoring of online championships and Stunt Arenas on a loaded
// race of the generated track_00 made to look like a running online race:
// roster entry i drives player slot i; entries 0 ("Ada", the host) and 1
// ("Bo", id 5) are humans, the rest bots. The wire is a fake link and the
// clock a test clock; finishes go through PlayerFinished.
#include "online/online_scoring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fake_net_link.h"
#include "frontend/frontend_services.h"
#include "frontend/screens/custom_cups.h"
#include "level/level_table.h"
#include "objects/star_pickup.h"
#include "online/car_folders.h"
#include "online/content_digest.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/packet_codec.h"
#include "online/room_roster.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"
#include "vehicle/opponent_choice.h"

namespace {

// The link number (31) and the player id (5) differ, so code that took one for the other would not
// find Bo.
constexpr NetConnection kClientLink = 31;
constexpr uint32_t kClient = 5;

// Time stands still unless a test assigns gNow, so a wait can be checked to the millisecond: 4999
// is too early and 5000 is enough.
uint64_t gNow = 0;
uint64_t Now() { return gNow; }

// Fixture of the host's tests. It puts back the cups, clock, mode, star counts and active custom
// cup, which the tests overwrite as plain globals. A test calls LoadRoom first, because that
// clears the session, and then Championship, which fills in the room rules.
class OnlineScoring : public kstest::RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        // The byte count comes from cups_, so the six saved entries cover both cups the tests
        // write, 1 and ONLINE_CUSTOM_CUP.
        std::memcpy(cups_, gCups, sizeof cups_);
        savedClock_ = gOnlineClock;
        savedMode_ = gOnlineMode;
        savedStars_ = gLevelStarCount;
        savedArenaStars_ = gStarCount;
        savedCup_ = gActiveCustomCup;
        gOnlineClock = Now;
        gNow = 90000;
    }
    void TearDown() override {
        // The clear leaves gOnlineMode as it is, which is why the mode needs its own restore
        // below.
        ClearOnlineSessionState();
        std::memcpy(gCups, cups_, sizeof cups_);
        gOnlineClock = savedClock_;
        gOnlineMode = savedMode_;
        gLevelStarCount = savedStars_;
        gStarCount = savedArenaStars_;
        gActiveCustomCup = savedCup_;
        // Scoring sets this to 5 for a next round and to 1 for the end of the race; left standing,
        // it would carry over into the next test.
        gRaceEndRequest = 0;
        RaceFixture::TearDown();
    }

    // A race of `cars` loaded offline, then the running online race of a
    // room of that many entries in the given mode.
    void LoadRoom(int32_t cars, int32_t onlineMode) {
        kstest::RACE_CHOICE choice;
        choice.cars = cars;
        kstest::ChooseRace(choice);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        // A failed ASSERT returns from this helper alone, not from the test that called it, so a
        // caller that must stop has to ask HasFatalFailure.
        ASSERT_EQ(LoadRace(), "");
        ASSERT_EQ(Players().size(), size_t(cars));
        // The roster is filled by push_back below, so a second LoadRoom in the same test would
        // append to the old one: RoundPoints would have 14 entries in its second case instead of
        // 7.
        ClearOnlineSessionState();
        gOnlineSessionActive = gOnlineIsHost = true;
        gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
        gOnlineMode = onlineMode;
        gOnlineRaceId = 8;
        // Keyed by connection, with the player id as the value.
        gOnlinePeers = {{kClientLink, kClient}};
        gRoomRules.track = gLevelTable[Track00()].path;
        for (int32_t i = 0; i < cars; i++) {
            RosterEntry entry;
            // Slot 0 gets id 0, slot 1 gets 5, and bots count up from the base at slot 2, so slot
            // 3 is kRoomBotIdBase + 1.
            entry.playerId = i == 0 ? 0u : i == 1 ? kClient : kRoomBotIdBase + uint32_t(i - 2);
            entry.name = gPlayerSlots[i].playerName;
            entry.carFolder = GetCarFolderName(gPlayerSlots[i].car.carInfoIndex);
            entry.bot = i >= 2;
            entry.loaded = true;
            gRoster.push_back(entry);
        }
        // One empty set per slot; Give and the star checks index this list by slot, so it must be
        // as long as the roster.
        gOnlineStars.assign(size_t(cars), {});
        // With the countdown over and 30 s on the clock, the race counts as under way; a star
        // touched during the countdown would be refused.
        gCountdownMs = 0;
        gRaceTimeMs = 30000;
    }
    // Cup 1 of `rounds` rounds on track_00, at the given round.
    static void Championship(int32_t rounds, int32_t round) {
        gRoomRules.cupIndex = 1;
        gCups[1] = {};
        gCups[1].roundCount = rounds;
        // The lap count grows with the round, 2 for index 0 and 3 for index 1, so a test can tell
        // from the laps which round's settings were applied.
        for (int32_t r = 0; r < rounds; r++) gCups[1].rounds[r] = {Track00(), 2 + r, 0, 0};
        // Started, not finished, at the given zero-based round.
        gOnlineChampionship = {true, false, round};
    }
    static void FinishInOrder(const std::vector<int32_t>& slots) {
        uint32_t t = 40000;
        // t is raised before it is passed on, so the first slot finishes at 41000 ms, the second
        // at 42000 and so on, without ties. Slots not listed go on racing.
        for (int32_t s : slots) PlayerFinished(&gPlayerSlots[s], t += 1000);
    }
    static NextRoundMessage SentNextRound(const kstest::FakeNetLink& link) {
        const auto sent = link.OfKind(MSG_NEXT_ROUND);
        NextRoundMessage m;
        // With no such message, or more than one, the caller gets a default message back.
        if (sent.size() != 1) return m;
        PacketReader r(sent[0].bytes);
        ReadOnlineHeader(r);
        m.round = r.ReadU32();
        m.raceId = r.ReadU32();
        m.raceSeed = r.ReadU32();
        m.trackDigest = r.ReadString(64);
        // No counts are read from the wire: points and car folders follow in roster order, one per
        // entry, so the roster must still have the size it had when the message was sent.
        for (size_t i = 0; i < gRoster.size(); i++) m.points.push_back(r.ReadU32());
        for (size_t i = 0; i < gRoster.size(); i++) m.carFolders.push_back(r.ReadString(240));
        r.ExpectEnd();
        return m;
    }

    // gtest builds a new fixture object for each test, so a test starts with a fresh link and no
    // messages from the one before.
    kstest::FakeNetLink link_;
    CUP cups_[6];
    OnlineClock savedClock_ = nullptr;
    int32_t savedMode_ = 0, savedStars_ = 0, savedArenaStars_ = 0;
    CustomCup savedCup_;
};

TEST_F(OnlineScoring, RoundPoints) {
    struct Case {
        const char* name;
        std::vector<int32_t> finishOrder;   // slots
        std::set<uint32_t> left;            // player ids
        bool scored;
        std::vector<int32_t> points;        // per roster entry
    };
    // Slot 3 is the second bot. When it leaves, slots 4, 5 and 6 move up to the points for fourth
    // to sixth place (3, 2, 1), and slot 3 gets none.
    const uint32_t bot3 = kRoomBotIdBase + 1;
    const Case cases[] = {
        {"seven finishers", {0, 1, 2, 3, 4, 5, 6}, {}, true, {10, 6, 4, 3, 2, 1, 0}},
        {"another order", {6, 5, 4, 3, 2, 1, 0}, {}, true, {0, 1, 2, 3, 4, 6, 10}},
        {"one still racing", {0, 1, 2, 3, 4, 5}, {}, false, {0, 0, 0, 0, 0, 0, 0}},
        {"the one still racing left", {0, 1, 2, 4, 5, 6}, {bot3}, true, {10, 6, 4, 0, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadRoom(7, ONLINE_MODE_CHAMPIONSHIP);
        // Without the race and roster the rest would index slots that were not set up.
        if (HasFatalFailure()) return;
        Championship(3, 0);
        gOnlineDeparted = c.left;
        // Ada starts with 20 points, so a round that replaced the total instead of adding to it
        // would show: a win must give 30, not 10. The others have no entry and read as 0.
        gOnlinePoints = {{0, 20}};
        FinishInOrder(c.finishOrder);
        UpdateOnlineScoring();
        EXPECT_EQ(gOnlineRoundScored.scored, c.scored);
        if (c.scored) {
            EXPECT_EQ(gOnlineRoundScored.atMs, gNow);
        }
        for (size_t i = 0; i < gRoster.size(); i++)
            EXPECT_EQ(GetOnlineChampionshipPoints(gRoster[i].playerId), c.points[i] + (i == 0 ? 20 : 0)) << i;
        // Scored once.
        UpdateOnlineScoring();
        // A second scoring of the same round would give Ada 40 in the first case instead of 30.
        EXPECT_EQ(GetOnlineChampionshipPoints(0), c.points[0] + 20);
        // The next case loads a race of its own, so this one is freed first.
        FreeRace();
    }
}

TEST_F(OnlineScoring, TheNextRoundWaitsFiveSecondsAndBothHumans) {
    LoadRoom(4, ONLINE_MODE_CHAMPIONSHIP);
    Championship(3, 0);
    // Bo wins here, so the finish order differs from the roster order; the points sent must be in
    // roster order, 6 for Ada and 10 for Bo.
    FinishInOrder({1, 0, 2, 3});
    UpdateOnlineScoring();
    ASSERT_TRUE(gOnlineRoundScored.scored);
    const uint64_t scoredAt = gNow;
    struct Step {
        uint64_t after;
        std::set<uint32_t> continued;
        bool next;
    };
    // The first row has both continues but is 1 ms short; the next two have the time but lack one
    // human. The last row repeats the 6000 ms of the row before, so the added continue alone makes
    // the difference. Bots are not waited for.
    const Step steps[] = {
        {4999, {0, kClient}, false},
        {5000, {0}, false},
        {6000, {kClient}, false},
        {6000, {0, kClient}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.after);
        gNow = scoredAt + s.after;
        gOnlineContinued = s.continued;
        UpdateOnlineScoring();
        EXPECT_EQ(link_.OfKind(MSG_NEXT_ROUND).size(), s.next ? 1u : 0u);
    }
    const NextRoundMessage m = SentNextRound(link_);
    EXPECT_EQ(m.round, 1u);
    // LoadRoom set race id 8, and launching a round raises it by one.
    EXPECT_EQ(m.raceId, 9u);
    EXPECT_EQ(gOnlineRaceId, 9u);
    // The clock stands at 96000 here (90000 plus the 6000 of the last step). Its low 32 bits are
    // XORed with a product of the new race id, which wraps at 32 bits because the operands are
    // unsigned.
    EXPECT_EQ(m.raceSeed, uint32_t(gNow) ^ (9u * 0x9E3779B9u));
    EXPECT_EQ(m.trackDigest, ComputeTrackDigest());
    EXPECT_EQ(m.points, (std::vector<uint32_t>{6, 10, 4, 3}));
    for (size_t i = 0; i < gRoster.size(); i++) EXPECT_EQ(m.carFolders[i], gRoster[i].carFolder);
    EXPECT_EQ(gOnlineChampionship.round, 1);
    EXPECT_EQ(gRoomRules.laps, 3);   // round 2's laps
    EXPECT_FALSE(gOnlineChampionship.finished);
    // The next round is launched: the race loads again.
    EXPECT_EQ(gRaceEndRequest, 5);
    EXPECT_TRUE(gOnlinePendingRaceSettings);
    // The score mark and the continues are dropped with the launch; kept, they would count towards
    // the wait after the next round.
    EXPECT_FALSE(gOnlineRoundScored.scored);
    EXPECT_TRUE(gOnlineContinued.empty());
}

TEST_F(OnlineScoring, TheLastRoundEndsTheChampionshipForAll) {
    LoadRoom(3, ONLINE_MODE_CHAMPIONSHIP);
    // Round index 1 of 2 rounds is the last one.
    Championship(2, 1);
    gOnlineDeparted = {kClient};   // who left needs no continue
    FinishInOrder({0, 2});
    UpdateOnlineScoring();
    ASSERT_TRUE(gOnlineRoundScored.scored);
    // Exactly five seconds are enough; the wait does not need to be exceeded.
    gNow += 5000;
    gOnlineContinued = {0};
    UpdateOnlineScoring();
    const NextRoundMessage m = SentNextRound(link_);
    // The message names round 2, one past the last index, and has an empty track digest, while the
    // host's own round stays at 1.
    EXPECT_EQ(m.round, 2u);
    EXPECT_EQ(m.trackDigest, "");
    EXPECT_TRUE(gOnlineChampionship.finished);
    EXPECT_FALSE(gOnlineRoundScored.scored);
    EXPECT_EQ(gOnlineChampionship.round, 1);
    // Everyone's race ends.
    EXPECT_EQ(link_.OfKind(MSG_END_RACE).size(), 1u);
    EXPECT_EQ(gRaceEndRequest, 1);
    EXPECT_FALSE(gOnlineRaceRunning);
    // Nothing more once finished.
    link_.sent.clear();
    // The clock and Ada's continue still stand, so the finished championship is what keeps a
    // second end message from going out.
    UpdateOnlineScoring();
    EXPECT_TRUE(link_.sent.empty());
}

TEST_F(OnlineScoring, CustomChampionshipBotsChangeCarsHumansKeepTheirs) {
    LoadRoom(5, ONLINE_MODE_CHAMPIONSHIP);
    Championship(2, 0);
    gRoomRules.cupIndex = ONLINE_CUSTOM_CUP;
    // The laps and round count come from this copy, while the bots' rating comes from botCategory
    // of the active custom cup, so both have to be set up.
    gCups[ONLINE_CUSTOM_CUP] = gCups[1];
    // Round 2's bots are of the rating of the last installed car.
    int32_t wanted = -1;
    // Walks down from the last car and stops at the first eligible one, which guarantees that at
    // least one car of the wanted rating can be picked.
    for (int32_t car = gCarCount - 1; car >= 0 && wanted < 0; car--)
        if (IsCarRandomEligible(car)) wanted = gCarInfo[car].rating;
    ASSERT_GE(wanted, 0);
    gActiveCustomCup = {};
    gActiveCustomCup.name = "Test";
    gActiveCustomCup.rounds.resize(2);
    gActiveCustomCup.rounds[0].track = gActiveCustomCup.rounds[1].track = "track_00";
    gActiveCustomCup.rounds[1].botCategory = wanted;
    // Any value but 0 serves here: a bot's skin must fall back to 0 with its new car, while a
    // human's must stay 2.
    for (RosterEntry& e : gRoster) e.skin = 2;
    // A copy, because the roster entries are changed in place when the round is launched.
    const std::vector<RosterEntry> before = gRoster;
    FinishInOrder({0, 1, 2, 3, 4});
    UpdateOnlineScoring();
    gNow += 5000;
    gOnlineContinued = {0, kClient};
    UpdateOnlineScoring();
    ASSERT_EQ(link_.OfKind(MSG_NEXT_ROUND).size(), 1u);
    for (size_t i = 0; i < gRoster.size(); i++) {
        SCOPED_TRACE(i);
        if (!gRoster[i].bot) {
            EXPECT_EQ(gRoster[i].carFolder, before[i].carFolder);
            EXPECT_EQ(gRoster[i].skin, 2);
            continue;
        }
        const int32_t car = FindCarByFolderName(gRoster[i].carFolder);
        EXPECT_EQ(gCarInfo[car].rating, wanted);
        // The bot's number is its id less the base, so roster entry 2 is bot 0. The pick is
        // repeated with round index 1 and the car the bot had before, so it must give the same car
        // for the same arguments.
        EXPECT_EQ(car, PickCupBotCars(1, int32_t(gRoster[i].playerId - kRoomBotIdBase),
                                      FindCarByFolderName(before[i].carFolder)));
        EXPECT_EQ(gRoster[i].skin, 0);
    }
    EXPECT_EQ(SentNextRound(link_).carFolders[2], gRoster[2].carFolder);
}

// Adds a three-player Stunt Arena room with four stars and a limit of 120 s to the fixture above.
class OnlineStuntScoring : public OnlineScoring {
protected:
    void SetUp() override {
        OnlineScoring::SetUp();
        LoadRoom(3, ONLINE_MODE_STUNT_ARENA);
        // LoadRoom loads a single race, so the session's game mode has to be changed by hand; with
        // another mode a star is not counted.
        gSession.gameMode = GAME_MODE_STUNT_ARENA;
        // The arena's load created four stars; the split race's count is
        // never filled in an online race.
        gStarCount = 4;
        gLevelStarCount = 0;
        gRoomRules.timeLimitSeconds = 120;
    }
    // Replaces the slot's whole set directly, past CollectOnlineStuntStar, so even a full set does
    // not finish the player.
    static void Give(int32_t slot, std::set<uint32_t> stars) { gOnlineStars[size_t(slot)] = std::move(stars); }
};

TEST_F(OnlineStuntScoring, StarsAreCountedOncePerPlayerWhileTimeRemains) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t star;
        size_t count;   // slot 1's stars afterwards (it held star 0)
    };
    // Bo holds star 0 beforehand, so a count of 2 means the star was taken and 1 that it was
    // refused. Valid star numbers run from 0 to 3, and the limit itself, 120000 ms, is already too
    // late.
    const Case cases[] = {
        {"a new star", [] {}, 2, 2},
        {"the same star again", [] {}, 0, 1},
        {"star -1", [] {}, -1, 1},
        {"star 4 of 4", [] {}, 4, 1},
        {"last second", [] { gRaceTimeMs = 119999; }, 2, 2},
        {"time is up", [] { gRaceTimeMs = 120000; }, 2, 1},
        {"countdown", [] { gCountdownMs = 10; }, 2, 1},
        {"not running", [] { gOnlineRaceRunning = false; }, 2, 1},
        {"a client", [] { gOnlineIsHost = false; }, 2, 1},
        {"not Stunt Arena", [] { gSession.gameMode = GAME_MODE_MULTIPLAYER; }, 2, 1},
        {"the player left", [] { gOnlineDeparted.insert(kClient); }, 2, 1},
        {"the player finished", [] { gPlayerSlots[1].finishTimeMs = 5000; }, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything a row may change is set back first and arrange runs last, so a refusal is due
        // to that row's one change.
        gRaceTimeMs = 30000;
        gCountdownMs = 0;
        gOnlineRaceRunning = gOnlineIsHost = true;
        gSession.gameMode = GAME_MODE_STUNT_ARENA;
        gOnlineDeparted.clear();
        gPlayerSlots[1].finishTimeMs = 0;
        Give(1, {0});
        Give(2, {});
        c.arrange();
        CollectOnlineStuntStar(&gPlayerSlots[1], c.star);
        EXPECT_EQ(gOnlineStars[1].size(), c.count);
        EXPECT_TRUE(gOnlineStars[2].empty());
    }
    // Another player may take the same star.
    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    gOnlineRaceRunning = gOnlineIsHost = true;
    gRaceTimeMs = 30000;
    gCountdownMs = 0;
    gPlayerSlots[1].finishTimeMs = 0;
    gOnlineDeparted.clear();
    // Bo still holds star 0 from the last row; stars are kept per player, so that does not take it
    // away from slot 2.
    CollectOnlineStuntStar(&gPlayerSlots[2], 0);
    EXPECT_TRUE(HasOnlineStuntStar(&gPlayerSlots[2], 0));
    EXPECT_EQ(GetOnlineStuntStarCount(&gPlayerSlots[2]), 1);
    EXPECT_FALSE(HasOnlineStuntStar(&gPlayerSlots[0], 0));
    EXPECT_EQ(GetOnlineStuntStarCount(nullptr), 0);
}

// The bound is the online arena's own star count, whatever the split race's
// count holds.
TEST_F(OnlineStuntScoring, TheArenasOwnStarCountBoundsTheStars) {
    gRaceTimeMs = 30000;
    // The two counts are set apart on purpose: star 2 is out of range for an arena of 2 stars but
    // would pass a bound of 9.
    gStarCount = 2;
    gLevelStarCount = 9;
    CollectOnlineStuntStar(&gPlayerSlots[1], 2);
    EXPECT_EQ(GetOnlineStuntStarCount(&gPlayerSlots[1]), 0);
    CollectOnlineStuntStar(&gPlayerSlots[1], 1);
    EXPECT_TRUE(HasOnlineStuntStar(&gPlayerSlots[1], 1));
    // One star of two does not finish the player yet.
    EXPECT_EQ(gPlayerSlots[1].finishTimeMs, 0u);
    CollectOnlineStuntStar(&gPlayerSlots[1], 0);
    EXPECT_EQ(gPlayerSlots[1].finishTimeMs, 30000u);   // both of the arena's stars
}

TEST_F(OnlineStuntScoring, TheLastStarFinishesThePlayer) {
    Give(2, {0, 1, 3});
    gRaceTimeMs = 61234;
    // The fourth of four stars, so the player finishes at the race time of that moment, 61234 ms.
    CollectOnlineStuntStar(&gPlayerSlots[2], 2);
    EXPECT_EQ(gPlayerSlots[2].finishTimeMs, 61234u);
    EXPECT_EQ(gPlayerSlots[0].finishTimeMs, 0u);
}

TEST_F(OnlineStuntScoring, PlacesByStarsThenFinishTime) {
    struct Case {
        const char* name;
        std::set<uint32_t> stars[3];
        uint32_t finish[3];
        int32_t places[3];
    };
    // More stars win, even against players who have finished. With equal stars the earlier finish
    // wins, and a finish time of 0 means still racing, so it ranks behind 40000 and not ahead of
    // it. Full ties share a place and the next one is skipped: 1, 1, 3.
    const Case cases[] = {
        {"3 and 3 by time, 4 above both while racing", {{0, 1, 2}, {0, 1, 3}, {0, 1, 2, 3}}, {50000, 40000, 0},
         {3, 2, 1}},
        {"equal stars, one finished", {{0}, {1}, {}}, {0, 40000, 0}, {2, 1, 3}},
        {"equal stars, nobody finished", {{0}, {1}, {2}}, {0, 0, 0}, {1, 1, 1}},
        {"equal stars and times", {{0}, {1}, {}}, {40000, 40000, 0}, {1, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t i = 0; i < 3; i++) {
            Give(i, c.stars[i]);
            gPlayerSlots[i].finishTimeMs = c.finish[i];
        }
        for (int32_t i = 0; i < 3; i++) EXPECT_EQ(GetOnlineStuntPosition(&gPlayerSlots[i]), c.places[i]) << i;
    }
    // Who left does not count.
    gOnlineDeparted = {kClient};
    // Bo's four stars would push Ada to second place if players who left were still ranked.
    Give(1, {0, 1, 2, 3});
    Give(0, {});
    gPlayerSlots[0].finishTimeMs = 0;
    EXPECT_EQ(GetOnlineStuntPosition(&gPlayerSlots[0]), 1);   // slot 2 has no star either
    EXPECT_EQ(GetOnlineStuntPosition(nullptr), 1);
}

TEST_F(OnlineStuntScoring, TheTimeOutFinishesEveryoneAtOneTime) {
    gPlayerSlots[0].finishTimeMs = 0;
    gOnlineDeparted = {kClient};
    gRaceTimeMs = 119999;
    UpdateOnlineScoring();
    EXPECT_EQ(gPlayerSlots[0].finishTimeMs, 0u);
    // The race clock moves in steps and may jump past the limit; the finish time is then the
    // clock's 120016 and not the limit's 120000, the same for all who are still in.
    gRaceTimeMs = 120016;
    UpdateOnlineScoring();
    EXPECT_EQ(gPlayerSlots[0].finishTimeMs, 120016u);
    EXPECT_EQ(gPlayerSlots[2].finishTimeMs, 120016u);
    EXPECT_EQ(gPlayerSlots[1].finishTimeMs, 0u);   // left
    const OnlineStuntTime t = GetOnlineStuntTime();
    // Whole seconds: 120016 ms gives 120, and the remaining time stops at 0.
    EXPECT_EQ(t.elapsedSeconds, 120);
    EXPECT_EQ(t.remainingSeconds, 0);
}

TEST_F(OnlineScoring, TheResultMenuOfAChampionshipWaitsForEveryone) {
    LoadRoom(3, ONLINE_MODE_CHAMPIONSHIP);
    Championship(3, 0);
    EXPECT_FALSE(TryOpenOnlineResultMenu());   // the local car still races
    FinishInOrder({0});
    gRaceEndRequest = 0;
    EXPECT_FALSE(TryOpenOnlineResultMenu());   // Bo and the bot race on
    // A player who left is not waited for, so the bot's finish below is the last one needed.
    gOnlineDeparted = {kClient};
    FinishInOrder({2});
    EXPECT_TRUE(TryOpenOnlineResultMenu());

    // Outside a championship the menu opens at once.
    gOnlineMode = ONLINE_MODE_SINGLE_RACE;
    // The bot races again, which would keep the menu shut in a championship.
    gPlayerSlots[2].finishTimeMs = 0;
    EXPECT_TRUE(TryOpenOnlineResultMenu());
    // Without a session or a finished local car it does not open.
    gPlayerSlots[0].finishTimeMs = 0;
    EXPECT_FALSE(TryOpenOnlineResultMenu());
}

TEST_F(OnlineScoring, AContinueIsRecordedAndAClientsGoesToTheHost) {
    LoadRoom(3, ONLINE_MODE_CHAMPIONSHIP);
    ContinueOnlineChampionship();
    // The host is player 0 and records its own continue without a message.
    EXPECT_EQ(gOnlineContinued, std::set<uint32_t>{0});
    EXPECT_TRUE(link_.sent.empty());
    gOnlineContinued.clear();
    // From here the same room is played from Bo's side, with connection 1 leading to the host.
    gOnlineIsHost = false;
    gOnlineLocal.playerId = kClient;
    gOnlineHostConnection = 1;
    ContinueOnlineChampionship();
    EXPECT_TRUE(gOnlineContinued.count(kClient));
    const auto sent = link_.OfKind(MSG_CONTINUE_CHAMPIONSHIP);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].reliable);
    EXPECT_EQ(sent[0].connection, 1u);
    PacketReader r(sent[0].bytes);
    ReadOnlineHeader(r);
    // The message carries the race id, the 8 set by LoadRoom.
    EXPECT_EQ(ReadContinueChampionshipMessage(r), 8u);
}

} // namespace
