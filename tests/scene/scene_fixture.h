// A frame opened on a recording back-end with the scene's drawing state and
// the view at their defaults (eye at the origin looking along +z), and small
// polygon makers for the scene renderer tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "level/world_file.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/face_preparation.h"
#include "scene/mirror_planes.h"
#include "scene/mirror_regions.h"
#include "scene/scene_services.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_pass_state.h"

namespace kstest {

inline void ResetSceneGlobals()
{
    gDrawState = DrawState{};
    gUiPass = 0;
    gTriangleBatchHook = nullptr;
    gBlendPreset = 0;
    gModelOpacity = 1.0f;
    gSilhouetteMode = 0;
    gOverlayNoDepth = 0;
    gFadePlane = FADE_PLANE{};
    gWorldDataPresent = 0;
    gFaceQueueOpen = 0;
    gRenderTestMode = 0;
    gHiddenFaceCount = gEnvFaceCount = gReflectedFaceCount = gTransparentFaceCount = gRippleUpdateCount = 0;
    gSession = SESSION_STATE{};
    gSplitRaceActive = false;
    gSplitViewIndex = 0;
    gMirrorPlane = MIRROR_PLANE{};
    gMirrorRegions.clear();
    gMirrorHeight = 0.0f;
    gWorldMirror = WORLD_MIRROR_VALUES{};
    gLitPolyVertices.clear();
    // The default view: the whole canvas at focal length 512 from the origin,
    // its side planes too (a race's view leaves its own behind).
    gViewEye = {0.0f, 0.0f, 0.0f};
    gViewCameraMatrix = gIdentityMatrix;
    gViewMatrix = {{{512.0f, 0.0f, 0.0f}, {0.0f, 512.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    gViewTranslation = {0.0f, 0.0f, 0.0f};
    SetViewSidePlanes(gViewEye, gIdentityMatrix, 320.0f, 240.0f, 512.0f);
    gNearPlane = 4.0f;
    gFarPlane = 10000.0f;
    gScreenCentre.x = 320.0f;
    gScreenCentre.y = 240.0f;
    ClearFrameFaceLists();
}

class SceneFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSceneGlobals();
        facade = CreateRendererFacade(CreateRecordingBackend());
        recorder = GetRecordingBackend(facade);
        BeginRenderFrame(facade);
    }
    void TearDown() override
    {
        ResetSceneGlobals();
        DestroyRenderer(facade);
    }

    RendererFacade facade;
    RecordingBackend* recorder = nullptr;
};

// A triangle (or with `quad` a square) in the plane z = depth, facing the eye
// at the origin, with one colour (blue, green, red, alpha channels) on every
// corner.
inline RenderPoly MakePoly(float depth, bool quad = false, float size = 10.0f, uint32_t flags = 0,
                           float b = 10, float g = 20, float r = 30, float a = 255)
{
    RenderPoly p{};
    p.vertexCount = quad ? 4 : 3;
    p.flags = flags | (quad ? POLY_QUAD : 0u);
    p.sourceIndex = -1;
    const float xy[4][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
    for (int k = 0; k < 4; ++k) {
        RenderPolyVertex& v = p.v[k];
        v.x = xy[k][0];
        v.y = xy[k][1];
        v.z = depth;
        v.u = xy[k][0] / size;
        v.v = xy[k][1] / size;
        v.colour[0] = b;
        v.colour[1] = g;
        v.colour[2] = r;
        v.colour[3] = a;
    }
    if (!quad) p.v[2] = p.v[3];   // the triangle 0, 1, (0, size)
    if (!quad) p.v[3] = RenderPolyVertex{};
    return p;
}

inline std::string SceneErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace kstest
