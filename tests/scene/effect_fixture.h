// The effect queues empty and the view of the effect tests: eye at the origin
// looking along +z, near 4, far 10000, focal length 512 on the whole canvas.
#pragma once
#include "level/world_file.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "scene/effect_polys.h"
#include "scene/lightning_bolts.h"
#include "scene/view_state.h"
#include "scene_fixture.h"

namespace kstest {

inline void ResetEffectGlobals()
{
    ResetSceneGlobals();
    ClearEffectQueues();
    gNearPlane = 4.0f;
    gFarPlane = 10000.0f;
    gDepthRange = MakeDepthRange(4.0f, 10000.0f);
    gFogScale = 256.0f;
    gFogStart = 0.0f;
    gFocalLength = 512.0f;
    gViewScale = {1.0f, 1.0f};
    gFocalScale = {512.0f, 512.0f};
    gViewCameraMatrix = gIdentityMatrix;
    gCurrentTexturePage = -2;
    gRenderOptions = RENDER_OPTIONS{};
    gWallTimeMs = 0;
    for (VECTOR3& j : gBoltJitter) j = {0.0f, 0.0f, 0.0f};
    gBoltJitterStart = 0;
    ResetLightningTicks();
}

class EffectFrameTest : public SceneFrameTest {
protected:
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        ResetEffectGlobals();
    }
    void TearDown() override
    {
        ResetEffectGlobals();
        SceneFrameTest::TearDown();
    }
};

// A sprite of the given page and colour over the whole texture.
inline EFFECT_SPRITE MakeSprite(float size, int16_t page = -1, uint32_t colour = 0xFFFFFFFFu)
{
    EFFECT_SPRITE s{};
    s.sizeX = size;
    s.sizeY = size;
    s.du = 1.0f;
    s.dv = 1.0f;
    s.texturePage = page;
    s.colour = colour;
    return s;
}

// An effect polygon queued by hand: a screen triangle at view depth z.
inline EFFECT_POLY* QueueScreenTriangle(float z, uint32_t colour, int32_t mode = EFFECT_ADDITIVE, int32_t page = -1,
                                        float depthBias = 0.0f)
{
    if (gEffectPolyCount >= EFFECT_POLY_LIMIT) return nullptr;
    EFFECT_POLY& p = gEffectPolys[gEffectPolyCount++];
    p = EFFECT_POLY{};
    p.vertexCount = 3;
    p.texturePage = page;
    p.effectMode = mode;
    p.depthBias = depthBias;
    const float xy[3][2] = {{100, 100}, {200, 100}, {100, 200}};
    for (int k = 0; k < 3; ++k) {
        p.vertices[k].x = xy[k][0];
        p.vertices[k].y = xy[k][1];
        p.vertices[k].z = 0.5f;
        p.vertices[k].w = 1.0f / z;
        p.vertices[k].colour = colour;
        p.vertices[k].fog = 0xFF000000u;
    }
    return &p;
}

} // namespace kstest
