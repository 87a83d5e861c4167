// The lobby operations on a fake wire: a hosted room of "Ada" (car0, id 0)
// in a scratch data folder with three cars (car0 and car1 of rating 1, car2
// of rating 2) and the files of two installed levels (track_00, track_01).
// Each case is an operation and its refusal's exact text (nothing changing)
// or the change it makes; the hosting cases open the real transport inside a
// private network namespace.
#include "online/lobby_operations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_net_link.h"
#include "level/level_table.h"
#include "online/net_transport.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/packet_codec.h"
#include "online/room_roster.h"
#include "private_network.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// Connection numbers on the fake wire: kHost is what a client sees as its host, and kPeer is the
// connection SetUp ties to player 5.
constexpr NetConnection kHost = 1;
constexpr NetConnection kPeer = 31;

uint64_t gFakeNow = 0;
// Stands in for gOnlineClock, so values derived from the time, such as the race seed, can be
// worked out in advance.
uint64_t FakeNow() { return gFakeNow; }

// Gives the text of a std::runtime_error, or an empty string when the body returns normally. Other
// exception types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

RosterEntry Human(uint32_t id, const char* name, const char* car, bool ready = false) {
    RosterEntry entry;
    entry.playerId = id;
    entry.name = name;
    entry.carFolder = car;
    entry.ready = ready;
    return entry;
}

// The rules a refusal must leave as they were.
struct Rules {
    uint32_t limit, time;
    int32_t laps, rating, mode, cup;
    bool bots;
    // Compares member by member, so a field added to the struct is included without further work.
    // It also has to be filled in by CurrentRules, in the same order.
    bool operator==(const Rules&) const = default;
};
// The mode and the bot switch are separate globals, not part of gRoomRules, and are gathered here
// so that one comparison covers them all. The roster, the points and the status text are not
// included.
Rules CurrentRules() {
    return {gRoomRules.playerLimit, gRoomRules.timeLimitSeconds, gRoomRules.laps, gRoomRules.carRating,
            gOnlineMode,           gRoomRules.cupIndex,          gOnlineBotsEnabled};
}

