// Lightning and the fog box; the rain is in rain.cpp.
#include <cmath>

#include "objects/object_frame.h"
#include "objects/weather.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "scene/dynamic_lights.h"

namespace {

// World space, read by StartFlash. The distance from the level and the reach are both huge, so one
// light covers everything.
constexpr VECTOR3 kFlashPosition = {0.0f, -10000.0f, 0.0f};
constexpr float kFlashReach = 50000.0f;
constexpr float kFlashFrequency = 3.3333333f;   // half a sine wave per 0.15 s

LIGHTNING_DATA* LightningOf(WORLD_OBJECT* o) { return static_cast<LIGHTNING_DATA*>(o->data); }

void StartFlash(WORLD_OBJECT* object, LIGHTNING_DATA* l)
{
    l->state = 1;
    // With Unit() in 0..1 a flash lasts 0.2 to 0.5 s, between one and four grey cycles.
    l->timer = ks::gPresentationRandom.Unit() * 0.3f + 0.2f;
    LIGHT* light = AllocLightSlot();
    object->lights[0] = light;
    if (!light) return;   // no light free: the flash goes on without one
    *light = LIGHT{};
    light->position = kFlashPosition;
    light->reach = kFlashReach;
    light->axes = gIdentityMatrix;
    light->kind = LIGHT_OMNI_FACING;
    ComputeLightDerivedFields(light);
    // The colours are still zero from LIGHT{} here; the next UpdateLightning gives the light its
    // first grey.
    light->flags = LIGHT_WORLD | LIGHT_MODELS;
}

} // namespace

int32_t LightningGrey(float remaining)
{
    // Whole cycles come off until t is at most 0.15, which keeps the sine in its positive half.
    // With 0.2 s left, t becomes 0.05, the sine is 0.866 and the grey 866.
    float t = remaining;
    while (t > LIGHTNING_CYCLE) t -= LIGHTNING_CYCLE;
    return int32_t(std::sin(kTwoPi * kFlashFrequency * t) * 1000.0f);
}

int InitLightning(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*)
{
    SetObjectNoCollision(object);
    *LightningOf(object) = {1, 0.0f};
    object->onFrame = UpdateLightning;
    object->onDraw = EmptyCallback;
    return 1;
}

void UpdateLightning(WORLD_OBJECT* object)
{
    LIGHTNING_DATA* l = LightningOf(object);
    if (l->state == 0) {
        l->timer -= gFrameDt;
        if (l->timer < 0.0f) StartFlash(object, l);
        return;
    }
    LIGHT* light = object->lights[0];
    if (light) {
        // Read before the timer is lowered: in this state the timer has not yet gone below zero,
        // so LightningGrey gets no negative time.
        const int32_t g = LightningGrey(l->timer);
        light->red = light->green = light->blue = g;
    }
    l->timer -= gFrameDt;
    if (l->timer < 0.0f) {
        l->state = 0;
        l->timer = ks::gPresentationRandom.Unit() * 30.0f + 10.0f;
        // The light is not owned, so its flags are zeroed and the pointer dropped; an idle object
        // must not keep writing to a slot that may serve something else.
        if (light) light->flags = 0;
        object->lights[0] = nullptr;
    }
}

int InitFogBox(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    SetObjectNoCollision(object);
    FOG_BOX* fog = static_cast<FOG_BOX*>(object->data);
    const VECTOR3 p = object->body.pos;
    // These are half sizes: p.x = 100 with parameter 30 spans 70 to 130. Without a level record
    // they are 0 and the box shrinks to a point; a negative one puts min above max, so no camera
    // is inside.
    const float hx = float(ObjectRecordParam(record, 0)), hy = float(ObjectRecordParam(record, 1)),
                hz = float(ObjectRecordParam(record, 2));
    *fog = FOG_BOX{0, {p.x - hx, p.x + hx, p.y - hy, p.y + hy, p.z - hz, p.z + hz}, 0};
    object->onFrame = UpdateFogBox;
    object->onDraw = nullptr;
    return 1;
}

void UpdateFogBox(WORLD_OBJECT* object)
{
    const BOUND_BOX& b = static_cast<const FOG_BOX*>(object->data)->box;
    for (CAMERA& c : gCameras) {
        if (c.inUse == 0) continue;
        const VECTOR3 p = c.pos;
        if (p.x >= b.xmin && p.x <= b.xmax && p.z >= b.zmin && p.z <= b.zmax && p.y >= b.ymin && p.y <= b.ymax) {
            c.fogOverride = 1;
            c.fogColour = 0;
        } else {
            // Only the flag is cleared; fogColour keeps its last value.
            c.fogOverride = 0;
        }
    }
}
