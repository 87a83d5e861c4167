/*
 * Loads a level's camera nodes and drives the trackside camera that uses them. Triggers store a
 * node index in the player's slot; UpdateNodeCamera then slides the camera along that node's
 * segment, following the car, or cuts between nearby nodes when the slot has no valid index. The
 * run direction and the last cut node are globals, shared by every node camera.
 */
#include "race/camera_nodes.h"

#include <cmath>

#include "level/visiboxes.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/random.h"
#include "race/camera_frame.h"
#include "race/cameras.h"

CAMERA_NODE gCameraNodes[CAMERA_NODE_MAX] = {};
// Searches and index checks go by this number. ReadCameraNodes returns its count and does not
// store it here.
int32_t gCameraNodeCount = 0;
int32_t gNodeCameraReverse = 0;
const CAMERA_NODE* gLastCutNode = nullptr;

namespace {

constexpr float kNoNodeBeyond = 1000000.0f;
constexpr float kCutHoldSeconds = 2.0f;
constexpr float kRunAhead = 0.03f;   // the segment camera runs this share of the segment ahead of the car

bool Finite(float v) { return std::isfinite(v); }

bool ValidNodeIndex(int32_t index) { return index >= 0 && index < gCameraNodeCount; }

// The node camera of a target: its car's slot.
PLAYER_SLOT* OwnerOf(const CAMERA* c) { return c->target ? c->target->owner : nullptr; }

// A camera on its node alone: no segment to run along.
void StandOnNode(CAMERA* c, const CAMERA_NODE& node)
{
    c->pos = node.pos;
    c->zoomFactor = node.zoomFactor;
}

} // namespace

// The whole file's length selects the coordinate form, so the count must sit at the very start of
// the file. A failure returns -1, but entries read up to then have already been overwritten.
int32_t ReadCameraNodes(FILE* file)
{
    uint8_t head[4];
    if (!file || std::fread(head, 1, 4, file) != 4) return -1;
    const uint32_t count = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                           uint32_t(head[3]) << 24;
    if (count > CAMERA_NODE_MAX) return -1;
    const long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, start, SEEK_SET) != 0) return -1;
    const bool floats = CameraNodeFileHasFloats(static_cast<size_t>(end), count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[CAMERA_NODE_RECORD_SIZE];
        if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return -1;
        const CAMERA_NODE_RECORD r = DecodeCameraNodeRecord(bytes, floats);
        // A NaN or infinite position would spoil the distances and segment positions computed
        // later, so the whole load is refused.
        if (!Finite(r.x) || !Finite(r.y) || !Finite(r.z)) return -1;
        CAMERA_NODE& node = gCameraNodes[i];
        node.kind = r.kind;
        node.pos = {r.x, r.y, r.z};
        node.link = r.link;
        node.id = r.id;
        node.dirMode = r.dirMode;
        node.zoomFactor = static_cast<float>(r.zoom) * 0.001f;
        // A box of no size, the node's point itself.
        const float box[6] = {r.x, r.x, r.y, r.y, r.z, r.z};
        node.boxMask = GetVisiboxMask(box);
    }
    return static_cast<int32_t>(count);
}

const CAMERA_NODE* FindNearestCameraNode(int32_t kind, const VECTOR3& point)
{
    const uint64_t mask = GetCameraBoxMask(point);
    const CAMERA_NODE* best = nullptr;
    float bestDistance = kNoNodeBeyond;
    for (int32_t i = 0; i < gCameraNodeCount; ++i) {
        const CAMERA_NODE& node = gCameraNodes[i];
        // A node that shares a bit with the mask at the point is skipped. A kind of -1 accepts
        // every kind.
        if (node.boxMask & mask) continue;
        if (kind != -1 && node.kind != kind) continue;
        const float d = VectorLength(node.pos - point);
        // With equal distances the lower index wins; a node at 1000000 units or more is not found.
        if (d < bestDistance) {
            bestDistance = d;
            best = &node;
        }
    }
    return best;
}

const CAMERA_NODE* GetLinkedCameraNode(const CAMERA_NODE& node)
{
    if (!ValidNodeIndex(node.link)) return nullptr;
    const CAMERA_NODE& linked = gCameraNodes[node.link];
    const VECTOR3 d = linked.pos - node.pos;
    // Refuses a node linked to itself or to one in practically the same place. UpdateNodeCamera
    // divides by this squared length.
    if (DotProduct(d, d) <= kCameraEpsilon) return nullptr;
    return &linked;
}

