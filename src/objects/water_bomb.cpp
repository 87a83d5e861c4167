// The water bomb: a wobbling water balloon lobbed from the car's nose.
#include <cmath>

#include "audio/sound_events.h"
#include "level/models.h"
#include "objects/object_frame.h"
#include "objects/object_types.h"
#include "objects/thrown_weapons.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/rigid_body.h"
#include "physics/segment_queries.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "replay/replay_services.h"
#include "scene/scene_services.h"

namespace {

// Effect numbers for PlayCarSoundEvent and PlaySound3D. The loop alone is tied to the object,
// through loopSound, and the other three are single shots.
constexpr int32_t kLoopSound = 39;
constexpr int32_t kLaunchSound = 41;
constexpr int32_t kBounceSound = 40;
constexpr int32_t kBurstSound = 0;
constexpr uint32_t kRenderLit = 0x8;
// -0.7 is close to -cos 45 degrees, so a surface tilted up to about 45 degrees is a floor. Steeper
// surfaces and ceilings count as walls in UpdateWaterBomb.
constexpr float kFloorNormalY = -0.7f;      // a contact normal at or below this is a floor (+Y is down)
constexpr float kBounceSoundSpeed = 100.0f;
constexpr float kNearest = 50.0f;           // the push stops growing inside this distance

// Shared by every water bomb: the body copies it.
HULL_SPHERE sBombSphere = {0.0f, -32.0f, 0.0f, 45.0f};

WATER_BOMB& Data(WORLD_OBJECT* o) { return *static_cast<WATER_BOMB*>(o->data); }

// Tests the car's box against a cube of half size WATER_BOMB_REACH around the point, edges
// included. The cube's corners lie beyond the reach, so a car that passes still needs the distance
// test.
bool BoxMeetsReach(const BOUND_BOX& box, const VECTOR3& p)
{
    const float r = WATER_BOMB_REACH;
    return box.xmin <= p.x + r && p.x - r <= box.xmax && box.ymin <= p.y + r && p.y - r <= box.ymax &&
           box.zmin <= p.z + r && p.z - r <= box.zmax;
}

// Every car with a body in reach is pushed, the thrower's included. The push is an impulse away
// from the bomb that fades as 1 / distance, plus an upward one that fades with the square.
void PushNearbyCars(const VECTOR3& at)
{
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p->type == PLAYER_NONE || p->type == PLAYER_GHOST || !p->body) continue;
        if (!BoxMeetsReach(p->car.carBox, at)) continue;
        RIGID_BODY& b = p->body->body;
        const VECTOR3 d = b.pos - at;
        const float q = DotProduct(d, d);
        if (q > WATER_BOMB_REACH * WATER_BOMB_REACH) continue;
        // The floor of 2500 avoids a division by zero at the centre. At 100 units along x the
        // impulse is 1000 sideways and 80 up; at 50 units it is 2000 and 320. Closer in, the
        // upward part stays at 320 and the sideways part shrinks with d.
        const float qn = std::fmax(q, kNearest * kNearest);
        const VECTOR3 j{d.x * 100000.0f / qn, -800000.0f / qn, d.z * 100000.0f / qn};
        VECTOR3 lever;
        // The off-centre point, up to 25 units along each axis, makes the car spin too. These
        // three draws come from the gameplay stream for each car reached, in list order, so
        // changing their number or order shifts every later draw.
        lever.x = ks::gGameplayRandom.Unit() * 50.0f - 25.0f;
        lever.y = ks::gGameplayRandom.Unit() * 50.0f - 25.0f;
        lever.z = ks::gGameplayRandom.Unit() * 50.0f - 25.0f;
        ApplyImpulseAtPoint(&b, &j, &lever);
        // A car at rest may be asleep; it is woken and its rest timer restarted so that the push
        // takes effect.
        b.asleep = 0;
        b.restTime = 0.0f;
    }
}

} // namespace

