// Scripted online scenarios of the bot rooms: a room filled with bots of
// which the joining human replaced one, the bots driving ("bots"), and in
// Battle Tag ("bots-battle") the chase fixture, the steal from a finished
// carrier, the natural pick-up of the starting star and the battle AI's
// statistics.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ai/battle_bots.h"
#include "ai/battle_paths.h"
#include "ai/bot_debug.h"
#include "objects/objects_services.h"
#include "online/car_folders.h"
#include "online/lobby_operations.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_mode_support.h"
#include "online/online_test_modes.h"
#include "online/online_test_scenarios.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "vehicle/car_catalogue.h"

using namespace online_modes;

namespace {

// Plays a room that the host fills with bots before a human joins, then checks once, a fixed time
// after the load, that the roster, the cars and the driving came out right on this side. In the
// battle room the host also runs a fixture on every race update, which hands out the star and
// latches what the bots did with it. Needs carries those findings and the environment switches
// into the final verdict on the AI's statistics, which are printed before they are judged.
constexpr uint32_t kChaseFixture = 1, kChecked = 2;

bool gStoleFromFinished = false;
bool gBotTookStartingStar = false;

bool BattleRoom() { return gOnlineTestScenario == "bots-battle"; }

// Unset, empty, non-numeric or out-of-range text gives 4, so "20" yields 4 and not 16. Each copy
// reads its own environment, and CheckRoom compares the replicated roster with this value, so host
// and client must be started with the same one.
uint32_t BotLimit() {
    const char* text = std::getenv("KESTRUNE_TEST_BOT_LIMIT");
    const long limit = text && *text ? std::strtol(text, nullptr, 10) : 4;
    return limit >= 1 && limit <= 16 ? uint32_t(limit) : 4u;
}

// The two switches count as on when the variable exists, even with an empty value.
BattleStatisticsNeeds Needs() {
    BattleStatisticsNeeds needs;
    needs.limit = BotLimit();
    needs.finishedCarrier = std::getenv("KESTRUNE_TEST_FINISHED_CARRIER") != nullptr;
    needs.starStart = std::getenv("KESTRUNE_TEST_STAR_START") != nullptr;
    needs.botTookStartingStar = gBotTookStartingStar;
    return needs;
}

void BotsSetUp() {
    SetOnlineRoomOptions(int32_t(BotLimit()), 3, BattleRoom() ? 120 : 30, 0);
    SetOnlineRoomBots(true);
    // No client has been admitted yet: with a limit of 4 this means the host and three bots, one
    // more bot than CheckRoom expects later.
    if (gRoster.size() != BotLimit() || CountOnlineHumans() != 1) FailOnlineTest("Bots did not fill empty slots");
    SetOnlineReady(true);
}

void CheckRoom() {
    const uint32_t limit = BotLimit();
    if (!gOnlineBotsEnabled || gRoster.size() != limit || CountOnlineHumans() > 2 || gRoomRules.carRating != 0)
        FailOnlineTest("Bot room did not replicate");
    int32_t bots = 0;
    for (size_t i = 0; i < gRoster.size(); i++) {
        const RosterEntry& entry = gRoster[i];
        if (!entry.bot) continue;
        bots++;
        const PLAYER_SLOT* car = SlotCar(int32_t(i));
        const int32_t carIndex = FindCarByFolderName(entry.carFolder);
        // A roster index is also the car's slot. The folder name must lead to the same catalogue
        // index as the car that was loaded, so a roster and a race that disagree fail here.
        if (!car || entry.name.rfind("[BOT] ", 0) != 0 || !IsCarInstalled(carIndex) ||
            !CarMatchesRoomRating(carIndex) || car->car.carInfoIndex != carIndex)
            FailOnlineTest("Invalid bot identity or car");
        // The host drives its bots; a client sees them as the host's cars.
        if (IsOnlineTestHost() && car->type != PLAYER_CPU) FailOnlineTest("Host bot has remote controls instead of AI");
    }
    // This fixes the human count that the test above only bounds: a roster of 4 must hold two
    // bots, hence two humans.
    if (bots != int32_t(limit) - 2) FailOnlineTest("Human did not replace a bot");
}

bool SomeBotMoved() {
    for (size_t i = 0; i < gRoster.size(); i++)
        if (gRoster[i].bot && MovedFromStart(int32_t(i), 100.0f)) return true;
    return false;
}

// Host, bots-battle: the chase fixture once, and the lines that do not end the run.
void RunBattleFixture(const BattleStatisticsNeeds& needs) {
    PLAYER_SLOT* own = SlotCar(0);
    if (!own) FailOnlineTest("Bots did not drive or replicate");
    // OnlineTestOnce has to stay last, because it uses up its bit when called; placed earlier, it
    // would be spent before 1500 ms and the fixture would never run. A starStart run skips the
    // block, since a forced transfer would spoil the natural pick-up it waits for.
    if (!needs.starStart && OnlineTestSinceLoad() > 1500 && OnlineTestOnce(kChaseFixture)) {
        TestBattleChase(*own);
        const int32_t holder = GetBattleStarCarrierSlot();
        PLAYER_SLOT* previous = holder > 0 ? &gPlayerSlots[holder] : nullptr;
        // Slot 0 may already hold the star and then nothing is done. A holder above 0 gives it up,
        // and with no holder (-1) the loose star is used.
        if (holder != 0) GiveBattleStar(previous ? gBattleStarObject : FindActiveStar(), previous, own);
        // With one millisecond left, the countdown is all but over, so the bots face a carrier who
        // has finished.
        if (needs.finishedCarrier) own->battleTimeLeftMs = 1;
    }
    if (needs.finishedCarrier && !gStoleFromFinished && gBotStats.stealsFromFinished > 0) {
        gStoleFromFinished = true;
        PassOnlineTest("bots stole the star from a finished human carrier", false);
    }
    const int32_t holder = GetBattleStarCarrierSlot();
    if (needs.starStart && !gBotTookStartingStar && holder >= 0 && IsRosterBotEntry(holder)) {
        gBotTookStartingStar = true;
        PassOnlineTest("bot collected the active starting star without forced transfer", false);
    }
}

// Cleared at each load so that a finding from an earlier race cannot satisfy this one.
void BotsLoaded() { gStoleFromFinished = gBotTookStartingStar = false; }

void BotsRace() {
    const bool battle = BattleRoom(), host = IsOnlineTestHost();
    if (battle && host) RunBattleFixture(Needs());
    // The client checks 3 s earlier than the host, each counting from its own load.
    const uint64_t wait = battle ? (host ? 42000 : 39000) : (host ? 11000 : 8000);
    if (OnlineTestSinceLoad() < wait || !OnlineTestOnce(kChecked)) return;

    CheckRoom();
    if (battle && host) {
        // Built again because RunBattleFixture may have set gBotTookStartingStar in this same
        // update, after its own copy was made.
        const BattleStatisticsNeeds needs = Needs();
        const BOT_STATS stats = PrintBotDebug();
        std::fputs(FormatBattleAiStatistics(stats, needs.limit).c_str(), stderr);
        std::fflush(stderr);
        const std::string failed = FailedBattleStatistic(stats, needs);
        if (!failed.empty()) FailOnlineTest(failed);
    }
    if (!SomeBotMoved() || (!host && gOnlineTestSnapshots < 20)) FailOnlineTest("Bots did not drive or replicate");
    PassOnlineTest("bot filling, human replacement, rating, AI driving and replication");
}

} // namespace

