// DrawSparks: every live spark as a camera-facing sprite (or, for kinds with
// the horizontal flag, a flat quad), drawn at once with the current view.
#include "level/visiboxes.h"
#include "objects/sparks.h"
#include "render/draw_list.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"

namespace {

// Alpha-faded sprites blend by alpha; additive ones scale their colour by the
// remaining life in whole percent.
uint32_t FadedColour(const SPARK_TYPE& t, float remaining)
{
    // The fade goes into the colour itself here, since SetBlend turns vertex alpha off for
    // additive sprites. With a lifetime of 2 and 0.5 remaining, percent is 25 and a red of 200
    // becomes 50; the top byte is kept.
    if (t.flags & SPARK_ADDITIVE) {
        int32_t percent = int32_t(remaining * 100.0f / t.lifetime);
        percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
        const uint32_t c = t.colour;
        const uint32_t r = ((c >> 16) & 0xFF) * uint32_t(percent) / 100;
        const uint32_t g = ((c >> 8) & 0xFF) * uint32_t(percent) / 100;
        const uint32_t b = (c & 0xFF) * uint32_t(percent) / 100;
        return (c & 0xFF000000u) | r << 16 | g << 8 | b;
    }
    // A spark can start with an age above its lifetime when lifetimeVar is large, which makes the
    // remainder negative. The clamp gives alpha 0 then, where the bare value would wrap in the
    // shift.
    int32_t alpha = int32_t(255.0f * remaining / t.lifetime);
    alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    return (t.colour & 0x00FFFFFFu) | uint32_t(alpha) << 24;
}

void SetBlend(bool additive)
{
    gDrawState.blendEnable = 1;
    gDrawState.useVertexAlpha = additive ? 0 : 1;
    gDrawState.blendFunction = additive ? 1 : 2;
    gDrawState.stateMode = additive ? 1 : 2;
}

} // namespace

void DrawSparks()
{
    if (gSparkCount <= 0) return;
    // SetBlend changes the state from sprite to sprite, so the whole state is saved once and put
    // back after the loop.
    const DrawState saved = gDrawState;
    gDrawState.depthWrite = 0;
    gDrawState.alphaTest = 1;
    gDrawState.alphaReference = 1;
    for (const SPARK& s : gSparks) {
        if (s.free || (s.visiboxMask & gCameraVisiboxMask)) continue;
        const SPARK_TYPE& t = *s.type;
        EFFECT_SPRITE sprite{};
        sprite.sizeX = t.size[0] + s.extraSize;
        sprite.sizeY = t.size[1] + s.extraSize;
        // A negative growth rate can shrink the size below zero; such a spark is skipped but stays
        // live.
        if (sprite.sizeX < 0.0f || sprite.sizeY < 0.0f) continue;
        sprite.u = t.uv[0];
        sprite.v = t.uv[1];
        sprite.du = t.uvSize[0];
        sprite.dv = t.uvSize[1];
        sprite.texturePage = t.texturePage;
        sprite.colour = FadedColour(t, t.lifetime - s.age);
        SetBlend((t.flags & SPARK_ADDITIVE) != 0);
        // The horizontal flag is tested first, so a kind with both flags is drawn flat and without
        // its spin.
        if (t.flags & SPARK_HORIZONTAL) {
            ProjectBillboardQuad(&s.position, &sprite);
        } else if (t.flags & SPARK_SPINS) {
            MATRIX3 spin;
            RotationMatrixZ(&spin, s.spinAngle / kRevolution);
            AddOrientedSprite(&s.position, &spin, &sprite, EFFECT_DRAW_NOW, 0.0f);
        } else {
            AddBillboardSprite(&s.position, &sprite, EFFECT_DRAW_NOW, 0.0f);
        }
    }
    gDrawState = saved;
    gCurrentTexturePage = -2;
}
