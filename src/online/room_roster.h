// The room roster and the room state: the host refills the AI bots and sends
// the whole room (rules and roster) to every admitted peer as one RoomState
// message; a client replaces its copy with what it receives. Entry i drives
// player slot i; the host's own entry is first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "online/online_state.h"
#include "online/packet_codec.h"

constexpr uint32_t kRoomBotIdBase = 0x40000000u;
constexpr uint32_t kRoomTrackLimit = 240;
constexpr uint32_t kRoomNameLimit = 64;
constexpr uint32_t kRoomCustomCupLimit = 4096;
constexpr int kRoomBotNicknameCount = 30;
extern const char* const kRoomBotNicknames[kRoomBotNicknameCount];

// A name that every peer accepts: cut to the limit, each non-ASCII character
// (a UTF-8 sequence, or a lone byte) and each byte outside 32..126 as '?'.
std::string MakePrintableName(const std::string& text, size_t limit);

bool IsRosterCarValid(const RosterEntry& entry);
bool CanStartOnlineRace();
RosterEntry MakeLocalRosterEntry();
// Cars bots may drive: rating -2 the host car's rating, -1 any, else that rating.
std::vector<int32_t> ListRoomBotCars(int32_t rating);
// Host, outside a race: drops the bots and, with bots on, fills every free
// place; without a reshuffle a bot keeps its car and skin while they fit.
// "No AI cars available for this rating" when no car may be drawn.
void RefillRoomBots(bool reshuffle);

PacketWriter WriteRoomStateMessage();
void BroadcastRoomState();
// The client's reader (the reader positioned after the header): every check
// passes before anything of the room, roster, points or championship changes.
// Ignored unread during a launched race.
void ReadRoomState(PacketReader& reader);
void ApplyChampionshipRoundToRoom();
