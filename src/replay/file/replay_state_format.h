// The serialised replay state: the bytes one frame record rebuilds, and the
// segment list the frame codec keys on. In order, each piece with its kind:
//   0  six header words and the 128-byte refresh map          key 0
//   1  light count; 1024 light records                         count 0; light index + 1
//   2  word count and the texture animation words              0 (one segment)
//   3  player count (<= 30); player records                    count 0; slot + 1
//   4  object count (<= 1024); object records                  count 0; id + 1
//   5  per object: value count (<= 1024), effect values        the object id
//   6  per object: byte count (<= 65,536), private bytes       the object id
//   7  pickup count (256); pickup records                      count 0; index + 1
//   8  skid reference count (<= 8000); references              count 0; geometry index + 1
//   9  particle count (<= 1024); particle records               count 0; slot + 1
//   10 trail count (<= 256); trail records                     count 0; slot + 1
//   11 sound count (<= 2048) and sound records                 0 (one segment)
//   12 star count (<= 300,000) and star records                0 (one segment)
// A key holds the kind in bits 56..63 and the identity, cut to 56 bits, below.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "replay/file/replay_delta.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_state.h"

enum ReplaySectionKind : uint32_t {
    REPLAY_SECTION_HEADER = 0,
    REPLAY_SECTION_LIGHTS = 1,
    REPLAY_SECTION_TEXTURE_ANIMATION = 2,
    REPLAY_SECTION_PLAYERS = 3,
    REPLAY_SECTION_OBJECTS = 4,
    REPLAY_SECTION_EFFECTS = 5,
    REPLAY_SECTION_PRIVATE = 6,
    REPLAY_SECTION_PICKUPS = 7,
    REPLAY_SECTION_SKID_REFS = 8,
    REPLAY_SECTION_PARTICLES = 9,
    REPLAY_SECTION_TRAILS = 10,
    REPLAY_SECTION_SOUNDS = 11,
    REPLAY_SECTION_STARS = 12,
};

constexpr uint32_t REPLAY_STATE_HEADER_BYTES = 6 * 4 + REPLAY_REFRESH_MAP_BYTES;   // 152
constexpr uint64_t REPLAY_SEGMENT_IDENTITY_MASK = (uint64_t(1) << 56) - 1;

inline uint64_t ReplaySegmentKey(uint32_t kind, int64_t identity)
{
    return uint64_t(kind) << 56 | (uint64_t(identity) & REPLAY_SEGMENT_IDENTITY_MASK);
}

// The bytes of a (quantised) state; when segments is given, its segments are
// appended to it, one per non-empty piece.
std::vector<uint8_t> SerializeReplayState(const ReplayState& state, std::vector<ReplaySegment>* segments = nullptr);

// The entry count of the race setup a replay header carries.
int32_t GetReplayHeaderEntryCount(const ReplayHeader& header);

// Parses and checks a serialised state for a race of the header's entry
// count; with dequantize also turns the codes back into f32. Throws
// std::runtime_error, the first check that fails in this order:
//   "Truncated replay frame"           bytes run out anywhere
//   "Invalid replay count"             a count above its section's limit
//   "Invalid replay player"            a slot outside the entries or repeated, laps above 10,000
//   "Invalid replay object"            a type other than 0..73 and 76, an owner outside -1 and
//                                      the entries, a repeated id
//   "Invalid collectible state"        a star or clone without 9 values, or one of its two
//                                      integer values that truncates to no 32-bit integer
//   the messages of ReadEffectState    the effect values of every other type
//   "Invalid animation state"          private data of the wrong size for its type
//   "Invalid replay splash animation"  a splash particle's age < 0 or rate <= 0 or not finite
//   "Invalid replay splash geometry"   a splash particle's point or velocity not finite
//   "Invalid replay splash lifetime"   a live count other than the particles younger than 16
//   "Invalid replay pickups"           other than 256 pickups
//   "Invalid replay particle"          slot > 1023, type > 63, trail outside -1..255, repeated slot
//   "Invalid replay trail"             slot > 255, type > 31, head > 15, used or capacity > 16,
//                                      repeated slot
//   "Invalid replay sound"             type above 65,535, player outside -1 and the entries
//   "Invalid replay star"              player outside the entries, star index above 9,999
//   "Invalid texture animation"        a word that is an infinite or not-a-number f32
//   "Invalid replay lights"            other than 1024 lights
//   "Unexpected replay data"           bytes left over
ReplayState DecodeReplayState(std::span<const uint8_t> bytes, const ReplayHeader& header, bool dequantize);
ReplayState DecodeReplayState(std::span<const uint8_t> bytes, int32_t entryCount, bool dequantize);
