// The particles and trails as playback simulated them at each frame index it
// has passed, so that a later seek to that frame shows what was seen. At most
// 128 entries and 8 MiB of record lists; the oldest goes first. Main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "replay/file/replay_state.h"

constexpr uint32_t REPLAY_PARTICLE_CACHE_BUDGET = 8388608;
constexpr uint32_t REPLAY_PARTICLE_CACHE_ENTRIES = 128;

struct ReplayParticleCacheEntry {
    std::vector<ReplayParticleRecord> particles;
    std::vector<uint32_t> particleGenerations;
    std::vector<ReplayTrailRecord> trails;
};

extern std::map<int32_t, ReplayParticleCacheEntry> gReplayParticleCache;
extern std::deque<int32_t> gReplayParticleCacheOrder;   // insertion order, oldest first
extern uint32_t gReplayParticleCacheBytes;              // reserved bytes of all cached lists

// Stores the entry under frame, unless one is held already: the oldest go
// while the entry would not fit the budget or 128 are held (an entry larger
// than the budget is still stored once the cache is empty).
void StoreReplayParticles(int32_t frame, ReplayParticleCacheEntry entry);
void ClearReplayParticleCache();
