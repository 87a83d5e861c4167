// The one entry point of every session message the transport delivers: the
// header and the sender are checked, the kind routed by this peer's role and
// the payload read and applied. Every refusal is a std::runtime_error whose
// text the pump gives the sender as the reason its connection closes. A host
// handler acts on the sender's own roster entry and slot (its id from
// gOnlinePeers), whatever ids the payload carries. Also the admission of a
// joining player, a departing peer and a player leaving a running race.
#pragma once
#include <cstdint>

#include "online/online_state.h"
#include "online/packet_codec.h"

constexpr uint32_t kControlPressStepLimit = 32;     // a press counter grows by at most this per message
constexpr uint64_t kControlsStaleMs = 500;

// The reader stands at the start of the message.
void DispatchOnlineMessage(NetConnection connection, PacketReader& reader);
// The player leaves the running race: marked departed, its controls
// dropped, the Battle Tag star passed on, its car left in place with neutral
// controls and without body collisions.
void RemovePlayerFromRace(uint32_t playerId);
// Host: a connection closed. In a launched race its player leaves the race;
// in the lobby its entry goes.
void HandlePeerDisconnected(NetConnection connection);