// Puts the globals that the lobby operations work on into a known state and gives them back
// afterwards. gtest calls SetUp and TearDown around each test, and the table tests call them again
// for each row, so both have to work when repeated. Sent packets collect in link_, where tests
// count them by kind.
class OnlineLobby : public ::testing::Test {
protected:
    void SetUp() override {
        // Table cases run SetUp and TearDown again: the globals are saved once.
        if (!saved_) {
            std::memcpy(cups_, gCups, sizeof cups_);
            savedMenu_ = gMenuRaceOptions;
            savedCar_ = gSelectedCar;
            std::memcpy(savedName_, gLocalPlayers[0].name, sizeof savedName_);
            savedMode_ = gOnlineMode;
            savedClock_ = gOnlineClock;
            savedSession_ = gSession;
            saved_ = true;
        }
        // Packet counts start from zero for each table row as well as for each test.
        link_.sent.clear();
        gOnlineClock = FakeNow;
        gFakeNow = 100000;
        ClearOnlineSessionState();
        ResetLevelTable();
        AllocateCarInfo(3);
        InitCarInfoDefaults(3);
        gCarCatalogue.clear();
        for (int32_t car = 0; car < 3; car++) {
            // The catalogue holds paths with backslashes, while the files on disk are written with
            // forward slashes.
            gCarCatalogue.push_back("cars\\car" + std::to_string(car) + "\\parameters.txt");
            data_.write("cars/car" + std::to_string(car) + "/parameters.txt", "car " + std::to_string(car) + "\n");
            // car0 and car1 get rating 1 and car2 gets rating 2. No car has rating 3, which the
            // room option test uses for a rating without cars.
            gCarInfo[car].rating = car < 2 ? 1 : 2;
        }
        gCarInstalled.assign(3, 1);
        for (const char* level : {"track_00", "track_01"})
            for (const char* ext : {"inf", "w", "ncp"})
                data_.write(std::string("levels/") + level + "/" + level + "." + ext, ext);
        // Ada drives car0 and the menu is on level 0 with 3 laps. Tests that expect another value
        // set it after SetUp.
        gSelectedCar = 0;
        std::strcpy(gLocalPlayers[0].name, "Ada");
        gMenuRaceOptions.track = 0;
        gMenuRaceOptions.laps = 3;
        gOnlineMode = ONLINE_MODE_SINGLE_RACE;
        gOnlineSessionActive = gOnlineIsHost = true;
        gRoomRules.track = gLevelTable[0].path;
        // The roster holds only the host, although the peer below is already tied to player 5.
        // Tests that need that player add "Bo" with id 5.
        gRoster = {Human(0, "Ada", "car0", true)};
        gOnlinePeers = {{kPeer, 5}};
    }
    void TearDown() override {
        // Also closes a transport that a hosting or joining test left open, before the globals are
        // put back.
        ResetOnlineSession();
        ClearOnlineSessionState();
        gCarCatalogue.clear();
        gCarInstalled.clear();
        // The defaults are restored while the table still has its cars; only then is it set to
        // hold none.
        InitCarInfoDefaults(gCarCount);
        AllocateCarInfo(0);
        std::memcpy(gCups, cups_, sizeof cups_);
        gMenuRaceOptions = savedMenu_;
        gSelectedCar = savedCar_;
        std::memcpy(gLocalPlayers[0].name, savedName_, sizeof savedName_);
        gOnlineMode = savedMode_;
        gOnlineClock = savedClock_;
        gSession = savedSession_;
    }
    // Turns the hosted room into the view of player 5, "Bo", who sits at roster index 1. With
    // connected false the host has been contacted but has not admitted the player yet. The peers
    // are cleared because they belong to the hosting side.
    void BecomeClient(bool connected) {
        gOnlineIsHost = false;
        gOnlineHostConnection = kHost;
        gOnlineLocal.playerId = 5;
        gOnlineLocal.connected = connected;
        gOnlinePeers.clear();
        gRoster = {Human(0, "Ada", "car0", true), Human(5, "Bo", "car1")};
    }
    // Four humans in the room.
    static void FourHumans() {
        gRoster = {Human(0, "Ada", "car0", true), Human(5, "Bo", "car1"), Human(6, "Cy", "car0"),
                   Human(7, "Di", "car1")};
    }
    // A two-round cup 1 on the given levels.
    static void CupOn(int32_t first, int32_t second) {
        // The second value of each round is its lap count. The 4 and 5 differ from the menu's laps
        // in the tests, which shows where a room's laps came from.
        gCups[1] = {};
        gCups[1].roundCount = 2;
        gCups[1].rounds[0] = {first, 4, 0, 0};
        gCups[1].rounds[1] = {second, 5, 1, 0};
    }

    kstest::ScratchDir data_;
    // Declared after data_ because it needs that path. Members are destroyed in reverse order, so
    // the current directory is restored before the scratch folder object goes.
    kstest::ScopedCurrentDir inData_{data_.path()};
    kstest::FakeNetLink link_;
    CUP cups_[6];
    MENU_RACE_OPTIONS savedMenu_{};
    int32_t savedCar_ = 0;
    char savedName_[sizeof gLocalPlayers[0].name] = {};
    int32_t savedMode_ = 0;
    OnlineClock savedClock_ = nullptr;
    SESSION_STATE savedSession_{};
    // gtest builds a new fixture for each test, so this is false at the first SetUp of a test and
    // true for the repeated ones within it.
    bool saved_ = false;
};