// The report stops early when a stage shows no activity, so its length depends on the run. With a
// limit of 4 and no escape loops it ends after three lines; a limit of 16 prints the zero and goes
// on.
std::string FormatBattleAiStatistics(const BOT_STATS& s, uint32_t limit) {
    std::string out;
    char line[256];
    const auto add = [&](int written) {
        // snprintf returns the length the full text would have had, so a 300-character line is
        // appended as the 255 that fit. A negative result adds nothing.
        if (written > 0) out.append(line, std::min(size_t(written), sizeof line - 1));
    };
    add(std::snprintf(line, sizeof line,
                      "Battle AI result: %u nodes %u edges %u plans %u chase %u flee %u transfers %u recoveries\n",
                      s.nodes, s.edges, s.plans, s.chasePlans, s.fleePlans, s.transfers, s.recoveries));
    add(std::snprintf(line, sizeof line, "Battle AI travel: chase %.0f, flee %.0f; steals from humans %u\n",
                      double(s.chaseTravel), double(s.fleeTravel), s.stealsFromHumans));
    add(std::snprintf(line, sizeof line,
                      "Battle movement seconds: driving %.1f, braking %.1f, slow %.1f, reversing %.1f\n",
                      double(s.drivingSeconds), double(s.brakingSeconds), double(s.slowSeconds),
                      double(s.reversingSeconds)));
    if (limit != 16 && s.escapeLoops == 0) return out;
    add(std::snprintf(line, sizeof line, "Battle broad escape loops: %u\n", s.escapeLoops));
    add(std::snprintf(line, sizeof line, "Battle retained routes: %u\n", s.retainedRoutes));
    if (s.retainedRoutes == 0 || s.peakPlansPerFrame > 1) return out;
    const double average = s.escapeRoutes ? double(s.escapeLengthSum) / double(s.escapeRoutes) : 0.0;
    add(std::snprintf(line, sizeof line, "Battle deferred plans: %u\n", s.deferredPlans));
    add(std::snprintf(line, sizeof line, "Battle planning peak: %.2f ms/plan, %.2f ms/frame, %u plans/frame\n",
                      double(s.peakPlanMs), double(s.peakFrameMs), s.peakPlansPerFrame));
    add(std::snprintf(line, sizeof line, "Battle escape route average length: %.0f (%u routes)\n", average,
                      s.escapeRoutes));
    add(std::snprintf(line, sizeof line, "Battle drift %.1f seconds, orbit recoveries %u\n", double(s.driftSeconds),
                      s.orbitRecoveries));
    add(std::snprintf(line, sizeof line, "Battle corner assist %.1f, wall braking %.1f, chase boost %.1f seconds\n",
                      double(s.cornerAssistSeconds), double(s.wallBrakingSeconds), double(s.chaseBoostSeconds)));
    add(std::snprintf(line, sizeof line, "Battle route assistance: %.1f seconds\n", double(s.routeAssistSeconds)));
    if (s.routeAssistSeconds <= 0.0f) return out;
    add(std::snprintf(line, sizeof line, "Battle pickups: %u routes, %u collected, %u weapon uses\n", s.pickupRoutes,
                      s.pickupsCollected, s.weaponUses));
    return out;
}

