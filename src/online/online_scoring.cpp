/*
 * Scores championships and Stunt Arena races on the host. UpdateOnlineScoring first finishes
 * everyone in a Stunt Arena whose time is up, then moves a championship through two phases:
 * ScoreRound waits for the finishes and gives points, ChangeRound waits for the continues and
 * launches the next round or ends the cup. gOnlineRoundScored tells which phase applies. Progress
 * is read from the slots' finish times, where 0 means still racing, and departed players are
 * passed over.
 */
#include "online/online_scoring.h"

#include <algorithm>
#include <cstdlib>

#include "audio/sound_events.h"
#include "frontend/frontend_services.h"
#include "objects/star_pickup.h"
#include "online/car_folders.h"
#include "online/content_digest.h"
#include "online/online_race_flow.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "online/packet_codec.h"
#include "online/race_launch.h"
#include "online/room_roster.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/split_results.h"
#include "replay/replay_screens.h"

namespace {

PLAYER_SLOT* EntrySlot(size_t index) {
    if (index >= size_t(PLAYER_SLOT_COUNT)) return nullptr;
    PLAYER_SLOT* slot = &gPlayerSlots[index];
    return slot->type != PLAYER_NONE && slot->body ? slot : nullptr;
}

// The index must lie inside the roster; callers loop over the roster or get the index from
// IndexOf.
bool Left(size_t index) { return gOnlineDeparted.count(gRoster[index].playerId) != 0; }

// The player's roster index (its slot), -1 when it drives none.
int32_t IndexOf(const PLAYER_SLOT* player) {
    if (!player || player->index < 0 || size_t(player->index) >= gRoster.size()) return -1;
    return player->index;
}

// At least 1, because a finish time of 0 would read as not finished.
uint32_t FinishNow() { return std::max<uint32_t>(gRaceTimeMs, 1); }

bool HostRaceRunning() { return IsOnlineHost() && gInOnlineRace && gOnlineRaceLoaded && gOnlineRaceRunning; }

// Every roster player that has not left has a finish time.
bool EveryoneFinished() {
    // A player who is still here but has no car counts as unfinished. If all have left, the result
    // is true.
    for (size_t i = 0; i < gRoster.size(); i++) {
        if (Left(i)) continue;
        const PLAYER_SLOT* slot = EntrySlot(i);
        if (!slot || slot->finishTimeMs == 0) return false;
    }
    return true;
}

// A cup index outside 0..5 gives 0 rounds.
int32_t CupRounds() {
    const int32_t cup = gRoomRules.cupIndex;
    return cup >= 0 && cup < 6 ? gCups[cup].roundCount : 0;
}

void TimeOutStuntArena() {
    if (gOnlineMode != ONLINE_MODE_STUNT_ARENA || gCountdownMs != 0) return;
    if (GetOnlineStuntTime().remainingSeconds > 0) return;
    // One time for all, so players stopped by the clock tie on finish time and their stars decide
    // the places.
    const uint32_t when = FinishNow();
    for (size_t i = 0; i < gRoster.size(); i++) {
        if (Left(i)) continue;
        PLAYER_SLOT* slot = EntrySlot(i);
        if (slot && slot->finishTimeMs == 0) PlayerFinished(slot, when);
    }
}

// Adds to the totals of earlier rounds. finishPlace counts from 0: third place is 2 and earns 4
// points, and a place outside 0..5 earns none. Setting scored keeps the round from being counted
// twice, and atMs starts the delay that ChangeRound waits for.
void ScoreRound() {
    if (!EveryoneFinished()) return;
    for (size_t i = 0; i < gRoster.size(); i++) {
        if (Left(i)) continue;
        const PLAYER_SLOT* slot = EntrySlot(i);
        if (slot && slot->finishPlace >= 0 && slot->finishPlace < 6)
            gOnlinePoints[gRoster[i].playerId] += kOnlinePointsTable[slot->finishPlace];
    }
    gOnlineRoundScored.scored = true;
    gOnlineRoundScored.atMs = OnlineNowMs();
}

// Bots and departed players are not waited for, so someone who leaves cannot hold up the cup. A
// scripted run skips the wait unless KESTRUNE_TEST_REPLAY is set.
bool EveryHumanContinued() {
    if (IsOnlineTestRun() && !std::getenv("KESTRUNE_TEST_REPLAY")) return true;
    for (size_t i = 0; i < gRoster.size(); i++)
        if (!gRoster[i].bot && !Left(i) && !gOnlineContinued.count(gRoster[i].playerId)) return false;
    return true;
}

// Waits for both the delay and the continues. Rounds count from 0: in a cup of 4, round 3 gives
// next 4, which equals the total and ends the cup.
void ChangeRound() {
    if (OnlineNowMs() - gOnlineRoundScored.atMs < kOnlineRoundContinueDelayMs || !EveryHumanContinued()) return;
    const int32_t next = gOnlineChampionship.round + 1;
    const int32_t total = CupRounds();
    if (next != total) {
        gOnlineChampionship.round = next;
        ApplyChampionshipRoundToRoom();
        if (gRoomRules.cupIndex == ONLINE_CUSTOM_CUP)
            for (RosterEntry& entry : gRoster) {
                if (!entry.bot) continue;
                // The bot's number is its id less kRoomBotIdBase. Its skin returns to 0 because
                // the old index was chosen for the previous car.
                const int32_t car = PickCupBotCars(next, int32_t(entry.playerId - kRoomBotIdBase),
                                                   FindCarByFolderName(entry.carFolder));
                entry.carFolder = GetCarFolderName(car);
                entry.skin = 0;
            }
    }
    // Filled after the room has moved on, so the track digest and car folders describe the coming
    // round. Points and folders follow roster order, departed players included, so a value's
    // position tells whose it is. The closing message of a cup carries a new race id too, but no
    // computed digest.
    NextRoundMessage message;
    message.round = uint32_t(next);
    message.raceId = ++gOnlineRaceId;
    gOnlineRaceSeed = MakeOnlineRaceSeed(OnlineNowMs(), gOnlineRaceId);
    message.raceSeed = gOnlineRaceSeed;
    if (next != total) message.trackDigest = ComputeTrackDigest();
    for (const RosterEntry& entry : gRoster) {
        message.points.push_back(uint32_t(GetOnlineChampionshipPoints(entry.playerId)));
        message.carFolders.push_back(entry.carFolder);
    }
    BroadcastOnlineMessage(WriteNextRoundMessage(message), true);
    if (next == total) {
        // Must be set before LeaveOnlineRace, which returns without effect while the championship
        // still counts as running.
        gOnlineChampionship.finished = true;
        gOnlineRoundScored.scored = false;
        LeaveOnlineRace();
        return;
    }
    LaunchOnlineRace(true);
}

} // namespace

