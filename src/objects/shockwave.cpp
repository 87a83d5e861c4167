/*
 * Flies a warp sphere through two phases, told apart by the moving flag in the object's private
 * block. The init hangs the step functions on the object; the move step then integrates the body
 * and pushes nearby cars, while the frame step ages it, sheds sparks and decides when flight ends.
 * The burst happens once, and from then on the frame step shrinks the radius until it destroys the
 * object.
 */
#include "objects/shockwave.h"

#include <cmath>

#include "objects/object_frame.h"
#include "objects/sparks.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "objects/world_warps.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/dynamic_lights.h"
#include "scene/effect_polys.h"
#include "scene/world_callbacks.h"

namespace {

constexpr int32_t kLaunchSound = 31;
constexpr int32_t kLoopSound = 30;
constexpr int32_t kTrailSpark = 13;
constexpr int32_t kBurstSpark = 14;
constexpr int32_t kBurstSparks = 128;
constexpr float kLiftReachSq = 1000000.0f;   // 1000 wide, 100 high
// Upward speed gained per second at full lift factor; the impulse carries the car's mass, so heavy
// and light cars rise alike.
constexpr float kLift = 4500.0f;
constexpr float kRoll = 100.0f;
constexpr float kTrailSpread = 64.0f;
constexpr int16_t kEffectPage = 85;

// The body's one collision sphere, shared by every shockwave.
HULL_SPHERE gShockwaveSphere = {0.0f, 0.0f, 0.0f, 40.0f};

SHOCKWAVE* Data(WORLD_OBJECT* o) { return static_cast<SHOCKWAVE*>(o->data); }

// Uniform in lo..hi from the presentation stream.
float Looks(float lo, float hi) { return lo + (hi - lo) * ks::gPresentationRandom.Unit(); }

void SetUpBody(WORLD_OBJECT* o)
{
    RIGID_BODY& b = o->body;
    b.mass = 1.0f;
    b.invMass = 1.0f;
    b.inertia = MATRIX3{{{100, 0, 0}, {0, 100, 0}, {0, 0, 100}}};
    // Stored by hand as the reciprocal of the inertia above (1 / 100 = 0.01), so the two must
    // change together.
    b.invInertia = MATRIX3{{{0.01f, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.01f}}};
    b.elasticity = 0.1f;
    // Nothing set here bleeds off speed, because UpdateShockwave takes a slow body for one that
    // hit something.
    b.grip = b.staticFriction = b.kineticFriction = 0.0f;
    b.linDamping = 0.0f;
    b.angDamping = b.angDampingBase = 0.0f;
    b.shapeKind = 1;
    b.shape.modelHulls = nullptr;
    b.shape.hullCount = 0;
    b.shape.modelSpheres = &gShockwaveSphere;
    b.shape.sphereCount = 1;
    o->collisionClass = OBJECT_COLLIDE_BODY;
    // It meets the world but no other bodies, so it passes through cars and moves them by impulse
    // alone.
    b.worldCollide = 1;
    b.bodyCollide = 0;
    CopyHullSet(&b.shape);
    HullSetBounds(&b.shape);
    PlaceHullSet(&b.shape, &b.pos, &b.matrix);
    MoveHullSet(&b.shape, &b.pos, &b.matrix);
}

void TakeLight(WORLD_OBJECT* o)
{
    LIGHT* light = AllocLightSlot();
    if (!light) return;
    light->position = o->body.pos;
    light->reach = SHOCKWAVE_RADIUS;
    light->kind = LIGHT_OMNI;
    light->red = light->green = 0;
    light->blue = 128;
    light->axes = gIdentityMatrix;
    ComputeLightDerivedFields(light);
    light->flags = LIGHT_WORLD | LIGHT_MODELS;
    o->lights[0] = light;
}

// The sparks due this frame, on the 5 ms marks of the path flown since the last.
void EmitTrail(WORLD_OBJECT* o, SHOCKWAVE* s)
{
    // Carrying the fraction keeps the spark spacing independent of the frame rate. With 0.9
    // carried and a 16 ms frame, total is 0.9 + 3.2 = 4.1: four sparks go out, placed 15.5, 10.5,
    // 5.5 and 0.5 ms back along the path, and 0.1 is carried on.
    const double total = s->emissionCarry + double(SHOCKWAVE_TRAIL_RATE) * double(gFrameDt);
    const int32_t n = int32_t(total);
    s->emissionCarry = total - double(n);
    const VECTOR3 right = MatrixRow(o->body.matrix, 0), up = MatrixRow(o->body.matrix, 1);
    for (int32_t i = 0; i < n; ++i) {
        const float behind = float((total - 1.0 - double(i)) / double(SHOCKWAVE_TRAIL_RATE));
        const VECTOR3 at = o->body.pos - o->body.vel * behind;
        float u = Looks(-0.5f, 0.5f);
        float w = Looks(-0.5f, 0.5f);
        float len = std::sqrt(u * u + w * w);
        // A near-zero pair has no usable direction and would spoil the division by len, so the
        // right axis stands in.
        if (len < 0.0001f) {
            u = 1.0f;
            w = 0.0f;
            len = 1.0f;
        }
        const VECTOR3 dir = (right * u + up * w) * (kTrailSpread / len);
        const VECTOR3 p = at + dir * 0.1f;
        CreateSpark(kTrailSpark, &p, 0.0f, &dir, 0);
    }
}

void Burst(WORLD_OBJECT* o, SHOCKWAVE* s)
{
    s->moving = 0;
    StopObjectLoopSound(o);
    if (o->forceField) {
        RemoveForceField(o->forceField);
        o->forceField = nullptr;
    }
    for (int32_t i = 0; i < kBurstSparks; ++i) {
        // +Y is down, so b in -3..0 throws the sparks upward; dividing by len leaves speed alone
        // to set how fast they go.
        const float a = Looks(-1.0f, 1.0f), b = Looks(-3.0f, 0.0f), c = Looks(-1.0f, 1.0f);
        const float speed = Looks(512.0f, 1024.0f);
        const float len = std::sqrt(a * a + b * b + c * c);
        const VECTOR3 v = len > 0.0f ? VECTOR3{a, b, c} * (speed / len) : VECTOR3{0.0f, -speed, 0.0f};
        CreateSpark(kBurstSpark, &o->body.pos, 0.0f, &v, 0);
    }
}

} // namespace

