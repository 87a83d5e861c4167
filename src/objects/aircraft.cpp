/*
 * Flies two scenery props whose private state lives in the object's data block. The init functions
 * install the handlers, take the models, start the engine sound and set a first pose. The frame
 * handlers then move the body and derive the rotor poses from it, and the draw handlers read those
 * stored poses without changing them. The plane's pose follows entirely from one angle, while the
 * helicopter steps through waiting, flying and pausing, with FlyHelicopter moving it and
 * PickHelicopterTarget opening each new leg.
 */
#include "objects/aircraft.h"

#include <cmath>

#include "level/models.h"
#include "objects/object_frame.h"
#include "physics/force_fields.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "platform/random.h"
#include "race/session_state.h"
#include "scene/scene_services.h"
#include "objects/object_types.h"

namespace {

constexpr int32_t kPlaneModel = 13, kPropellerModel = 14;
constexpr int32_t kHelicopterModel = 15, kMainRotorModel = 16, kTailRotorModel = 17;
// Rotor mounts in the body's own axes. Y grows downward, so the main rotor at -340 sits above the
// body's origin.
constexpr VECTOR3 kPropellerOffset{0, -120, 110};
constexpr VECTOR3 kMainRotorOffset{0, -340, 66};
constexpr VECTOR3 kTailRotorOffset{28, -252, -200};
constexpr uint32_t kPropellerTurnMs = 500, kMainRotorTurnMs = 500, kTailRotorTurnMs = 400;

constexpr int32_t kExcludedLevel = 4;
constexpr float kStartWait = 2.0f, kStartRun = 600.0f;
constexpr float kLegBlendSeconds = 5.0f;
constexpr float kArrived = 10.0f, kFarEnough = 1000.0f;
constexpr int kTargetDraws = 10;
constexpr float kKeepHeading = 0.2f;
constexpr float kLean = 0.15f;
constexpr float kTinyLength = 1e-5f;
constexpr float kDownBox[6] = {-200, 200, -1000, 1000, -200, 200};
constexpr float kDownHalf[3] = {200, 2000, 200};

PLANE_PROP* PlaneOf(WORLD_OBJECT* o) { return static_cast<PLANE_PROP*>(o->data); }
HELICOPTER* HelicopterOf(WORLD_OBJECT* o) { return static_cast<HELICOPTER*>(o->data); }

// Turns of a clock that makes one turn every `periodMs` of wall time, kept
// exact however long the game has run.
float WallTurns(uint32_t periodMs) { return float(gWallTimeMs % periodMs) / float(periodMs); }

// Takes the matrix by value, so the caller's copy is left unturned.
MATRIX3 Turned(MATRIX3 m, const MATRIX3& r)
{
    TurnMatrix(&m, r);
    return m;
}

VECTOR3 AtOffset(const MATRIX3& m, const VECTOR3& pos, VECTOR3 offset) { return TransformPoint(m, pos, offset); }

// The unit vector from `from` to `to`; zero when they meet.
VECTOR3 Toward(VECTOR3 from, VECTOR3 to)
{
    const VECTOR3 d = to - from;
    const float length = VectorLength(d);
    return length > 0.0f ? d * (1.0f / length) : VECTOR3{0, 0, 0};
}

float QuatLength(const QUAT& q) { return float(std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w)); }

// A quaternion of length 1e-5 or less is left as it is, since dividing by it would blow up. The
// negated test also stops on NaN.
void NormaliseIfLong(QUAT* q)
{
    const float length = QuatLength(*q);
    if (!(length > kTinyLength)) return;
    const float inv = 1.0f / length;
    *q = {q->x * inv, q->y * inv, q->z * inv, q->w * inv};
}

// v (as a quaternion with no scalar part) times q, as the body integrator
// turns a quaternion by an angular velocity.
QUAT VectorTimesQuat(VECTOR3 v, const QUAT& q)
{
    return {v.x * q.w + v.y * q.z - v.z * q.y, v.y * q.w + v.z * q.x - v.x * q.z, v.z * q.w + v.x * q.y - v.y * q.x,
            -(v.x * q.x + v.y * q.y + v.z * q.z)};
}

// Draws one part; true when it was drawn. Slot -1 is skipped.
bool DrawPart(WORLD_OBJECT* o, int32_t slot, const MATRIX3& m, const VECTOR3& pos)
{
    if (slot < 0) return false;
    return DrawModelCulled(&m, &pos, &gObjectModels[slot].model, o->envColour, o->envOffsetU, o->envOffsetV,
                           o->envScale, o->renderFlags, false) != 0;
}

