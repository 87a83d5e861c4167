// Position nodes (.pan): the lap graph whose nodes carry the distance still to
// the finish line.
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "ai/route_data.h"
#include "ai/route_file_format.h"
#include "level/level_file_bytes.h"
#include "platform/file_access.h"
#include "platform/data_paths.h"

POSITION_NODE* gPositionNodes = nullptr;
int32_t gPositionNodeCount = 0;
int32_t gPositionStartNode = 0;
float gLapLength = 0.0f;

// The node links point into this one array, so a single delete releases them all. Resetting the
// pointer and count lets a repeated call do nothing more.
void FreePositionNodes()
{
    delete[] gPositionNodes;
    gPositionNodes = nullptr;
    gPositionNodeCount = 0;
    gPositionStartNode = 0;
    gLapLength = 0.0f;
}

void LoadPositionNodes(const char* path)
{
    // Dropped before the file is opened, so a missing or unreadable file leaves no nodes rather
    // than the previous level's.
    FreePositionNodes();
    FILE* file = OpenGameFile(path, "rb");
    if (!file) return;
    std::vector<uint8_t> bytes;
    const bool read = ReadRestOfFile(file, bytes);
    std::fclose(file);
    if (read) LoadPositionNodesFromBytes(bytes.data(), bytes.size(), path);
}

void LoadPositionNodesFromBytes(const uint8_t* bytes, size_t size, const char* path)
{
    FreePositionNodes();
    ks::ByteReader reader(bytes, size);
    POSITION_NODE_FILE_DATA data;
    if (!ReadPositionNodeFile(reader, data) || data.nodes.empty()) return;
    // Race progress divides by the lap length.
    if (!std::isfinite(data.lapLength) || !(data.lapLength > 0.0f)) {
        std::fprintf(stderr, "%s: lap length %g is not a positive number; the level has no position nodes\n",
                     MessagePath(path).c_str(),
                     double(data.lapLength));
        return;
    }

    const int32_t count = int32_t(data.nodes.size());
    POSITION_NODE* nodes = new (std::nothrow) POSITION_NODE[size_t(count)];
    if (!nodes) return;
    // Turns a file index into a pointer, or null when it is out of range: with 5 nodes, 4 gives
    // the last node, while -1 and 5 give null. The array already has its final size, so a link may
    // point to a node that is filled in later.
    auto link = [&](int32_t index) { return index >= 0 && index < count ? &nodes[index] : nullptr; };
    for (int32_t i = 0; i < count; ++i) {
        const POSITION_NODE_RECORD& r = data.nodes[size_t(i)];
        POSITION_NODE& n = nodes[i];
        n.pos = {r.pos[0], r.pos[1], r.pos[2]};
        n.remaining = r.remaining;
        for (int k = 0; k < 4; ++k) {
            n.prev[k] = link(r.prev[k]);
            n.next[k] = link(r.next[k]);
        }
    }
    // The globals are set only once every node is linked; each earlier return leaves them in the
    // empty state set by FreePositionNodes.
    gPositionNodes = nodes;
    gPositionNodeCount = count;
    // Every new car starts on this node.
    gPositionStartNode = data.startNode >= 0 && data.startNode < count ? data.startNode : 0;
    gLapLength = data.lapLength;
}