int InitWaterBomb(WORLD_OBJECT* bomb, const OBJECT_INIT_RECORD* record)
{
    PLAYER_SLOT* player = record ? record->player : nullptr;
    if (!player || !player->body) return 0;
    bomb->renderFlags &= ~kRenderLit;
    bomb->onFrame = UpdateWaterBomb;
    bomb->onMove = IntegrateObject;
    bomb->onPostCollision = UpdateBodyPhysics;
    bomb->onDraw = DrawWaterBomb;
    bomb->onRecord = nullptr;
    bomb->onSpare = EmptyCallback;
    ResetObjectNetSamples(bomb);
    bomb->model = AcquireObjectModel(WATER_BOMB_MODEL, false, 0);
    if (bomb->model == -1) return 0;
    // Set before the sounds start, because the bomb is passed to PlayCarSoundEvent in place of a
    // car body and the owner tells whose sound it is.
    bomb->owner = player;

    WATER_BOMB& w = Data(bomb);
    w.age = 0.0f;
    // Life is a store of impact strength, 500 to 2500, and not a time. Impacts use it up in
    // UpdateWaterBomb, while age counts the seconds.
    w.life = 500.0f + 2000.0f * ks::gGameplayRandom.Unit();
    w.wobble = w.squash = 1.0f;

    const RIGID_BODY& car = player->body->body;
    RIGID_BODY& b = bomb->body;
    // prevPos moves along with pos, so the jump from the car to the nose does not look like
    // motion. The velocity takes only the car's horizontal part, so a falling or jumping car
    // throws the same arc.
    b.pos = b.prevPos = b.pos + LocalToWorld(b.matrix, {0.0f, -16.0f, 80.0f});
    b.vel = LocalToWorld(b.matrix, {0.0f, -500.0f, 4000.0f}) + VECTOR3{car.vel.x, 0.0f, car.vel.z};
    b.angVel = MatrixRow(b.matrix, 0) * -15.0f;
    if (!LineOfSight(&car.pos, &b.pos)) {
        // Launched into a wall: it starts in the car with no life left and
        // bursts at its first touch of a body or floor impact.
        w.life = 0.0f;
        // This impact is handled in the first update. With a level car the plane has ny near 0 and
        // counts as a wall: life goes from 0 to -1 and back to 0, so the bomb stays whole unless
        // it also touches a body.
        b.impactStrength = 1.0f;
        b.pos = b.prevPos = car.pos;
        const VECTOR3 back = MatrixRow(car.matrix, 2) * -1.0f;
        b.impactPlane = PLANE{back.x, back.y, back.z, 0.0f};
    }

    PlayCarSoundEvent(kLoopSound, 1, bomb, &bomb->loopSound, 22050, 127);
    PlayCarSoundEvent(kLaunchSound, 0, bomb, nullptr, 22050, 127);
    return SetThrownBody(bomb, THROWN_BODY{0.6f, 0.02f, 1.5f}, &sBombSphere);
}

void UpdateWaterBomb(WORLD_OBJECT* bomb)
{
    WATER_BOMB& w = Data(bomb);
    RIGID_BODY& b = bomb->body;
    w.age += gFrameDt;
    // Runs between 0.9 and 1.1 about every 0.63 s. Squash is the complement, 0.9 for a wobble of
    // 1.1, so the balloon gets flatter as it gets wider. Both are read by the drawing only.
    w.wobble = 1.0f + std::sin(float(gWallTimeMs) / 100.0f) / 10.0f;
    w.squash = 2.0f - w.wobble;

    if (b.impactStrength != 0.0f) {
        if (b.bodyContacts >= 1) {
            w.life = -1.0f;   // any touch of a car or an object
        } else {
            w.life -= b.impactStrength;
            // The burst test below is strict, so a life of exactly 0 survives. With 800 left, a
            // wall impact of 1000 gives -200 and is set to 0; a later floor impact of 50 gives -50
            // and bursts it.
            if (b.impactPlane.ny > kFloorNormalY && w.life < 0.0f) w.life = 0.0f;   // walls wear, never burst
            if (b.impactStrength > kBounceSoundSpeed)
                PlaySound3D(kBounceSound, 0, b.pos.x, b.pos.y, b.pos.z, nullptr, 22050,
                            int32_t(b.impactStrength) / 10);
        }
        // Cleared once handled, or the same impact would wear the bomb again in the next frame.
        b.impactStrength = 0.0f;
    }
    if (w.age > WATER_BOMB_LIFETIME) {
        // A level plane through the bomb itself, so the splash of a bomb that ran out of time
        // appears upright at its position and not on the last surface hit.
        b.impactPlane = PLANE{0.0f, -1.0f, 0.0f, b.pos.y};
        w.life = -1.0f;
    }
    if (w.life < 0.0f) BurstWaterBomb(bomb);
}

