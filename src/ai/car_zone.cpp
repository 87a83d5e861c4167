// The CPU driver's zone box: which AI zone box holds the car.
#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"

// Tries the boxes of one id in array order and stops at the first that holds the car. A miss
// leaves the driver's zone fields untouched.
bool FindCarZoneInId(PLAYER_SLOT* player, int32_t id)
{
    if (!gAiZoneHeaders || id < 0 || id >= gAiZoneIdCount || !player->body) return false;
    const VECTOR3 pos = player->body->body.pos;
    const AI_ZONE_HEADER& header = gAiZoneHeaders[id];
    for (int32_t b = 0; b < header.count; ++b) {
        if (!IsPointInZone(pos, header.first[b])) continue;
        AI_DRIVER& ai = player->ai;
        // Shifted on every hit, so a second hit in the same box makes the previous and current
        // file index equal.
        ai.aiPrevZoneFileIndex = ai.aiZoneFileIndex;
        ai.aiZoneFileIndex = header.first[b].fileIndex;
        ai.aiZoneId = id;
        ai.aiZoneBox = b;
        return true;
    }
    return false;
}

bool FindCarZone(PLAYER_SLOT* player)
{
    if (!gAiZoneHeaders || gAiZoneIdCount <= 0) {
        AI_DRIVER& ai = player->ai;
        ai.aiPrevZoneFileIndex = ai.aiZoneFileIndex;
        ai.aiZoneFileIndex = -1;
        ai.aiZoneId = -1;
        ai.aiZoneBox = -1;
        return false;
    }
    // Where boxes of different ids overlap, the lowest id wins. If none holds the car, its last
    // zone stays.
    for (int32_t id = 0; id < gAiZoneIdCount; ++id)
        if (FindCarZoneInId(player, id)) return true;
    return false;
}
