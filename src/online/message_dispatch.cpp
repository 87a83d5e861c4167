/*
 * Takes one received packet at a time, reads its kind and hands the rest to the handler for the
 * local role. The host accepts requests and input from admitted peers, updates the roster or race
 * and broadcasts the result; a client accepts the host's decisions and applies them to its own
 * copy. Both roles share gRoster, whose order also gives the player slots and the order of
 * per-player values in messages. A packet that breaks the rules raises an exception that is left
 * to the caller, while one that merely arrives too late is usually dropped in silence.
 */
#include "online/message_dispatch.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "online/car_folders.h"
#include "online/car_motion.h"
#include "online/content_digest.h"
#include "online/net_transport.h"
#include "online/online_services.h"
#include "online/owner_motion.h"
#include "online/race_launch.h"
#include "online/race_snapshot.h"
#include "online/room_roster.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "replay/replay_sounds.h"

namespace {

[[noreturn]] void Refuse(const std::string& text) { throw std::runtime_error(text); }

constexpr uint32_t kVersionLimit = 64;
constexpr uint32_t kNextRoundFolderLimit = 240;

// MSG_LEAVE_RACE is in both role lists: a client sends it to leave, and the host sends it with a
// player id to tell the others.
bool HostHandles(uint8_t kind) {
    switch (kind) {
    case MSG_HELLO: case MSG_READY: case MSG_LOADED: case MSG_CONTROLS: case MSG_CAR_CHOICE:
    case MSG_OWNER_MOTION: case MSG_LEAVE_RACE: case MSG_PICKUP_REQUEST: case MSG_CONTINUE_CHAMPIONSHIP:
        return true;
    default:
        return false;
    }
}

bool ClientHandles(uint8_t kind) {
    switch (kind) {
    case MSG_WELCOME: case MSG_ROOM_STATE: case MSG_START_RACE: case MSG_RACE_RUNNING: case MSG_SNAPSHOT:
    case MSG_END_RACE: case MSG_LEAVE_RACE: case MSG_BOT_ROSTER: case MSG_NEXT_ROUND:
        return true;
    default:
        return false;
    }
}

// Race messages can arrive after their race has ended, and the id keeps them from acting on the
// next one.
bool InCurrentRace(uint32_t raceId) { return gInOnlineRace && raceId == gOnlineRaceId; }

// The roster index is also the player slot index. A non-null result has a body, so callers may use
// slot->body without testing it.
PLAYER_SLOT* RosterSlot(size_t index) {
    if (index >= size_t(PLAYER_SLOT_COUNT)) return nullptr;
    PLAYER_SLOT* slot = &gPlayerSlots[index];
    return slot->type != PLAYER_NONE && slot->body ? slot : nullptr;
}

// A cup index outside 0 to 5 gives 0 rounds, which makes ReceiveNextRound refuse whatever round is
// announced.
int32_t CupRounds() {
    if (gRoomRules.cupIndex < 0 || gRoomRules.cupIndex >= 6) return 0;
    return gCups[gRoomRules.cupIndex].roundCount;
}

std::string VersionMismatch(const std::string& host, const std::string& client) {
    return "Game version mismatch. Host: " + host + "; client: " + client + ". Use the same game version.";
}

const char kDebugRefusal[] =
    "Debug mode cannot join a normal server. Restart without -debug or join a debug server.";

// --- Host handlers ------------------------------------------------------------------------

void ReceiveHello(NetConnection connection, PacketReader& r) {
    // The version comes first in the payload and is checked before the rest is read, so a client
    // whose later fields differ still gets the version text and not a parsing error.
    const std::string version = r.ReadString(kVersionLimit);
    if (version != kOnlineGameVersion) Refuse(VersionMismatch(kOnlineGameVersion, version));
    // A championship that has started and not finished takes no newcomers, even in the lobby
    // between races, since points and rounds are already under way.
    if (gOnlineMode == ONLINE_MODE_CHAMPIONSHIP && gOnlineChampionship.started && !gOnlineChampionship.finished)
        Refuse("Championship is in progress. Please wait until it has finished.");
    if (gInOnlineRace || gOnlinePeers.count(connection) || CountOnlineHumans() >= int32_t(gRoomRules.playerLimit))
        Refuse("Room is full or racing");
    RosterEntry entry = ReadRosterEntry(r);
    const std::string digest = r.ReadString(uint32_t(kDigestLength));
    const uint8_t debug = r.ReadU8();
    r.ExpectEnd();
    if (debug > 1) Refuse("Invalid debug mode");
    // The refusal works one way: a debug client cannot enter a normal room, but a normal client
    // may enter a debug one.
    if (debug == 1 && !gOnlineDebugMode) Refuse(kDebugRefusal);
    if (entry.bot || entry.name.empty() || digest != ComputeCarDigest(entry.carFolder)) Refuse("Car data mismatch");
    // The id the client sent is replaced. Ids are handed out after the checks, so a refused Hello
    // does not use one up.
    entry.playerId = gRoomRules.nextPlayerId++;
    entry.ready = entry.loaded = false;
    gOnlinePeers[connection] = entry.playerId;
    gOnlinePendingHandshakes.erase(connection);
    gRoster.push_back(entry);
    WelcomeMessage welcome;
    welcome.version = kOnlineGameVersion;
    welcome.playerId = entry.playerId;
    welcome.debugMode = gOnlineDebugMode ? 1 : 0;
    // Welcome goes out before the room state, so the client learns its own id before it gets the
    // roster that contains it.
    SendOnlineMessage(connection, WriteWelcomeMessage(welcome), true);
    BroadcastRoomState();
}

void ReceiveReady(uint32_t sender, PacketReader& r) {
    const bool ready = ReadReadyMessage(r);
    if (gInOnlineRace) return;
    // A ready request with a car that breaks the room rating is stored as not ready instead of
    // being refused, and the broadcast tells the client so.
    for (RosterEntry& entry : gRoster)
        if (entry.playerId == sender) entry.ready = ready && IsRosterCarValid(entry);
    BroadcastRoomState();
}

void ReceiveLoaded(uint32_t sender, PacketReader& r) {
    const RaceDigestMessage message = ReadLoadedMessage(r);
    if (!InCurrentRace(message.raceId)) return;
    // A client that loaded different track data is refused before it is marked as loaded.
    if (message.trackDigest != ComputeTrackDigest()) Refuse("Track data mismatch");
    for (RosterEntry& entry : gRoster)
        if (entry.playerId == sender) entry.loaded = true;
    // This player may have been the last one the others were waiting for.
    StartRaceWhenAllLoaded();
}

void ReceiveControls(uint32_t sender, PacketReader& r) {
    // ReadControlsMessage refuses bad values only after the whole payload
    // was read; the race checks come first as the handler's order has it.
    ControlsMessage message;
    message.raceId = r.ReadU32();
    message.sequence = r.ReadU32();
    message.steer = r.ReadI32();
    message.throttle = r.ReadI32();
    message.buttons = r.ReadU32();
    message.firePresses = r.ReadU32();
    message.repositionPresses = r.ReadU32();
    message.hornPresses = r.ReadU32();
    r.ExpectEnd();
    // Input for another race or from a player who has left is dropped before its values are
    // checked, so late packets cause no error.
    if (!InCurrentRace(message.raceId) || gOnlineDeparted.count(sender)) return;
    if (message.steer < -127 || message.steer > 127 || message.throttle < -127 || message.throttle > 127 ||
        (message.buttons & ~kControlButtonMask) != 0)
        Refuse("Invalid controls");
    // The first packet from a sender creates its entry.
    ReceivedControls& held = gOnlineReceivedControls[sender];
    // Drops duplicates and packets overtaken by newer ones: after sequence 10, both 9 and 10 are
    // ignored.
    if (message.sequence <= held.sequence) return;
    struct Counter {
        uint32_t ReceivedControls::*stored;
        uint32_t received;
        uint32_t bit;
    };
    const Counter counters[] = {{&ReceivedControls::firePresses, message.firePresses, CONTROL_FIRE},
                                {&ReceivedControls::repositionPresses, message.repositionPresses, CONTROL_REPOSITION},
                                {&ReceivedControls::hornPresses, message.hornPresses, CONTROL_HORN}};
    // Clients send running totals of presses, so a press whose packet was lost still shows up in
    // the next one.
    for (const Counter& c : counters) {
        // Unsigned subtraction keeps working when a total wraps: from 4294967295 to 1 gives 2. A
        // total that goes back, from 5 to 4, gives 4294967295 and so counts as an enormous step.
        const uint32_t grown = c.received - held.*c.stored;
        if (grown > kControlPressStepLimit) Refuse("Invalid input action count");
        // Several new presses set one bit: a total going from 7 to 9 marks the action as pending
        // once. The bit is added to those already waiting, so a later packet without presses does
        // not cancel it.
        if (grown != 0) held.pendingPresses |= c.bit;
        held.*c.stored = c.received;
    }
    held.steer = message.steer;
    held.throttle = message.throttle;
    held.buttons = message.buttons;
    held.sequence = message.sequence;
    held.receivedMs = OnlineNowMs();
}

void ReceiveCarChoice(uint32_t sender, PacketReader& r) {
    const CarChoiceMessage message = ReadCarChoiceMessage(r);
    if (gInOnlineRace) return;
    if (message.entry.bot || !IsRosterCarValid(message.entry)) Refuse("Car does not match the room rating");
    if (message.carDigest != ComputeCarDigest(message.entry.carFolder)) Refuse("Car data mismatch");
    // The entry is found by the id bound to the connection, not by the one in the message, so a
    // client can change no car but its own. A new car also withdraws the ready mark.
    for (RosterEntry& entry : gRoster)
        if (entry.playerId == sender) {
            entry.name = message.entry.name;
            entry.carFolder = message.entry.carFolder;
            entry.skin = message.entry.skin;
            entry.ready = false;
        }
    BroadcastRoomState();
}

void ReceiveLeaveRaceFromClient(uint32_t sender, PacketReader& r) {
    const LeaveRaceMessage message = ReadLeaveRaceMessage(r, false);
    if (!InCurrentRace(message.raceId)) return;
    RemovePlayerFromRace(sender);
    LeaveRaceMessage notice;
    notice.raceId = gOnlineRaceId;
    notice.hasPlayer = true;
    notice.playerId = sender;
    BroadcastOnlineMessage(WriteLeaveRaceMessage(notice), true);
    // The race may have been waiting for this player to load, so the check runs again now that
    // they are gone.
    StartRaceWhenAllLoaded();
}

void ReceivePickupRequest(uint32_t sender, PacketReader& r) {
    const PickupRequestMessage message = ReadPickupRequestMessage(r);
    if (!gInOnlineRace || !gOnlineRaceLoaded || !gOnlineRaceRunning || gOnlineRaceEnding ||
        message.raceId != gOnlineRaceId || gOnlineDeparted.count(sender))
        return;
    for (size_t i = 0; i < gRoster.size(); i++) {
        if (gRoster[i].playerId != sender) continue;
        PLAYER_SLOT* slot = RosterSlot(i);
        // A driver who already has a finish time gets nothing.
        if (slot && slot->finishTimeMs == 0) GivePickup(slot, int32_t(message.pickupType), int32_t(message.amount));
    }
}

void ReceiveContinueChampionship(uint32_t sender, PacketReader& r) {
    const uint32_t raceId = ReadContinueChampionshipMessage(r);
    if (InCurrentRace(raceId) && gOnlineMode == ONLINE_MODE_CHAMPIONSHIP && !gOnlineDeparted.count(sender))
        gOnlineContinued.insert(sender);
}

// --- Client handlers ----------------------------------------------------------------------

void ReceiveWelcome(PacketReader& r) {
    const std::string version = r.ReadString(kVersionLimit);
    if (version != kOnlineGameVersion) Refuse(VersionMismatch(version, kOnlineGameVersion));
    gOnlineLocal.playerId = r.ReadU32();
    const uint8_t debug = r.ReadU8();
    r.ExpectEnd();
    if (debug > 1) Refuse("Invalid debug mode");
    // The client's side of the debug rule: a debug client turns away from a normal host, while a
    // normal client accepts a debug one.
    if (gOnlineDebugMode && debug == 0) Refuse(kDebugRefusal);
    gOnlineLocal.connected = true;
    SetOnlineStatusText("Connected");
}

// A client still on the result screen of the race the host ended: the race
// is torn down and the room the host sent since is taken, so that the
// StartRace that follows finds the lobby.
void EndResultScreenRace() {
    // Taken out of the global first, so the held state is used once and cannot be applied again
    // after a later race.
    const std::vector<uint8_t> room = std::move(gOnlineLocal.heldRoomState);
    gOnlineLocal.heldRoomState.clear();
    gOnlineLocal.endRaceReceived = false;
    gInOnlineRace = false;
    gOnlineRaceLoaded = false;
    gOnlineRaceRunning = false;
    gOnlineReceivedControls.clear();
    if (room.empty()) return;
    PacketReader reader(room);
    // The packet was held whole, header included, and the header must be read past before
    // ReadRoomState finds its fields.
    ReadOnlineHeader(reader);
    ReadRoomState(reader);
}

void ReceiveStartRace(PacketReader& r) {
    const bool onResultScreen = gInOnlineRace && gOnlineLocal.endRaceReceived;
    // A new race is accepted in the lobby or on the result screen after EndRace; in the middle of
    // a race it is refused.
    if (gInOnlineRace && !onResultScreen) Refuse("Unexpected server message");
    // Must come before the digests are compared, because it brings in the held room state and with
    // it the roster and track they refer to.
    if (onResultScreen) EndResultScreenRace();
    gOnlineRaceId = r.ReadU32();
    gOnlineRaceSeed = r.ReadU32();
    const std::string track = r.ReadString(uint32_t(kDigestLength));
    // The digests follow in roster order, one for each entry, so a different count would pair them
    // with the wrong players.
    if (r.ReadU32() != gRoster.size()) Refuse("Roster mismatch");
    for (const RosterEntry& entry : gRoster)
        if (r.ReadString(uint32_t(kDigestLength)) != ComputeCarDigest(entry.carFolder)) Refuse("Car data mismatch");
    r.ExpectEnd();
    if (track != ComputeTrackDigest()) Refuse("Track data mismatch");
    LaunchOnlineRace(false);
    if (onResultScreen) {
        // The old race is still loaded: it is freed and the new one loaded.
        gOnlinePendingRaceSettings = true;
        gRaceEndRequest = 5;
    }
}

void ReceiveRaceRunning(PacketReader& r) {
    const uint32_t raceId = ReadRaceRunningMessage(r);
    // A client that has not finished loading does not start its clock on this message.
    if (!InCurrentRace(raceId) || !gOnlineRaceLoaded) return;
    gOnlineRaceRunning = true;
    gRaceTimingActive = 1;
    SetOnlineStatusText("Race running");
}

void ReceiveEndRace(PacketReader& r) {
    ReadEndRaceMessage(r);
    gOnlineLocal.leaving = false;
    gOnlineRaceRunning = false;
    if (!gInOnlineRace) return;
    // From here on a room state is held instead of dropped, and a StartRace is accepted although
    // gInOnlineRace is still set.
    gOnlineLocal.endRaceReceived = true;
    // A player who already chose to continue after the last championship round skips the result
    // screen, as does a scripted test run.
    const bool continued = gOnlineChampionship.finished && gOnlineMode == ONLINE_MODE_CHAMPIONSHIP &&
                           gOnlineContinued.count(gOnlineLocal.playerId);
    if (continued || !gOnlineTestRole.empty()) {
        gRaceEndRequest = 1;
        return;
    }
    const PLAYER_SLOT* local = GetOnlineLocalSlot();
    // A finished driver goes to the result screen, unless the replay recording is already
    // finished; one without a finish time has the race ended directly.
    if (local && local->finishTimeMs != 0) {
        if (!gReplayRecordingFinished) OpenOnlineResultScreen();
        return;
    }
    gRaceEndRequest = 1;
}

void ReceiveLeaveRaceFromHost(PacketReader& r) {
    const LeaveRaceMessage message = ReadLeaveRaceMessage(r, true);
    if (InCurrentRace(message.raceId)) RemovePlayerFromRace(message.playerId);
}

void ReceiveNextRound(PacketReader& r) {
    if (!gInOnlineRace || gOnlineMode != ONLINE_MODE_CHAMPIONSHIP) Refuse("Unexpected championship transition");
    const uint32_t round = r.ReadU32();
    const uint32_t raceId = r.ReadU32();
    const uint32_t seed = r.ReadU32();
    const std::string track = r.ReadString(uint32_t(kDigestLength));
    // Rounds count from 0 and must advance by one. In a cup of 4 rounds the current round runs
    // from 0 to 3, and an announced round 4 means the cup is over. The race id must grow, so a
    // repeated message is refused.
    if (round != uint32_t(gOnlineChampionship.round) + 1 || round > uint32_t(CupRounds()) || raceId <= gOnlineRaceId)
        Refuse("Invalid championship round");
    // Points and car folders are read into temporary lists and checked to the end of the packet,
    // so a bad packet leaves the current standings untouched.
    std::vector<uint32_t> points(gRoster.size());
    std::vector<std::string> folders(gRoster.size());
    for (uint32_t& p : points) p = r.ReadU32();
    for (size_t i = 0; i < gRoster.size(); i++) {
        folders[i] = r.ReadString(kNextRoundFolderLimit);
        FindCarByFolderName(folders[i]);
        // Bots may get another car between rounds, but a human's car must stay the one in the
        // roster.
        if (!gRoster[i].bot && folders[i] != gRoster[i].carFolder) Refuse("Championship changed human car");
    }
    r.ExpectEnd();
    gOnlinePoints.clear();
    for (size_t i = 0; i < gRoster.size(); i++) gOnlinePoints[gRoster[i].playerId] = int32_t(points[i]);
    // The final message carries the closing points; nothing is launched and the race id stays as
    // it was.
    if (round == uint32_t(CupRounds())) {
        gOnlineChampionship.finished = true;
        return;
    }
    gOnlineChampionship.round = int32_t(round);
    for (size_t i = 0; i < gRoster.size(); i++)
        if (gRoster[i].bot) {
            gRoster[i].carFolder = folders[i];
            gRoster[i].skin = 0;
        }
    // Comes after the new round number is stored and before the track digest is compared, so the
    // comparison concerns the new round's track.
    ApplyChampionshipRoundToRoom();
    if (track != ComputeTrackDigest()) Refuse("Championship track data mismatch");
    gOnlineRaceId = raceId;
    gOnlineRaceSeed = seed;
    LaunchOnlineRace(true);
}

// --- The Battle Tag star of a player who leaves -------------------------------------------

void PassStarOn(PLAYER_SLOT* leaver) {
    WORLD_OBJECT* star = gBattleStarObject;
    PLAYER_SLOT* next = nullptr;
    // Takes the first driver in roster order who is still racing: not the leaver, not departed and
    // without a finish time.
    for (size_t i = 0; i < gRoster.size() && !next; i++) {
        PLAYER_SLOT* slot = RosterSlot(i);
        if (slot && slot != leaver && !gOnlineDeparted.count(gRoster[i].playerId) && slot->finishTimeMs == 0)
            next = slot;
    }
    // The old star is destroyed and its global cleared before a new holder is named. With nobody
    // left to take it, the race goes on without a star.
    DestroyObject(star);
    gBattleStarObject = nullptr;
    leaver->starHolder = 0;
    if (!next) return;
    // With the old holder named, the hand-over is not held back by another star.
    GiveBattleStar(nullptr, leaver, next);
}

} // namespace

