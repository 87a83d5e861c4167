/*
 * Casts one ray at init to fix where the beam ends, then keeps that end and the length for good.
 * UpdateLaser picks the loop sound from the cut fraction left by the update before, then measures
 * a new one if the beam was drawn. DrawLaser shortens the stored beam by that fraction and sets
 * the drawn flag that lets the next update measure again, so the two handlers depend on each other
 * through cut and renderFlags.
 */
#include "objects/laser.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_events.h"
#include "level/visiboxes.h"
#include "objects/object_frame.h"
#include "objects/objects_services.h"
#include "physics/projection.h"
#include "physics/segment_queries.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/effect_polys.h"
#include "scene/sphere_tree.h"

namespace {

constexpr uint32_t kBeamColour = 0x888888u;
constexpr uint32_t kGlowColour = 0xff7fbb99u;

LASER_DATA* LaserOf(WORLD_OBJECT* o) { return static_cast<LASER_DATA*>(o->data); }

// The body's culling radius sits in its spare scalar.
float CullRadius(const WORLD_OBJECT* o) { return o->body.userScalar; }

int32_t PlayingSound(const WORLD_OBJECT* o) { return o->loopSound ? o->loopSound->soundType : -1; }

void SwitchSound(WORLD_OBJECT* o, int32_t sound)
{
    // The stop has to come first: the start overwrites loopSound, and the old held slot could then
    // no longer be released.
    StopObjectLoopSound(o);
    StartObjectLoopSound(o, sound);
}

DrawVertex BeamVertex(const SCREEN_POINT& s, float ox, float oy, float u, float v)
{
    DrawVertex d{};
    d.x = s.x + ox;
    d.y = s.y + oy;
    d.z = s.depth;
    d.w = s.rhw;
    d.colour = kBeamColour;
    d.u = u / 256.0f;
    d.v = v / 256.0f;
    return d;
}

void AddGlow(const VECTOR3& at, float halfSize, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const MATRIX3 r = {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    EFFECT_SPRITE sprite{};
    sprite.sizeX = sprite.sizeY = halfSize;
    sprite.u = 0.75f;
    sprite.v = 0.25f;
    sprite.du = sprite.dv = 0.25f;
    sprite.texturePage = LASER_PAGE;
    sprite.colour = kGlowColour;
    AddSpriteWithReflection(&at, &r, &sprite, -16.0f);
}

} // namespace

int32_t LaserSegmentCount(float length) { return 1 + int32_t(length / LASER_SEGMENT); }

int InitLaser(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    // CreateObject hands over a block straight from malloc, so the assignment below has to clear
    // it before any field is read.
    LASER_DATA* l = LaserOf(object);
    *l = LASER_DATA{};
    // A new beam is whole: starting it cut would open every laser with five
    // seconds of the cut sound before its first view measured it.
    l->cut = 1.0f;
    object->onFrame = UpdateLaser;
    object->onDraw = DrawLaser;

    const VECTOR3 s = object->body.pos, look = MatrixRow(object->body.matrix, 2);
    const VECTOR3 far = s + look * LASER_REACH;
    float fraction = 1.0f;
    RayCastWorld(&s, &far, &fraction, nullptr);
    // Written as a negation, the test refuses a fraction that is NaN as well as one that stayed at
    // 1.
    if (!(fraction < 1.0f)) ThrowAssetError("Error", "Laser goes on for ever.........");
    l->end = s + look * (LASER_REACH * fraction);
    l->delta = l->end - s;
    l->length = VectorLength(l->delta);

    BOUND_BOX& box = object->body.shape.worldBox;
    box = {std::min(s.x, l->end.x), std::max(s.x, l->end.x), std::min(s.y, l->end.y),
           std::max(s.y, l->end.y), std::min(s.z, l->end.z), std::max(s.z, l->end.z)};
    object->body.userScalar = std::max({box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin});

    l->width = float(ObjectRecordParam(record, 0));
    l->flicker = float(ObjectRecordParam(record, 1));
    l->cutByObjects = ObjectRecordParam(record, 2);
    l->phase = int32_t(ks::gPresentationRandom.Unit() * 1000.0f);
    l->zoneMask = GetVisiboxMask(&box.xmin);

    // The first hum sits at the middle of the beam; later sounds go through SwitchSound and start
    // at the object's position instead.
    const VECTOR3 mid = s + l->delta * 0.5f;
    SOUND_SLOT* slot = nullptr;
    if (PlaySound3D(LASER_HUM_SOUND, 1, mid.x, mid.y, mid.z, &slot, 22050, 127) >= 0 && slot) {
        slot->soundType = LASER_HUM_SOUND;
        slot->flags |= SOUND_SLOT_HELD;
    }
    object->loopSound = slot;
    return 1;
}

void UpdateLaser(WORLD_OBJECT* object)
{
    LASER_DATA* l = LaserOf(object);
    if (object->loopSound) {
        if (l->cut < 1.0f) {
            // Every update that finds the beam cut refills the hold. Once it is whole, frames of
            // 0.02 s take about 250 updates to use up the 5 s, and a new cut within that time does
            // not restart the cut sound.
            l->hold = LASER_CUT_HOLD;
            if (PlayingSound(object) == LASER_HUM_SOUND) SwitchSound(object, LASER_CUT_SOUND);
        } else {
            l->hold -= gFrameDt;
            if (l->hold < 0.0f && PlayingSound(object) == LASER_CUT_SOUND) SwitchSound(object, LASER_HUM_SOUND);
        }
    }
    if (!IsObjectDrawn(object)) return;   // unseen: the last cut stays
    const VECTOR3 s = object->body.pos;
    if (l->cutByObjects) {
        float fraction = 1.0f;
        SweepAgainstObjects(&s, &l->end, &fraction, nullptr);
        l->cut = fraction;
    } else {
        l->cut = 1.0f;
    }
    if (l->cut < 1.0f) {
        const VECTOR3 at = s + l->delta * l->cut;
        const VECTOR3 v = MatrixRow(object->body.matrix, 2) * -100.0f;
        CreateSpark(0, &at, 200.0f, &v, l->zoneMask);
    }
}

void DrawLaser(WORLD_OBJECT* object)
{
    LASER_DATA* l = LaserOf(object);
    const VECTOR3 s = object->body.pos;
    float depth = 0.0f;
    if ((l->zoneMask & gCameraVisiboxMask) || TestSphereInView(&s, &depth, CullRadius(object)) == 0) return;
    // Set before the length test: a beam cut to nothing would otherwise not count as drawn, so
    // UpdateLaser would not measure it again and it would stay invisible.
    object->renderFlags |= OBJECT_RENDER_DRAWN;

    const VECTOR3 visibleEnd = s + l->delta * l->cut;
    const float length = l->length * l->cut;
    if (length <= 0.00001f) return;

    SCREEN_POINT a, b;
    ProjectToScreen(&s, &a);
    ProjectToScreen(&l->end, &b);
    const float dx = b.x - a.x, dy = b.y - a.y, dl = std::sqrt(dx * dx + dy * dy);
    // The unit vector across the beam on screen: a direction of (3, 4) gives (0.8, -0.6). A beam
    // seen end on has no direction and gets zero width instead of a division by zero.
    const float px = dl > 0.0f ? dy / dl : 0.0f, py = dl > 0.0f ? -dx / dl : 0.0f;

    const int32_t n = LaserSegmentCount(length);
    // Adds a sawtooth of 100 ms: width 4, flicker 2 and remainder 50 give 4 + 50 * 2 / 100 = 5.
    // The unsigned cast keeps the remainder from going negative at large clock values.
    const float w = l->width + float(uint32_t(l->phase + int32_t(gWallTimeMs)) % 100u) * l->flicker / 100.0f;
    const VECTOR3 step = (visibleEnd - s) * (1.0f / float(n));
    for (int32_t k = 0; k < n && gEffectPolyCount < EFFECT_POLY_LIMIT; ++k) {
        const VECTOR3 from = s + step * float(k), to = s + step * float(k + 1);
        SCREEN_POINT pa, pb;
        ProjectToScreen(&from, &pa);
        ProjectToScreen(&to, &pb);
        const float ax = w * px * pa.rhw * gFocalScale.x, ay = w * py * pa.rhw * gFocalScale.y;
        const float bx = w * px * pb.rhw * gFocalScale.x, by = w * py * pb.rhw * gFocalScale.y;
        EFFECT_POLY& poly = gEffectPolys[gEffectPolyCount++];
        poly = EFFECT_POLY{};
        poly.vertexCount = 4;
        poly.texturePage = LASER_PAGE;
        poly.fogFlag = 0;
        poly.effectMode = EFFECT_ADDITIVE;
        poly.depthBias = 0.0f;
        poly.vertices[0] = BeamVertex(pa, -ax, -ay, 239, 33);
        poly.vertices[1] = BeamVertex(pa, ax, ay, 239, 47);
        poly.vertices[2] = BeamVertex(pb, bx, by, 225, 47);
        poly.vertices[3] = BeamVertex(pb, -bx, -by, 225, 33);
    }

    const uint32_t ms = gWallTimeMs;
    // The sizes swing from -10 to 9 around twice the beam's width, over 100 ms here and 200 ms
    // below, while a full turn takes 10 s and 5 s. The cast comes before the subtraction because
    // an unsigned one would wrap.
    AddGlow(visibleEnd, float((int32_t(ms % 100) - 50) / 5) + 2.0f * l->width, float(ms) / 10000.0f * kTwoPi);
    AddGlow(visibleEnd, float((int32_t(ms % 200) - 100) / 10) + 2.0f * l->width, float(ms) / 5000.0f * kTwoPi);
}
