/*
 * Runs a firework rocket from launch to burst and afterglow. InitFirework puts it on the car's
 * roof, aims it and starts its sound, trail and camera view; MoveFirework then steps it. One timer
 * drives the stages: Fly runs while it is below FIREWORK_FLIGHT, and code that wants an early
 * burst just sets it to that value. Burst happens once, guarded by the exploded flag, and leaves
 * an undrawn object that holds the fading light until it is destroyed. Random draws that move cars
 * come from the gameplay stream, the light's flicker from the presentation stream.
 */
#include "objects/firework.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "level/models.h"
#include "objects/object_frame.h"
#include "objects/sparks.h"
#include "objects/trails.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/segment_queries.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "race/rocket_view.h"
#include "race/session_state.h"
#include "replay/replay_services.h"
#include "scene/dynamic_lights.h"

namespace {

constexpr int32_t kLoopSound = 11;
constexpr int32_t kBurstSound = 10;
constexpr int32_t kTrailType = 2;
constexpr float kThrust = 1100.0f;
constexpr float kLift = 11.0f;
constexpr float kTipOver = 550.0f;
constexpr float kTurn = 50.0f;
constexpr float kLaunchSpeed = 1500.0f;
constexpr float kBlastStrength = 100000.0f;
constexpr float kBlastNearestSq = 5625.0f;   // 75 units
constexpr float kLeverArm = 50.0f;
const VECTOR3 kGravityDirection = {0.0f, 1.0f, 0.0f};

FIREWORK* Data(WORLD_OBJECT* o) { return static_cast<FIREWORK*>(o->data); }

void SetUpBody(WORLD_OBJECT* o)
{
    RIGID_BODY& b = o->body;
    // Each inverse is stored beside its value and must be changed with it: 0.1 and 10, 100 and
    // 0.01.
    b.mass = 0.1f;
    b.invMass = 10.0f;
    b.inertia = MATRIX3{{{100, 0, 0}, {0, 100, 0}, {0, 0, 100}}};
    b.invInertia = MATRIX3{{{0.01f, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.01f}}};
    b.elasticity = 0.7f;
    b.linDamping = 0.003f;
    b.grip = 0.015f;
    b.staticFriction = 1.5f;
    b.kineticFriction = 1.1f;
    b.angDamping = b.angDampingBase = 0.01f;
    b.shapeKind = 0;
    // The hulls and spheres the model's slot read from its .hul file: every
    // rocket shares them and the slot frees them.
    if (o->model >= 0 && o->model < OBJECT_MODEL_SLOTS && gObjectModels[o->model].hulls) {
        const OBJECT_MODEL& slot = gObjectModels[o->model];
        // The pointers and counts go in first because the two calls below get nothing but the
        // shape.
        b.shape.modelHulls = slot.hulls;
        b.shape.hullCount = slot.hullCount;
        b.shape.modelSpheres = slot.spheres;
        b.shape.sphereCount = slot.sphereCount;
        CopyHullSet(&b.shape);
        HullSetBounds(&b.shape);
    }
    o->collisionClass = OBJECT_COLLIDE_BODY;
    b.worldCollide = 1;
    b.bodyCollide = 1;
}

// A rocket that bursts in its first step where it stands.
int DudSetUp(WORLD_OBJECT* o)
{
    FIREWORK* f = Data(o);
    *f = FIREWORK{};
    // The flight is already over, so the first MoveFirework skips Fly and goes straight to Burst.
    // Returning 1 keeps the object alive for that.
    f->timer = FIREWORK_FLIGHT;
    o->model = -1;
    return 1;
}

// Boxes that merely touch count as overlapping. This is the cheap test made before a distance is
// worked out.
bool Overlaps(const BOUND_BOX& a, const BOUND_BOX& b)
{
    return a.xmin <= b.xmax && a.xmax >= b.xmin && a.ymin <= b.ymax && a.ymax >= b.ymin && a.zmin <= b.zmax &&
           a.zmax >= b.zmin;
}

BOUND_BOX BoxAround(VECTOR3 c, float r) { return {c.x - r, c.x + r, c.y - r, c.y + r, c.z - r, c.z + r}; }

// With Unit() between 0 and 1 the result lies within 50 either way; 0.25 gives -25.
float Lever() { return -kLeverArm + 2.0f * kLeverArm * ks::gGameplayRandom.Unit(); }

// The view is released only if it follows this rocket, so freeing one rocket leaves another's view
// alone.
void ReleaseRocketCamera(WORLD_OBJECT* o)
{
    if (gRocketCamera && gRocketCamera->target == o) ReleaseRocketView();
}

// Impulses are added first, then the body is integrated; the cell link, trail and proximity check
// all use the new position.
void Fly(WORLD_OBJECT* o, FIREWORK* f, float dt)
{
    RIGID_BODY& b = o->body;
    if (f->target && !IsLiveCarBody(f->target)) f->target = nullptr;   // the locked car is gone
    const VECTOR3 up = MatrixRow(b.matrix, 1);
    if (!f->target) {
        // Row 1 points out of the tail, so negative thrust pushes toward the nose. World up is -Y,
        // so the lift term pushes upward. A step of 0.01 s adds 11 along the nose and 0.11 up.
        b.impulse = b.impulse + up * (-kThrust * dt) + kGravityDirection * (-kLift * dt);
        // Turns the nose toward the ground; the torque is zero while the rocket stands exactly
        // upright.
        b.angImpulse = b.angImpulse + CrossProduct(up, kGravityDirection) * (-kTipOver * dt);
    } else {
        const VECTOR3 d = f->target->body.pos - b.pos;
        const float len = std::sqrt(DotProduct(d, d));
        // No direction can be formed at zero distance, so the rocket bursts instead of dividing by
        // it.
        if (len <= 0.00001f) {
            f->timer = FIREWORK_FLIGHT;
        } else {
            const VECTOR3 toward = d * (1.0f / len);
            // The thrust along the nose shrinks with distance (half at 3000 units), while the pull
            // straight at the target keeps its full strength, so steering tightens on approach.
            b.impulse = b.impulse + up * (-kThrust * (len / 6000.0f) * dt) + toward * (kThrust * dt);
            // Swings the tail away from the target and so the nose onto it; the torque vanishes
            // once they line up.
            b.angImpulse = b.angImpulse + CrossProduct(toward, up) * kTurn;
        }
    }
    IntegrateBody(&b);
    LinkObjectToCell(o);

    if (TRAIL* trail = f->trail) {
        f->trailTimer += dt;
        // A stock type 2 trail with 16 points gets a new one after 0.4 / 16 = 0.025 s. In the
        // steps between, the newest point is moved along so that the ribbon stays attached to the
        // rocket.
        if (f->trailTimer > trail->type->lifetime / float(trail->capacity)) {
            PushTrailPoint(trail, &b.pos);
            f->trailTimer = 0.0f;
        } else {
            SetTrailHead(trail, &b.pos);
        }
    }

    const BOUND_BOX near = BoxAround(b.pos, FIREWORK_PROXIMITY);
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        // The owner is skipped, or the rocket would go off beside the car that launched it. Any
        // other car with a body sets it off, not just the locked one.
        if (p->type == PLAYER_NONE || p->type == PLAYER_GHOST || p == o->owner || !p->body) continue;
        const RIGID_BODY& car = p->body->body;
        if (!Overlaps(car.shape.worldBox, near)) continue;
        const VECTOR3 d = car.pos - b.pos;
        if (DotProduct(d, d) < FIREWORK_PROXIMITY * FIREWORK_PROXIMITY) {
            // Not a burst yet: MoveFirework tests the timer again after Fly and bursts in the same
            // step.
            f->timer = FIREWORK_FLIGHT;
            break;
        }
    }
}

