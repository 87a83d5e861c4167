/*
 * Gives two kinds of scenery object a stock model, a warm dynamic light and an additive glow
 * sprite. Each Init function takes the model, hooks its Update and Draw functions to the object
 * and tries for a light, which is kept in lights[0]. The flame's update wanders an intensity that
 * sets both its light and its glow; the hanging lamp's update only turns the body to follow
 * gWobbledGravityDir, and its glow hangs along the same direction.
 */
#include <algorithm>
#include <cmath>

#include "objects/object_frame.h"
#include "objects/scenery_fixtures.h"
#include "physics/force_fields.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/dynamic_lights.h"
#include "scene/effect_polys.h"
#include "scene/scene_services.h"

namespace {

constexpr int32_t kFlameModel = 65, kLampModel = 78;
constexpr uint32_t kEnvCamera = 0x1;
constexpr float kGlowDepthBias = -64.0f;
constexpr float kFlameGlowHeight = 40.0f, kLampGlowDrop = 80.0f;
constexpr uint32_t kLampGlowColour = 0xFFD17A;

FLAME_DATA* FlameOf(WORLD_OBJECT* o) { return static_cast<FLAME_DATA*>(o->data); }

// The warm glow both lamps draw: page 85, one 62-texel cell, 64 units half size.
EFFECT_SPRITE GlowSprite(uint32_t colour)
{
    EFFECT_SPRITE s{};
    s.sizeX = s.sizeY = 64.0f;
    s.u = 129.0f / 256.0f;
    s.v = 1.0f / 256.0f;
    s.du = s.dv = 62.0f / 256.0f;
    s.texturePage = 85;
    s.colour = colour;
    return s;
}

// A warm omni light at the object, when one is free.
LIGHT* TakeWarmLight(WORLD_OBJECT* o, float reach)
{
    LIGHT* light = AllocLightSlot();
    // With no slot free lights[0] is not set here, and both Init functions still succeed: the
    // object is drawn without a light.
    if (!light) return nullptr;
    light->position = o->body.pos;
    light->reach = reach;
    light->kind = LIGHT_OMNI_FACING;
    light->red = 363;
    light->green = 298;
    light->blue = 173;
    light->axes = gIdentityMatrix;
    ComputeLightDerivedFields(light);
    light->flags = LIGHT_WORLD | LIGHT_MODELS;
    o->lights[0] = light;
    return light;
}

} // namespace

int InitFlameLight(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*)
{
    if (TakeObjectStockModel(object, kFlameModel) < 0) return 0;
    object->renderFlags &= ~kEnvCamera;
    object->onFrame = UpdateFlameLight;
    object->onDraw = DrawFlameLight;
    TakeWarmLight(object, 1000.0f);
    FlameOf(object)->intensity = 0.5f;
    return 1;
}

void UpdateFlameLight(WORLD_OBJECT* object)
{
    LIGHT* light = object->lights[0];
    // Without a light the intensity stays at its starting 0.5, so the glow burns steadily.
    if (!light) return;
    float& i = FlameOf(object)->intensity;
    const float dt = gFrameDt;
    // Closes a fifth of the gap to 0.5 per second, against a random push of up to 1 per second
    // either way in the next line.
    i += (0.5f - i) * 0.2f * dt;
    i += (ks::gPresentationRandom.Unit() * 2.0f - 1.0f) * dt;
    i = std::clamp(i, 0.0f, 1.0f);
    // Over intensities 0..1 the reach runs from 600 to 1400 and red from 150 to 450; 0.5 gives
    // 1000 and 300.
    light->reach = i * 800.0f + 600.0f;
    light->red = int32_t(std::trunc(i * 300.0f + 150.0f));
    light->green = int32_t(std::trunc(i * 246.0f + 123.0f));
    light->blue = int32_t(std::trunc(i * 144.0f + 72.0f));
    ComputeLightDerivedFields(light);
}

void DrawFlameLight(WORLD_OBJECT* object)
{
    DrawObjectModel(object);
    const uint32_t a = uint32_t(std::clamp(RoundHalfEven(FlameOf(object)->intensity * 255.0f), 0, 255));
    // Packs 0x00RRGGBB with green at 82% and blue at 48% of red: intensity 0.5 gives a = 128 and
    // 0x80683D, and full intensity gives 0xFFD17A, the hanging lamp's colour.
    const EFFECT_SPRITE glow = GlowSprite((a * 82 / 100) << 8 | (a * 48 / 100) | a << 16);
    const VECTOR3 at = object->body.pos - VECTOR3{0, kFlameGlowHeight, 0};
    for (int k = 0; k < 2; ++k) AddBillboardSprite(&at, &glow, EFFECT_ADDITIVE, kGlowDepthBias);
}

int InitHangingLamp(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*)
{
    if (TakeObjectStockModel(object, kLampModel) < 0) return 0;
    object->renderFlags &= ~kEnvCamera;
    object->onFrame = UpdateHangingLamp;
    object->onDraw = DrawHangingLamp;
    TakeWarmLight(object, 1500.0f);
    return 1;
}

void UpdateHangingLamp(WORLD_OBJECT* object)
{
    const VECTOR3 g = gWobbledGravityDir;
    const float across = g.x * g.x + g.y * g.y;
    if (!(across > 0.0f)) return;   // gravity along z leaves no world z to hang from
    // World z with its part along gravity removed, scaled to unit length for a unit g: g = (0,
    // 0.8, 0.6) has across = 0.64 and gives (0, -0.6, 0.8).
    const VECTOR3 look = VECTOR3{-g.x * g.z, -g.y * g.z, across} * (1.0f / std::sqrt(across));
    MATRIX3& m = object->body.matrix;
    SetMatrixRow(m, 1, g);
    SetMatrixRow(m, 2, look);
    SetMatrixRow(m, 0, CrossProduct(g, look));
}

VECTOR3 HangingLampGlowPoint(const WORLD_OBJECT* object)
{
    // Follows gravity directly, not the body's matrix, so it stays right when UpdateHangingLamp
    // leaves the matrix alone.
    return object->body.pos + gWobbledGravityDir * kLampGlowDrop;
}

void DrawHangingLamp(WORLD_OBJECT* object)
{
    DrawObjectModel(object);
    const EFFECT_SPRITE glow = GlowSprite(kLampGlowColour);
    const VECTOR3 at = HangingLampGlowPoint(object);
    AddBillboardSprite(&at, &glow, EFFECT_ADDITIVE, kGlowDepthBias);
}
