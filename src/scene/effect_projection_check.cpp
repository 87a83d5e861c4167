// The effect-projection check: clipped effect quads against the near and far
// planes of the current view, run by the water-contact scenario.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "scene/effect_polys.h"
#include "scene/scene_services.h"
#include "scene/view_state.h"

namespace {

// Puts the caller's effect count back however the check ends.
struct SavedEffectCount {
    int32_t count = gEffectPolyCount;
    ~SavedEffectCount() { gEffectPolyCount = count; }
};

int32_t QueueQuad(const float z[4])
{
    static const float xy[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    VECTOR3 corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = {xy[i][0], xy[i][1], z[i]};
    EFFECT_SPRITE sprite{};
    sprite.u = 0.0f;
    sprite.v = 0.0f;
    sprite.du = 1.0f;
    sprite.dv = 1.0f;
    sprite.texturePage = 85;
    sprite.colour = 0xFFFFFF;
    const VECTOR3 centre{0.0f, 0.0f, 0.0f};
    gEffectPolyCount = 0;
    AddClippedEffectQuad(corners, &gIdentityMatrix, &centre, &sprite, EFFECT_ADDITIVE, 0.0f, 0);
    return gEffectPolyCount;
}

void Require(bool condition, const char* message)
{
    if (!condition) throw std::runtime_error(message);
}

} // namespace

void TestEffectProjection()
{
    const SavedEffectCount saved;
    const float nearZ = gNearPlane, farZ = gFarPlane;
    const float middle = (nearZ + farZ) * 0.5f;

    // 1. One corner in front of the near plane: a pentagon, three triangles.
    const float nearClipped[4] = {nearZ * 0.5f, nearZ * 2.0f, nearZ * 2.0f, nearZ * 2.0f};
    Require(QueueQuad(nearClipped) == 3, "Near-clipped effect did not retain visible pentagon");
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 3; ++k) {
            const DrawVertex& v = gEffectPolys[p].vertices[k];
            const bool valid = std::isfinite(v.x) && std::isfinite(v.y) && v.w > 0.0f &&
                               v.w <= 1.0f / nearZ + 0.0001f && v.u >= 0.0f && v.u <= 1.0f && v.v >= 0.0f &&
                               v.v <= 1.0f;
            Require(valid, "Invalid clipped effect projection or UV");
        }

    // 2. Wholly behind the eye: nothing.
    const float behind[4] = {-10.0f, -10.0f, -10.0f, -10.0f};
    Require(QueueQuad(behind) == 0, "Behind-camera effect was projected");

    // 3. Between the planes: two triangles sharing corners 0 and 2, projected exactly.
    const float between[4] = {middle, middle, middle, middle};
    Require(QueueQuad(between) == 2, "Unclipped effect lost its quad topology");
    static const int fan[6] = {0, 1, 2, 0, 2, 3};
    static const float xy[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    for (int i = 0; i < 6; ++i) {
        const DrawVertex& v = gEffectPolys[i / 3].vertices[i % 3];
        const int c = fan[i];
        const bool exact = v.x == gScreenCentre.x + xy[c][0] / middle && v.y == gScreenCentre.y + xy[c][1] / middle &&
                           v.w == 1.0f / middle;
        Require(exact, "Effect fan projection changed shared corners");
    }

    // 4. One corner beyond the far plane: a pentagon again.
    const float farClipped[4] = {farZ * 2.0f, middle, middle, middle};
    Require(QueueQuad(farClipped) == 3, "Far-clipped effect did not retain visible pentagon");

    // 5. Wholly beyond the far plane: nothing.
    const float beyond[4] = {farZ * 2.0f, farZ * 2.0f, farZ * 2.0f, farZ * 2.0f};
    Require(QueueQuad(beyond) == 0, "Beyond-far-plane effect was projected");

    gEffectPolyCount = saved.count;
    std::printf("PASS effect near/far clipping, shared fan projection, UVs and invisible rejection\n");
    std::fflush(stdout);
}
