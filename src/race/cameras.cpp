// The camera records: allocation, the frame step, the setters that share no
// mode of their own, and the free camera.
#include "race/cameras.h"

#include <bit>

#include "frontend/player_settings_values.h"
#include "objects/world_object.h"
#include "race/camera_frame.h"
#include "race/race_checks.h"
#include "scene/view_state.h"

// Keeps a fixed pool of eight camera records and drives whichever mode each one is in. A record is
// claimed with AllocCamera, then a setter installs the mode's update and orient steps and places
// the eye, and from then on StepCamera runs those steps once per frame. The setters lean on
// SnapCameraToTarget and UpdateCameraNearPoint, which drop the motion left from the earlier place.
// Free mode follows no target and takes its position from outside.
CAMERA gCameras[CAMERA_COUNT] = {};
CAMERA* gCurrentCamera = nullptr;
CAMERA* gRocketCamera = nullptr;
int32_t (&gCameraViewChoice)[4] = gPlayerSettings.camera_view;

// Each row holds the collide flag, the eye offset and the look offset, in the target's frame. With
// +Y down, a negative y is above the car and a negative z behind it: row 0 stands 150 units above
// and 460 behind.
const FOLLOW_CAMERA_ROW gFollowCameraRows[7] = {
    {1, {0.0f, -150.0f, -460.0f}, {0.0f, -60.0f, 0.0f}},   // far chase view
    {1, {0.0f, -120.0f, -210.0f}, {0.0f, -70.0f, 0.0f}},   // near chase view
    {1, {-310.0f, -95.0f, 0.0f}, {0.0f, -20.0f, 15.0f}},   // side view, left
    {1, {310.0f, -95.0f, 0.0f}, {0.0f, -20.0f, 15.0f}},    // side view, right
    {1, {0.0f, -90.0f, 210.0f}, {0.0f, -30.0f, 0.0f}},     // in front, looking back
    {1, {0.0f, -120.0f, -280.0f}, {0.0f, -60.0f, 0.0f}},   // orbit after the finish
    {1, {0.0f, 0.0f, -500.0f}, {0.0f, 0.0f, 0.0f}},        // rocket chase
};

const ATTACHED_CAMERA_ROW gAttachedCameraRows[4] = {
    {{0.0f, -44.0f, -20.0f}, 1},     // bonnet
    {{60.0f, -40.0f, -190.0f}, 1},   // behind the right rear corner
    {{-60.0f, -40.0f, -190.0f}, 1},  // behind the left rear corner
    {{0.0f, -44.0f, 0.0f}, 0},       // rear view
};

// --- Allocation and stepping ------------------------------------------------------

void ResetCameras()
{
    // Fields not set here, such as the clock, the shake and the viewport, keep their old values;
    // AllocCamera sets the last two when the record is claimed.
    for (CAMERA& c : gCameras) {
        c.mode = -1;
        c.subType = -1;
        c.inUse = 0;
        c.target = nullptr;
        c.pos = {0.0f, 0.0f, 0.0f};
        SetIdentityMatrix(&c.matrix);
        c.zoom = 0.0f;
        c.zoomByDistance = 0;
        c.zoomFactor = 0.0f;
        c.lineOfSight = 1;
        c.visibility = 1.0f;
        c.offset = {0.0f, 0.0f, 0.0f};
        c.lastOffset = {0.0f, 0.0f, 0.0f};
        c.vel = {0.0f, 0.0f, 0.0f};
        c.update = nullptr;
        c.orient = nullptr;
    }
    gRocketCamera = nullptr;
    gCurrentCamera = nullptr;
}

CAMERA* AllocCamera(int32_t kind, float x, float y, float width, float height)
{
    for (CAMERA& c : gCameras) {
        if (c.inUse != 0) continue;
        c.viewX = x;
        c.viewY = y;
        c.viewWidth = width == 0.0f ? 640.0f : width;
        c.viewHeight = height == 0.0f ? 480.0f : height;
        // Kind 0 leaves the record free, so the next call can return the same one. Mode, steps and
        // target are not touched here, so a reused record keeps them until a setter runs.
        c.inUse = kind;
        c.shake = 0.0f;
        c.lineOfSight = 1;
        c.visibility = 1.0f;
        c.fogOverride = 0;
        c.offset = {0.0f, -44.0f, 0.0f};
        c.lastOffset = {0.0f, 0.0f, 0.0f};
        c.vel = {0.0f, 0.0f, 0.0f};
        return &c;
    }
    return nullptr;
}

