// The scored modes of the scripted online run: a Stunt Arena round with its
// stars, time-out and ranking (stunt), and a championship played through
// every round (championship, also the custom one), each ending in the lobby.
#include <cstdlib>
#include <string>

#include "frontend/frontend_services.h"
#include "objects/objects_services.h"
#include "online/online_scoring.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test_mode_support.h"
#include "online/online_test_modes.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/session_state.h"

using namespace online_modes;

namespace {

bool BackInLobby() { return !gInOnlineRace && gSession.gameMode == GAME_MODE_FRONTEND && !gOnlineLocal.leaving; }

bool CustomCup() { return std::getenv("KESTRUNE_TEST_CUSTOM_CUP") != nullptr; }

// Host: the stars of the fixture, the counts they must give.
void CollectFixtureStars(PLAYER_SLOT* first, PLAYER_SLOT* second) {
    gCountdownMs = 0;
    CollectOnlineStuntStar(first, 0);
    CollectOnlineStuntStar(first, 0);
    CollectOnlineStuntStar(second, 0);
    CollectOnlineStuntStar(second, 1);
    if (GetOnlineStuntStarCount(first) != 1 || GetOnlineStuntStarCount(second) != 2)
        Fail("Stunt stars are not independent or deduplicated");
}

// Host: the players finish this round, slot 0 first, slot 1 second, the
// custom championship's bots after them.
void FinishRound() {
    const int32_t cup = gRoomRules.cupIndex;
    const int32_t round = gOnlineChampionship.round;
    const CUP_ROUND& expected = gCups[cup].rounds[round];
    if (cup < 0 || cup > 5 || round < 0 || round >= gCups[cup].roundCount)
        Fail("Championship loaded wrong round");
    if (gSession.levelIndex != expected.level || gSession.laps != expected.laps) Fail("Championship loaded wrong round");
    if (cup == ONLINE_CUSTOM_CUP) CheckCustomCupRound(round);
    uint32_t finish = 60000;
    for (size_t i = 0; i < gRoster.size(); i++) {
        PLAYER_SLOT* car = SlotCar(int32_t(i));
        if (car && car->finishTimeMs == 0) PlayerFinished(car, finish);
        finish = i == 0 ? 61000 : i == 1 ? 64000 : finish + 1000;
    }
}

} // namespace

std::string CheckStuntRace(const OnlineModeTick& tick) {
    PLAYER_SLOT* first = SlotCar(0);
    PLAYER_SLOT* second = SlotCar(1);
    if (tick.host && tick.sinceLoadMs >= 5500 && !Once("stunt stars")) {
        if (!IsOnlineStuntArenaRace() || CountLevelStars(gSession.levelIndex) < 2 || RoomRosterHasBot() || !first ||
            !second)
            Fail("Invalid online Stunt Arena setup");
        CollectFixtureStars(first, second);
    }
    if (tick.host && tick.sinceLoadMs >= 7000 && !Once("stunt time out"))
        gRaceStartMs -= int32_t(gRoomRules.timeLimitSeconds) * 1000;
    if (tick.sinceLoadMs > 8500 && !Once("stunt results")) {
        if (!first || !second || GetOnlineStuntStarCount(first) != 1 || GetOnlineStuntStarCount(second) != 2 ||
            first->finishTimeMs == 0 || second->finishTimeMs == 0 || GetOnlineStuntPosition(second) != 1 ||
            !HasOnlineStuntStar(second, 0))
            Fail("Stunt scores, timeout or ranking did not replicate");
    }
    if (tick.host && tick.sinceLoadMs >= 9500 && !Once("stunt leave")) LeaveOnlineRace();
    return "";
}

std::string CheckChampionshipRace(const OnlineModeTick& tick) {
    if (!tick.host || tick.sinceLoadMs < 5500 || Once("round finish")) return "";
    if (tick.raceCount != uint32_t(gOnlineChampionship.round) + 1) Fail("Championship loaded wrong round");
    FinishRound();
    return "";
}

std::string CheckRoundLobby(const OnlineModeTick& tick) {
    if (!BackInLobby() || tick.sinceLoadMs <= (tick.host ? 12000u : 11000u)) return "";
    if (tick.scenario == "championship") {
        if (!gOnlineChampionship.finished) Fail("Championship returned to lobby before the full cup finished");
        const int32_t rounds = gCups[gRoomRules.cupIndex].roundCount;
        if (gRoster.size() < 2 || GetOnlineChampionshipPoints(gRoster[0].playerId) != ExpectedChampionshipTotal(rounds, 0) ||
            GetOnlineChampionshipPoints(gRoster[1].playerId) != ExpectedChampionshipTotal(rounds, 1))
            Fail("Championship totals lost between rounds");
    }
    return "PASS online: " + tick.scenario + " results and lobby progression\n";
}