void Blast(WORLD_OBJECT* o)
{
    const VECTOR3 at = o->body.pos;
    const BOUND_BOX reach = BoxAround(at, FIREWORK_BLAST_REACH);
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        // Unlike the proximity check, this does not skip the owner, who is thrown as well when in
        // reach.
        if (p->type == PLAYER_NONE || p->type == PLAYER_GHOST || !p->body) continue;
        RIGID_BODY& car = p->body->body;
        if (!Overlaps(car.shape.worldBox, reach)) continue;
        const VECTOR3 offset = car.pos - at;
        if (DotProduct(offset, offset) > FIREWORK_BLAST_REACH * FIREWORK_BLAST_REACH) continue;
        const VECTOR3 j = FireworkBlastImpulse(offset);
        car.impulse = car.impulse + j;
        // Three gameplay draws per car hit. Adding, dropping or reordering draws changes the later
        // results of that stream.
        const float rx = Lever(), ry = Lever(), rz = Lever();
        // Spins the car as if the push had landed at a random point up to 50 units off centre on
        // each axis.
        car.angImpulse = car.angImpulse + CrossProduct(VECTOR3{rx, ry, rz}, j);
        p->car.upTimer = 0.0f;   // just hit
        car.asleep = 0;
        car.restTime = 0.0f;
    }
}

