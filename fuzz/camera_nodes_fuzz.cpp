// libFuzzer target: a level's camera-node file (.cam) on arbitrary bytes, read
// as the race load reads it. Any input must give -1 or a count of at most 1023
// nodes whose positions are finite, never a crash or a read outside the input;
// the nearest-node search and each node's segment then stay inside the table.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "race/camera_nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // fmemopen does not take an empty buffer: an empty file is a one-byte
    // buffer opened for zero bytes of reading.
    static uint8_t empty = 0;
    FILE* file = fmemopen(size ? const_cast<uint8_t*>(data) : &empty, size ? size : 1, "rb");
    if (!file) return 0;
    if (size == 0) std::fseek(file, 0, SEEK_END);
    const int32_t count = ReadCameraNodes(file);
    std::fclose(file);
    if (count < -1 || count > int32_t(CAMERA_NODE_MAX)) __builtin_trap();
    gCameraNodeCount = count > 0 ? count : 0;
    for (int32_t i = 0; i < gCameraNodeCount; ++i) {
        const CAMERA_NODE& node = gCameraNodes[i];
        if (!std::isfinite(node.pos.x) || !std::isfinite(node.pos.y) || !std::isfinite(node.pos.z)) __builtin_trap();
        const CAMERA_NODE* linked = GetLinkedCameraNode(node);
        if (linked && (linked < gCameraNodes || linked >= gCameraNodes + gCameraNodeCount)) __builtin_trap();
    }
    if (gCameraNodeCount > 0) {
        const CAMERA_NODE* nearest = FindNearestCameraNode(-1, gCameraNodes[0].pos);
        if (nearest && (nearest < gCameraNodes || nearest >= gCameraNodes + gCameraNodeCount)) __builtin_trap();
    }
    gCameraNodeCount = 0;
    return 0;
}