// Covers the values on either side of each limit and the order of the checks. The row with both
// limit 0 and 0 laps must give the player limit text, which shows that the limit is checked first.
// A limit of 17 is refused with that same text, although only one player is connected.
TEST_F(OnlineLobby, RoomOptionsRefusedInOrder) {
    constexpr const char* kLimit = "Player limit cannot be below the connected player count";
    constexpr const char* kInvalid = "Invalid multiplayer options";
    struct Case {
        const char* name;
        int32_t mode;
        bool fourHumans;
        int32_t limit, laps, time, rating;
        const char* error;   // "" accepted
    };
    // The allowed times depend on the mode: 150 seconds is refused in Battle Tag but accepted in
    // Stunt Arena, where 300 is accepted and 330 is not. A rating of -1 passes whatever cars are
    // installed, while 3 is a valid number that fails only because no car has it.
    const Case cases[] = {
        {"limit 3 with 4 humans", ONLINE_MODE_SINGLE_RACE, true, 3, 3, 120, -1, kLimit},
        {"limit 4 with 4 humans", ONLINE_MODE_SINGLE_RACE, true, 4, 3, 120, -1, ""},
        {"limit 0", ONLINE_MODE_SINGLE_RACE, false, 0, 3, 120, -1, kLimit},
        {"limit 17", ONLINE_MODE_SINGLE_RACE, false, 17, 3, 120, -1, kLimit},
        {"limit before laps", ONLINE_MODE_SINGLE_RACE, false, 0, 0, 120, -1, kLimit},
        {"laps 0", ONLINE_MODE_SINGLE_RACE, false, 8, 0, 120, -1, kInvalid},
        {"laps 100", ONLINE_MODE_SINGLE_RACE, false, 8, 100, 120, -1, kInvalid},
        {"laps 99", ONLINE_MODE_SINGLE_RACE, false, 8, 99, 120, -1, ""},
        {"150 s in Battle Tag", ONLINE_MODE_BATTLE_TAG, false, 8, 3, 150, -1, kInvalid},
        {"150 s in Stunt Arena", ONLINE_MODE_STUNT_ARENA, false, 8, 3, 150, -1, ""},
        {"300 s in Stunt Arena", ONLINE_MODE_STUNT_ARENA, false, 8, 3, 300, -1, ""},
        {"330 s in Stunt Arena", ONLINE_MODE_STUNT_ARENA, false, 8, 3, 330, -1, kInvalid},
        {"45 s in Battle Tag", ONLINE_MODE_BATTLE_TAG, false, 8, 3, 45, -1, kInvalid},
        {"45 s in Stunt Arena", ONLINE_MODE_STUNT_ARENA, false, 8, 3, 45, -1, kInvalid},
        {"0 s", ONLINE_MODE_SINGLE_RACE, false, 8, 3, 0, -1, kInvalid},
        {"rating 5", ONLINE_MODE_SINGLE_RACE, false, 8, 3, 120, 5, kInvalid},
        {"rating -2", ONLINE_MODE_SINGLE_RACE, false, 8, 3, 120, -2, kInvalid},
        {"rating 3 has no car", ONLINE_MODE_SINGLE_RACE, false, 8, 3, 120, 3, "No selectable cars in this rating"},
        {"rating 2", ONLINE_MODE_SINGLE_RACE, false, 8, 3, 120, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This loop does not run SetUp again, so each row resets what it depends on: the mode, the
        // rules and the roster.
        gOnlineMode = c.mode;
        gRoomRules = {};
        gRoomRules.track = gLevelTable[0].path;
        // Starts from 2 laps, so the 3 or 99 of an accepted row is a visible change.
        gRoomRules.laps = 2;
        if (c.fourHumans) FourHumans();
        else gRoster = {Human(0, "Ada", "car0", true)};
        // Taken after the row is arranged, so the comparison covers only what the call itself
        // changes.
        const Rules before = CurrentRules();
        EXPECT_EQ(ErrorOf([&] { SetOnlineRoomOptions(c.limit, c.laps, c.time, c.rating); }), c.error);
        if (*c.error) {
            EXPECT_TRUE(CurrentRules() == before);
            continue;
        }
        EXPECT_EQ(gRoomRules.playerLimit, uint32_t(c.limit));
        EXPECT_EQ(gRoomRules.laps, c.laps);
        EXPECT_EQ(gRoomRules.timeLimitSeconds, uint32_t(c.time));
        EXPECT_EQ(gRoomRules.carRating, c.rating);
        // The lap count is copied to the menu too, so the menu and the room agree after the
        // change.
        EXPECT_EQ(gMenuRaceOptions.laps, c.laps);
        EXPECT_EQ(gOnlineStatusText, "Room options updated");
    }
}

// The option calls use values that are valid in themselves, so only the caller's role, the race or
// the absent session can be the reason for a refusal.
TEST_F(OnlineLobby, OnlyTheHostInTheLobbyChangesOptionsAndBots) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> call;
        const char* error;
    };
    // The client in Stunt Arena breaks two rules at once and gets the Stunt Arena text, so the
    // mode is checked before the role. Switching bots off there is allowed.
    const Case cases[] = {
        {"client options", [this] { BecomeClient(true); }, [] { SetOnlineRoomOptions(8, 3, 120, -1); },
         "Only the host can change room options"},
        {"options in a race", [] { gInOnlineRace = true; }, [] { SetOnlineRoomOptions(8, 3, 120, -1); },
         "Only the host can change room options"},
        {"options without a session", [] { gOnlineSessionActive = false; },
         [] { SetOnlineRoomOptions(8, 3, 120, -1); }, "Only the host can change room options"},
        {"client bots", [this] { BecomeClient(true); }, [] { SetOnlineRoomBots(true); },
         "Only the host can change bots"},
        {"bots in a race", [] { gInOnlineRace = true; }, [] { SetOnlineRoomBots(false); },
         "Only the host can change bots"},
        {"bots on in Stunt Arena", [] { gOnlineMode = ONLINE_MODE_STUNT_ARENA; }, [] { SetOnlineRoomBots(true); },
         "Stunt Arena is for human players"},
        {"bots on in Stunt Arena, client", [this] { BecomeClient(true); gOnlineMode = ONLINE_MODE_STUNT_ARENA; },
         [] { SetOnlineRoomBots(true); }, "Stunt Arena is for human players"},
        {"bots off in Stunt Arena", [] { gOnlineMode = ONLINE_MODE_STUNT_ARENA; }, [] { SetOnlineRoomBots(false); },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp once, but each row starts again from the hosted room because
        // the row before it may have made the player a client.
        SetUp();
        c.arrange();
        const Rules before = CurrentRules();
        EXPECT_EQ(ErrorOf(c.call), c.error);
        // Also holds for the accepted row, which switches off bots that were already off.
        EXPECT_TRUE(CurrentRules() == before);
        TearDown();
    }
}

