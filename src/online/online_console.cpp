// The console's two actions in an online race (declared in
// online/online_services.h): a pickup for the local car, granted by the host
// at once or asked of it by a client, and the debug host's bots added to or
// taken out of the running race and announced to every client.
#include <cstdio>
#include <string>

#include "ai/ai_services.h"
#include "devtools/race_debug_tools.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "online/car_folders.h"
#include "online/car_motion.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "online/packet_codec.h"
#include "online/room_roster.h"
#include "physics/player_slots.h"
#include "race/race_services.h"

namespace {

constexpr int32_t kMostBotsAtOnce = 16;
constexpr size_t kLastBotIndex = 29;
const char kBotChangeRefusal[] = "[WARNING] Bot changes require a running debug host.\n";

void PrintLine(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

bool RaceReadyHere() { return gInOnlineRace && gOnlineRaceLoaded && gOnlineRaceRunning && !gOnlineRaceEnding; }

// A roster bot whose slot an earlier removal detached, else the place after
// the roster while the room has one; -1 when the room is full.
int32_t ChooseBotIndex() {
    for (size_t i = 0; i < gRoster.size() && i <= kLastBotIndex; i++)
        if (gRoster[i].bot && IsCarSlotDetached(int32_t(i))) return int32_t(i);
    if (gRoster.size() < gRoomRules.playerLimit) return int32_t(gRoster.size());
    return -1;
}

int32_t LocalCarIndex() {
    const PLAYER_SLOT* local = GetOnlineLocalSlot();
    return local ? local->car.carInfoIndex : gSelectedCar;
}

// False when adding stops.
bool AddOneBot() {
    const int32_t index = ChooseBotIndex();
    if (index < 0) {
        PrintLine("Room car limit reached.\n");
        return false;
    }
    PLAYER_SLOT* bot = AddDebugBot(LocalCarIndex(), index);
    if (!bot || !bot->body) {
        PrintLine("No free car slots.\n");
        return false;
    }
    RosterEntry entry;
    entry.playerId = kBotRosterIdBase + uint32_t(index);
    entry.name = MakePrintableName(bot->playerName, kRosterNameLimit);
    entry.carFolder = GetCarFolderName(bot->car.carInfoIndex);
    entry.skin = 0;
    entry.ready = entry.loaded = entry.bot = true;
    if (size_t(index) < gRoster.size()) gRoster[size_t(index)] = entry;
    else gRoster.push_back(entry);
    bot->rosterId = int32_t(entry.playerId);
    gOnlineDeparted.erase(entry.playerId);
    gOnlineReceivedControls.erase(entry.playerId);
    gOnlineRemoteMotion.erase(uint32_t(bot->body->id));

    BotRosterMessage message;
    message.raceId = gOnlineRaceId;
    message.sequence = ++gOnlineBotChangeSeq;
    message.operation = kBotRosterAdd;
    message.slot = uint32_t(index);
    message.entry = entry;
    message.objectId = uint32_t(bot->body->id);
    message.motion = CaptureCarMotion(bot->body->body);
    BroadcastOnlineMessage(WriteBotRosterMessage(message), true);
    std::printf("Added online bot %d\n", int(index));
    std::fflush(stdout);
    return true;
}

void RemoveBots(int32_t which) {
    for (size_t i = 0; i < gRoster.size(); i++) {
        const int32_t index = int32_t(i);
        if ((which >= 0 && which != index) || !IsActiveBotSlot(index)) continue;
        const uint32_t bodyId = uint32_t(gPlayerSlots[i].body->id);
        RemoveDebugBot(index);
        gOnlineReceivedControls.erase(gRoster[i].playerId);
        gOnlineRemoteMotion.erase(bodyId);
        BotRosterMessage message;
        message.raceId = gOnlineRaceId;
        message.sequence = ++gOnlineBotChangeSeq;
        message.operation = kBotRosterRemove;
        message.slot = uint32_t(index);
        BroadcastOnlineMessage(WriteBotRosterMessage(message), true);
    }
}

} // namespace

bool RequestOnlinePickup(int32_t weapon, int32_t count) {
    if (weapon < 0 || uint32_t(weapon) > kPickupTypeMax || count < 1 || uint32_t(count) > kPickupAmountMax) return false;
    if (!RaceReadyHere() || gOnlineDeparted.count(gOnlineLocal.playerId)) return false;
    PLAYER_SLOT* local = GetOnlineLocalSlot();
    if (!local || local->finishTimeMs != 0) return false;
    if (gOnlineIsHost) {
        GivePickup(local, weapon, count);
        return true;
    }
    PickupRequestMessage message;
    message.raceId = gOnlineRaceId;
    message.pickupType = uint32_t(weapon);
    message.amount = uint32_t(count);
    // A send that failed has closed the host link: nothing was asked.
    return SendOnlineMessage(gOnlineHostConnection, WritePickupRequestMessage(message), true);
}

void ChangeOnlineBots(bool add, int32_t count) {
    if (!IsOnlineHost() || !gOnlineDebugMode || !RaceReadyHere()) return PrintLine(kBotChangeRefusal);
    if (add) {
        if (count < 1 || count > kMostBotsAtOnce) return;
        for (int32_t i = 0; i < count; i++)
            if (!AddOneBot()) break;
    } else if (!gRoster.empty()) {
        RemoveBots(count);
    }
    ResetBattleBots();
}
