// The particles and trails of a frame put back. Between frames playback
// simulates them; a frame resets a particle from its record only when the
// recording saw it reborn in its slot (its refresh bit), when its slot is
// free here, or when a seek forces it, so particles run on smoothly.
#include <bitset>
#include <cstring>

#include "objects/effect_types.h"
#include "objects/sparks.h"
#include "objects/trails.h"
#include "replay/replay_apply.h"

namespace {

bool Refreshed(const ReplayState& state, int32_t slot)
{
    return (state.particleRefresh[slot / 8] >> (slot % 8)) & 1;
}

void WriteParticle(SPARK& s, const ReplayParticleRecord& r)
{
    s.free = 0;
    s.type = &gSparkTypes[r.type];
    // Only a trail the frame lists is live; a particle never hangs on a free one.
    TRAIL* trail = r.trail >= 0 ? &gTrails[r.trail] : nullptr;
    s.trail = trail && !trail->free && trail->type ? trail : nullptr;
    s.visiboxMask = r.visibilityMask;
    s.position = {r.position[0], r.position[1], r.position[2]};
    s.velocity = {r.velocity[0], r.velocity[1], r.velocity[2]};
    s.spinAngle = r.spinAngle;
    s.spinSpeed = r.spinSpeed;
    s.extraSize = r.values[0];
    s.growth = r.values[1];
    s.trailTimer = r.y;
    s.age = r.age;
}

void WriteTrail(TRAIL& t, const ReplayTrailRecord& r)
{
    t.type = &gTrailTypes[r.type];
    t.head = r.head;
    t.capacity = r.capacity;
    t.used = r.used;
    for (int p = 0; p < REPLAY_TRAIL_POINTS; p++) t.points[p] = {r.points[p][0], r.points[p][1], r.points[p][2]};
}

// The decoder keeps every slot, kind and trail index inside its pool.
bool Usable(const ReplayParticleRecord& r)
{
    return r.slot >= 0 && r.slot < SPARK_LIMIT && r.type >= 0 && r.type < SPARK_TYPE_COUNT && r.trail >= -1 &&
           r.trail < TRAIL_LIMIT;
}
bool Usable(const ReplayTrailRecord& r)
{
    return r.slot >= 0 && r.slot < TRAIL_LIMIT && r.type >= 0 && r.type < TRAIL_TYPE_COUNT && r.head >= 0 &&
           r.head < REPLAY_TRAIL_POINTS && r.capacity >= 0 && r.capacity <= REPLAY_TRAIL_POINTS && r.used >= 0 &&
           r.used <= REPLAY_TRAIL_POINTS;
}

} // namespace

void ApplyReplayParticles(const ReplayState& state, bool forced)
{
    std::bitset<SPARK_LIMIT> listed;
    for (const ReplayParticleRecord& r : state.particles)
        if (Usable(r)) listed.set(size_t(r.slot));
    for (int32_t i = 0; i < SPARK_LIMIT; i++)
        if (!listed.test(size_t(i))) gSparks[i].free = 1;

    std::bitset<TRAIL_LIMIT> kept;
    if (!forced)
        for (const ReplayParticleRecord& r : state.particles)
            if (Usable(r) && r.trail >= 0 && !gSparks[r.slot].free && !Refreshed(state, r.slot)) kept.set(size_t(r.trail));
    for (TRAIL& t : gTrails) t.free = 1;
    int32_t trails = 0;
    for (const ReplayTrailRecord& r : state.trails) {
        if (!Usable(r)) continue;
        TRAIL& t = gTrails[r.slot];
        t.free = 0;
        if (!kept.test(size_t(r.slot)) || !t.type) WriteTrail(t, r);
        trails++;
    }

    int32_t sparks = 0;
    for (const ReplayParticleRecord& r : state.particles) {
        if (!Usable(r)) continue;
        SPARK& s = gSparks[r.slot];
        if (forced || s.free || Refreshed(state, r.slot)) WriteParticle(s, r);
        sparks++;
    }
    for (SPARK& s : gSparks)
        if (!s.free && s.trail && s.trail->free) s.trail = nullptr;   // its trail is not in this frame
    gSparkCount = sparks;
    gTrailCount = trails;
    std::memset(gSparkTypeCounts, 0, sizeof gSparkTypeCounts);
    for (const SPARK& s : gSparks)
        if (!s.free && s.type) gSparkTypeCounts[s.type - gSparkTypes]++;
}