// With zero inverse mass and inverse inertia, impulses cannot change the body's velocity. The
// world-space inverse is a separate field and must be refreshed, or it would keep the old values.
void MakeImmovable(RIGID_BODY& body)
{
    body.mass = body.invMass = 0.0f;
    body.inertia = body.invInertia = MATRIX3{};
    TransformInertiaToWorld(&body.invInertia, &body.matrix, &body.invInertiaWorld);
}

// The downdraft follows the helicopter: its position, orientation and
// direction are the body's own storage.
void AddDowndraft(WORLD_OBJECT* o)
{
    RIGID_BODY& body = o->body;
    // Points at row 1 of the live matrix, so the field's direction turns with the body. The object
    // must stay in place for as long as the field uses these addresses.
    const VECTOR3* up = reinterpret_cast<const VECTOR3*>(body.matrix.m[1]);
    FORCE_FIELD* f = AddForceField(0, &body.pos, &body.matrix, kDownBox, kDownHalf, *up, HELICOPTER_DOWNDRAFT, 0.0f, 0);
    if (!f) return;   // the pool is empty: no downdraft
    f->kind = FIELD_KIND_DOWNDRAFT;
    f->owner = o->poolIndex;
    // Replaces the parameters given at creation with ones that hold the pointer to the up row,
    // matching the ApplyDirectionalField handler set next.
    f->params.directional = {{kDownHalf[0], kDownHalf[1], kDownHalf[2]}, up, HELICOPTER_DOWNDRAFT, 0.0f};
    f->apply = ApplyDirectionalField;
    o->forceField = f;
}

} // namespace

// ---- plane -------------------------------------------------------------------

int InitPlane(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    o->renderFlags &= ~OBJECT_RENDER_MIRRORED;
    PLANE_PROP* p = PlaneOf(o);
    *p = PLANE_PROP{};
    p->propModel = -1;
    // A parameter of 64 gives 1/256 of a turn a tick, a full circle in 256 ticks.
    p->rate = float(ObjectRecordParam(record, 0)) / 16384.0f;
    p->centre = o->body.pos;
    p->circleOffset = {0, 0, float(ObjectRecordParam(record, 1))};
    // The quarter turn takes the sign of the rate, so the nose points along the motion either way
    // round; a zero rate takes the negative turn. A bank parameter of 64 is 64/512 of a turn, or
    // 45 degrees.
    p->baseOrientation = Turned(TurnsRotationY(p->rate > 0.0f ? 0.25f : -0.25f),
                                TurnsRotationZ(float(ObjectRecordParam(record, 2)) / 512.0f));
    // Gives the propeller a valid pose in case it is drawn before the first frame.
    p->propOrientation = o->body.matrix;
    p->propPos = o->body.pos;
    o->onFrame = PlaneFrame;
    o->onDraw = DrawPlane;
    // Without a body model the init fails. A missing propeller is tolerated, because DrawPart
    // skips slot -1.
    if (TakeObjectStockModel(o, kPlaneModel) < 0) return 0;
    p->propModel = AcquireObjectModel(kPropellerModel, true, 0);
    SetObjectNoCollision(o);
    StartObjectLoopSound(o, PLANE_ENGINE_SOUND);
    return 1;
}

// The pose is rebuilt each frame from the angle, centre and offset, so rounding errors do not push
// the plane off its circle.
void PlaneFrame(WORLD_OBJECT* o)
{
    PLANE_PROP* p = PlaneOf(o);
    p->angle += PerTickStep(p->rate);
    // Floor also wraps a plane circling the other way: -0.01 becomes 0.99.
    p->angle -= std::floor(p->angle);   // kept within one turn, where a float is finest
    const MATRIX3 r = TurnsRotationY(p->angle);
    o->body.matrix = Turned(r, p->baseOrientation);
    o->body.pos = p->centre + LocalToWorld(r, p->circleOffset);
    // The propeller hangs on the body pose set just above, so these two steps must come last or it
    // would trail by a frame.
    p->propOrientation = Turned(o->body.matrix, TurnsRotationZ(WallTurns(kPropellerTurnMs)));
    p->propPos = AtOffset(o->body.matrix, o->body.pos, kPropellerOffset);
}

void DrawPlane(WORLD_OBJECT* o)
{
    PLANE_PROP* p = PlaneOf(o);
    bool drawn = DrawPart(o, o->model, o->body.matrix, o->body.pos);
    // DrawPart stands left of the ||, so the propeller is drawn even when the body already was.
    // Swapping the operands would skip it.
    drawn = DrawPart(o, p->propModel, p->propOrientation, p->propPos) || drawn;
    if (drawn) o->renderFlags |= OBJECT_RENDER_DRAWN;
}

// ---- helicopter ----------------------------------------------------------------

