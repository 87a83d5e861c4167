// Ghost cars of Time Trial: the lap being driven captured as quantised
// samples (gGhostBuffers.recording), the stored ghost lap (gGhostBuffers.stored)
// shown as a translucent car that glides between its samples, and the ghost
// file beside the best-times file.
//
// The ghost draws no random numbers and collides with nothing: a Time Trial
// drives the player's car alike with and without a stored ghost.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "replay/replay_services.h"

struct CAR;
struct PLAYER_SLOT;

constexpr uint32_t GHOST_SAMPLE_SPACING_MS = 75;
constexpr int32_t GHOST_FALLBACK_CAR = 34;   // shown when the ghost's own car is not installed

extern PLAYER_SLOT* gGhostCar;   // the ghost car's player, null none
extern int32_t gGhostCursor;     // the stored sample the ghost car glides from

// The car's pose as a sample at `timeMs`: steering x 5, position and
// quaternion x 100, each truncated toward zero (and kept in range).
GHOST_SAMPLE QuantiseGhostSample(const CAR& car, uint32_t timeMs);
// A quaternion component of a sample read back (x 0.01).
float GhostQuatComponent(int8_t stored);

// --- The ghost file ---------------------------------------------------------------
constexpr size_t GHOST_FILE_HEADER_BYTES = 256;
constexpr size_t GHOST_FILE_BYTES = 16588;
constexpr size_t GHOST_FILE_LEVEL_OFFSET = 16324;
constexpr size_t GHOST_FILE_CRC_OFFSET = 16584;

// The 256 header bytes of the stored ghost in the current race: eight fields
// of 32 bytes over spaces, each ended by ';', no NUL anywhere.
std::string BuildGhostFileHeader();
// The whole file of the stored ghost, its CRC-32 appended.
std::string BuildGhostFileBytes();
// Checks a ghost file's bytes against the current race (level path, CRC,
// sample count 1..1000) and, when all pass, stores its ghost; false leaves
// the stored ghost as it was.
bool ReadGhostFileBytes(const uint8_t* bytes, size_t size);
// The ghost file of the race's level variant with the extension.
std::string GhostFilePath(const char* extension);