// Counts whole seconds, rounded down: with a limit of 120, a race time of 30999 ms gives 30
// elapsed and 90 remaining. Remaining reaches 0 at 120000 ms and stays there.
OnlineStuntTime GetOnlineStuntTime() {
    OnlineStuntTime t;
    t.elapsedSeconds = int32_t(gRaceTimeMs / 1000);
    t.remainingSeconds = std::max(int32_t(gRoomRules.timeLimitSeconds) - t.elapsedSeconds, 0);
    return t;
}

bool HasOnlineStuntStar(const PLAYER_SLOT* player, int32_t star) {
    if (!player || player->index < 0 || size_t(player->index) >= gOnlineStars.size() || star < 0) return false;
    return gOnlineStars[size_t(player->index)].count(uint32_t(star)) != 0;
}

int32_t GetOnlineStuntStarCount(const PLAYER_SLOT* player) {
    if (!player || player->index < 0 || size_t(player->index) >= gOnlineStars.size()) return 0;
    return int32_t(gOnlineStars[size_t(player->index)].size());
}

// Players with equal stars and no finish between them share a place. Example: A has 5 stars and a
// finish time, B has 5 and is still racing, C has 3; they are placed 1, 2 and 3. With A unfinished
// too, A and B are both 1 and C is still 3.
int32_t GetOnlineStuntPosition(const PLAYER_SLOT* player) {
    int32_t place = 1;
    if (!player) return place;
    const int32_t mine = GetOnlineStuntStarCount(player);
    for (size_t i = 0; i < gRoster.size(); i++) {
        if (Left(i)) continue;
        const PLAYER_SLOT* other = EntrySlot(i);
        if (!other || other == player) continue;
        const int32_t theirs = GetOnlineStuntStarCount(other);
        if (theirs > mine) place++;
        else if (theirs == mine && other->finishTimeMs != 0 &&
                 (player->finishTimeMs == 0 || other->finishTimeMs < player->finishTimeMs))
            place++;
    }
    return place;
}

void CollectOnlineStuntStar(PLAYER_SLOT* player, int32_t star) {
    if (!IsOnlineStuntArenaRace() || !IsOnlineHost() || !gOnlineRaceRunning || gCountdownMs != 0) return;
    if (!player || player->finishTimeMs != 0 || GetOnlineStuntTime().remainingSeconds <= 0) return;
    // The arena's own stars: the count its load created, the same bound the
    // snapshot reader puts on star indexes (the split race's count stays 0).
    if (star < 0 || star >= gStarCount) return;
    const int32_t index = IndexOf(player);
    if (index < 0 || size_t(index) >= gOnlineStars.size() || Left(size_t(index))) return;
    std::set<uint32_t>& stars = gOnlineStars[size_t(index)];
    // The insert fails for a star the player already holds, so touching it again plays no sound
    // and cannot finish the player twice.
    if (!stars.insert(uint32_t(star)).second) return;
    if (player == GetOnlineLocalSlot()) PlaySoundEvent(kOnlineStarSound, 0, nullptr, 22050, 127);
    // The last star finishes the player at the current race time, ahead of the time-out.
    if (int32_t(stars.size()) >= gStarCount) PlayerFinished(player, FinishNow());
}

bool TryOpenOnlineResultMenu() {
    if (!gOnlineSessionActive) return false;
    const PLAYER_SLOT* local = GetOnlineLocalSlot();
    if (!local || local->finishTimeMs == 0) return false;
    // Outside a running championship the local finish is enough; the others may still be racing.
    if (!IsOnlineChampionshipRunning()) {
        OpenResultMenu(nullptr);
        return true;
    }
    if (!EveryoneFinished()) return false;
    OpenResultMenu(ContinueOnlineChampionship);
    return true;
}

void OpenOnlineResultScreen() { OpenResultMenu(nullptr); }

void ContinueOnlineChampionship() {
    // On the host this entry is what EveryHumanContinued looks for; a client's confirmation has to
    // reach the host by message, tied to the race id.
    gOnlineContinued.insert(gOnlineLocal.playerId);
    if (gOnlineIsHost) return;
    SendOnlineMessage(gOnlineHostConnection, WriteContinueChampionshipMessage(gOnlineRaceId), true);
}

void UpdateOnlineScoring() {
    if (!HostRaceRunning()) return;
    TimeOutStuntArena();
    if (gOnlineMode != ONLINE_MODE_CHAMPIONSHIP || gOnlineChampionship.finished) return;
    if (!gOnlineRoundScored.scored) ScoreRound();
    else ChangeRound();
}
