// libFuzzer target: a level's three route files from one input (two length
// bytes each for the zone and node parts, the rest the position nodes), loaded,
// linked and assigned as the level load does, then queried at the nodes' own
// points, and the route arrows' route built from the nodes and followed by the
// car. Malformed files must leave no data or sound data, never a crash, a
// read outside the input or an endless walk. Bad files print warnings: run it
// with -close_fd_mask=2.
#include <cstddef>
#include <cstdint>

#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/route_arrows.h"
#include "race/session_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    size_t zoneSize = size_t(data[0]) | size_t(data[1]) << 8;
    size_t nodeSize = size_t(data[2]) | size_t(data[3]) << 8;
    data += 4;
    size -= 4;
    if (zoneSize > size) zoneSize = size;
    if (nodeSize > size - zoneSize) nodeSize = size - zoneSize;
    const uint8_t* zones = data;
    const uint8_t* nodes = data + zoneSize;
    const uint8_t* positions = nodes + nodeSize;
    const size_t positionSize = size - zoneSize - nodeSize;

    LoadAiZonesFromBytes(zones, zoneSize, "fuzz.taz");
    LoadAiNodesFromBytes(nodes, nodeSize);
    AssignAiNodesToZones();
    LoadPositionNodesFromBytes(positions, positionSize, "fuzz.pan");

    int32_t found = 0;
    for (int32_t i = 0; i < gAiNodeCount; ++i) {
        const AI_NODE& n = gAiNodes[i];
        const VECTOR3 p = n.linePoint;
        found += IsPointOnNode(p, n);
        int32_t index = 0;
        found += FindZonesAtPoint(p, &index, nullptr, 1);
        const int32_t id = n.zone >= 0 && n.zone < gAiZoneCount ? gAiZones[n.zone].id : i;
        found += FindNodeByZone(id, p) != nullptr;
        for (int32_t b = 0; b < gAiZoneCount && b < 8; ++b) found += IsPointInZone(p, gAiZones[b]);
    }
    for (int32_t i = 0; i < gPositionNodeCount; ++i)
        for (const POSITION_NODE* next : gPositionNodes[i].next) found += next != nullptr;

    // A local car driven from node to node of the position graph and then
    // along the AI nodes, its zone and progress updated every frame.
    static WORLD_OBJECT object;
    static PLAYER_SLOT slot;
    object = WORLD_OBJECT{};
    slot = PLAYER_SLOT{};
    slot.type = PLAYER_LOCAL;
    slot.body = &object;
    object.body.matrix.m[0][0] = object.body.matrix.m[1][1] = object.body.matrix.m[2][2] = 1;
    gFrameDt = 1.0f / 60.0f;
    ResetRaceProgress(&slot.progress);
    FindCarZone(&slot);
    int32_t laps = 0;
    auto frame = [&](const VECTOR3& p) {
        object.body.pos = p;
        int32_t ms = 0;
        found += UpdateCarZone(&slot);
        laps += ComputeRaceProgress(&slot, &ms);
        found += (ms > 0) + (ComputeRaceScore(slot.progress, laps) > 0);
    };
    for (int32_t i = 0; i < gPositionNodeCount && i < 256; ++i) frame(gPositionNodes[i].pos);
    for (int32_t i = 0; i < gAiNodeCount && i < 256; ++i) frame(gAiNodes[i].linePoint);

    // The route arrows' route (no world to press it onto: no arrows) and the
    // car followed along it by the arrows' draw.
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    gViewPlayer = &slot;
    ResetRouteArrows();
    for (int32_t i = 0; i < gAiNodeCount && i < 256; ++i) {
        object.body.pos = gAiNodes[i].linePoint;
        DrawRouteArrows();
        found += FindNearestOnRouteSegment(i, object.body.pos, nullptr) > 0.0f;
    }
    found += int32_t(gRouteSegments.size());
    ResetRouteArrows();
    gViewPlayer = nullptr;
    (void)found;

    FreeAiNodes();
    FreeAiZones();
    FreePositionNodes();
    return 0;
}