void StepCamera(CAMERA* c)
{
    if (!c) return;
    const float dt = gFrameDt;
    c->clock += dt;
    c->hitWall = 0;
    c->blocked = 0;
    // The eye moves first because both the distance zoom and the orient step work from its new
    // position.
    if (c->update) c->update(c);
    // With factor 0.25, a target 1536 units away gives (1536 - 512) x 0.25 = 256. The floor of
    // -256 keeps the focal length, zoom + 512, at 256 or more; it only comes into play with
    // factors above 0.5, since 0.25 reaches no lower than -128.
    if (c->zoomByDistance && c->target) {
        const float d = VectorLength(c->pos - c->target->body.pos);
        c->zoom = (d - 512.0f) * c->zoomFactor;
        if (c->zoom < -256.0f) c->zoom = -256.0f;
    }
    if (c->orient) c->orient(c);
    if (c->shake != 0.0f) {
        c->shake -= dt;
        if (c->shake < 0.0f) c->shake = 0.0f;
    }
}

// --- Setters and placement ---------------------------------------------------------

void SnapCameraToTarget(CAMERA* c)
{
    // Velocity is cleared in every mode, even without a target; only follow and attached cameras
    // are also moved.
    c->vel = {0.0f, 0.0f, 0.0f};
    if (!c->target) return;
    const RIGID_BODY& t = c->target->body;
    if (c->mode == CAMERA_MODE_FOLLOW) {
        // Uses the current working offset, not targetOffset, so a caller wanting the row's exact
        // place must set offset first. The near point and the look direction depend on pos and
        // therefore come after it.
        c->lastOffset = HeadingToWorld(HeadingFrameOf(t.matrix), c->offset);
        c->pos = t.pos + c->lastOffset;
        c->prevPos = c->pos;
        UpdateCameraNearPoint(c);
        LookAtCameraTarget(c);
    } else if (c->mode == CAMERA_MODE_ATTACHED) {
        c->pos = t.pos + LocalToWorld(t.matrix, c->offset);
        MatrixToQuaternion(&t.matrix, &c->quat);
        c->matrix = t.matrix;
    }
}

void UpdateCameraNearPoint(CAMERA* c)
{
    VECTOR3 u{0.0f, 0.0f, 0.0f};
    if (c->target) {
        const VECTOR3 d = c->target->body.pos - c->pos;
        const float length = VectorLength(d);
        // With no target, or one practically at the eye, u stays zero and the near point falls on
        // the eye itself; this also avoids dividing by a zero length.
        if (length > kCameraEpsilon) u = DivideVector(d, length);
    }
    c->nearPoint = c->pos + u * gNearPlane;
    // Both near points are made equal so that no movement from the earlier place is left over.
    c->prevNearPoint = c->nearPoint;
    c->hitWall = 0;
    c->blocked = 0;
}

void SetFollowCamera(CAMERA* c, WORLD_OBJECT* target, int32_t row)
{
    if (!c) return;
    // Must come before the table is indexed: an unknown row becomes the far chase view.
    if (row < 0 || row > 6) row = FOLLOW_ROW_FAR;
    BeginCameraMode(c, CAMERA_MODE_FOLLOW, row, row == FOLLOW_ROW_ORBIT ? UpdateOrbitCamera : UpdateFollowCamera,
                    row == FOLLOW_ROW_ROCKET ? LookAtRocketTarget : LookAtCameraTarget);
    const FOLLOW_CAMERA_ROW& r = gFollowCameraRows[row];
    // The rocket view gets a focal length of 256 + 512 = 768, the others 512. Distance zoom is
    // off, so zoomFactor has no effect in StepCamera until zoomByDistance is set.
    c->zoom = row == FOLLOW_ROW_ROCKET ? 256.0f : 0.0f;
    c->target = target;
    c->collide = r.collide;
    c->zoomByDistance = 0;
    c->zoomFactor = 0.25f;
    c->targetOffset = r.offset;
    c->lookOffset = r.lookOffset;
    c->lookStart = r.lookOffset;
    // The working offset keeps its value: the view eases from wherever it stands.
    SnapCameraToTarget(c);
}

void SetFreeCamera(CAMERA* c)
{
    if (!c) return;
    BeginCameraMode(c, CAMERA_MODE_FREE, 0, UpdateFreeCamera, OrientFreeCamera);
    c->target = nullptr;
    c->collide = 0;
    c->zoomByDistance = 0;
}