// Sending the values the room already has must have no effect. A change clears the ready flags,
// since players agreed to the earlier rules.
TEST_F(OnlineLobby, OnlyChangedOptionsClearTheReadyFlags) {
    struct Case {
        const char* name;
        int32_t limit, laps, time, rating;
        bool changes;
    };
    const Case cases[] = {
        {"the same four", 8, 3, 120, -1, false},
        {"limit", 7, 3, 120, -1, true},
        {"laps", 8, 4, 120, -1, true},
        {"time", 8, 3, 90, -1, true},
        {"rating", 8, 3, 120, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        gRoster = {Human(0, "Ada", "car0", true), Human(5, "Bo", "car1", true)};
        // These four values match the first row exactly, and each of the other rows differs from
        // them in one value.
        gRoomRules.playerLimit = 8;
        gRoomRules.laps = 3;
        gRoomRules.timeLimitSeconds = 120;
        gRoomRules.carRating = -1;
        ASSERT_EQ(ErrorOf([&] { SetOnlineRoomOptions(c.limit, c.laps, c.time, c.rating); }), "");
        // After a change both flags must be down, the host's included. This differs from a new
        // track choice, which leaves the host ready.
        EXPECT_EQ(gRoster[0].ready || gRoster[1].ready, !c.changes);
        // One room state goes out for a change. Without one nothing is sent, and the status text
        // stays empty too.
        EXPECT_EQ(link_.OfKind(MSG_ROOM_STATE).size(), c.changes ? 1u : 0u);
        EXPECT_EQ(gOnlineStatusText, c.changes ? "Room options updated" : "");
        TearDown();
    }
}

TEST_F(OnlineLobby, GameModeChecks) {
    constexpr const char* kMode = "Invalid online game mode";
    struct Case {
        const char* name;
        int32_t mode, cup;
        std::function<void()> arrange;
        const char* error;
    };
    // The cup index has to lie in 1 to 5 even in modes that are not a championship, as the rows
    // with cup 0 and cup 6 show. Whether the cup has usable rounds and installed tracks matters
    // only in a championship. Level 2 has no files in the scratch folder, so a cup on levels 0 and
    // 2 lacks a track. The last row shows that a mode can be chosen before any session exists.
    const Case cases[] = {
        {"cup 0", ONLINE_MODE_SINGLE_RACE, 0, [] {}, kMode},
        {"cup 0 in a championship", ONLINE_MODE_CHAMPIONSHIP, 0, [] {}, kMode},
        {"cup 6", ONLINE_MODE_BATTLE_TAG, 6, [] {}, kMode},
        {"mode 4", 4, 1, [] {}, kMode},
        {"mode -1", -1, 1, [] {}, kMode},
        {"a client", ONLINE_MODE_SINGLE_RACE, 1, [this] { BecomeClient(true); }, kMode},
        {"during a race", ONLINE_MODE_SINGLE_RACE, 1, [] { gInOnlineRace = true; }, kMode},
        {"empty custom championship", ONLINE_MODE_CHAMPIONSHIP, 5, [] { gCups[5].roundCount = 0; },
         "Select a valid championship first"},
        {"eleven rounds", ONLINE_MODE_CHAMPIONSHIP, 1, [] { gCups[1].roundCount = 11; },
         "Select a valid championship first"},
        {"a round's track missing", ONLINE_MODE_CHAMPIONSHIP, 1, [] { CupOn(0, 2); }, "Missing championship track"},
        {"both tracks installed", ONLINE_MODE_CHAMPIONSHIP, 1, [] { CupOn(0, 1); }, ""},
        {"Stunt Arena", ONLINE_MODE_STUNT_ARENA, 1, [] {}, ""},
        {"Battle Tag without a session", ONLINE_MODE_BATTLE_TAG, 2,
         [] { gOnlineSessionActive = gOnlineIsHost = false; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange();
        // Set after arrange, so that each row leaves single race with the same starting values.
        gOnlineMode = ONLINE_MODE_SINGLE_RACE;
        gRoomRules.cupIndex = 1;
        // 300 seconds, bots on, points and a finished championship are leftovers that an accepted
        // call has to reset and a refused one has to keep.
        gRoomRules.timeLimitSeconds = 300;
        gOnlineBotsEnabled = true;
        gOnlinePoints = {{0, 12}};
        gOnlineChampionship = {true, true, 1};
        gOnlineRoundScored.scored = true;
        const Rules before = CurrentRules();
        EXPECT_EQ(ErrorOf([&] { SetOnlineGameMode(c.mode, c.cup); }), c.error);
        if (*c.error) {
            EXPECT_TRUE(CurrentRules() == before);
            // The points are not part of Rules, so they are checked on their own: a refused call
            // must not wipe the scores.
            EXPECT_EQ(gOnlinePoints.size(), 1u);
        } else {
            EXPECT_EQ(gOnlineMode, c.mode);
            EXPECT_EQ(gRoomRules.cupIndex, c.cup);
            EXPECT_TRUE(gOnlinePoints.empty());
            EXPECT_FALSE(gOnlineChampionship.started || gOnlineChampionship.finished || gOnlineRoundScored.scored);
            EXPECT_EQ(gOnlineChampionship.round, 0);
            // Bots stay as they were, here on, except that choosing Stunt Arena switches them off.
            EXPECT_EQ(gOnlineBotsEnabled, c.mode != ONLINE_MODE_STUNT_ARENA);
            // The time returns to 120 even for Stunt Arena, where the earlier 300 would have been
            // allowed.
            EXPECT_EQ(gRoomRules.timeLimitSeconds, 120u);
        }
        TearDown();
    }
}

TEST_F(OnlineLobby, TrackChoiceKeepsOnlyTheHostAndBotsReady) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t laps, track;   // what the room ends with
        bool pickups, mirror, reverse;
        int32_t handling;
    };
    // A single race takes its values from the menu. The championship row takes the laps and the
    // direction from the cup's second round, giving 5 laps and no reverse against the menu's 7 and
    // reverse. Stunt Arena turns pickups, mirror and reverse off and uses handling mode 1 whatever
    // the session says.
    const Case cases[] = {
        {"single race", ONLINE_MODE_SINGLE_RACE, 7, 1, true, true, true, 2},
        {"championship round 2", ONLINE_MODE_CHAMPIONSHIP, 5, 1, true, true, false, 2},
        {"Stunt Arena", ONLINE_MODE_STUNT_ARENA, 7, 1, false, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        CupOn(0, 1);
        gOnlineMode = c.mode;
        // Rounds count from 0, so this is the cup's second round. It lies on the same level as the
        // menu's track, so the lap count is what tells the two sources apart.
        gOnlineChampionship.round = 1;
        gMenuRaceOptions.track = 1;
        gMenuRaceOptions.laps = 7;
        gMenuRaceOptions.pickups = 1;
        gMenuRaceOptions.mirror = 1;
        gMenuRaceOptions.reverse = 1;
        gSession.physicsMode = 2;
        RosterEntry bot = Human(kRoomBotIdBase, "[BOT] Axle", "car1");
        bot.bot = true;
        // The flags start out the wrong way round, with the host not ready and Bo ready, so both
        // have to change.
        gRoster = {Human(0, "Ada", "car0"), Human(5, "Bo", "car1", true), bot};
        ApplyRoomTrackChoice();
        EXPECT_EQ(gRoomRules.track, std::string(gLevelTable[c.track].path));
        EXPECT_EQ(gRoomRules.laps, c.laps);
        EXPECT_EQ(gRoomRules.pickups, c.pickups);
        EXPECT_EQ(gRoomRules.mirror, c.mirror);
        EXPECT_EQ(gOnlineLocal.reverse, c.reverse);
        EXPECT_EQ(gRoomRules.handlingMode, c.handling);
        // Only the first two entries are read below; the bot's place in the roster is not assumed.
        ASSERT_GE(gRoster.size(), 2u);
        EXPECT_TRUE(gRoster[0].ready);
        EXPECT_FALSE(gRoster[1].ready);
        EXPECT_EQ(link_.OfKind(MSG_ROOM_STATE).size(), 1u);
        TearDown();
    }
}

// A client may choose a car or get ready only once admitted, outside a race and while not leaving.
// The host needs no admission, which is why its rows have connected false.
TEST_F(OnlineLobby, CarChoiceAndReadyNeedAnAdmittedPeerInTheLobby) {
    struct Case {
        const char* name;
        bool host, connected, inRace, leaving;
        bool sends;
    };
    const Case cases[] = {
        {"client connecting", false, false, false, false, false},
        {"client admitted", false, true, false, false, true},
        {"client in a race", false, true, true, false, false},
        {"client leaving", false, true, false, true, false},
        {"host in the lobby", true, false, false, false, true},
        {"host in a race", true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (!c.host) BecomeClient(c.connected);
        gInOnlineRace = c.inRace;
        gOnlineLocal.leaving = c.leaving;
        gSelectedCar = 2;
        // The host changes its own roster entry and sends the whole room, while a client only
        // sends its choice to the host.
        const uint8_t carKind = c.host ? MSG_ROOM_STATE : MSG_CAR_CHOICE;
        SubmitOnlineCarSelection();
        EXPECT_EQ(link_.OfKind(carKind).size(), c.sends ? 1u : 0u);
        if (c.host) {
            EXPECT_EQ(gRoster[0].carFolder, c.sends ? "car2" : "car0");
        }
        // Cleared so that the ready call is counted separately: for the host both calls send the
        // same kind of packet.
        link_.sent.clear();
        // Readiness is judged by the car in the roster, so the entry gets an ordinary installed
        // car whatever the first half left there.
        gRoster[c.host ? 0 : 1].carFolder = "car1";
        SetOnlineReady(true);
        EXPECT_EQ(link_.OfKind(c.host ? MSG_ROOM_STATE : MSG_READY).size(), c.sends ? 1u : 0u);
        TearDown();
    }
}

// Both ways in are checked: choosing a car of the wrong rating, and getting ready with one already
// in the roster.
TEST_F(OnlineLobby, CarsOutsideTheRatingAreNotOffered) {
    gRoomRules.carRating = 1;
    gSelectedCar = 2;   // rating 2
    SubmitOnlineCarSelection();
    EXPECT_EQ(gOnlineStatusText, "Select a car matching the room rating");
    EXPECT_EQ(gRoster[0].carFolder, "car0");
    // Written straight into the roster, past the check in the car selection, so that
    // SetOnlineReady has to refuse it by itself.
    gRoster[0].carFolder = "car2";
    gRoster[0].ready = false;
    SetOnlineReady(true);
    EXPECT_FALSE(gRoster[0].ready);
    EXPECT_TRUE(link_.sent.empty());
}

TEST_F(OnlineLobby, StartRace) {
    // Soft refusals.
    BecomeClient(true);
    EXPECT_FALSE(StartOnlineRace());
    EXPECT_EQ(gOnlineStatusText, "Only the host can start a race.");
    // Called without a TearDown to undo BecomeClient and return to the hosted room.
    SetUp();
    gRoster[0].ready = false;
    EXPECT_FALSE(StartOnlineRace());
    EXPECT_EQ(gOnlineStatusText, "Need a ready player and cars matching the room rating.");
    gRoster[0].ready = true;
    // Ada is ready now, but car0 has rating 1 and the room asks for 2. Both causes share one text.
    gRoomRules.carRating = 2;
    EXPECT_FALSE(StartOnlineRace());
    EXPECT_EQ(gOnlineStatusText, "Need a ready player and cars matching the room rating.");
    EXPECT_FALSE(gInOnlineRace);
    EXPECT_TRUE(link_.sent.empty());

    // A finished championship starts over at round 0 with no points.
    SetUp();
    CupOn(0, 1);
    gOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
    // Started, finished and on round 1, so a start has to go back to the first round instead of
    // continuing.
    gOnlineChampionship = {true, true, 1};
    gOnlinePoints = {{0, 16}, {5, 4}};
    // The second round's level, so that going back to round 0 is visible in the track as well.
    gRoomRules.track = gLevelTable[1].path;
    // Bo is not ready, yet the race starts: one ready player is enough.
    gRoster = {Human(0, "Ada", "car0", true), Human(5, "Bo", "car1")};
    // A flag left from the previous race; it has to be cleared before the new one.
    gRoster[1].loaded = true;
    gOnlineRaceId = 6;
    // Wider than 32 bits on purpose: only the low half, 0x23456789, goes into the seed.
    gFakeNow = 0x123456789ull;
    ASSERT_TRUE(StartOnlineRace());
    EXPECT_EQ(gOnlineChampionship.round, 0);
    EXPECT_TRUE(gOnlineChampionship.started);
    EXPECT_FALSE(gOnlineChampionship.finished);
    // Accepts an emptied table as well as one with zero points for both players.
    EXPECT_TRUE(gOnlinePoints.empty() || (gOnlinePoints[0] == 0 && gOnlinePoints[5] == 0));
    EXPECT_EQ(gRoomRules.track, std::string(gLevelTable[0].path));
    EXPECT_EQ(gRoomRules.laps, 4);
    EXPECT_EQ(gOnlineRaceId, 7u);
    // The race id is raised to 7 before it is used. The product wraps to 0x5384540F in 32 bits,
    // and 0x23456789 XOR that gives 0x70C13386.
    EXPECT_EQ(gOnlineRaceSeed, uint32_t(0x23456789u ^ (7u * 0x9E3779B9u)));
    EXPECT_TRUE(gInOnlineRace);
    EXPECT_FALSE(gRoster[1].loaded);
    const auto starts = link_.OfKind(MSG_START_RACE);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].reliable);
    // Fields have to be read in the order they were written: header, race id, seed, a string that
    // is only stepped over, then a 2 that matches the size of the roster.
    PacketReader reader(starts[0].bytes);
    ASSERT_EQ(ReadOnlineHeader(reader), MSG_START_RACE);
    EXPECT_EQ(reader.ReadU32(), 7u);
    EXPECT_EQ(reader.ReadU32(), gOnlineRaceSeed);
    reader.ReadString(64);
    EXPECT_EQ(reader.ReadU32(), 2u);
    // The room of round 0 went out before the race.
    ASSERT_GE(link_.sent.size(), 2u);
    // Clients need the new track and laps before they are told to start, so the room state has to
    // be the first packet.
    EXPECT_EQ(link_.sent.front().Kind(), MSG_ROOM_STATE);
}

TEST_F(OnlineLobby, JoinRefusesAnAddressWithAPort) {
    gRoster = {Human(0, "Ada", "car0", true), Human(5, "Bo", "car1")};
    EXPECT_EQ(ErrorOf([] { JoinOnlineSession("10.0.0.1:1997"); }),
              "Enter a valid IP address or hostname without a port");
    // The address is refused before the current session is touched, so a mistyped one does not
    // cost the host the room.
    EXPECT_TRUE(gOnlineSessionActive && gOnlineIsHost);
    EXPECT_EQ(gRoster.size(), 2u);
}

TEST_F(OnlineLobby, HostingTwiceResetsTheFirstRoom) {
    KS_IN_PRIVATE_NETWORK([&] {
        // Drops the room made by SetUp, so that hosting starts from no session at all.
        ClearOnlineSessionState();
        gSession.physicsMode = 1;
        ASSERT_EQ(ErrorOf(HostOnlineSession), "");
        EXPECT_TRUE(gNetTransport->IsListening());
        // The first room fills up.
        gRoster.push_back(Human(3, "Bo", "car1"));
        // Each table and flag gets a value that a new room must not have, so anything left over
        // shows up below.
        gOnlinePeers[kPeer] = 3;
        gOnlinePendingHandshakes[40] = 1;
        gOnlinePoints[3] = 10;
        gOnlineDeparted.insert(3);
        gOnlineBotsEnabled = true;
        gOnlineChampionship = {true, false, 2};
        gOnlineLeftRace = true;
        gRoomRules.nextPlayerId = 4;
        gRoomRules.carRating = 2;
        gRoomRules.timeLimitSeconds = 300;

        // Called while the first room is still open, without a reset in between.
        ASSERT_EQ(ErrorOf(HostOnlineSession), "");
        EXPECT_TRUE(gNetTransport->IsListening());
        EXPECT_TRUE(gOnlineSessionActive && gOnlineIsHost);
        ASSERT_EQ(gRoster.size(), 1u);
        EXPECT_EQ(gRoster[0].playerId, 0u);
        EXPECT_EQ(gRoster[0].name, "Ada");
        EXPECT_TRUE(gRoster[0].ready);
        EXPECT_TRUE(gOnlinePeers.empty() && gOnlinePendingHandshakes.empty() && gOnlinePoints.empty());
        EXPECT_TRUE(gOnlineDeparted.empty());
        EXPECT_FALSE(gOnlineBotsEnabled || gOnlineChampionship.started || gOnlineLeftRace);
        EXPECT_EQ(gOnlineChampionship.round, 0);
        // The host takes id 0, so the next player gets 1, not the 4 the old room had reached.
        EXPECT_EQ(gRoomRules.nextPlayerId, 1u);
        EXPECT_EQ(gRoomRules.carRating, -1);
        EXPECT_EQ(gRoomRules.timeLimitSeconds, 120u);
        EXPECT_EQ(gRoomRules.track, std::string(gLevelTable[0].path));
        EXPECT_EQ(gRoomRules.handlingMode, 1);
        // The role is 1 for a host, 2 for a client and 0 without a session.
        EXPECT_EQ(gSession.networkRole, 1);
        EXPECT_EQ(gOnlineStatusText, "Hosting on UDP port 1997");

        // Called inside the private network, where the transport was opened, so that closing can
        // be checked here and is not left to TearDown.
        ResetOnlineSession();
        EXPECT_FALSE(gNetTransport->IsOpen());
        EXPECT_FALSE(gOnlineSessionActive || gOnlineIsHost);
        EXPECT_TRUE(gRoster.empty());
        EXPECT_EQ(gSession.networkRole, 0);
    });
}

TEST_F(OnlineLobby, JoinConnectsAsAClient) {
    KS_IN_PRIVATE_NETWORK([&] {
        ClearOnlineSessionState();
        // Nothing in this test hosts at that address. Joining only begins the connection and
        // returns, so it succeeds without an answer.
        ASSERT_EQ(ErrorOf([] { JoinOnlineSession("127.0.0.1"); }), "");
        EXPECT_TRUE(gOnlineSessionActive);
        EXPECT_FALSE(gOnlineIsHost);
        EXPECT_NE(gOnlineHostConnection, 0u);
        // The connection number exists already, but admission has not happened. This flag is what
        // holds back the car choice and the ready message below.
        EXPECT_FALSE(gOnlineLocal.connected);
        EXPECT_EQ(gSession.networkRole, 2);
        EXPECT_EQ(gOnlineStatusText, "Connecting to 127.0.0.1");
        // Not admitted yet: no car choice, no ready.
        SubmitOnlineCarSelection();
        SetOnlineReady(true);
        EXPECT_TRUE(link_.sent.empty());
        ResetOnlineSession();
        // 0 stands for no connection to a host, so the reset must bring the number back to it.
        EXPECT_EQ(gOnlineHostConnection, 0u);
    });
}

} // namespace