// Returns the first unmet need, or an empty string when all are met, which the caller takes as
// success. The order decides which message is reported, with the general pursuit check last.
std::string FailedBattleStatistic(const BOT_STATS& s, const BattleStatisticsNeeds& needs) {
    const bool full = needs.limit == 16;
    if (full && s.escapeLoops == 0) return "Carriers never chose a broad escape circuit";
    if (s.retainedRoutes == 0) return "Battle bots never retained a route";
    if (s.peakPlansPerFrame > 1) return "Battle bots ran simultaneous full route searches";
    if (s.routeAssistSeconds <= 0.0f) return "Battle route assistance never activated";
    if (needs.finishedCarrier && s.stealsFromFinished == 0)
        return "Bots abandoned the star carrier after their countdown expired";
    if (full && (s.pickupRoutes == 0 || s.pickupsCollected == 0 || s.weaponUses == 0))
        return "Battle bots did not seek, collect and consume pickups";
    if (needs.starStart && !needs.botTookStartingStar) return "Bots did not collect the active star naturally at match start";
    // Recoveries are not required with starStart, where the chase fixture does not run.
    if (s.nodes == 0 || s.edges == 0 || s.chasePlans == 0 || s.fleePlans == 0 || s.transfers == 0 ||
        (!needs.starStart && s.recoveries == 0) || s.chaseTravel < 500.0f || s.fleeTravel < 500.0f)
        return "Battle bots did not pursue the human star carrier, steal the star and evade";
    return "";
}

const OnlineTestScenario kOnlineTestBots{"bots", BotsSetUp, nullptr, BotsRace, BotsLoaded, nullptr, false};
// Shares its hooks with "bots"; BattleRoom tells the two apart by comparing gOnlineTestScenario
// with this name, so both spellings must change together.
const OnlineTestScenario kOnlineTestBotsBattle{"bots-battle", BotsSetUp, nullptr, BotsRace, BotsLoaded, nullptr, false};