void RemovePlayerFromRace(uint32_t playerId) {
    // Marked as departed first, so the search for a new star holder passes over this player and
    // later controls from them are ignored.
    gOnlineDeparted.insert(playerId);
    gOnlineReceivedControls.erase(playerId);
    for (size_t i = 0; i < gRoster.size(); i++) {
        if (gRoster[i].playerId != playerId) continue;
        PLAYER_SLOT* slot = RosterSlot(i);
        // Only the host passes the star on, and it does so before the leaver's slot is disabled
        // below.
        if (gOnlineIsHost && gOnlineRaceLoaded && gOnlineMode == ONLINE_MODE_BATTLE_TAG && slot &&
            gBattleStarObject && gBattleStarObject->owner == slot)
            PassStarOn(slot);
    }
    for (size_t i = 0; i < gRoster.size(); i++) {
        if (gRoster[i].playerId != playerId) continue;
        // The roster entry stays, because removing it would shift the later players to other slot
        // indices in the middle of a race.
        gRoster[i].ready = false;
        PLAYER_SLOT* slot = gOnlineRaceLoaded ? RosterSlot(i) : nullptr;
        if (!slot) continue;
        // With the controls at zero and collision off, the abandoned car no longer drives by its
        // last input or blocks the others.
        slot->controls.steer = slot->controls.throttle = 0;
        slot->controls.buttons = 0;
        slot->body->body.bodyCollide = 0;
        gOnlineRemoteMotion.erase(uint32_t(slot->body->id));
    }
}

