// The track camera nodes of a level ("cam" file, race/camera_node_file.h) and
// the track-node camera (CAMERA_MODE_NODE) that uses them: the television
// look of replays and of the race behind the menus.
//
// The camera stands at a node, or slides along the segment from a node to its
// linked node so that it stays level with the car, and looks at the car with
// a lens that closes in as the car moves away. A camera-node trigger (kind 3)
// chooses the node a car is seen from; without one the camera cuts, at most
// every 2 s, to the nearest node of kind 1. A camera-scale trigger (kind 5)
// sets the chase cameras' distance factor of the car inside it.
//
// A link is an index into the table: one outside it, or one to a node at the
// same place, gives no segment. A triggered node without a segment keeps the
// camera on that node; a cut to a node without one turns the camera to follow
// the car instead of a fixed shot. Node direction draws come from the
// presentation stream. Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/maths.h"
#include "race/camera_node_file.h"

struct CAMERA;
struct PLAYER_SLOT;
struct WORLD_OBJECT;

struct CAMERA_NODE {
    int32_t kind;
    int32_t id;
    int32_t dirMode;
    VECTOR3 pos;
    float zoomFactor;   // the record's value x 0.001
    int32_t link;
    uint64_t boxMask;   // the visibility cube boxes the position lies in
};

extern CAMERA_NODE gCameraNodes[CAMERA_NODE_MAX];
extern int32_t gCameraNodeCount;     // 0: the level has no camera nodes
extern int32_t gNodeCameraReverse;   // the node camera runs toward the segment's start
extern const CAMERA_NODE* gLastCutNode;

// Reads a "cam" file into gCameraNodes: the node count, or -1 for a count
// above 1023, a truncated record or a coordinate that is not finite. The
// visibility boxes must be loaded (each node's boxMask is taken here).
int32_t ReadCameraNodes(FILE* file);

// The node nearest to the point, of the kind (-1 any), that shares no bit of
// its boxMask with the camera boxes holding the point; of equally near nodes
// the first. None beyond 1,000,000 units or without a node.
const CAMERA_NODE* FindNearestCameraNode(int32_t kind, const VECTOR3& point);
// The node at the other end of a node's segment; null when the link lies
// outside the table or names a node at the same place.
const CAMERA_NODE* GetLinkedCameraNode(const CAMERA_NODE& node);

// The track-node camera on the target (a car body): the follow view when no
// node qualifies for the target's position. The first step places the eye.
void SetNodeCamera(CAMERA* camera, WORLD_OBJECT* target);
// Its update step: along the triggered node's segment, or a cut.
void UpdateNodeCamera(CAMERA* camera);
// A cut to the nearest kind-1 node once the camera's clock reached 2 s; a cut
// to the node of the last cut does not restart the clock.
void CutToNearestCameraNode(CAMERA* camera);

// Trigger handlers of kinds 3 and 5 (player, call state, parameter, the
// trigger's three slabs).
void TriggerCameraNode(PLAYER_SLOT* player, int32_t state, int32_t parameter, const PLANE* slabs);
void TriggerCameraScale(PLAYER_SLOT* player, int32_t state, int32_t parameter, const PLANE* slabs);