void SetCameraByType(CAMERA* c, WORLD_OBJECT* target, int32_t view)
{
    if (!c) return;
    if (view == 2) {
        SetAttachedCamera(c, target, ATTACHED_ROW_BONNET);
    } else {
        const int32_t row = view == 1 ? FOLLOW_ROW_NEAR : FOLLOW_ROW_FAR;
        // Primed before the call because SetFollowCamera keeps the working offset; otherwise the
        // view would start from the old offset and ease over. Any view other than 1 or 2 gives the
        // far chase.
        c->offset = gFollowCameraRows[row].offset;
        SetFollowCamera(c, target, row);
    }
    c->prevPos = c->pos;
    c->vel = {0.0f, 0.0f, 0.0f};
    UpdateCameraNearPoint(c);
    if (c->orient) c->orient(c);
}

void StopCamerasFollowing(WORLD_OBJECT* target)
{
    if (!target) return;
    // Only the pointer is cleared. Mode and steps stay installed, so StepCamera goes on calling
    // them with a null target.
    for (CAMERA& c : gCameras)
        if (c.target == target) c.target = nullptr;
}

namespace {

// Comparing bits makes a NaN equal to an identical NaN, while 0.0 and -0.0 count as different.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool SameVector(const VECTOR3& a, const VECTOR3& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

} // namespace

// Compares field by field instead of the raw memory, so padding bytes in the record cannot make
// equal cameras differ.
bool SameCameraRecord(const CAMERA& a, const CAMERA& b)
{
    // A field added to the record must be compared here too.
    static_assert(sizeof(CAMERA) == 280);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!SameBits(a.matrix.m[r][c], b.matrix.m[r][c])) return false;
    return a.mode == b.mode && a.subType == b.subType && a.update == b.update && a.orient == b.orient &&
           SameBits(a.quat.x, b.quat.x) && SameBits(a.quat.y, b.quat.y) && SameBits(a.quat.z, b.quat.z) &&
           SameBits(a.quat.w, b.quat.w) && SameVector(a.pos, b.pos) && SameVector(a.prevPos, b.prevPos) &&
           SameVector(a.vel, b.vel) && SameVector(a.targetOffset, b.targetOffset) && SameVector(a.offset, b.offset) &&
           SameVector(a.lastOffset, b.lastOffset) && SameVector(a.lookOffset, b.lookOffset) &&
           SameVector(a.lookStart, b.lookStart) && a.target == b.target && SameBits(a.zoom, b.zoom) &&
           SameBits(a.zoomFactor, b.zoomFactor) && SameBits(a.clock, b.clock) && SameBits(a.shake, b.shake) &&
           SameBits(a.visibility, b.visibility) && SameVector(a.nearPoint, b.nearPoint) &&
           SameVector(a.prevNearPoint, b.prevNearPoint) && SameBits(a.viewX, b.viewX) && SameBits(a.viewY, b.viewY) &&
           SameBits(a.viewWidth, b.viewWidth) && SameBits(a.viewHeight, b.viewHeight) && a.inUse == b.inUse &&
           a.fogOverride == b.fogOverride && a.fogColour == b.fogColour && a.collide == b.collide &&
           a.zoomByDistance == b.zoomByDistance && a.hitWall == b.hitWall && a.blocked == b.blocked &&
           a.lineOfSight == b.lineOfSight;
}

// --- The free camera --------------------------------------------------------------

void UpdateFreeCamera(CAMERA* c)
{
    // Taken after the owner has moved the eye, so the two positions match and the stored velocity
    // is zero however far it moved.
    c->prevPos = c->pos;
    StoreCameraVelocity(c);
}

void OrientFreeCamera(CAMERA* c)
{
    // Dropping the right row's y levels the horizon, removing roll. The other rows are rebuilt
    // from it by cross products so that all three stay perpendicular: look (0,0,1) and right
    // (1,0,0) give (0,1,0) for row 1, which is screen-down despite the name `up`.
    const VECTOR3 right = NormalizeVector({c->matrix.m[0][0], 0.0f, c->matrix.m[0][2]});
    const VECTOR3 up = NormalizeVector(CrossProduct(MatrixRow(c->matrix, 2), right));
    SetMatrixRow(c->matrix, 0, right);
    SetMatrixRow(c->matrix, 1, up);
    SetMatrixRow(c->matrix, 2, CrossProduct(right, up));
}

// --- Views -------------------------------------------------------------------------

void SetViewFogBoxFromCamera(const CAMERA* c) { gViewInFogBox = (c && c->fogOverride) ? 1 : 0; }

bool CurrentCameraHasTarget() { return gCurrentCamera && gCurrentCamera->target; }

// Without a current camera this gives the world origin, which looks like a real position;
// gCurrentCamera tells the two apart.
VECTOR3 GetCurrentCameraPosition() { return gCurrentCamera ? gCurrentCamera->pos : VECTOR3{0.0f, 0.0f, 0.0f}; }
