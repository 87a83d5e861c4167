// The oil dropper and its slicks.
#include "objects/oil.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_events.h"
#include "objects/object_frame.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "physics/segment_queries.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/effect_polys.h"
#include "scene/shadows.h"

namespace {

constexpr int32_t kDropSound = 23;
constexpr float kFallStart = 128.0f;      // units per second, +Y down
constexpr float kFallGravity = 2048.0f;
constexpr float kGroundRay = 1000.0f;
constexpr float kCornerRay = 1024.0f;
constexpr float kFadeStart = 28.0f;
constexpr int16_t kOilPage = 85;
constexpr float kOilU = 0.5078125f, kOilV = 0.2578125f, kOilExtent = 0.234375f;

OIL_DROPPER& Dropper(WORLD_OBJECT* o) { return *static_cast<OIL_DROPPER*>(o->data); }
OIL_SLICK& Slick(WORLD_OBJECT* o) { return *static_cast<OIL_SLICK*>(o->data); }

// The dropper goes after its third slick or a second after its last one.
bool DropperDone(const OIL_DROPPER& d) { return d.age > 1.0f || d.drops > 2; }

// Turns a falling drop into a square stain with a random turn. The timer restarts because from
// here on it counts seconds on the ground, which the region, fade and removal limits are measured
// in.
void Land(OIL_SLICK& s, const VECTOR3& at)
{
    s.landed = 1;
    s.timer = 0.0f;
    s.size = OIL_LANDED_SIZE;
    s.yLow = s.yHigh = s.ground;
    const float theta = ks::gGameplayRandom.Unit() * kTwoPi;
    const float c = std::cos(theta), n = std::sin(theta);
    // The directions are the corners of a square with half side 1, turned by theta; with theta 0
    // they are (-1, 1), (1, 1), (1, -1) and (-1, -1) in x and z. Scaled by 32, they put the
    // corners 32 units out on both axes.
    s.directions[0] = {-c - n, 0.0f, c - n};
    s.directions[1] = {c - n, 0.0f, n + c};
    s.directions[2] = {c + n, 0.0f, n - c};
    s.directions[3] = {n - c, 0.0f, -n - c};
    // Y points down, so the corners hang 32 units above the ground. Spread moves them in x and z
    // only, which keeps this height for its downward rays.
    const VECTOR3 centre{at.x, s.ground - OIL_LANDED_SIZE, at.z};
    for (int i = 0; i < 4; ++i) s.corners[i] = centre + s.directions[i] * OIL_LANDED_SIZE;
    s.drawnYLow = s.drawnYHigh = s.ground;
}

// Grows the stain and moves its corners; the region's height range is the
// ground found under the corners (before they move).
void Spread(OIL_SLICK& s, float dt)
{
    // The step is a share of the distance still missing, so growth slows as it nears the target:
    // from 32 toward 128 at 1/60 s it adds 96/60 = 1.6 units.
    const float delta = (s.targetSize - s.size) * dt;
    s.size += delta;
    float low = 0.0f, high = 0.0f;
    bool found = false;
    for (int i = 0; i < 4; ++i) {
        VECTOR3& corner = s.corners[i];
        const VECTOR3 below = corner + VECTOR3{0.0f, kCornerRay, 0.0f};
        float f = 1.0f;
        PLANE plane{};
        RayCastWorld(&corner, &below, &f, &plane);
        VECTOR3 move = s.directions[i];
        if (f > 0.0f && f < 1.0f) {
            // The horizontal part of the plane normal is zero on level ground, so only slopes
            // shift a corner. The shift is scaled by delta below, so creeping fades out with
            // growth.
            move = move + VECTOR3{plane.nx, 0.0f, plane.nz} * 2.0f;   // creeps downhill
            const float y = corner.y + kCornerRay * f;
            low = found ? std::min(low, y) : y;
            high = found ? std::max(high, y) : y;
            found = true;
        }
        corner = corner + move * delta;
    }
    if (!found) low = high = s.ground;
    s.yLow = low - 1.0f;
    s.yHigh = high + 1.0f;
}

void RegisterRegion(const WORLD_OBJECT* slick, const OIL_SLICK& s)
{
    if (gSlickRegionCount >= SLICK_REGION_COUNT || s.timer >= OIL_REGION_SECONDS) return;
    // The centre is the landing point, which stays put as the corners creep. On level ground at y
    // 100, Spread gives 99 to 101 and the margin here makes it 97 to 103.
    gSlickRegions[gSlickRegionCount++] =
        SLICK_REGION{slick->body.pos.x, slick->body.pos.z, s.size, s.size * s.size, s.yLow - 2.0f, s.yHigh + 2.0f};
}

} // namespace

int InitOilDropper(WORLD_OBJECT* dropper, const OBJECT_INIT_RECORD* record)
{
    PLAYER_SLOT* player = record ? record->player : nullptr;
    if (!player) return 0;
    dropper->owner = player;
    OIL_DROPPER& d = Dropper(dropper);
    d.drops = 0;
    d.age = 0.0f;
    d.dropPoint = dropper->body.pos;
    dropper->onFrame = UpdateOilDropper;
    dropper->onDraw = nullptr;
    PlayCarSoundEvent(kDropSound, 0, dropper, nullptr, 22050, 127);
    SetObjectNoCollision(dropper);
    return 1;
}

