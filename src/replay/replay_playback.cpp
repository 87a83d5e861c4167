/*
 * Holds the pair of recorded frames that playback works between, and starts and ends a viewing
 * session. LoadReplayFrame fills the pair from the stream and offsets a full load installed, so
 * that load must come first. gReplayFrameIndex ties the parts together: it names the frame in A
 * and is the key under which live particles are cached.
 */
#include "replay/replay_playback.h"

#include <utility>

#include "replay/file/replay_frames.h"
#include "replay/file/replay_stream.h"
#include "replay/replay_capture.h"
#include "replay/replay_load.h"
#include "replay/replay_particle_cache.h"
#include "replay/replay_stars.h"

ReplayState gReplayFrameA;
ReplayState gReplayFrameB;
int32_t gReplayFrameIndex = -1;
double gReplayAppliedMs = -1.0;
uint64_t gReplaySeekCount = 0;

void LoadReplayFrame(int32_t i)
{
    // A read that failed earlier would leave the stream refusing the seek, so its error flags are
    // cleared first.
    gReplayStream.clear();
    gReplayStream.seekg(std::streamoff(gReplayFrameOffsets.at(size_t(i))));
    ReadReplayFrameState(gReplayFrameA, gReplayStream, gReplayHeader, gReplayDecodeContext);
    if (size_t(i) + 1 < gReplayFrameOffsets.size())
        ReadReplayFrameState(gReplayFrameB, gReplayStream, gReplayHeader, gReplayDecodeContext);   // it follows A
    else
        gReplayFrameB = gReplayFrameA;
    // Set last, so that a read that throws does not mark i as the frame held.
    gReplayFrameIndex = i;
}

void CacheReplayParticles()
{
    // Saves a needless capture; the store would refuse a frame already held anyway.
    if (gReplayParticleCache.count(gReplayFrameIndex)) return;
    ReplayState live;
    CaptureReplayParticles(live);
    StoreReplayParticles(gReplayFrameIndex, {std::move(live.particles), std::move(live.particleGenerations),
                                             std::move(live.trails)});
}

void CloseReplayPlayback()
{
    CloseReplayStream(gReplayStream);
    gReplayFrameOffsets.clear();
    gReplayFrameTimes.clear();
    gReplayFrameSounds.clear();
    gReplayLapMarkers.clear();
    FreeReplayState(gReplayFrameA);
    FreeReplayState(gReplayFrameB);
    gReplayFrameIndex = -1;
    gReplayAppliedMs = -1.0;
    gStarCollections.clear();
    ClearReplayParticleCache();
}

void ResetReplayPlayback()
{
    gReplayFrameIndex = -1;
    gReplayAppliedMs = -1.0;
    gReplayPaused = false;
    gReplayScrubbing = false;
    gStarCollections.clear();
}
