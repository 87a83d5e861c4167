// The skid marks of the ring, drawn newest first with the shadows' darkening
// blend and the skid cell of the shadow page.
#include <cmath>

#include "level/visiboxes.h"
#include "physics/skid_marks.h"
#include "race/race_services.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"
#include "scene/scene_services.h"
#include "scene/shadows.h"
#include "scene/view_state.h"

namespace {

constexpr float kDepthMargin = 64.0f;
constexpr float kPlaneMargin = 0.01f;
constexpr uint32_t kSkidAlpha = 0x11000000u;

inline float ViewDepth(const VECTOR3& p)
{
    return p.x * gViewMatrix.m[0][2] + p.y * gViewMatrix.m[1][2] + p.z * gViewMatrix.m[2][2] + gViewTranslation.z;
}

// Every corner lies more than the margin outside one of the side planes.
bool OutsideASidePlane(const SKID_MARK& mark)
{
    for (const PLANE& plane : gViewPlanes) {
        bool allOut = true;
        for (const VECTOR3& c : mark.corner)
            allOut = allOut && plane.nx * c.x + plane.ny * c.y + plane.nz * c.z + plane.d > kPlaneMargin;
        if (allOut) return true;
    }
    return false;
}

// The mark's corner colour with red, green and blue faded, alpha 0x11.
uint32_t FadedColour(uint32_t colour, float fade)
{
    uint32_t out = kSkidAlpha;
    for (int shift = 0; shift <= 16; shift += 8) out |= uint32_t(float((colour >> shift) & 0xFFu) * fade) << shift;
    return out;
}

} // namespace

void DrawSkidMarks()
{
    const int32_t live = gSkidMarks.count < SKID_MARK_COUNT ? gSkidMarks.count : SKID_MARK_COUNT;
    if (live <= 0 || !gRenderOptions.skidMarks) return;
    SwitchBlendPreset(1);
    gDrawState.blendFunction = 0;
    gDrawState.depthWrite = 0;
    SelectTexturePage(SHADOW_PAGE);
    const float u0 = SKID_CELL_U0 / 256.0f, u1 = SKID_CELL_U1 / 256.0f;
    const float v0 = SKID_CELL_V0 / 256.0f, v1 = SKID_CELL_V1 / 256.0f;
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int k = 0; k < 4; ++k) {
        gQuadBuffer[k].u = uv[k][0];
        gQuadBuffer[k].v = uv[k][1];
    }

    // From the newest (just before the next slot) back to the oldest.
    int32_t index = ((gSkidMarks.next % SKID_MARK_COUNT) + SKID_MARK_COUNT) % SKID_MARK_COUNT;
    for (int32_t n = 0; n < live; ++n) {
        index = index == 0 ? SKID_MARK_COUNT - 1 : index - 1;
        const SKID_MARK& mark = gSkidMarks.marks[index];
        if (mark.visiboxMask & gCameraVisiboxMask) continue;
        const float depth = ViewDepth(mark.centre);
        if (depth + kDepthMargin < gNearPlane || depth - kDepthMargin >= gFarPlane) continue;
        if (OutsideASidePlane(mark)) continue;
        for (int k = 0; k < 4; ++k) {
            SCREEN_POINT s;
            ProjectToScreenWithView(&gViewMatrix, &gViewTranslation, &mark.corner[k], &s, 0.0f);
            DrawVertex& v = gQuadBuffer[k];
            v.x = s.x - 0.5f;
            v.y = s.y - 0.5f;
            v.z = s.depth > 0.0f ? std::nextafter(s.depth, 0.0f) : s.depth;
            v.w = s.rhw;
            v.colour = FadedColour(mark.colour[k], ShadowFarFade(ViewDepth(mark.corner[k])));
            v.fog = 0;
        }
        DrawPrimitives(gQuadBuffer, PRIM_FAN, 4, nullptr);
    }
}
