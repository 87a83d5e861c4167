/*
 * Handles the storage of replay states, builds fresh player and object records, and gives the
 * private data size for an object type. A state owns its memory through its vectors, so the
 * functions differ mainly in what becomes of that storage: freeing drops it, clearing keeps it for
 * the next sample, and moving hands it to the target. No data is kept here between calls.
 */
#include "replay/file/replay_state.h"

#include <cstring>
#include <utility>

#include "objects/object_types.h"

uint32_t GetReplayPrivateDataSize(int32_t type)
{
    switch (type) {
    case 2: return 72;
    case 3: return 120;
    case 4: return 216;
    case 5: return 3640;
    case 8: return 68;
    case 10: return 4;
    case 11: return 8;
    case 12: return 44;
    case 13: return 92;
    case 14: return 48;
    case OBJECT_TYPE_SPLASH: return sizeof(ReplaySplashData);
    default: return 0;
    }
}

void InitReplayState(ReplayState& state) { state = ReplayState(); }

void FreeReplayState(ReplayState& state)
{
    ReplayState empty;
    std::swap(state, empty);   // the old vectors leave with empty
}

void ClearReplayState(ReplayState& state)
{
    // Fields are reset by name, so one added to ReplayState needs a line here, or its value from
    // the last sample stays.
    state.sampleTimeMs = 0;
    state.raceTimeMs = 0;
    state.countdownMs = 0;
    state.wallTimeMs = 0;
    state.raceClockMs = 0;
    state.pulseFlashTimer = 0;
    std::memset(state.particleRefresh, 0, sizeof state.particleRefresh);
    state.players.clear();
    state.objects.clear();
    state.effectStates.clear();
    state.privateData.clear();
    state.pickups.clear();
    state.skidMarks.clear();
    state.skidRefs.clear();
    state.particles.clear();
    state.particleGenerations.clear();
    state.trails.clear();
    state.sounds.clear();
    state.stars.clear();
    state.textureAnimation.clear();
    state.lights.clear();
}

void MoveReplayState(ReplayState& target, ReplayState& source)
{
    target = std::move(source);
    // The move only copies the plain words, so they can still be read from source; rebuilding it
    // from emptied keeps them and makes sure its vectors are empty.
    ReplayState emptied;
    std::memcpy(emptied.particleRefresh, source.particleRefresh, sizeof emptied.particleRefresh);
    emptied.sampleTimeMs = source.sampleTimeMs;
    emptied.raceTimeMs = source.raceTimeMs;
    emptied.countdownMs = source.countdownMs;
    emptied.wallTimeMs = source.wallTimeMs;
    emptied.raceClockMs = source.raceClockMs;
    emptied.pulseFlashTimer = source.pulseFlashTimer;
    source = std::move(emptied);
}

ReplayPlayerRecord MakeReplayPlayerRecord()
{
    ReplayPlayerRecord record;
    std::memset(&record, 0, sizeof record);
    record.c4 = 1.0f;
    record.c5 = 1;
    return record;
}

ReplayObjectRecord MakeReplayObjectRecord()
{
    ReplayObjectRecord record;
    std::memset(&record, 0, sizeof record);
    // Zero would name player slot 0 as the owner.
    record.owner = -1;
    return record;
}