int InitHelicopter(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    // Refuses before the object is touched, so no model, sound or force field is taken.
    if (gSession.levelIndex == kExcludedLevel &&
        (GetObjectGameMode() == GAME_MODE_PRACTICE || GetObjectGameMode() == GAME_MODE_TIME_TRIAL))
        return 0;
    o->renderFlags &= ~OBJECT_RENDER_MIRRORED;
    o->onFrame = HelicopterFrame;
    o->onDraw = DrawHelicopter;
    // No move handler: FlyHelicopter advances the position itself.
    o->onMove = nullptr;
    HELICOPTER* h = HelicopterOf(o);
    *h = HELICOPTER{};
    // Set before the first possible failure, so an early return does not leave slot 0 looking like
    // a rotor model.
    h->mainRotorModel = h->tailRotorModel = -1;
    if (TakeObjectStockModel(o, kHelicopterModel) < 0) return 0;
    h->mainRotorModel = AcquireObjectModel(kMainRotorModel, true, 0);
    h->tailRotorModel = AcquireObjectModel(kTailRotorModel, true, 0);
    StartObjectLoopSound(o, HELICOPTER_ENGINE_SOUND);

    RIGID_BODY& body = o->body;
    const float x = 10.0f * float(ObjectRecordParam(record, 0)), y = 10.0f * float(ObjectRecordParam(record, 1));
    const float z = 10.0f * float(ObjectRecordParam(record, 2)), lift = 50.0f * float(ObjectRecordParam(record, 3));
    // The lift is subtracted because y grows downward. With the body at y 0, a half height of 200
    // and a lift of 200, the box runs from -400 to 0.
    h->box = {body.pos.x - x, body.pos.x + x, body.pos.y - y - lift, body.pos.y + y - lift, body.pos.z - z, body.pos.z + z};
    h->state = HELICOPTER_WAITING;
    h->legTimer = 0.0f;
    h->maxSpeed = 300.0f;
    h->acceleration = 100.0f;
    h->mainRotorPos = h->tailRotorPos = body.pos;
    h->mainRotorOrientation = h->tailRotorOrientation = body.matrix;

    MakeImmovable(body);
    SetObjectNoCollision(o);
    MatrixToQuaternion(&body.matrix, &h->toQuat);
    // All three headings start equal, so the first leg blends between identical quaternions and
    // holds the placed heading.
    h->blendQuat = h->fromQuat = h->toQuat;
    AddDowndraft(o);
    return 1;
}

void HelicopterFrame(WORLD_OBJECT* o)
{
    HELICOPTER* h = HelicopterOf(o);
    RIGID_BODY& body = o->body;
    switch (h->state) {
    // This frame only changes the state; the body stands still, its velocity already zeroed by
    // PickHelicopterTarget.
    case HELICOPTER_PAUSING: h->state = HELICOPTER_FLYING; break;
    case HELICOPTER_WAITING:
        h->legTimer += gFrameDt;
        if (h->legTimer > kStartWait) {
            const VECTOR3 look = MatrixRow(body.matrix, 2);
            // The first target lies 600 units against row 2 of the matrix, at ymin, the top of the
            // box. Its x and z are not limited to the box.
            h->target = {body.pos.x - kStartRun * look.x, h->box.ymin, body.pos.z - kStartRun * look.z};
            h->direction = Toward(body.pos, h->target);
            h->fromQuat = h->blendQuat;
            h->state = HELICOPTER_FLYING;
        }
        break;
    default: FlyHelicopter(o); break;
    }
    // Done in every state and after any movement, so the rotors keep spinning while the body
    // stands and stay attached while it flies.
    h->mainRotorOrientation = Turned(body.matrix, TurnsRotationY(WallTurns(kMainRotorTurnMs)));
    h->mainRotorPos = AtOffset(body.matrix, body.pos, kMainRotorOffset);
    h->tailRotorOrientation = Turned(body.matrix, TurnsRotationX(WallTurns(kTailRotorTurnMs)));
    h->tailRotorPos = AtOffset(body.matrix, body.pos, kTailRotorOffset);
}

