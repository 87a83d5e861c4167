// The attached views: a camera riding on a car (the bonnet view, the two rear
// corners and the rear view), with the car's own camera settings where its
// parameters give them.
#include <cmath>

#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/camera_frame.h"
#include "race/cameras.h"
#include "vehicle/car_info.h"

namespace {

// The car's own camera settings of the camera's view: only the bonnet and
// rear rows of a player's car whose parameters set CAMATTACHED; null otherwise.
const CAR_INFO_EXT* OwnCameraSettings(const CAMERA* c)
{
    if (c->mode != CAMERA_MODE_ATTACHED) return nullptr;
    if (c->subType != ATTACHED_ROW_BONNET && c->subType != ATTACHED_ROW_REAR) return nullptr;
    if (!c->target || !c->target->owner) return nullptr;
    const CAR_INFO_EXT* ext = GetCarInfoExt(c->target->owner->car.carInfoIndex);
    return ext->camAttached != 0 ? ext : nullptr;
}

// The car's centre of mass from its parameters; none for an index outside the table.
VECTOR3 CarCentreOfMass(int32_t car)
{
    if (!gCarInfo || car < 0 || car >= gCarCount) return {0.0f, 0.0f, 0.0f};
    return gCarInfo[car].com;
}

// The mount offset of a bonnet or rear view with the car's own settings.
VECTOR3 OwnMountOffset(const CAMERA* c, const CAR_INFO_EXT& ext)
{
    const bool bonnet = c->subType == ATTACHED_ROW_BONNET;
    if (ext.useDefault) {
        // Placed on the body's box: above its top, toward the front for the bonnet.
        const BOUND_BOX& box = c->target->body.shape.modelBox;
        const float front = bonnet ? 0.75f : 0.5f;
        return {(box.xmin + box.xmax) / 2.0f, box.ymin - 40.0f, front * box.zmin + (1.0f - front) * box.zmax};
    }
    const CAR& car = c->target->owner->car;
    const VECTOR3 mount = bonnet ? ext.hoodOffset : ext.rearOffset;
    return (mount + CarCentreOfMass(car.carInfoIndex)) * car.scale;
}

// Turns the kept orientation toward the car's (rigidly with FIXEDLOOK) and
// builds the matrix from it.
void TurnAttachedQuaternion(CAMERA* c)
{
    const CAR_INFO_EXT* own = OwnCameraSettings(c);
    QUAT target = c->target->body.quat;
    if (own && own->fixedLook) {
        c->quat = target;
    } else {
        AlignQuaternionSign(&target, &c->quat);
        QUAT q;
        SlerpQuaternion(&c->quat, &target, 10.0f * gFrameDt, &q);
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (length > kCameraEpsilon) q = {q.x / length, q.y / length, q.z / length, q.w / length};
        c->quat = q;
    }
    QuaternionToMatrix(&c->quat, &c->matrix);
}

} // namespace

void SetAttachedCamera(CAMERA* c, WORLD_OBJECT* target, int32_t row)
{
    if (!c) return;
    if (row < 0 || row > 3) row = ATTACHED_ROW_BONNET;
    const ATTACHED_CAMERA_ROW& r = gAttachedCameraRows[row];
    BeginCameraMode(c, CAMERA_MODE_ATTACHED, row, MoveAttachedCamera,
                    r.forward ? OrientAttachedCamera : OrientRearAttachedCamera);
    c->target = target;
    c->collide = 0;
    c->zoomByDistance = 0;
    c->zoomFactor = 0.25f;
    c->zoom = 0.0f;
    const CAR_INFO_EXT* own = OwnCameraSettings(c);
    const VECTOR3 mount = own ? OwnMountOffset(c, *own) : r.offset;
    c->targetOffset = mount;
    c->offset = mount;
    c->lastOffset = mount;
    SnapCameraToTarget(c);
}

void MoveAttachedCamera(CAMERA* c)
{
    if (!c->target) return;
    const RIGID_BODY& t = c->target->body;
    c->prevPos = c->pos;
    c->offset = c->offset + (c->targetOffset - c->offset) * (1.0f - std::exp(-10.0f * gFrameDt));
    const CAR_INFO_EXT* own = OwnCameraSettings(c);
    VECTOR3 o;
    if (own && own->fixedOffset) {
        // The mount turns with the whole car but stays above it.
        o = LocalToWorld(t.matrix, c->offset);
        o.y = -std::fabs(o.y);
    } else {
        // Only the heading turns the mount; its height stays.
        const MATRIX3& m = t.matrix;
        o = {c->offset.x * m.m[0][0] + c->offset.z * m.m[2][0], c->offset.y,
             c->offset.x * m.m[0][2] + c->offset.z * m.m[2][2]};
    }
    c->pos = t.pos + o;
    StoreCameraVelocity(c);
}

void OrientAttachedCamera(CAMERA* c)
{
    if (!c->target) return;
    TurnAttachedQuaternion(c);
    PitchAttachedCamera(c);
}

void OrientRearAttachedCamera(CAMERA* c)
{
    if (!c->target) return;
    TurnAttachedQuaternion(c);
    for (int i : {0, 2})
        for (int j = 0; j < 3; ++j) c->matrix.m[i][j] = -c->matrix.m[i][j];
    PitchAttachedCamera(c);
}

void PitchAttachedCamera(CAMERA* c)
{
    const CAR_INFO_EXT* own = OwnCameraSettings(c);
    if (!own) return;
    const float a = (c->subType == ATTACHED_ROW_BONNET ? own->hoodLook : own->rearLook) * kRevolution;
    const float cs = static_cast<float>(std::cos(static_cast<double>(a)));
    const float sn = static_cast<float>(std::sin(static_cast<double>(a)));
    const MATRIX3 pitch{{{1.0f, 0.0f, 0.0f}, {0.0f, cs, -sn}, {0.0f, sn, cs}}};
    MATRIX3 out;
    MultiplyMatrix(&pitch, &c->matrix, &out);
    c->matrix = out;   // the kept quaternion stays: the pitch does not add up
}
