/*
 * Packs the local car's motion and controls for the host, checks and applies such reports on the
 * host, and adds or removes bots on a client as the host orders. Players are found by their roster
 * index, which is also their index in gPlayerSlots. Car reports may be lost, so a receiver only
 * asks for a newer sequence, while bot changes must arrive without a gap. Accepted motion is kept
 * in gOnlineRemoteMotion under the body's id, so that id and the map have to change together.
 */
#include "online/owner_motion.h"
#include "online/online_test.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "devtools/race_debug_tools.h"
#include "objects/world_object.h"
#include "online/car_folders.h"
#include "online/net_transport.h"
#include "online/online_services.h"
#include "physics/player_frame.h"
#include "physics/player_slots.h"

namespace {

// Tests each component by itself, not the vector's length, so a velocity with all three components
// exactly at the limit passes.
bool AnyAbove(const VECTOR3& v, float limit) {
    return std::fabs(v.x) > limit || std::fabs(v.y) > limit || std::fabs(v.z) > limit;
}

// The player slot with a car body that roster index i drives; null otherwise.
PLAYER_SLOT* RosterCarSlot(int32_t index) {
    // The range test also catches the -1 that FindRosterIndex returns for an unknown player, so
    // callers can chain the two without a check.
    if (index < 0 || index >= PLAYER_SLOT_COUNT) return nullptr;
    PLAYER_SLOT* slot = &gPlayerSlots[index];
    if (slot->type == PLAYER_NONE || !slot->body) return nullptr;
    return slot;
}

uint32_t gOwnerMotionSent = 0;   // messages sent in the race, for the test repeat

} // namespace

int32_t FindRosterIndex(uint32_t playerId) {
    for (size_t i = 0; i < gRoster.size(); i++)
        if (gRoster[i].playerId == playerId) return int32_t(i);
    return -1;
}

PLAYER_SLOT* GetOnlineLocalSlot() { return RosterCarSlot(FindRosterIndex(gOnlineLocal.playerId)); }

// --- OwnerMotion --------------------------------------------------------------------------

PacketWriter WriteOwnerMotionMessage(const OwnerMotionMessage& message) {
    PacketWriter writer = BeginOnlineMessage(MSG_OWNER_MOTION);
    writer.PutU32(message.raceId);
    writer.PutU32(message.sequence);
    WriteCarMotion(writer, message.motion);
    writer.PutU8(message.collides ? 1 : 0);
    writer.PutF32(message.steering);
    writer.PutF32(message.engine);
    return writer;
}

void SendOwnerMotion() {
    PLAYER_SLOT* slot = GetOnlineLocalSlot();
    if (!slot) return;
    // A sequence of zero means nothing has been sent since the counter was reset, so the test
    // count starts over with it.
    if (gOnlineOwnerMotionSeq == 0) gOwnerMotionSent = 0;
    OwnerMotionMessage message;
    message.raceId = gOnlineRaceId;
    // Incremented before use, so the first report carries 1.
    message.sequence = ++gOnlineOwnerMotionSeq;
    message.motion = CaptureCarMotion(slot->body->body);
    message.collides = slot->body->body.bodyCollide != 0;
    message.steering = slot->car.steer;
    message.engine = slot->car.engine;
    SendOnlineMessage(gOnlineHostConnection, WriteOwnerMotionMessage(message), false);
    // The count runs on past the repeat number, so the extra message goes out once per count. It
    // is sent reliably, unlike the regular reports, and its shifted position and zeroed controls
    // differ clearly from the real state.
    if (++gOwnerMotionSent != kOwnerMotionTestRepeat || gOnlineTestRole.empty()) return;
    // The host must drop this one: its sequence is long behind.
    message.sequence = 1;
    message.motion.position.x += 10000.0f;
    message.collides = true;
    message.steering = message.engine = 0.0f;
    SendOnlineMessage(gOnlineHostConnection, WriteOwnerMotionMessage(message), true);
}

