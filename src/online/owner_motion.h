// A client's report of its own car (OwnerMotion, kind 12) and the host's
// acceptance of it, and the replication of a debug host's console bots to the
// clients (BotRoster, kind 15). The host simulates every car but each
// client's own, whose pose the client reports. Refusals throw
// std::runtime_error with the text the sender is closed with.
#pragma once
#include <cstdint>

#include "online/car_motion.h"
#include "online/online_state.h"
#include "online/packet_codec.h"

struct PLAYER_SLOT;

constexpr uint32_t kOwnerMotionBytes = 114;
constexpr uint32_t kOwnerMotionTestRepeat = 120;   // test runs: the stale repeat after this many
constexpr uint32_t kBotRosterIdBase = 0x50000000u;
constexpr uint8_t kBotRosterAdd = 0;
constexpr uint8_t kBotRosterRemove = 1;

struct OwnerMotionMessage {
    uint32_t raceId = 0;
    uint32_t sequence = 0;
    CarMotion motion{};
    bool collides = false;
    float steering = 0.0f;
    float engine = 0.0f;
};
PacketWriter WriteOwnerMotionMessage(const OwnerMotionMessage& message);

// Client, while the race runs: the local car's motion to the host,
// unreliably. Test runs repeat an old sequence once after the 120th.
void SendOwnerMotion();
// Host handler of kind 12 from the admitted sender (its connection and
// player id); the reader stands after the header. Acts on the sender's own
// slot only. Refuses "Car position out of range", "Car speed out of range",
// "Car spin out of range" (a spin component above 1,000 rad/s) and the
// motion checks. The pending impulses and correction a client sends are not
// taken: only the host's contacts push its bodies.
void ReceiveOwnerMotion(NetConnection connection, uint32_t senderId, PacketReader& reader);

struct BotRosterMessage {
    uint32_t raceId = 0;
    uint32_t sequence = 0;
    uint8_t operation = kBotRosterAdd;
    uint32_t slot = 0;
    RosterEntry entry;          // add only
    uint32_t objectId = 0;      // add only
    CarMotion motion{};         // add only
};
PacketWriter WriteBotRosterMessage(const BotRosterMessage& message);
// Client handler of kind 15: "Invalid bot roster update", "Cannot remove a
// human", "Invalid bot slot", "Cannot create replicated bot".
void ReceiveBotRoster(PacketReader& reader);

// The control source of a car another peer drives: its received controls.
void ApplyRemoteControls(PLAYER_SLOT* slot);

// The roster index of the entry with the player id, -1 when none.
int32_t FindRosterIndex(uint32_t playerId);
// This peer's own player slot in the launched race (its roster index), null
// when it has none or the slot holds no car body.
PLAYER_SLOT* GetOnlineLocalSlot();
