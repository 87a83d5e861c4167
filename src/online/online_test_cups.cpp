// Scripted online scenarios of the scored modes: a Stunt Arena round with its
// stars, time-out and ranking ("stunt"); a championship played through every
// round, also the custom one (KESTRUNE_TEST_CUSTOM_CUP), ending in the lobby
// ("championship"); and a championship that keeps its room locked across its
// rounds ("championship-locked").
#include <cstdlib>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/screens/custom_cups.h"
#include "objects/objects_services.h"
#include "online/lobby_operations.h"
#include "online/online_scoring.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_mode_support.h"
#include "online/online_test_modes.h"
#include "online/online_test_scenarios.h"
#include "objects/world_object.h"
#include "objects/star_pickup.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "replay/replay_screens.h"
#include "replay/replay_services.h"

using namespace online_modes;

namespace {

constexpr int32_t kStuntLevel = 15;
constexpr uint32_t kStars = 1, kTimeOut = 2, kResults = 4, kLeave = 8, kRoundFinished = 16, kStarted = 32, kReplaySaved = 64;
const char kLockedRefusal[] = "Championship is in progress. Please wait until it has finished.";

uint32_t gClientRefusals = 0;    // championship-locked client: refusals it was closed with
bool gClientRejoined = false;    // championship-locked client: the one reconnection

// The first two players of the last race: the totals are theirs even once a
// side that passed has gone from the room.
struct RacePlayers {
    bool known = false;
    uint32_t ids[2] = {};
};
RacePlayers gRacePlayers;

// At every round's load: its first two players, and on a client of the
// custom championship the round it loaded (the host checks its own with the
// round's finish).
void ChampionshipLoaded() {
    gRacePlayers.known = gRoster.size() >= 2;
    if (gRacePlayers.known) gRacePlayers.ids[0] = gRoster[0].playerId, gRacePlayers.ids[1] = gRoster[1].playerId;
    if (!IsOnlineTestHost() && gRoomRules.cupIndex == ONLINE_CUSTOM_CUP) CheckCustomCupRound(gOnlineChampionship.round);
}

uint64_t LobbyWait() { return IsOnlineTestHost() ? 12000 : 11000; }

void OpenScoredRoom(int32_t mode, int32_t cup) {
    SetOnlineGameMode(mode, cup);
    ApplyRoomTrackChoice();
    SetOnlineReady(true);
}

// --- stunt ------------------------------------------------------------------------------------

void StuntSetUp() {
    gMenuRaceOptions.track = kStuntLevel;
    OpenScoredRoom(ONLINE_MODE_STUNT_ARENA, 1);
}

// Host, at the load: the arena's stars leave the track. The cars drive off
// once the race runs and can meet stars on their way; a star a car touched
// would count beside the fixture's own, which it records itself.
void StuntLoaded() {
    if (!IsOnlineTestHost()) return;
    for (WORLD_OBJECT* object = gObjectList; object; object = object->next)
        if (STAR_DATA* star = GetStarData(object)) star->state = STAR_INACTIVE;
}

// Host: star 0 twice for slot 0, stars 0 and 1 for slot 1, the countdown cleared first.
void CollectFixtureStars(PLAYER_SLOT* first, PLAYER_SLOT* second) {
    gCountdownMs = 0;
    CollectOnlineStuntStar(first, 0);
    CollectOnlineStuntStar(first, 0);
    CollectOnlineStuntStar(second, 0);
    CollectOnlineStuntStar(second, 1);
    if (GetOnlineStuntStarCount(first) != 1 || GetOnlineStuntStarCount(second) != 2)
        FailOnlineTest("Stunt stars are not independent or deduplicated");
}

// Every step counts from the moment this side saw the race running, not from
// its load: the side that loads first stands in the loaded race until the
// other has loaded too, and the stars, the time limit and the finish times
// only move in a running race. The client sees the race run a little after
// the host, so its results check still comes before the host leaves.
void StuntRace() {
    if (!gOnlineTestRace.runningSeen) return;
    const uint64_t t = OnlineTestSinceRunning();
    const bool host = IsOnlineTestHost();
    PLAYER_SLOT* first = SlotCar(0);
    PLAYER_SLOT* second = SlotCar(1);
    if (host && t >= 5500 && OnlineTestOnce(kStars)) {
        if (!IsOnlineStuntArenaRace() || CountLevelStars(gSession.levelIndex) < 2 || RoomRosterHasBot() || !first ||
            !second)
            FailOnlineTest("Invalid online Stunt Arena setup");
        CollectFixtureStars(first, second);
    }
    // The race start moves back by the time limit: the time runs out.
    if (host && t >= 7000 && OnlineTestOnce(kTimeOut)) gRaceStartMs -= int32_t(gRoomRules.timeLimitSeconds) * 1000;
    if (t > 8500 && OnlineTestOnce(kResults) &&
        (!first || !second || GetOnlineStuntStarCount(first) != 1 || GetOnlineStuntStarCount(second) != 2 ||
         first->finishTimeMs == 0 || second->finishTimeMs == 0 || GetOnlineStuntPosition(second) != 1 ||
         !HasOnlineStuntStar(second, 0)))
        FailOnlineTest("Stunt scores, timeout or ranking did not replicate");
    if (host && t >= 9500 && OnlineTestOnce(kLeave)) LeaveOnlineRace();
}

void PassInLobby() { PassOnlineTest(gOnlineTestScenario + " results and lobby progression"); }

// The host passes only once the client has passed and gone: a host that
// left first would disconnect a client still on its way back to the lobby.
bool ClientGone() { return !IsOnlineTestHost() || gOnlinePeers.empty(); }

// A side back from the round without its results check (the race ended
// before it got there) has not seen the scores replicate.
void StuntLobbyPump() {
    if (gOnlineTestRaceCount == 0 || !BackInLobby()) return;
    if (!(gOnlineTestRace.flags & kResults)) FailOnlineTest("Stunt scores, timeout or ranking did not replicate");
    if (OnlineTestSinceRunning() > LobbyWait() && ClientGone()) PassInLobby();
}

// The lobby wait counts from the last round's running moment, as the round's
// own steps do: a side that loaded the last round long before the other one
// would otherwise pass and leave before the other is back.
void ChampionshipLobbyPump() {
    if (gOnlineTestRaceCount == 0 || !BackInLobby() || OnlineTestSinceRunning() <= LobbyWait()) return;
    if (!gOnlineChampionship.finished)
        FailOnlineTest("Championship returned to lobby before the full cup finished");
    const int32_t rounds = gCups[gRoomRules.cupIndex].roundCount;
    if (!gRacePlayers.known || GetOnlineChampionshipPoints(gRacePlayers.ids[0]) != ExpectedChampionshipTotal(rounds, 0) ||
        GetOnlineChampionshipPoints(gRacePlayers.ids[1]) != ExpectedChampionshipTotal(rounds, 1))
        FailOnlineTest("Championship totals lost between rounds");
    if (ClientGone()) PassInLobby();
}

// --- championship -----------------------------------------------------------------------------

void ChampionshipSetUp() {
    if (!std::getenv("KESTRUNE_TEST_CUSTOM_CUP")) return OpenScoredRoom(ONLINE_MODE_CHAMPIONSHIP, 1);
    StartTestCustomCup();
    SetOnlineGameMode(ONLINE_MODE_CHAMPIONSHIP, ONLINE_CUSTOM_CUP);
    SetOnlineRoomBots(true);
    ApplyRoomTrackChoice();
    SetOnlineReady(true);
}

// Host, once a round, 5,500 ms after it saw the round running (a round that
// still waits for a slow loader has not run, and finishes set then come before
// its start): the round loaded is the one the cup names; slot 0 finishes
// first, slot 1 second, the custom championship's bots after them.
void ChampionshipRace() {
    if (!IsOnlineTestHost() || OnlineTestSinceRunning() < 5500 || !OnlineTestOnce(kRoundFinished)) return;
    if (!OnlineTestRacing()) FailOnlineTest("Championship round finished while it was not running");
    const int32_t cup = gRoomRules.cupIndex;
    const int32_t round = gOnlineChampionship.round;
    if (cup < 1 || cup > 5 || round < 0 || round >= gCups[cup].roundCount ||
        gOnlineTestRaceCount != uint32_t(round) + 1 || gSession.levelIndex != gCups[cup].rounds[round].level ||
        gSession.laps != gCups[cup].rounds[round].laps)
        FailOnlineTest("Championship loaded wrong round");
    if (cup == ONLINE_CUSTOM_CUP) CheckCustomCupRound(round);
    uint32_t finish = 60000;
    for (size_t i = 0; i < gRoster.size(); i++) {
        if (PLAYER_SLOT* car = SlotCar(int32_t(i)); car && car->finishTimeMs == 0) PlayerFinished(car, finish);
        finish = i == 0 ? 61000 : i == 1 ? 64000 : finish + 1000;
    }
}

// With KESTRUNE_TEST_REPLAY each side opens its result screen once it has
// finished (as a confirm press does), saves the round's replay there, checks
// the saved file and continues the championship from it: 7,500 ms after this
// side saw the round running, past the host's finishes at 5,500 ms after its own.
void ChampionshipPump() {
    if (std::getenv("KESTRUNE_TEST_REPLAY") && gInOnlineRace && OnlineTestSinceRunning() > 7500) {
        if (!IsResultScreenCurrent()) TryOpenOnlineResultMenu();
        if (IsResultScreenCurrent() && OnlineTestOnce(kReplaySaved))
            for (const char* step : {"ARCHIVE_SAVE", "ARCHIVE_VERIFY_SAVED", "ARCHIVE_CONTINUE"}) RunReplayTests(step);
    }
    ChampionshipLobbyPump();
}

// --- championship-locked ----------------------------------------------------------------------

void LockedSetUp() { OpenScoredRoom(ONLINE_MODE_CHAMPIONSHIP, 1); }

bool LockedClose(const std::string& reason) {
    if (IsOnlineTestHost() || reason != kLockedRefusal) return false;
    gClientRefusals++;
    return true;
}

void LockedPump() {
    if (IsOnlineTestHost()) {
        // The first round starts at once, with nobody else in the room.
        if (gOnlineTestRaceCount == 0 && !gInOnlineRace && OnlineTestOnce(kStarted)) StartOnlineRace();
        if (OnlineTestSinceStart() >= 15000 && gOnlineTestRejections >= 2 && gOnlineChampionship.round == 1)
            PassOnlineTest("championship admission stays locked across direct round transitions");
        return;
    }
    if (gClientRefusals >= 1 && !gClientRejoined && OnlineTestSinceStart() >= 10000) {
        gClientRejoined = true;
        JoinOnlineSession("127.0.0.1");
    }
    if (gClientRefusals >= 2)
        PassOnlineTest("championship rejects joining during race and between rounds with explicit reason");
}

// Host: its own car finishes every round 5,000 ms after the round runs, and
// the next one follows at once. Admission (the pump) keeps the run's clock.
void LockedRace() {
    if (!IsOnlineTestHost() || OnlineTestSinceRunning() <= 5000 || !OnlineTestOnce(kRoundFinished)) return;
    if (!OnlineTestRacing()) FailOnlineTest("Championship round finished while it was not running");
    if (PLAYER_SLOT* own = SlotCar(0); own && own->finishTimeMs == 0) PlayerFinished(own, 60000);
}

} // namespace

const OnlineTestScenario kOnlineTestStunt{"stunt", StuntSetUp, StuntLobbyPump, StuntRace, StuntLoaded, nullptr, false};
const OnlineTestScenario kOnlineTestChampionship{"championship", ChampionshipSetUp, ChampionshipPump, ChampionshipRace,
                                                 ChampionshipLoaded, nullptr, false};
const OnlineTestScenario kOnlineTestChampionshipLocked{"championship-locked", LockedSetUp, LockedPump, LockedRace,
                                                       nullptr, LockedClose, false};
