/*
 * Holds the star collections of the replay frame being shown, replacing the whole list per frame
 * and searching it by slot and star.
 */
#include "replay/replay_stars.h"

#include "objects/star_pickup.h"
#include "physics/player_slots.h"

std::vector<ReplayStarRecord> gStarCollections;

void SetReplayStarCollections(const std::vector<ReplayStarRecord>& stars, float secondsAdded)
{
    gStarCollections.clear();
    for (const ReplayStarRecord& r : stars) {
        if (r.player < 0 || r.player >= PLAYER_SLOT_COUNT || r.star < 0 || r.star >= gStarCount) continue;
        ReplayStarRecord kept = r;
        // With 1.5 recorded and 0.05 added, the star was taken 1.55 seconds ago.
        kept.secondsSince += secondsAdded;
        gStarCollections.push_back(kept);
    }
}

float FindReplayStarCollection(int32_t slot, int32_t star, VECTOR3* velocity)
{
    for (const ReplayStarRecord& r : gStarCollections) {
        if (r.player != slot || r.star != star) continue;
        // The record's position fields carry the velocity here.
        if (velocity) *velocity = {r.position[0], r.position[1], r.position[2]};
        return r.secondsSince;
    }
    return -1.0f;
}
