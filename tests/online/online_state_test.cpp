/*
 * Checks the shared online session state and the small queries over it: who is host or connected,
 * whether a race or championship runs, which cars a room admits, and how its mode and rules read
 * as text. The tests write the globals directly and then call a query, with no network and no
 * loaded race. The fixture clears the session around each test and restores the mode, room name,
 * cups and custom cup title. A test that replaces anything else, such as the car table, has to put
 * it back itself.
 */
#include "online/online_state.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "frontend/frontend_services.h"
#include "level/level_table.h"
#include "race/race_services.h"
#include "vehicle/car_info.h"

namespace {

class OnlineState : public ::testing::Test {
protected:
    void SetUp() override {
        ClearOnlineSessionState();
        // The mode and room name survive the clear above, so the values saved here are still those
        // from before the test.
        savedMode_ = gOnlineMode;
        savedRoomName_ = gRoomRules.roomName;
        for (int i = 0; i < 6; i++) savedCups_[i] = gCups[i];
        savedTitle_ = gCustomCupTitle;
        // Undoes changes to the level table, such as the display name that RoomRulesTexts writes
        // into it.
        ResetLevelTable();
    }
    void TearDown() override {
        gOnlineMode = savedMode_;
        ClearOnlineSessionState();
        gRoomRules.roomName = savedRoomName_;
        for (int i = 0; i < 6; i++) gCups[i] = savedCups_[i];
        gCustomCupTitle = savedTitle_;
        ResetLevelTable();
    }

private:
    int32_t savedMode_ = 0;
    std::string savedRoomName_;
    CUP savedCups_[6];
    std::wstring savedTitle_;
};

} // namespace

TEST_F(OnlineState, RoomRulesAndLocalRecordStartAtTheirDefaults) {
    // A fresh object, so the defaults are read from the type and not from gRoomRules, whose room
    // name outlives a clear.
    const RoomRules rules;
    EXPECT_EQ(rules.nextPlayerId, 1u);
    EXPECT_EQ(rules.carRating, -1);
    EXPECT_EQ(rules.playerLimit, 8u);
    EXPECT_EQ(rules.cupIndex, 1);
    EXPECT_TRUE(rules.pickups);
    EXPECT_EQ(rules.timeLimitSeconds, 120u);
    EXPECT_EQ(rules.laps, 3);
    EXPECT_FALSE(rules.mirror);
    EXPECT_EQ(rules.handlingMode, 0);
    EXPECT_EQ(rules.roomName, "Kestrune game");
    EXPECT_EQ(rules.track, "");
    const OnlineLocal local;
    EXPECT_EQ(local.playerId, 0u);
    EXPECT_FALSE(local.reverse || local.leaving || local.connected);

    // A cleared session keeps the mode and the room name, and empties the rest.
    gOnlineMode = ONLINE_MODE_BATTLE_TAG;
    gRoomRules.roomName = "Friday";
    gRoomRules.laps = 9;
    gRoster.push_back(RosterEntry{});
    gOnlinePeers[4] = 2;
    gOnlineSessionActive = gInOnlineRace = true;
    ClearOnlineSessionState();
    EXPECT_EQ(gOnlineMode, ONLINE_MODE_BATTLE_TAG);
    EXPECT_EQ(gRoomRules.roomName, "Friday");
    EXPECT_EQ(gRoomRules.laps, 3);
    EXPECT_TRUE(gRoster.empty() && gOnlinePeers.empty());
    EXPECT_FALSE(gOnlineSessionActive || gInOnlineRace);
}

// The flags are switched on one after another and build on each other, so the order of the steps
// matters.
TEST_F(OnlineState, Predicates) {
    EXPECT_FALSE(IsOnlineHost());
    gOnlineIsHost = true;
    EXPECT_FALSE(IsOnlineHost());   // no session
    gOnlineSessionActive = true;
    EXPECT_TRUE(IsOnlineHost() && IsOnlineConnected());
    // A host counts as connected through its session alone; a client also needs its own connected
    // flag.
    gOnlineIsHost = false;
    EXPECT_FALSE(IsOnlineConnected());
    gOnlineLocal.connected = true;
    EXPECT_TRUE(IsOnlineConnected());

    gOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
    EXPECT_FALSE(IsOnlineChampionshipRunning());
    gOnlineChampionship.started = true;
    EXPECT_TRUE(IsOnlineChampionshipRunning());
    gOnlineChampionship.finished = true;
    EXPECT_FALSE(IsOnlineChampionshipRunning());

    // A session is active here but no online race, and that counts as running, as offline play
    // does. Once gInOnlineRace is set, gOnlineRaceRunning decides.
    EXPECT_TRUE(IsOfflineOrOnlineRaceRunning());
    gInOnlineRace = true;
    EXPECT_FALSE(IsOfflineOrOnlineRaceRunning());
    gOnlineRaceRunning = true;
    EXPECT_TRUE(IsOfflineOrOnlineRaceRunning());

    gRoster.assign(3, RosterEntry{});
    gRoster[1].bot = true;
    EXPECT_EQ(CountOnlineHumans(), 2);
    gOnlinePoints[1] = 14;
    EXPECT_EQ(GetOnlineChampionshipPoints(1), 14);
    // An id without points reads as 0.
    EXPECT_EQ(GetOnlineChampionshipPoints(9), 0);
}

