// One editor frame as the tests and benchmarks draw it, until the editor's
// own frame update exists: the room's fog colour over the visible canvas, the
// scene faces, the grid lines and the cursor box, then (when asked) the
// editor's panels. Draws into the open render frame.
#pragma once
#include <algorithm>

#include "editor/editor_assets.h"
#include "editor/editor_state.h"
#include "editor/editor_ui.h"
#include "editor/editor_view.h"
#include "render/draw_list.h"
#include "render/primitives.h"

namespace kstest {

inline void DrawEditorTestFrame(bool panels)
{
    using namespace ks_editor;
    const DrawState saved = gDrawState;
    const uint8_t savedAspect = gForceUiAspect;
    gForceUiAspect = 1;
    const EditorCanvas v = VisibleEditorCanvas();
    DrawVertex quad[4] = {CanvasVertex(v.left, v.top), CanvasVertex(v.right, v.top), CanvasVertex(v.right, v.bottom),
                          CanvasVertex(v.left, v.bottom)};
    for (DrawVertex& q : quad) {
        q.z = 0.9999f;
        q.colour = gEditorAssets.fogColour | 0xFF000000u;
    }
    gDrawState = DrawState{};
    gDrawState.blendFunction = 2;
    gDrawState.alphaReference = 128;
    gDrawState.stateMode = 3;
    DrawPrimitives(quad, PRIM_QUADS, 4, nullptr);

    gDrawState.depthTest = 1;
    gDrawState.depthWrite = 1;
    gDrawState.alphaTest = 1;
    DrawEditorFaces(gEditorSceneFaces, false, true);
    gDrawState.depthWrite = 0;
    gDrawState.texture = nullptr;
    gDrawState.blendEnable = 0;
    const float y = -125.0f * float(gEditorElevation) - 2.0f;
    const float w = float(gEditorTrack.width), h = float(gEditorTrack.height);
    for (int i = 0; i <= gEditorTrack.width; ++i)
        DrawEditorLine(0xFFC2CBDCu, {1000.0f * float(i) - 500, y, -500}, {1000.0f * float(i) - 500, y, 1000 * h - 500});
    for (int i = 0; i <= gEditorTrack.height; ++i)
        DrawEditorLine(0xFFC2CBDCu, {-500, y, 1000.0f * float(i) - 500}, {1000 * w - 500, y, 1000.0f * float(i) - 500});
    gDrawState.depthTest = 0;
    const float x0 = 1000.0f * float(gEditorCursorColumn) - 500, x1 = x0 + 1000;
    const float z0 = 1000.0f * float(gEditorCursorRow) - 500, z1 = z0 + 1000;
    const float floor = -125.0f * float(gEditorElevation), top = floor - 1000;
    for (float yy : {floor, top}) {
        DrawEditorLine(0xFFFF9B38u, {x0, yy, z0}, {x1, yy, z0});
        DrawEditorLine(0xFFFF9B38u, {x1, yy, z0}, {x1, yy, z1});
        DrawEditorLine(0xFFFF9B38u, {x1, yy, z1}, {x0, yy, z1});
        DrawEditorLine(0xFFFF9B38u, {x0, yy, z1}, {x0, yy, z0});
    }
    for (float xx : {x0, x1})
        for (float zz : {z0, z1}) DrawEditorLine(0xFFFF9B38u, {xx, floor, zz}, {xx, top, zz});
    gDrawState = saved;
    gForceUiAspect = savedAspect;
    if (panels) DrawEditorUi(nullptr, nullptr);
}

} // namespace kstest