float ShockwaveLiftFactor(VECTOR3 d)
{
    // Height counts tenfold, which flattens the reach. An offset of (300, 50, 0) gives q = 250000
    // + 90000 = 340000 and a factor of 0.66.
    const float q = (10.0f * d.y) * (10.0f * d.y) + d.x * d.x + d.z * d.z;
    return q <= kLiftReachSq ? 1.0f - q / kLiftReachSq : 0.0f;
}

int InitShockwave(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    PLAYER_SLOT* player = record ? record->player : nullptr;
    if (!player || !player->body) return 0;
    o->owner = player;
    SHOCKWAVE* s = Data(o);
    *s = SHOCKWAVE{};
    s->moving = 1;
    s->radius = SHOCKWAVE_RADIUS;

    const RIGID_BODY& car = player->body->body;
    // The position must be set before SetUpBody and TakeLight, which place the hull and the light
    // from it. The car's own speed is not added to the launch velocity.
    o->body.pos = o->body.prevPos = WeaponLaunchPoint(player);
    o->body.vel = MatrixRow(car.matrix, 2) * SHOCKWAVE_SPEED;
    s->lastPosition = o->body.pos;

    o->onMove = MoveShockwave;
    o->onPostCollision = UpdateBodyPhysics;
    o->onFrame = UpdateShockwave;
    o->onDraw = DrawShockwave;
    o->onSpare = EmptyCallback;
    ResetObjectNetSamples(o);
    PlayOwnerSound(o, kLaunchSound, false);
    SetUpBody(o);
    TakeLight(o);
    PlayOwnerSound(o, kLoopSound, true);
    return 1;
}

void MoveShockwave(WORLD_OBJECT* o)
{
    IntegrateObject(o);   // the host's samples first on a replicating client
    const float dt = gFrameDt;
    const VECTOR3 at = o->body.pos;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p == o->owner || !p->body) continue;
        RIGID_BODY& b = p->body->body;
        const float f = ShockwaveLiftFactor(b.pos - at);
        if (f <= 0.0f) continue;
        b.impulse.y -= f * b.mass * kLift * dt;   // +Y is down
        b.angImpulse = b.angImpulse + MatrixRow(b.matrix, 2) * (f * b.inertia.m[0][0] * kRoll * dt);
        b.asleep = 0;
        b.restTime = 0.0f;
    }
}

void UpdateShockwave(WORLD_OBJECT* o)
{
    SHOCKWAVE* s = Data(o);
    if (s->moving) {
        s->age += gFrameDt;
        EmitTrail(o, s);
        if (LIGHT* light = o->lights[0]) light->position = o->body.pos;
        const VECTOR3 v = o->body.vel;
        // The grace period keeps a young shockwave from being judged by its speed. Raising age to
        // the full lifetime makes the check below burst it in this same frame.
        if (s->age > SHOCKWAVE_GRACE && std::sqrt(DotProduct(v, v)) < SHOCKWAVE_STOPPED_SPEED)
            s->age = SHOCKWAVE_LIFETIME;   // it hit something
        s->lastPosition = o->body.pos;
        if (s->age >= SHOCKWAVE_LIFETIME) Burst(o, s);
    } else {
        s->radius -= SHOCKWAVE_SHRINK_RATE * gFrameDt;
        // Leaving here keeps the destroyed object from being handed to the warp callbacks below.
        if (s->radius < 0.0f) {
            DestroyObject(o);
            return;
        }
        // Fades the light with the warp: radius 1024 gives 128, the blue set at launch, and 512
        // gives 64.
        if (LIGHT* light = o->lights[0]) light->blue = int32_t(std::lround(s->radius * 0.125f));
    }
    const VECTOR3 c = o->body.pos;
    const float r = s->radius;
    s->warpBox = BOUND_BOX{c.x - r, c.x + r, c.y - r, c.y + r, c.z - r, c.z + r};
    AddWorldUpdateCallback(WarpWorldForShockwave, o);
    AddWorldRenderCallback(WarpMeshForShockwave, o);
}

void DrawShockwave(WORLD_OBJECT* o)
{
    if (!Data(o)->moving) return;
    EFFECT_SPRITE sprite{};
    sprite.sizeX = sprite.sizeY = 40.0f;
    sprite.texturePage = kEffectPage;
    sprite.u = 0.0f;
    sprite.v = 0.25f;
    sprite.du = sprite.dv = 0.25f;
    sprite.colour = 0xFFFFFF;
    // One turn every 2 s. The remainder is taken in whole milliseconds first, so the angle stays
    // exact however large the clock grows.
    const float a = float(gWallTimeMs % 2000u) / 2000.0f * kTwoPi;
    for (const float angle : {a, -a}) {
        const float c = std::cos(angle), sn = std::sin(angle);
        const MATRIX3 turn{{{c, -sn, 0.0f}, {sn, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
        AddSpriteWithReflection(&o->body.pos, &turn, &sprite, -128.0f);
    }
}