void Burst(WORLD_OBJECT* o, FIREWORK* f)
{
    StopObjectLoopSound(o);
    // The object outlives its model: it still has to carry the light through the afterglow.
    o->model = -1;
    o->onDraw = nullptr;
    if (f->trail) {
        ReleaseTrail(f->trail);
        // Cleared because the trail has been given back and must not be used or released again.
        f->trail = nullptr;
    }
    PlayOwnerSound(o, kBurstSound, false);

    const VECTOR3 at = o->body.pos;
    const VECTOR3 still{0.0f, 0.0f, 0.0f}, smokeRise{0.0f, -60.0f, 0.0f}, starRise{0.0f, -1200.0f, 0.0f};
    // Matches the sparks made below: 1 fireball, 3 smokes and 30 pairs of stars make 64.
    ReserveSparks(64);
    CreateSpark(17, &at, 0.0f, &still, 0);
    for (int i = 0; i < 3; ++i) CreateSpark(11, &at, 60.0f, &smokeRise, 0);
    for (int i = 0; i < 30; ++i) {
        CreateSpark(15, &at, 1200.0f, &starRise, 0);
        CreateSpark(16, &at, 1400.0f, &starRise, 0);
    }

    // With no light slot free the burst goes on unlit, and a null lights[0] makes the next
    // MoveFirework destroy the object.
    if (LIGHT* light = AllocLightSlot()) {
        light->position = at;
        light->reach = 1024.0f;
        light->kind = LIGHT_OMNI;
        light->red = 128;
        light->green = 32;
        light->blue = 64;
        light->axes = gIdentityMatrix;
        ComputeLightDerivedFields(light);
        light->flags = LIGHT_WORLD;
        o->lights[0] = light;
    }

    if (gSession.gameMode != GAME_MODE_FRONTEND) Blast(o);
    f->exploded = 1;
}

// The light flickers and fades over the 0.8 s after the burst.
void Afterglow(LIGHT* light, float timer)
{
    // Runs from 0 at the burst toward 1. Halfway, green is 16, blue 32 and red 64 plus a flicker
    // of up to 32.
    const float s = (timer - FIREWORK_FLIGHT) / (FIREWORK_AFTERGLOW - FIREWORK_FLIGHT);
    const int32_t flicker = int32_t(32.0f * float(ks::gPresentationRandom.Next()) / float(ks::kRandMax));
    light->red = flicker - int32_t(128.0f * s) + 128;
    light->green = 32 - int32_t(32.0f * s);
    light->blue = 64 - int32_t(64.0f * s);
}

} // namespace

// The pointer is only compared with the players' bodies until one matches, and its type is read
// after that. A target whose car has gone can therefore be passed in.
bool IsLiveCarBody(const WORLD_OBJECT* body)
{
    if (!body) return false;
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p->body == body) return p->type != PLAYER_NONE && body->type == OBJECT_TYPE_CAR_BODY;
    return false;
}

// d runs from the blast to the car. The sideways push falls off with distance and the lift is a
// quarter of strength over distance: for (300, 0, 400), if within reach, q is 250000 and the
// result is (120, -50, 160). Below 75 units q is held at 5625, which caps the lift at about 333
// and avoids dividing by zero at the centre.
VECTOR3 FireworkBlastImpulse(VECTOR3 d)
{
    const float q = DotProduct(d, d);
    if (q > FIREWORK_BLAST_REACH * FIREWORK_BLAST_REACH) return {0.0f, 0.0f, 0.0f};
    const float qs = std::max(q, kBlastNearestSq);
    return {d.x * kBlastStrength / qs, -kBlastStrength / (4.0f * std::sqrt(qs)), d.z * kBlastStrength / qs};
}

