// The event ring: a race's inputs and occasional poses as small time-stamped
// events in a fixed byte ring (EVENT_REPLAY, replay/replay_services.h), and
// their playback, which drives a Replay-mode race or the benchmark again.
//
// Layout: every event is a u32 time (the race clock when it was reserved), a
// u32 REPLAY_EVENT_TYPE and the type's payload, little-endian, on 4-byte
// boundaries. The ring size is a multiple of 4, so no word straddles its end;
// every word access wraps on its own and an event may run across the end.
// When the ring is full the oldest events after the leading startup event are
// dropped in place; the ring always begins with a startup event, which then
// carries the time of the last dropped one.
//
// Main thread only: recording runs inside the physics step, playback inside
// the race update.
#pragma once
#include <cstdint>

#include "replay/replay_services.h"

struct WORLD_OBJECT;

constexpr uint32_t EVENT_RING_MEMORY_BYTES = 16u * 1024u * 1024u;
constexpr uint32_t EVENT_RING_BYTES = EVENT_RING_MEMORY_BYTES - 4u;   // the last word lies past the ring
constexpr uint32_t EVENT_HEADER_BYTES = 8;

// A playback handler: the first payload byte and the event's time in ms. It
// leaves gEventReplay.cursor after the whole payload, whatever it found.
using REPLAY_EVENT_HANDLER = void (*)(uint8_t* payload, uint32_t timeMs);

struct REPLAY_EVENT_INFO {
    REPLAY_EVENT_HANDLER play;
    const char* name;
    uint32_t payloadBytes;
};
extern const REPLAY_EVENT_INFO gReplayEventTable[REPLAY_EVENT_TYPE_COUNT];

// The payload size of a type; 0 for a type outside the table.
uint32_t ReplayEventPayloadBytes(uint32_t type);

// Frees any ring and makes one of `ringBytes` (rounded down to a multiple of 4,
// at least 64) with 4 spare bytes after it, empty and not recording.
void AllocEventReplayOfSize(uint32_t ringBytes);

// Frees any ring and makes one exactly `bytes` long (a multiple of 4) holding
// the given events, with 4 spare bytes after it, not recording and not
// closed; false, without a ring, when the memory cannot be had.
bool InstallEventReplayStream(const uint8_t* events, uint32_t bytes);

// Appends the header of an event of `type` at the cursor (time gRaceClockMs),
// first dropping the oldest events until header and payload fit. The caller
// writes the payload with WriteReplayWord and adds its size to usedBytes.
// False, nothing written, without a ring or for an event larger than it.
bool ReserveReplayEvent(uint32_t type);

// Ring positions: `at` moved by `bytes` (either way) with the wrap; the word
// at a position; the word at the cursor written and the cursor advanced.
uint8_t* WrapReplayPosition(uint8_t* at, int64_t bytes);
uint32_t ReadReplayWord(const uint8_t* at);
void WriteReplayWord(uint32_t word);

// The playback handlers, one per type.
void PlayNoneEvent(uint8_t* payload, uint32_t timeMs);
void PlayStartupEvent(uint8_t* payload, uint32_t timeMs);
void PlayTerminateEvent(uint8_t* payload, uint32_t timeMs);
void PlayPlayerCtrlEvent(uint8_t* payload, uint32_t timeMs);
void PlayPlayerPosEvent(uint8_t* payload, uint32_t timeMs);
void PlayObjectPosEvent(uint8_t* payload, uint32_t timeMs);
void PlayCreateObjectEvent(uint8_t* payload, uint32_t timeMs);
void PlayDestroyObjectEvent(uint8_t* payload, uint32_t timeMs);
void PlayGotPickupEvent(uint8_t* payload, uint32_t timeMs);
void PlayResetCarEvent(uint8_t* payload, uint32_t timeMs);
void PlayGeneratePickupEvent(uint8_t* payload, uint32_t timeMs);
