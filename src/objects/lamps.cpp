/*
 * Pulses a lamp's light and glow from the wall clock. LampFrame turns gWallTimeMs into a distance
 * in ticks from the nearest peak, and that into a brightness, so nothing accumulates between
 * frames and lamps of equal kind, period and phase keep in step. The result reaches DrawLamp
 * through the light's colour and the lamp's intensity. A dynamic light is held in lights[0] only
 * around a pulse, which leaves the slot to others while the lamp is dark.
 */
#include "objects/lamps.h"

#include "objects/effect_types.h"
#include "objects/object_frame.h"
#include "platform/frame_clock.h"
#include "render/draw_list.h"
#include "scene/dynamic_lights.h"
#include "scene/effect_polys.h"
#include "scene/scene_services.h"

// fadeOut must not be 0, since LampFrame divides by it at the peak, and should divide 100 evenly:
// 7 would peak at 14 * 7 = 98 per cent.
const LAMP_KIND gLampKinds[LAMP_KIND_COUNT] = {
    {5, 10, 1024.0f, 0x00C0C0, {0, 0, 0}},
    {5, 10, 1024.0f, 0x800000, {0, 12, 0}},
    {5, 10, 1024.0f, 0x804000, {0, 12, 0}},
};

namespace {

constexpr int32_t kLampModel = 30;
constexpr float kGlowDepthBias = -256.0f;
constexpr float kGlowBaseSize = 16.0f, kGlowGrowth = 64.0f;
constexpr uint32_t kGlowTurnMs = 5000;   // the turning glows' turn

LAMP* LampOf(WORLD_OBJECT* o) { return static_cast<LAMP*>(o->data); }

void PutOut(WORLD_OBJECT* o, LAMP* lamp)
{
    if (LIGHT* light = o->lights[0]) light->flags = 0;
    // Forgetting the slot makes the next pulse allocate afresh instead of writing to one that may
    // have a new owner.
    o->lights[0] = nullptr;
    lamp->intensity = 0.0f;
}

// Ticks from the lamp's peak, wrapped into -period/2..period/2.
int32_t TicksFromPeak(const LAMP* lamp)
{
    const uint32_t period = uint32_t(lamp->period);
    // With period 50 and phase 45, tick 3 gives -42, which wraps to 8 ticks past the peak. The
    // single correction suffices for phases from 0 to period - 1; the period must be above 0.
    int32_t c = int32_t((gWallTimeMs / LAMP_TICK_MS) % period) - lamp->phase;
    if (c < -(lamp->period / 2)) c += lamp->period;
    else if (c > lamp->period / 2) c -= lamp->period;
    return c;
}

LIGHT* TakeLight(WORLD_OBJECT* o, const LAMP* lamp)
{
    LIGHT* light = AllocLightSlot();
    if (!light) return nullptr;
    light->position = lamp->glowPos;
    light->reach = lamp->reach;
    light->kind = LIGHT_OMNI;
    // Starts black; LampFrame sets the real colour straight after taking the light.
    light->red = light->green = light->blue = 0;
    ComputeLightDerivedFields(light);
    light->flags = LIGHT_WORLD | LIGHT_MODELS;
    o->lights[0] = light;
    return light;
}

} // namespace

int InitLamp(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    const int32_t kind = ObjectRecordParam(record, 0);
    if (kind < 0 || kind >= LAMP_KIND_COUNT) return 0;
    o->renderFlags &= ~(OBJECT_RENDER_CAMERA_ENV | OBJECT_RENDER_MIRRORED);
    o->onFrame = LampFrame;
    o->onDraw = DrawLamp;
    if (TakeObjectStockModel(o, kLampModel + kind) < 0) return 0;
    const LAMP_KIND& k = gLampKinds[kind];
    LAMP* lamp = LampOf(o);
    *lamp = LAMP{};
    lamp->period = ObjectRecordParam(record, 2);
    lamp->phase = ObjectRecordParam(record, 1);
    lamp->fadeIn = k.fadeIn;
    lamp->fadeOut = k.fadeOut;
    lamp->red = int32_t((k.colour >> 16) & 0xFF);
    lamp->green = int32_t((k.colour >> 8) & 0xFF);
    lamp->blue = int32_t(k.colour & 0xFF);
    lamp->reach = k.reach;
    // Worked out once, so the light and glow would stay behind if the lamp were moved later.
    lamp->glowPos = ObjectOffsetPoint(o, k.glowOffset.x, k.glowOffset.y, k.glowOffset.z);
    SetObjectNoCollision(o);
    return 1;
}

void LampFrame(WORLD_OBJECT* o)
{
    LAMP* lamp = LampOf(o);
    if (lamp->period <= 0) {   // never lights, and no division by it
        PutOut(o, lamp);
        return;
    }
    const int32_t c = TicksFromPeak(lamp);
    if (c < -lamp->fadeIn || c > lamp->fadeOut) {
        PutOut(o, lamp);
        return;
    }
    LIGHT* light = o->lights[0] ? o->lights[0] : TakeLight(o, lamp);
    if (!light) return;   // no light free: nothing is lit this frame
    // Per cent of full brightness, in whole steps: with fades 5 and 10, c = -2 gives 20 * 3 = 60,
    // c = 0 gives 100 and c = 4 gives 10 * 6 = 60. Both ends of the pulse give 0.
    const int32_t d = c < 0 ? (100 / lamp->fadeIn) * (lamp->fadeIn + c) : (100 / lamp->fadeOut) * (lamp->fadeOut - c);
    light->red = d * lamp->red / 100;
    light->green = d * lamp->green / 100;
    light->blue = d * lamp->blue / 100;
    lamp->intensity = float(d) / 100.0f;
}

void DrawLamp(WORLD_OBJECT* o)
{
    DrawObjectModel(o);
    const LAMP* lamp = LampOf(o);
    const LIGHT* light = o->lights[0];
    if (lamp->intensity == 0.0f || !light || !IsObjectDrawn(o)) return;

    EFFECT_SPRITE sprite{};
    sprite.sizeX = sprite.sizeY = kGlowBaseSize + kGlowGrowth * lamp->intensity;
    sprite.texturePage = EFFECT_PAGE_1;
    // The light's colour is already scaled by the brightness, so the glow dims with it as well as
    // shrinking from 80 to 16 units.
    sprite.colour = uint32_t(light->red & 0xFF) << 16 | uint32_t(light->green & 0xFF) << 8 | uint32_t(light->blue & 0xFF);
    sprite.du = sprite.dv = 0.25f;
    gDrawState.fogEnable = 1;
    sprite.u = 0.5f;
    sprite.v = 0.0f;
    AddBillboardSprite(&lamp->glowPos, &sprite, EFFECT_ADDITIVE, kGlowDepthBias);
    sprite.u = 0.75f;
    sprite.v = 0.25f;
    // A fraction of a turn: 1250 ms gives 0.25, and the second sprite is then at 0.5. Both
    // complete whole turns in 5 s, so neither jumps when the remainder wraps.
    const float a = float(gWallTimeMs % kGlowTurnMs) / float(kGlowTurnMs);
    const MATRIX3 once = TurnsRotationZ(a), twice = TurnsRotationZ(2.0f * a);
    AddOrientedSprite(&lamp->glowPos, &once, &sprite, EFFECT_ADDITIVE, kGlowDepthBias);
    AddOrientedSprite(&lamp->glowPos, &twice, &sprite, EFFECT_ADDITIVE, kGlowDepthBias);
    gDrawState.fogEnable = 0;
}