void UpdateOilDropper(WORLD_OBJECT* dropper)
{
    OIL_DROPPER& d = Dropper(dropper);
    PLAYER_SLOT* owner = dropper->owner;
    if (!owner || !owner->body) {
        DestroyObject(dropper);
        return;
    }
    const RIGID_BODY& car = owner->body->body;
    if (d.drops > 0) {
        const VECTOR3 gap = car.pos - d.dropPoint;
        const float distance = VectorLength(gap);
        if (distance < OIL_DROP_SPACING) {
            d.age += gFrameDt;
            if (DropperDone(d)) DestroyObject(dropper);
            return;
        }
        // The drop point advances exactly 64 units toward the car rather than jumping to it. After
        // a 160-unit move the remaining 96 allow another slick next frame. The distance is at
        // least 64 here, so it cannot divide by zero.
        d.dropPoint = d.dropPoint + gap * (OIL_DROP_SPACING / distance);
    }
    // A full pool makes no slick; the drop counts all the same.
    const OBJECT_INIT_RECORD record = PlayerObjectRecord(owner, RoundHalfEven(128.0f - 16.0f * float(d.drops)));
    // The record's word gives target sizes of 128, 112 and 96 for drops 0, 1 and 2. InitOilSlick
    // replaces the position passed here with the back of the car.
    CreateObject(&d.dropPoint, &car.matrix, OBJECT_TYPE_OIL_SLICK, &record);
    d.drops += 1;
    // The age counts from the dropper's creation and is not reset by a drop, so one second bounds
    // its whole life.
    d.age += gFrameDt;
    if (DropperDone(d)) DestroyObject(dropper);
}

int InitOilSlick(WORLD_OBJECT* slick, const OBJECT_INIT_RECORD* record)
{
    PLAYER_SLOT* player = record ? record->player : nullptr;
    if (!player || !player->body) return 0;
    slick->onFrame = UpdateOilSlick;
    slick->onDraw = DrawOilSlick;
    slick->owner = player;
    OIL_SLICK& s = Slick(slick);
    s = OIL_SLICK{};

    // It falls from the back of the car, whatever position it was made at.
    const RIGID_BODY& car = player->body->body;
    const BOUND_BOX& box = car.shape.modelBox;
    // A box with zmin above zmax has no extent, so the drop then starts at the car's own position.
    const float back = box.zmin <= box.zmax ? box.zmin : 0.0f;
    RIGID_BODY& b = slick->body;
    b.pos = b.prevPos = car.pos + MatrixRow(car.matrix, 2) * back;
    b.vel = {0.0f, kFallStart, 0.0f};
    const VECTOR3 below = b.pos + VECTOR3{0.0f, kGroundRay, 0.0f};
    float f = 1.0f;
    RayCastWorld(&b.pos, &below, &f, nullptr);
    // A ray that meets nothing puts the ground 1000 units below, so the fall still ends.
    s.ground = b.pos.y + kGroundRay * (f > 0.0f && f < 1.0f ? f : 1.0f);
    s.targetSize = float(record->word);
    for (VECTOR3& c : s.corners) c = b.pos;
    SetObjectNoCollision(slick);
    return 1;
}

void UpdateOilSlick(WORLD_OBJECT* slick)
{
    OIL_SLICK& s = Slick(slick);
    RIGID_BODY& b = slick->body;
    const float dt = gFrameDt;
    if (!s.landed) {
        s.timer += dt;
        b.vel.y += kFallGravity * dt;
        b.pos.y += b.vel.y * dt;
        for (VECTOR3& c : s.corners) c = b.pos;
        if (b.pos.y < s.ground) return;
        // Landing runs on into the steps below, so the stain grows and registers its region in the
        // same frame.
        Land(s, b.pos);
    }
    Spread(s, dt);
    RegisterRegion(slick, s);
    s.timer += dt;
    if (s.timer > OIL_SLICK_SECONDS) DestroyObject(slick);
}

void DrawOilSlick(WORLD_OBJECT* slick)
{
    OIL_SLICK& s = Slick(slick);
    if (!s.landed) {
        EFFECT_SPRITE sprite{};
        sprite.sizeX = sprite.sizeY = s.timer < 0.5f ? 8.0f + 48.0f * s.timer : 32.0f;
        sprite.u = kOilU;
        sprite.v = kOilV;
        sprite.du = sprite.dv = kOilExtent;
        sprite.texturePage = kOilPage;
        sprite.colour = 0xFFFFFF;
        AddBillboardSprite(&slick->body.pos, &sprite, EFFECT_DARKEN, 0.0f);
        return;
    }
    uint32_t colour = 0xFFFFFF;
    if (s.timer >= kFadeStart) {
        // Grey falls from 254 at 28 s through 127 at 29 s to 0 at 30 s; the clamp covers a timer
        // already past the end.
        const uint32_t g = uint32_t(std::clamp(RoundHalfEven((OIL_SLICK_SECONDS - s.timer) * 127.0f), 0, 255));
        colour = g << 16 | g << 8 | g;
    }
    BOUND_BOX cast{};
    ProjectShadowQuad(&s.corners[0], &s.corners[1], &s.corners[2], &s.corners[3], kOilU, kOilV, kOilExtent,
                      kOilExtent, colour, -2.0f, 256.0f, EFFECT_DARKEN, kOilPage, &cast);
    if (cast.ymin <= cast.ymax) {
        s.drawnYLow = cast.ymin - 1.0f;
        s.drawnYHigh = cast.ymax + 1.0f;
    }
}