void ReceiveOwnerMotion(NetConnection connection, uint32_t senderId, PacketReader& reader) {
    // The whole payload is read before any state is looked at, so a malformed message is refused
    // even when its race is not running.
    const uint32_t raceId = reader.ReadU32();
    const uint32_t sequence = reader.ReadU32();
    CarMotion motion = ReadCarMotion(reader);
    const bool collides = reader.ReadU8() != 0;
    const float steering = reader.ReadF32();
    const float engine = reader.ReadF32();
    reader.ExpectEnd();

    // Reports for another race or from a departed player can simply be late, so they are dropped
    // without an exception.
    if (!gOnlineRaceLoaded || !gOnlineRaceRunning || raceId != gOnlineRaceId) return;
    if (gOnlineDeparted.count(senderId)) return;
    if (AnyAbove(motion.position, kOnlinePositionLimit)) throw std::runtime_error("Car position out of range");
    if (AnyAbove(motion.velocity, kOnlineSpeedLimit)) throw std::runtime_error("Car speed out of range");
    if (AnyAbove(motion.angularVelocity, kOnlineSpinLimit)) throw std::runtime_error("Car spin out of range");

    PLAYER_SLOT* slot = RosterCarSlot(FindRosterIndex(senderId));
    if (!slot) return;
    const auto held = gOnlineRemoteMotion.find(uint32_t(slot->body->id));
    // With sequence 7 held, 7 and 6 are counted as stale and 8 is taken. The first report for a
    // body has nothing to compare with and passes.
    if (held != gOnlineRemoteMotion.end() && held->second.sequence >= sequence) {
        gOnlineStaleOwnerMotion++;
        return;
    }
    motion.pendingImpulse = motion.pendingAngImpulse = motion.pendingCorrection = VECTOR3{0.0f, 0.0f, 0.0f};
    StoreRemoteMotion(slot->body, motion, sequence, collides, false,
                      OnlineDelayFromPing(GetNetConnectionPing(connection)));
    // Written only after the stale check, so a late report cannot bring back old controls.
    slot->car.steer = steering;
    slot->car.engine = engine;
    gOnlineTestOwnerMotions++;
}

// --- BotRoster ----------------------------------------------------------------------------

PacketWriter WriteBotRosterMessage(const BotRosterMessage& message) {
    PacketWriter writer = BeginOnlineMessage(MSG_BOT_ROSTER);
    writer.PutU32(message.raceId);
    writer.PutU32(message.sequence);
    writer.PutU8(message.operation);
    writer.PutU32(message.slot);
    // A removal ends after the slot. ReceiveBotRoster expects the end of the message at the same
    // point.
    if (message.operation != kBotRosterAdd) return writer;
    WriteRosterEntry(writer, message.entry);
    writer.PutU32(message.objectId);
    WriteCarMotion(writer, message.motion);
    return writer;
}

void ReceiveBotRoster(PacketReader& reader) {
    const uint32_t raceId = reader.ReadU32();
    const uint32_t sequence = reader.ReadU32();
    const uint8_t operation = reader.ReadU8();
    const uint32_t slot = reader.ReadU32();
    // An update for another race is ignored before the sequence check and leaves
    // gOnlineBotChangeSeq as it was.
    if (!gInOnlineRace || !gOnlineRaceLoaded || raceId != gOnlineRaceId) return;
    // Each change builds on the one before: after 4 only 5 is accepted, and both a repeat and a
    // gap are refused.
    if (sequence != gOnlineBotChangeSeq + 1 || slot >= ONLINE_MAX_PLAYERS || operation > kBotRosterRemove)
        throw std::runtime_error("Invalid bot roster update");
    const int32_t index = int32_t(slot);

    if (operation == kBotRosterRemove) {
        reader.ExpectEnd();
        if (slot >= gRoster.size() || !gRoster[slot].bot) throw std::runtime_error("Cannot remove a human");
        // The map key is read from the slot's body, so the entry is erased before the bot is
        // removed.
        if (PLAYER_SLOT* car = RosterCarSlot(index)) gOnlineRemoteMotion.erase(uint32_t(car->body->id));
        RemoveDebugBot(index);
    } else {
        RosterEntry entry = ReadRosterEntry(reader);
        const uint32_t objectId = reader.ReadU32();
        const CarMotion motion = ReadCarMotion(reader);
        reader.ExpectEnd();
        // With three roster entries, slot 3 appends, slot 2 is reused only if its car is detached,
        // and slot 4 is refused.
        if (!entry.bot || slot > gRoster.size() || (slot < gRoster.size() && !IsCarSlotDetached(index)))
            throw std::runtime_error("Invalid bot slot");
        PLAYER_SLOT* bot = AddDebugBot(FindCarByFolderName(entry.carFolder), index);
        if (!bot || !bot->body) throw std::runtime_error("Cannot create replicated bot");
        if (slot == gRoster.size()) gRoster.push_back(entry);
        else gRoster[slot] = entry;
        bot->rosterId = int32_t(entry.playerId);
        std::memset(bot->playerName, 0, sizeof bot->playerName);
        // strncpy adds no terminator to a name of full limit length. The zeroed bytes behind it
        // serve as one, so playerName has to be longer than kRosterNameLimit.
        std::strncpy(bot->playerName, entry.name.c_str(), kRosterNameLimit);
        // The motion the old body of this slot had is not this one's.
        gOnlineRemoteMotion.erase(uint32_t(bot->body->id));
        bot->body->id = int32_t(objectId);
        ApplyCarMotion(bot->body, motion);
        bot->readControls = ApplyRemoteControls;
        bot->body->onFrame = UpdateRemotePlayerFrame;
        // The body now goes by the id from the message, so an entry left under that id is dropped
        // too.
        gOnlineRemoteMotion.erase(objectId);
    }
    // Reached only when the change succeeded; a refusal above leaves the expected sequence
    // unchanged.
    gOnlineBotChangeSeq = sequence;
}