void BurstWaterBomb(WORLD_OBJECT* bomb)
{
    const RIGID_BODY& b = bomb->body;
    const VECTOR3 at = b.pos;
    PlaySound3D(kBurstSound, 0, at.x, at.y, at.z, nullptr, 22050, 127);
    // No splash is created while a replay state is being applied, since replays keep the splash
    // sheets themselves. The sound and the push are not skipped.
    if (!gReplayApplyingState) {
        const VECTOR3 n{b.impactPlane.nx, b.impactPlane.ny, b.impactPlane.nz};
        // Moves the point along the normal by its signed distance to the plane. For a floor at y =
        // 0, with n = (0, -1, 0) and d = 0, a bomb at y = -45 is 45 away and lands on y = 0.
        const VECTOR3 onPlane = at - n * (DotProduct(n, at) + b.impactPlane.d);
        const VECTOR3 up = n * -1.0f;
        // Shifting the components of up gives a second direction to cross with. For a level floor
        // up is (0, 1, 0) and the shifted copy (1, 0, 0), which makes row 0 (0, 0, -1) and row 2
        // (1, 0, 0).
        const VECTOR3 right = CrossProduct(up, VECTOR3{up.y, up.z, up.x});
        MATRIX3 m;
        SetMatrixRow(m, 0, right);
        SetMatrixRow(m, 1, up);
        SetMatrixRow(m, 2, CrossProduct(right, up));
        CreateObject(&onPlane, &m, OBJECT_TYPE_SPLASH, nullptr);
    }
    PushNearbyCars(at);
    DestroyObject(bomb);
}

void DrawWaterBomb(WORLD_OBJECT* bomb)
{
    if (bomb->model < 0 || bomb->model >= OBJECT_MODEL_SLOTS) return;
    const WATER_BOMB& w = Data(bomb);
    const RIGID_BODY& b = bomb->body;
    // The scaling goes into a copy, because the physics needs the body's matrix to stay a pure
    // rotation.
    MATRIX3 m = b.matrix;
    SetMatrixRow(m, 0, MatrixRow(b.matrix, 0) * w.wobble);
    SetMatrixRow(m, 1, MatrixRow(b.matrix, 1) * w.squash);
    SetMatrixRow(m, 2, MatrixRow(b.matrix, 2) * w.wobble);
    // Keeps the underside still while the balloon wobbles. At wobble 1 the offset is -32, the
    // centre of the collision sphere; at 1.1 it is -27.5 with a half height of 40.5, and both put
    // the lowest point at 13.
    const VECTOR3 at = b.pos + MatrixRow(b.matrix, 1) * (45.0f * w.wobble - 77.0f);
    const int32_t drawn = DrawModelCulled(&m, &at, &gObjectModels[bomb->model].model, bomb->envColour,
                                          bomb->envOffsetU, bomb->envOffsetV, bomb->envScale, bomb->renderFlags, true);
    bomb->renderFlags = (bomb->renderFlags & ~OBJECT_RENDER_DRAWN) | (drawn ? OBJECT_RENDER_DRAWN : 0u);
}