TEST_F(OnlineState, CarMatchesRoomRating) {
    CAR_INFO* savedInfo = gCarInfo;
    const int32_t savedCount = gCarCount;
    CAR_INFO cars[2] = {};
    cars[0].rating = 1;
    cars[1].rating = 3;
    // The global points at a local array from here on, so it must be restored before the function
    // returns. The checks are EXPECTs, which do not leave early.
    gCarInfo = cars;
    gCarCount = 2;
    gRoomRules.carRating = 3;
    EXPECT_TRUE(CarMatchesRoomRating(0));   // no session: every car
    gOnlineSessionActive = true;
    EXPECT_FALSE(CarMatchesRoomRating(0));
    EXPECT_TRUE(CarMatchesRoomRating(1));
    // One past the last car; like -1 below it is refused and not looked up.
    EXPECT_FALSE(CarMatchesRoomRating(2));
    EXPECT_FALSE(CarMatchesRoomRating(-1));
    // A room rating of -1 admits any rating.
    gRoomRules.carRating = -1;
    EXPECT_TRUE(CarMatchesRoomRating(0));
    gCarInfo = savedInfo;
    gCarCount = savedCount;
}

TEST_F(OnlineState, ModeNames) {
    gCups[2].roundCount = 4;
    gCups[5].roundCount = 3;
    gCustomCupTitle = L"Dust Bowl";
    // Rounds are stored from 0 and shown from 1, so index 1 of 4 reads "2/4". Cup 5 goes by the
    // custom cup's title, and a finished championship shows "complete" in place of the count.
    struct Case {
        int32_t mode;
        int32_t cup;
        int32_t round;
        bool finished;
        const char* name;
    } cases[] = {
        {0, 1, 0, false, "Single Race"},
        {1, 1, 0, false, "Battle Tag"},
        {2, 1, 0, false, "Stunt Arena"},
        {3, 2, 1, false, "Championship 2/4"},
        {3, 2, 3, true, "Championship complete"},
        {3, 5, 0, false, "Dust Bowl 1/3"},
        {3, 5, 2, true, "Dust Bowl complete"},
    };
    for (const Case& c : cases) {
        gOnlineMode = c.mode;
        gRoomRules.cupIndex = c.cup;
        gOnlineChampionship.round = c.round;
        gOnlineChampionship.finished = c.finished;
        EXPECT_EQ(GetOnlineModeName(), c.name) << c.mode << " cup " << c.cup;
    }
}

TEST_F(OnlineState, RoomRulesTexts) {
    gCups[1].roundCount = 4;
    // Copies at most one character less than the field holds, and wcsncpy fills the rest with
    // zeros, so the name stays terminated.
    std::wcsncpy(gLevelTable[3].displayName, L"Harbour Run", LEVEL_NAME_SIZE - 1);
    // A track is found by path or by folder, and an unknown one is shown as written. Battle Tag
    // leaves out the laps. The championship row relies on cup 1 and round 0, which the cleared
    // session provides.
    struct Case {
        int32_t mode;
        const char* track;
        int32_t laps;
        bool mirror, reverse, pickups;
        const char* text;
    } cases[] = {
        {0, gLevelTable[3].path, 5, false, false, true, "Single Race | Harbour Run  |  5 laps  Pickups"},
        {0, "levels\\made-up", 1, true, true, false, "Single Race | levels\\made-up  |  1 laps  Mirror  Reverse"},
        {1, gLevelTable[3].folder, 3, false, false, true, "Battle Tag | Harbour Run  Pickups"},
        {3, gLevelTable[3].path, 2, true, false, true, "Championship 1/4 | Harbour Run  |  2 laps  Mirror  Pickups"},
    };
    for (const Case& c : cases) {
        gOnlineMode = c.mode;
        gRoomRules.track = c.track;
        gRoomRules.laps = c.laps;
        gRoomRules.mirror = c.mirror;
        // Reverse is read from the local player's record, while mirror and pickups belong to the
        // room.
        gOnlineLocal.reverse = c.reverse;
        gRoomRules.pickups = c.pickups;
        EXPECT_EQ(FormatRoomRulesText(), c.text);
    }
}
