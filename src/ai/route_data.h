// A race level's route data, read at level load: the AI zones (.taz) that cut
// the track into boxes whose ids count along the lap, the AI nodes (.fan) that
// CPU drivers follow (cross-sections of the road with a racing line, linked
// forward and backward, with branches), and the position nodes (.pan) that
// measure how far every car still has to go to the finish line.
//
// Missing files leave the level without that data. The file records are in
// ai/route_file_format.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/vector3.h"

struct AI_NODE;

// ---- zones ------------------------------------------------------------------

// One face pair of a zone box: points p with |axis . p + dist| <= the box's
// half size along that axis lie between them.
struct AI_ZONE_SLAB {
    VECTOR3 axis;
    float dist;                 // -(axis . centre)
};

// One box. Boxes are kept sorted by id; several boxes may share an id.
struct AI_ZONE {
    int32_t id;
    int32_t fileIndex;          // position of the record in the file, before sorting
    VECTOR3 centre;
    VECTOR3 halfSize;
    AI_ZONE_SLAB slabs[3];
    float bounds[6];            // x min, y min, z min, x max, y max, z max of the corners
    int32_t nodeCount;          // AI nodes assigned to this box
    AI_NODE* firstNode;         // chained through AI_NODE::zoneNext
};

// The boxes of one id: `count` boxes from `first` (the first box of the whole
// array when the id has none).
struct AI_ZONE_HEADER {
    int32_t count;
    AI_ZONE* first;
};

constexpr int32_t AI_ZONE_MAX_ID = 65535;   // larger ids make the file invalid

extern AI_ZONE* gAiZones;
extern int32_t gAiZoneCount;                // boxes
extern AI_ZONE_HEADER* gAiZoneHeaders;
extern int32_t gAiZoneIdCount;              // largest id + 1

// Reads a zone file. Missing file or count 0: no zones. A count beyond the end
// of the file, a negative id or an id above AI_ZONE_MAX_ID: no zones and a
// warning naming the file. Allocation failure raises the asset error
// "Can't alloc memory for AI zones!" (or "... zone headers!").
void LoadAiZones(const char* path);
// The same on a zone file's bytes; `path` names it in the warnings.
void LoadAiZonesFromBytes(const uint8_t* data, size_t size, const char* path);
void FreeAiZones();

// Every box, in sorted order, that holds the point within its three slabs.
// Writes up to `capacity` box indices (and boxes, when `boxes` is not null)
// and returns how many boxes hold the point.
int32_t FindZonesAtPoint(const VECTOR3& point, int32_t* indices, AI_ZONE** boxes, int32_t capacity);
// Inside the box's axis-aligned bounds and within +- the half size along each axis.
bool IsPointInZone(const VECTOR3& point, const AI_ZONE& zone);
// Within +- the half size along each axis only.
bool IsPointInZoneSlabs(const VECTOR3& point, const AI_ZONE& zone);

// ---- AI nodes ---------------------------------------------------------------

constexpr int32_t AI_NODE_NO_ZONE = 0x7FFFFFFF;
constexpr int32_t AI_NODE_MAX_FILE_COUNT = 16383;

struct AI_SIDE_PLANE {
    VECTOR3 normal;             // horizontal, pointing into the road
    float dist;
};

struct AI_NODE {
    uint8_t type;
    uint8_t flags;
    float racingLine;           // 0 at edge A, 1 at edge B
    float attackLine;           // the line of a fully aggressive driver
    float kept[3];              // record words at 8, 20 and 24
    AI_NODE* prev[2];
    AI_NODE* next[2];           // next[1] is the branch
    VECTOR3 edgeA;              // left of the direction of travel
    float keptA;
    VECTOR3 edgeB;              // right of it
    float keptB;
    int32_t zone;               // index in gAiZones of the box holding the node, AI_NODE_NO_ZONE none
    VECTOR3 linePoint;          // A + (B - A) * racingLine
    float width;                // |B - A|
    float distAToLine;
    float distLineToB;
    float lateralMin;           // offsets from the line a driver may take (negative toward A)
    float lateralMax;
    AI_NODE* zonePrev;          // nodes of the same zone box, in node order
    AI_NODE* zoneNext;
    VECTOR3 forward;            // horizontal unit from this line point to the next one's
    VECTOR3 side;               // unit in the cross-section, perpendicular to forward, toward B
    float length;               // line point to the next line point; 0 without a next node
    float invLength;            // 0 when the length is 0
    uint8_t weaponHints;
    float corridor[4];          // x min, z min, x max, z max over both nodes' edges
    AI_SIDE_PLANE planeA;       // through A and the next node's A, vertical
    AI_SIDE_PLANE planeB;
};

extern AI_NODE* gAiNodes;
extern int16_t gAiNodeCount;                // nodes in use, after splitting
extern int16_t gAiNodeFileCount;            // nodes in the file
extern int16_t gAiSplitNodeCount;           // nodes added by splitting
extern int32_t gAiStartNode;

// Reads and links a node file; on any failure the level has no nodes.
void LoadAiNodes(const char* path);
void LoadAiNodesFromBytes(const uint8_t* data, size_t size);
// Splits branch nodes (when the file asks for it) and derives every node's
// geometry and lateral limits. LoadAiNodes calls it.
void LinkAiNodes(bool split);
void FreeAiNodes();
// Gives every node the zone box holding its racing-line point and chains the
// nodes of every box. Only when both zones and nodes exist.
void AssignAiNodesToZones();

// The node has a next node and the point lies, seen from above, inside the
// quadrilateral from this node's edges to the next node's edges.
bool IsPointOnNode(const VECTOR3& point, const AI_NODE& node);
// The first node under the point among the nodes of zone id `zoneId`, then of
// the next id, then of the previous id (ids wrap); null when none, or when the
// id is not a zone id of the level.
AI_NODE* FindNodeByZone(int32_t zoneId, const VECTOR3& point);

// ---- position nodes -----------------------------------------------------------

struct POSITION_NODE {
    VECTOR3 pos;
    float remaining;            // distance to the finish line along the lap
    POSITION_NODE* prev[4];     // null for none
    POSITION_NODE* next[4];
};

extern POSITION_NODE* gPositionNodes;
extern int32_t gPositionNodeCount;
extern int32_t gPositionStartNode;          // the node on the finish line
extern float gLapLength;

// Reads a position node file. Missing file, count 0 or a short file: none. A
// start node outside the nodes becomes 0; a lap length that is not a positive
// finite number leaves none, with a warning naming the file.
void LoadPositionNodes(const char* path);
void LoadPositionNodesFromBytes(const uint8_t* data, size_t size, const char* path);
void FreePositionNodes();
