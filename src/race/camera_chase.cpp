// The chase views: the follow and orbit steps, the collision of the eye with
// the world, the look at the target, and the start-grid sweep that hands over
// to a chase or bonnet view.
#include <cmath>
#include <cstring>

#include "objects/world_object.h"
#include "physics/car_grid.h"
#include "physics/collision_grid.h"
#include "physics/collision_primitives.h"
#include "physics/segment_queries.h"
#include "race/camera_frame.h"
#include "race/cameras.h"
#include "race/session_state.h"
#include "scene/view_state.h"

namespace {

constexpr int32_t kRocketObjectType = 19;   // its private data begins with the homing target
constexpr float kNoFloorNormalY = -0.7f;    // a contact normal with y above this is not floor-like (+Y down)
constexpr float kSweepSeconds = 3.0f;

// The chase step after the working offset has moved: the eye turns from its
// last direction D toward the wanted one E by `turn` and its distance moves
// toward |offset| by `reach`; then it is kept out of the walls.
void PlaceChaseEye(CAMERA* c, const HEADING_FRAME& frame, float turn, float reach)
{
    const VECTOR3 t = c->target->body.pos;
    const float length = VectorLength(c->offset);
    VECTOR3 e = HeadingToWorld(frame, c->offset);
    if (length > kCameraEpsilon) e = DivideVector(e, length);

    const float carried = VectorLength(c->lastOffset);
    if (carried > kCameraEpsilon) c->lastOffset = DivideVector(c->lastOffset, carried);
    const VECTOR3 d = c->lastOffset;

    VECTOR3 n = d + (e - d) * turn;
    if (std::fabs(n.x) > kCameraEpsilon || std::fabs(n.y) > kCameraEpsilon || std::fabs(n.z) > kCameraEpsilon)
        n = NormalizeVector(n);
    const float s = carried + (length - carried) * reach;

    c->pos = t + n * s;
    CollideCamera(c);
    c->lastOffset = c->pos - t;
    c->prevNearPoint = c->nearPoint;
    StoreCameraVelocity(c);
}

} // namespace

void UpdateFollowCamera(CAMERA* c)
{
    if (!c->target) return;
    const float dt = gFrameDt;
    const float k = c->target->cameraFactor;
    c->prevPos = c->pos;

    const float across = (k + 1.0f) / 2.0f;
    const VECTOR3 wanted{c->visibility * (c->targetOffset.x * across), c->visibility * (c->targetOffset.y * k),
                         c->visibility * (c->targetOffset.z * across)};
    c->offset = c->offset + (wanted - c->offset) * (1.0f - std::exp(-15.0f * dt));

    PlaceChaseEye(c, HeadingFrameOf(c->target->body.matrix), 1.0f - std::exp(-4.0f * dt),
                  1.0f - std::exp(-4.0f * dt));
}

void UpdateOrbitCamera(CAMERA* c)
{
    if (!c->target) return;
    const float dt = gFrameDt;
    c->prevPos = c->pos;
    c->offset = c->offset + (c->targetOffset - c->offset) * 0.125f;

    // The heading frame turns once every 10 s of camera time.
    const float theta = c->clock * kRevolution / 10.0f;
    const float cs = std::cos(theta), sn = std::sin(theta);
    const MATRIX3& m = c->target->body.matrix;
    const float lx = m.m[2][0], lz = m.m[2][2];
    const HEADING_FRAME frame = MakeHeadingFrame(lz * cs + lx * sn, lz * sn - lx * cs);

    PlaceChaseEye(c, frame, 4.0f * dt, dt / 0.3f);
}

void CollideCamera(CAMERA* c)
{
    if (!c->collide || !c->target) return;
    const VECTOR3 t = c->target->body.pos;
    const VECTOR3 toTarget = t - c->pos;
    const float d0 = VectorLength(toTarget);
    c->nearPoint = c->pos;
    if (d0 > kCameraEpsilon) c->nearPoint = c->pos + DivideVector(toTarget, d0) * gNearPlane;

    const int32_t cell = GridCellIndex(&c->nearPoint);
    if (cell < 0) return;
    const float radius = std::fmax(48.75f, c->target->cameraFactor * 65.0f);

    VECTOR3 push{0.0f, 0.0f, 0.0f};
    const COLL_GRID_CELL& gc = gCollisionGrid.cells[cell];
    for (int32_t i = 0; i < gc.count; ++i) {
        const COLL_POLY* poly = CellEntryPoly(gc.entries[i]);
        if (poly->flags & COLL_POLY_NO_CAMERA) continue;
        PLANE normal;
        VECTOR3 point, worldPoint;
        float depth, fraction;
        if (!SegmentPolyTest(&c->prevNearPoint, &c->nearPoint, radius, poly, &normal, &point, &worldPoint, &depth,
                             &fraction))
            continue;
        const VECTOR3 n{normal.nx, normal.ny, normal.nz};
        MergePushVector(&push, &n, -depth);
        c->hitWall = 1;
        if (normal.ny > kNoFloorNormalY || t.y > worldPoint.y) c->blocked = 1;
    }

    c->nearPoint = c->nearPoint + push;
    VECTOR3 u = t - c->nearPoint;
    const float length = VectorLength(u);
    if (length > kCameraEpsilon) {
        u = DivideVector(u, length);
        // Pushed farther from the target than the eye was: back onto the line.
        if (length > d0 - gNearPlane) c->nearPoint = t - u * (d0 - gNearPlane);
    }
    c->pos = c->nearPoint - u * gNearPlane;
}