void SetNodeCamera(CAMERA* c, WORLD_OBJECT* target)
{
    if (!c) return;
    // The search only asks whether a node is available; its result is not kept.
    if (!target || !FindNearestCameraNode(-1, target->body.pos)) {
        SetFollowCamera(c, target, FOLLOW_ROW_FAR);
        return;
    }
    BeginCameraMode(c, CAMERA_MODE_NODE, 0, UpdateNodeCamera, LookAtCameraTarget);
    c->target = target;
    c->collide = 1;
    // Must follow BeginCameraMode, which sets the clock to zero.
    c->clock = kCutHoldSeconds;   // the first cut may happen at once
    c->zoomByDistance = 1;
    c->zoomFactor = 0.25f;
}

void UpdateNodeCamera(CAMERA* c)
{
    PLAYER_SLOT* owner = OwnerOf(c);
    if (!owner || !ValidNodeIndex(owner->cameraNode)) {
        CutToNearestCameraNode(c);
        return;
    }
    const int32_t a = owner->cameraNode;
    const CAMERA_NODE& A = gCameraNodes[a];
    // True as long as previousCameraNode differs from the current node; on each such update a
    // random node draws again and the clock restarts.
    if (a != owner->previousCameraNode) {
        if (A.dirMode == CAMERA_NODE_DIR_RANDOM) {
            if (ks::gPresentationRandom.Next() & 1) gNodeCameraReverse = !gNodeCameraReverse;
        } else {
            gNodeCameraReverse = A.dirMode == CAMERA_NODE_DIR_FORWARD ? 0 : 1;
        }
        // A cut to a linked node may have left orient null, which would keep the camera from
        // following the car.
        c->orient = LookAtCameraTarget;
        c->clock = 0.0f;
    }
    // Saved before the move, since StoreCameraVelocity takes the difference.
    c->prevPos = c->pos;
    const CAMERA_NODE* S = GetLinkedCameraNode(A);
    if (!S) {
        StandOnNode(c, A);
    } else {
        const VECTOR3 segment = S->pos - A.pos;
        // The car's position projected on the segment, 0 at A and 1 at S. With A at 0, S at 100
        // and the car at 30, v is 0.3; forward gives 0.33 and a position of 33, reverse gives 0.7
        // and 70.
        float v = DotProduct(c->target->body.pos - A.pos, segment) / DotProduct(segment, segment);
        v = gNodeCameraReverse ? 1.0f - v : v + kRunAhead;
        // A car beyond either end leaves the camera standing on that end.
        const float w = std::fmin(1.0f, std::fmax(0.0f, v));
        c->pos = A.pos * (1.0f - w) + S->pos * w;
        // At A the linked node's lens applies, and A's at the other end.
        c->zoomFactor = w * A.zoomFactor + (1.0f - w) * S->zoomFactor;
    }
    StoreCameraVelocity(c);
}

void CutToNearestCameraNode(CAMERA* c)
{
    if (!c->target || c->clock < kCutHoldSeconds) return;
    const CAMERA_NODE* n = FindNearestCameraNode(CAMERA_NODE_KIND_CUT, c->target->body.pos);
    // The hold restarts only when the choice changes, also when it changes to no node. The same
    // node again leaves the clock running.
    if (n != gLastCutNode) c->clock = 0.0f;
    gLastCutNode = n;
    // Without a cut node the camera stays where it is.
    if (!n) return;
    c->pos = n->pos;
    // Equal positions and zero velocity keep the jump from counting as movement.
    c->prevPos = n->pos;
    c->vel = {0.0f, 0.0f, 0.0f};
    if (const CAMERA_NODE* linked = GetLinkedCameraNode(*n)) {
        // A fixed shot toward the linked node.
        c->orient = nullptr;
        BuildLookMatrix(&c->pos, &linked->pos, &c->matrix);
    } else {
        c->orient = LookAtCameraTarget;
    }
    c->zoomFactor = n->zoomFactor;
}

// The previous node is tried first because an id may match at either end of its segment; a plain
// search could swap the ends under the car. Otherwise the first node with the id is taken, and
// with no match the slot keeps its node.
void TriggerCameraNode(PLAYER_SLOT* player, int32_t, int32_t parameter, const PLANE*)
{
    if (!player) return;
    const int32_t p = player->previousCameraNode;
    if (ValidNodeIndex(p)) {
        // The car keeps its node along the segment.
        const CAMERA_NODE& node = gCameraNodes[p];
        const CAMERA_NODE* linked = ValidNodeIndex(node.link) ? &gCameraNodes[node.link] : nullptr;
        if (node.id == parameter || (linked && linked->id == parameter)) {
            player->cameraNode = p;
            return;
        }
    }
    for (int32_t i = 0; i < gCameraNodeCount; ++i) {
        if (gCameraNodes[i].id != parameter) continue;
        player->cameraNode = i;
        return;
    }
}

void TriggerCameraScale(PLAYER_SLOT* player, int32_t, int32_t parameter, const PLANE*)
{
    // Steps of an eighth: parameter 0 gives 0.125 and 7 gives 1.
    if (player && player->body) player->body->cameraFactor = static_cast<float>(parameter + 1) * 0.125f;
}