void HandlePeerDisconnected(NetConnection connection) {
    gOnlinePendingHandshakes.erase(connection);
    const auto peer = gOnlinePeers.find(connection);
    if (peer == gOnlinePeers.end()) return;
    // The id is copied before the erase, which invalidates the iterator.
    const uint32_t id = peer->second;
    gOnlinePeers.erase(peer);
    // During a race the roster keeps the entry and the id is noted in gOnlineDepartedInRace; in
    // the lobby the entry is removed at once.
    if (gInOnlineRace) {
        gOnlineDepartedInRace.insert(id);
        RemovePlayerFromRace(id);
        LeaveRaceMessage notice;
        notice.raceId = gOnlineRaceId;
        notice.hasPlayer = true;
        notice.playerId = id;
        BroadcastOnlineMessage(WriteLeaveRaceMessage(notice), true);
        SetOnlineStatusText("A player left. The race continues.");
        StartRaceWhenAllLoaded();
        return;
    }
    gRoster.erase(std::remove_if(gRoster.begin(), gRoster.end(),
                                 [id](const RosterEntry& entry) { return entry.playerId == id; }),
                  gRoster.end());
    BroadcastRoomState();
}

void DispatchOnlineMessage(NetConnection connection, PacketReader& reader) {
    const uint8_t kind = ReadOnlineHeader(reader);
    if (gOnlineIsHost) {
        uint32_t sender = 0;
        // Hello is the one message accepted from an unknown connection. For the rest, the sender's
        // id comes from the connection table and not from the packet, so one client cannot act for
        // another.
        if (kind != MSG_HELLO) {
            const auto peer = gOnlinePeers.find(connection);
            if (peer == gOnlinePeers.end()) Refuse("Handshake required for message " + std::to_string(kind));
            sender = peer->second;
        }
        if (!HostHandles(kind)) Refuse("Unexpected client message");
        switch (kind) {
        case MSG_HELLO: return ReceiveHello(connection, reader);
        case MSG_READY: return ReceiveReady(sender, reader);
        case MSG_LOADED: return ReceiveLoaded(sender, reader);
        case MSG_CONTROLS: return ReceiveControls(sender, reader);
        case MSG_CAR_CHOICE: return ReceiveCarChoice(sender, reader);
        case MSG_OWNER_MOTION: return ReceiveOwnerMotion(connection, sender, reader);
        case MSG_LEAVE_RACE: return ReceiveLeaveRaceFromClient(sender, reader);
        case MSG_PICKUP_REQUEST: return ReceivePickupRequest(sender, reader);
        case MSG_CONTINUE_CHAMPIONSHIP: return ReceiveContinueChampionship(sender, reader);
        default: return;
        }
    }
    if (connection != gOnlineHostConnection) Refuse("Unknown server");
    if (!ClientHandles(kind)) Refuse("Unexpected server message");
    switch (kind) {
    case MSG_WELCOME: return ReceiveWelcome(reader);
    case MSG_ROOM_STATE:
        // In the lobby the state is applied at once. During a race it is dropped, but after
        // EndRace the latest packet is kept for EndResultScreenRace to apply.
        if (!gInOnlineRace) ReadRoomState(reader);
        else if (gOnlineLocal.endRaceReceived)
            gOnlineLocal.heldRoomState.assign(reader.Data(), reader.Data() + reader.Length());
        return;
    case MSG_START_RACE: return ReceiveStartRace(reader);
    case MSG_RACE_RUNNING: return ReceiveRaceRunning(reader);
    case MSG_SNAPSHOT:
        if (gInOnlineRace) ReadRaceSnapshot(reader);
        return;
    case MSG_END_RACE: return ReceiveEndRace(reader);
    case MSG_LEAVE_RACE: return ReceiveLeaveRaceFromHost(reader);
    case MSG_BOT_ROSTER: return ReceiveBotRoster(reader);
    case MSG_NEXT_ROUND: return ReceiveNextRound(reader);
    default: return;
    }
}