void LookAtCameraTarget(CAMERA* c)
{
    if (!c->target) return;
    const float dt = gFrameDt;
    const VECTOR3 t = c->target->body.pos;
    const float d = VectorLength(t - c->pos);

    // The far chase and orbit views draw in while the target is out of sight.
    if (c->mode == CAMERA_MODE_FOLLOW && (c->subType == FOLLOW_ROW_FAR || c->subType == FOLLOW_ROW_ORBIT)) {
        bool clear = true;
        if (d > 100.0f) {
            c->lineOfSight = LineOfSight(&c->nearPoint, &t);
            clear = c->lineOfSight != 0;
        }
        if (!clear) {
            c->visibility -= 2.0f * dt;
            if (c->visibility < 0.3f) c->visibility = 0.3f;
        } else if (c->blocked == 0) {
            c->visibility += 2.0f * dt;
            if (c->visibility > 1.0f) c->visibility = 1.0f;
        }
    } else {
        c->visibility = 1.0f;
    }

    if (d < 50.0f) return;   // too close to turn by
    VECTOR3 l = c->lookOffset;
    if (c->mode == CAMERA_MODE_NODE) l = l * (d / (d + 700.0f));
    const MATRIX3& m = c->target->body.matrix;
    const VECTOR3 q = t + VECTOR3{l.x * m.m[0][0] + l.z * m.m[2][0], l.y, l.x * m.m[0][2] + l.z * m.m[2][2]};
    BuildLookMatrix(&c->pos, &q, &c->matrix);
}

void LookAtRocketTarget(CAMERA* c)
{
    const WORLD_OBJECT* rocket = c->target;
    if (rocket && rocket->type == kRocketObjectType && rocket->data) {
        WORLD_OBJECT* homing;
        std::memcpy(&homing, rocket->data, sizeof homing);
        if (homing) {
            BuildLookMatrix(&c->pos, &homing->body.pos, &c->matrix);
            return;
        }
    }
    LookAtCameraTarget(c);
}

// --- The start-grid sweep ----------------------------------------------------------

void SetGridCamera(CAMERA* c, WORLD_OBJECT* target, int32_t slot, int32_t player)
{
    if (!c) return;
    if (player < 0 || player > 3) player = 0;
    BeginCameraMode(c, CAMERA_MODE_GRID, gCameraViewChoice[player], UpdateGridSweep, LookAtCameraTarget);
    c->target = target;
    c->zoom = 0.0f;
    c->collide = 0;
    c->zoomByDistance = 0;
    c->zoomFactor = 0.25f;

    const int32_t n = gSession.gameMode == GAME_MODE_TINDREL_FERRAGO ? 30 : 8;
    if (slot < 0 || slot >= n) slot = 0;
    VECTOR3 p1, p2;
    MATRIX3 m;
    GetGridPosition(slot, &p1, &m);
    GetGridPosition(slot + 1 < n ? slot + 1 : slot - 1, &p2, &m);
    const VECTOR3 look = MatrixRow(m, 2);
    VECTOR3 mid = (p1 + p2) * 0.5f;
    mid.y -= 150.0f;
    c->offset = mid + look * 3000.0f;        // the sweep starts far ahead of the grid
    c->targetOffset = mid - look * 300.0f;   // and ends just behind the pair of slots
    c->lookOffset = gFollowCameraRows[FOLLOW_ROW_FAR].lookOffset;
    c->lookStart = c->lookOffset;
    c->pos = c->offset;
    c->prevPos = c->pos;
    c->vel = {0.0f, 0.0f, 0.0f};
    UpdateCameraNearPoint(c);
    LookAtCameraTarget(c);
}

void UpdateGridSweep(CAMERA* c)
{
    const float a = std::fmin(1.0f, c->clock / kSweepSeconds);
    const int32_t row = c->subType == 1 ? FOLLOW_ROW_NEAR : FOLLOW_ROW_FAR;
    c->prevPos = c->pos;
    c->pos = c->offset + (c->targetOffset - c->offset) * a;
    StoreCameraVelocity(c);
    c->lookOffset = c->lookStart + (gFollowCameraRows[row].lookOffset - c->lookStart) * a;
    if (a != 1.0f || !c->target) return;

    // The hand-over: the chase view takes over where the sweep ended.
    WORLD_OBJECT* target = c->target;
    const int32_t view = c->subType;
    c->lastOffset = c->pos - target->body.pos;
    c->offset = WorldToHeading(HeadingFrameOf(target->body.matrix), c->lastOffset);
    SetFollowCamera(c, target, row);
    if (view == 2) {
        SetAttachedCamera(c, target, ATTACHED_ROW_BONNET);
        c->prevPos = c->pos;
        c->vel = {0.0f, 0.0f, 0.0f};
        UpdateCameraNearPoint(c);
        if (c->orient) c->orient(c);
    }
}