// Flies one frame of the current leg: speed, position, heading, lean, then the arrival test. The
// direction is fixed when the leg starts, so there is no steering on the way.
void FlyHelicopter(WORLD_OBJECT* o)
{
    HELICOPTER* h = HelicopterOf(o);
    RIGID_BODY& body = o->body;
    const float d = VectorLength(h->target - body.pos);
    const float v = VectorLength(body.vel);

    // Speeding up toward the cap, or held to it; the cap is the distance
    // left per second near the target, so it slows as it arrives.
    const float cap = std::fmin(h->maxSpeed, d);
    // At speed 100 with a step of 0.01 s the speed rises to 101. With 50 units left the cap is 50
    // and the speed drops to it at once, as braking has no limit of its own.
    float s = cap > v ? std::fmin(v + h->acceleration * gFrameDt, cap) : cap;
    if (!(s > 0.0f)) s = 0.0f;
    body.vel = h->direction * s;
    body.pos = body.pos + body.vel * gFrameDt;

    // The heading eases from the leg's start to its end over 5 s. The blend
    // takes no shortest path: from a quaternion to one of the opposite sign it
    // goes the long way round.
    const float b = (std::sin(kPi * (h->legTimer - 2.5f) / kLegBlendSeconds) + 1.0f) * 0.5f;
    // The sine gives b = 0 at 0 s, 0.5 at 2.5 s and 1 at 5 s, level at both ends, so the turn
    // starts and stops softly.
    SlerpQuaternion(&h->fromQuat, &h->toQuat, b, &h->blendQuat);
    NormaliseIfLong(&h->blendQuat);
    // Holding the timer at 5 s keeps b at 1; if it ran on, the sine would swing the heading back.
    h->legTimer = std::fmin(h->legTimer + gFrameDt, kLegBlendSeconds);

    // The lean into the motion: about direction x (0, -1, 0), by up to 0.15.
    const VECTOR3 lean = VECTOR3{h->direction.z, 0.0f, -h->direction.x} * (-kLean * s / h->maxSpeed);
    // Adding lean times the heading and normalising turns it by twice the arctangent of the lean's
    // length: about 17 degrees in level flight at full speed.
    const QUAT turn = VectorTimesQuat(lean, h->blendQuat);
    QUAT q = {h->blendQuat.x + turn.x, h->blendQuat.y + turn.y, h->blendQuat.z + turn.z, h->blendQuat.w + turn.w};
    NormaliseIfLong(&q);
    // The lean goes into the body alone and not into blendQuat, so it does not build up from frame
    // to frame.
    body.quat = q;
    QuaternionToMatrix(&body.quat, &body.matrix);

    // Uses the distance measured before this frame's move, so arrival is noticed on the frame
    // after the body comes within 10 units.
    if (d < kArrived) {
        PickHelicopterTarget(o);
        h->state = HELICOPTER_PAUSING;
    }
}

void PickHelicopterTarget(WORLD_OBJECT* o)
{
    HELICOPTER* h = HelicopterOf(o);
    RIGID_BODY& body = o->body;
    body.vel = {0, 0, 0};
    // The new leg starts from the heading actually reached, which matters when the last leg ended
    // before its 5 s blend did. It is taken without the lean.
    h->fromQuat = h->blendQuat;
    h->legTimer = 0.0f;
    const BOUND_BOX& box = h->box;
    // Each try takes three draws from the shared gameplay stream, in x, y, z order. Changing their
    // number or order shifts what later users of the stream get.
    for (int draw = 0; draw < kTargetDraws; ++draw) {
        h->target.x = box.xmin + (box.xmax - box.xmin) * ks::gGameplayRandom.Unit();
        h->target.y = box.ymin + (box.ymax - box.ymin) * ks::gGameplayRandom.Unit();
        h->target.z = box.zmin + (box.zmax - box.zmin) * ks::gGameplayRandom.Unit();
        if (VectorLength(h->target - body.pos) >= kFarEnough) break;   // the tenth is kept whatever its distance
    }
    h->direction = Toward(body.pos, h->target);
    const VECTOR3 flat{h->direction.x, 0.0f, h->direction.z};
    const float flatLength = VectorLength(flat);
    // A draw of 0.2 or less keeps the previous heading goal, so the helicopter may fly sideways or
    // backward. The draw comes first in the test, so it is taken even when the path is almost
    // vertical and has no usable heading.
    if (ks::gGameplayRandom.Unit() > kKeepHeading && flatLength > kTinyLength) {
        MATRIX3 m;
        const VECTOR3 look = flat * (1.0f / flatLength);
        // Builds an upright frame: row 2 is the level course, row 1 gravity, row 0 their cross
        // product. With gravity (0,1,0) and course (0,0,1), row 0 is (1,0,0).
        SetMatrixRow(m, 2, look);
        SetMatrixRow(m, 1, gGravityDir);
        SetMatrixRow(m, 0, CrossProduct(gGravityDir, look));
        MatrixToQuaternion(&m, &h->toQuat);
    }
}

void DrawHelicopter(WORLD_OBJECT* o)
{
    HELICOPTER* h = HelicopterOf(o);
    bool drawn = DrawPart(o, o->model, o->body.matrix, o->body.pos);
    // As for the plane, each rotor call stands left of the || so that it always runs.
    drawn = DrawPart(o, h->mainRotorModel, h->mainRotorOrientation, h->mainRotorPos) || drawn;
    drawn = DrawPart(o, h->tailRotorModel, h->tailRotorOrientation, h->tailRotorPos) || drawn;
    if (drawn) o->renderFlags |= OBJECT_RENDER_DRAWN;
}