int InitFirework(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    o->renderFlags &= ~0x9u;
    // The callbacks are set before the early returns because a dud needs onMove to burst and be
    // destroyed.
    o->onMove = MoveFirework;
    o->onPostCollision = UpdateBodyPhysics;
    o->onSpare = EmptyCallback;
    o->onFree = ReleaseRocketCamera;
    o->collisionClass = OBJECT_COLLIDE_BODY;
    ResetObjectNetSamples(o);
    PLAYER_SLOT* player = record ? record->player : nullptr;
    o->owner = player;
    if (!player || !player->body) return DudSetUp(o);

    if (TakeObjectStockModel(o, FIREWORK_STOCK_MODEL, FIREWORK_TEXTURE_PAGE) < 0) return 0;
    FIREWORK* f = Data(o);
    *f = FIREWORK{};
    f->target = IsLiveCarBody(player->lockTarget) ? player->lockTarget : nullptr;

    const RIGID_BODY& car = player->body->body;
    VECTOR3 position = WeaponLaunchPoint(player);
    position.y += car.shape.modelBox.ymin;   // onto the roof: up is -Y
    o->body.pos = position;
    // The position is already stored, so a rocket blocked by something just ahead bursts at its
    // launch point. The test is skipped while a replay state is applied.
    if (!gReplayApplyingState) {
        const VECTOR3 ahead = position + MatrixRow(car.matrix, 2) * FIREWORK_LAUNCH_CLEARANCE;
        if (!LineOfSight(&car.pos, &ahead)) return DudSetUp(o);
    }
    SetUpBody(o);

    const VECTOR3 look = MatrixRow(car.matrix, 2), carUp = MatrixRow(car.matrix, 1);
    VECTOR3 aim;
    float k;
    if (f->target) {
        const VECTOR3 d = position - f->target->body.pos;
        const float len = std::sqrt(DotProduct(d, d));
        aim = d + carUp * (len / 12000.0f);
        // The launch factor rises with the fourth power of distance: 0 at 200 units, about 0.008
        // at 6100 and 0.125 at 12000.
        const float x = (len * 0.5f - 100.0f) / 5900.0f;
        k = x * x * x * x * 0.125f;
    } else {
        // Without a target the nose points two parts forward to one part up, before normalising.
        aim = look * (-2.0f / 3.0f) + carUp * (1.0f / 3.0f);
        k = 0.25f;
    }
    const float aimLength = std::sqrt(DotProduct(aim, aim));
    // A zero vector cannot be normalised, so the car's own row 1 stands in and the matrix stays
    // valid.
    aim = aimLength > 0.0f ? aim * (1.0f / aimLength) : carUp;
    MATRIX3 m = gIdentityMatrix;
    SetMatrixRow(m, 1, aim);
    CompleteMatrixFromUp(&m);
    SetBodyPosition(&o->body, &position, &m);   // the nose (-up) points at the target
    o->body.vel = aim * (kLaunchSpeed * k) + car.vel;

    PlayOwnerSound(o, kLoopSound, true);
    // No trail is made while a replay state is applied, which is why Fly and Burst both accept a
    // null one.
    if (!gReplayApplyingState) {
        f->trail = CreateTrail(kTrailType);
        if (f->trail) PushTrailPoint(f->trail, &position);
    }
    if (f->target) StartRocketView(o, f->target);
    return 1;
}

void MoveFirework(WORLD_OBJECT* o)
{
    FIREWORK* f = Data(o);
    const float dt = gFrameDt;
    f->timer += dt;
    if (f->timer < FIREWORK_FLIGHT) Fly(o, f, dt);
    // Tested again because Fly may have ended the flight by setting the timer.
    if (f->timer < FIREWORK_FLIGHT) return;
    if (!f->exploded) {
        Burst(o, f);
        // The remains hang where the rocket burst.
        o->collisionClass = OBJECT_COLLIDE_NONE;
        // With collisions off and no post-collision step, nothing here moves the remains, so the
        // light stays put.
        o->body.worldCollide = 0;
        o->body.bodyCollide = 0;
        o->onPostCollision = nullptr;
    } else if (o->lights[0] && f->timer < FIREWORK_AFTERGLOW) {
        Afterglow(o->lights[0], f->timer);
    } else {
        DestroyObject(o);   // its rocket view goes with it (onFree)
    }
}
