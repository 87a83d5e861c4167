/*
 * Keeps simulated particle lists by frame index within a byte budget and an entry limit. The map
 * holds the entries, the deque their age and the counter their size, so a change to one must be
 * matched in the other two. An entry's lists must not grow while cached, since eviction measures
 * them again to subtract what storing added.
 */
#include "replay/replay_particle_cache.h"

#include <utility>

std::map<int32_t, ReplayParticleCacheEntry> gReplayParticleCache;
std::deque<int32_t> gReplayParticleCacheOrder;
uint32_t gReplayParticleCacheBytes = 0;

namespace {

uint32_t EntryBytes(const ReplayParticleCacheEntry& entry)
{
    return uint32_t(entry.particles.capacity() * sizeof(ReplayParticleRecord) +
                    entry.trails.capacity() * sizeof(ReplayTrailRecord));
}

} // namespace

void StoreReplayParticles(int32_t frame, ReplayParticleCacheEntry entry)
{
    if (gReplayParticleCache.count(frame)) return;
    // Measured before the move further down empties entry.
    const uint32_t bytes = EntryBytes(entry);
    // The sum is made in 64 bits so that it cannot wrap. With 8,000,000 bytes held, an entry of
    // 500,000 makes 8,500,000, over 8,388,608, and the oldest goes.
    while (!gReplayParticleCacheOrder.empty() &&
           (uint64_t(bytes) + gReplayParticleCacheBytes > REPLAY_PARTICLE_CACHE_BUDGET ||
            gReplayParticleCache.size() >= REPLAY_PARTICLE_CACHE_ENTRIES)) {
        const auto oldest = gReplayParticleCache.find(gReplayParticleCacheOrder.front());
        gReplayParticleCacheOrder.pop_front();
        if (oldest == gReplayParticleCache.end()) continue;
        gReplayParticleCacheBytes -= EntryBytes(oldest->second);
        gReplayParticleCache.erase(oldest);
    }
    gReplayParticleCache.emplace(frame, std::move(entry));
    gReplayParticleCacheOrder.push_back(frame);
    gReplayParticleCacheBytes += bytes;
}

void ClearReplayParticleCache()
{
    gReplayParticleCache.clear();
    gReplayParticleCacheOrder.clear();
    gReplayParticleCacheBytes = 0;
}
