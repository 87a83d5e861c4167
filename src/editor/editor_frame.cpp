// The three-dimensional editor view, drawn under the editor's panels.
#include "editor/editor_frame.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "editor/editor_commands.h"
#include "editor/editor_state.h"
#include "editor/editor_ui.h"
#include "editor/editor_view.h"
#include "editor/module_grid.h"
#include "editor/track_geometry.h"
#include "platform/maths.h"
#include "render/draw_list.h"
#include "render/primitives.h"

namespace ks_editor {

namespace {

// Draws one frame of the editor's three-dimensional scene from the shared camera, track and cursor
// globals. DrawEditorView saves those view globals, lets the overview blend bend them, and fills
// the background. It then draws the track with depth testing, followed by the grid, the ghost of
// the pending placement, the pickups and the cursor box. The helpers take their render state from
// gDrawState as the steps before them left it, so the order of calls is part of the result. The
// saved view goes back at the end, so the blend never accumulates from frame to frame.
constexpr uint32_t kGridColour = 0xFFC2CBDCu;
constexpr uint32_t kPickupColour = 0xFFFFFF30u;
constexpr uint32_t kCursorColour = 0xFFFF9B38u;

// The camera and projection of the editor view, put back after the frame.
struct ViewSnapshot {
    float focusX, focusZ, yaw, pitch, distance, projScale, centreX, centreY;
    DrawState drawState;
    float uiTransform[3];
    uint8_t forceUiAspect;
};

ViewSnapshot TakeViewSnapshot()
{
    // Values go in by position, so this list must keep the field order of ViewSnapshot. The array
    // starts as {} and is filled by the copy below.
    ViewSnapshot s{gEditorFocusX, gEditorFocusZ, gEditorYaw, gEditorPitch, gEditorDistance, gEditorProjScale,
                   gEditorProjCentreX, gEditorProjCentreY, gDrawState, {}, gForceUiAspect};
    std::copy(gUiTransform, gUiTransform + 3, s.uiTransform);
    return s;
}

// Mirrors TakeViewSnapshot field by field; a global that drawing changes has to be added to both,
// or its change outlives the frame.
void RestoreViewSnapshot(const ViewSnapshot& s)
{
    gEditorFocusX = s.focusX, gEditorFocusZ = s.focusZ, gEditorYaw = s.yaw, gEditorPitch = s.pitch;
    gEditorDistance = s.distance, gEditorProjScale = s.projScale;
    gEditorProjCentreX = s.centreX, gEditorProjCentreY = s.centreY;
    gDrawState = s.drawState;
    std::copy(s.uiTransform, s.uiTransform + 3, gUiTransform);
    gForceUiAspect = s.forceUiAspect;
}

// The blend toward the whole grid seen from above, shown with the track settings.
void BlendTowardOverview()
{
    const float w = gEditorSettingsFade;
    if (w <= 0.0f) return;
    // Smoothstep easing: a fade of 0.25 gives 2.5 * 0.0625 = 0.156, and 0.5 gives 0.5, so the move
    // starts and ends gently.
    const float s = (3.0f - 2.0f * w) * w * w;
    const float W = std::max(640.0f, 640.0f / gAspectScale), H = std::max(480.0f, 480.0f * gAspectScale);
    const float scale = gEditorProjScale;
    // On-screen size is world size * scale / distance, solved here for distance. The grid may fill
    // 75% of the canvas height or 85% of its width, and the larger distance wins so that both fit.
    const float fit = std::max(1000.0f * float(gEditorTrack.height) * scale / (0.75f * H),
                               1000.0f * float(gEditorTrack.width) * scale / (0.85f * W));
    auto toward = [s](float& value, float target) { value += (target - value) * s; };
    // Cell 0 is centred on 0 and cells are 1000 wide, so ten columns span -500 to 9500 with their
    // middle at 9 * 500 = 4500.
    toward(gEditorFocusX, float(gEditorTrack.width - 1) * 500.0f);
    toward(gEditorFocusZ, float(gEditorTrack.height - 1) * 500.0f);
    // Turns to a whole number of turns instead of unwinding to zero: a yaw of 7.0 moves by -0.717
    // to 6.283, which looks the same as 0.
    gEditorYaw += s * std::fmod(-gEditorYaw, 2.0f * kPi);
    toward(gEditorPitch, kPi / 2.0f);
    toward(gEditorDistance, fit);
    toward(gEditorProjCentreX, 320.0f);
    toward(gEditorProjCentreY, 240.0f);
}

void FillRoomColour()
{
    const EditorCanvas v = VisibleEditorCanvas();
    DrawVertex quad[4] = {CanvasVertex(v.left, v.top), CanvasVertex(v.right, v.top), CanvasVertex(v.right, v.bottom),
                          CanvasVertex(v.left, v.bottom)};
    for (DrawVertex& q : quad) {
        // Just short of depth 1, behind the scene.
        q.z = 0.9999f;
        q.colour = gEditorAssets.fogColour | 0xFF000000u;
    }
    // Starts from a default state; DrawEditorView later switches the alpha test on without setting
    // a reference, so it relies on the 128 given here.
    gDrawState = DrawState{};
    gDrawState.alphaReference = 128;
    DrawPrimitives(quad, PRIM_QUADS, 4, nullptr);
}

void DrawGrid()
{
    // Up is negative y and a level is 125 units, so level 4 lies at -500. The extra 2 units lift
    // the lines clear of surfaces at exactly that height.
    const float y = -125.0f * float(gEditorElevation) - 2.0f;
    const float w = float(gEditorTrack.width), h = float(gEditorTrack.height);
    // The bound is inclusive because n cells need n + 1 lines: three columns give x = -500, 500,
    // 1500 and 2500.
    for (int i = 0; i <= gEditorTrack.width; ++i) {
        const float x = 1000.0f * float(i) - 500.0f;
        DrawEditorLine(kGridColour, {x, y, -500.0f}, {x, y, 1000.0f * h - 500.0f});
    }
    for (int i = 0; i <= gEditorTrack.height; ++i) {
        const float z = 1000.0f * float(i) - 500.0f;
        DrawEditorLine(kGridColour, {-500.0f, y, z}, {1000.0f * w - 500.0f, y, z});
    }
}

// The faces of what would be placed; none for a module the theme lacks or
// an object the palette cannot give.
std::vector<Face> PlacementGhost()
{
    try {
        if (gEditorMode == PlaceModules) {
            // Blinks the module, visible for half a clock unit and hidden for the next: 1.2 gives
            // 2, shown; 1.7 gives 3, hidden. Objects do not blink.
            if (int32_t(std::floor(2.0f * gEditorClock)) % 2 != 0 || !IsThemeModule(gEditorModule)) return {};
            const EditorCell cell{gEditorModule, gEditorRotation, gEditorElevation};
            return BuildModuleFaces(gEditorAssets, cell, gEditorCursorColumn, gEditorCursorRow, false, false);
        }
        if (gEditorMode == PlaceObjects) return GetDecorationFaces(MakePlacementDecoration(), true);
    } catch (const std::exception&) {
    }
    return {};
}

void DrawPickups()
{
    // Each pickup is a wire octahedron: a tip 180 above, a tip 60 below and four corners at radius
    // 100, joined by twelve lines. The modulo closes the ring from corner 3 to corner 0.
    for (const VECTOR3& p : gEditorTrack.pickups) {
        const VECTOR3 top{p.x, p.y - 180.0f, p.z}, bottom{p.x, p.y + 60.0f, p.z};
        VECTOR3 corners[4];
        for (int k = 0; k < 4; ++k) {
            const float a = float(k) * kPi / 2.0f;
            corners[k] = {p.x + 100.0f * std::cos(a), p.y, p.z + 100.0f * std::sin(a)};
        }
        for (int k = 0; k < 4; ++k) {
            DrawEditorLine(kPickupColour, top, corners[k]);
            DrawEditorLine(kPickupColour, bottom, corners[k]);
            DrawEditorLine(kPickupColour, corners[k], corners[(k + 1) % 4]);
        }
    }
}

void DrawCursorBox()
{
    // The menu mode shows the box too, around the module that is currently selected.
    if (!gEditorPlacing && gEditorMode != Menu) return;
    int32_t c0 = gEditorCursorColumn, c1 = c0, r0 = gEditorCursorRow, r1 = r0;
    if (gEditorMode == PlaceModules || gEditorMode == Menu) {
        if (!IsThemeModule(gEditorModule)) return;
        std::vector<GridCell> cells;
        try {
            cells = GetModuleFootprint(gEditorAssets, gEditorModule, gEditorRotation, gEditorElevation,
                                       gEditorCursorColumn, gEditorCursorRow);
        } catch (const std::exception&) {
            cells.clear();   // reaching past the grid: the cursor cell alone
        }
        // Grows the box to the rectangle around the footprint. Cells (3,2), (4,2) and (4,3) give
        // columns 3 to 4 and rows 2 to 3, hence x 2500 to 4500 and z 1500 to 3500.
        for (const GridCell& g : cells) {
            c0 = std::min(c0, g.x), c1 = std::max(c1, g.x);
            r0 = std::min(r0, g.y), r1 = std::max(r1, g.y);
        }
    }
    const float x0 = 1000.0f * float(c0) - 500.0f, x1 = 1000.0f * float(c1) + 500.0f;
    const float z0 = 1000.0f * float(r0) - 500.0f, z1 = 1000.0f * float(r1) + 500.0f;
    const float floor = -125.0f * float(gEditorElevation), top = floor - 1000.0f;
    for (float y : {floor, top}) {
        DrawEditorLine(kCursorColour, {x0, y, z0}, {x1, y, z0});
        DrawEditorLine(kCursorColour, {x1, y, z0}, {x1, y, z1});
        DrawEditorLine(kCursorColour, {x1, y, z1}, {x0, y, z1});
        DrawEditorLine(kCursorColour, {x0, y, z1}, {x0, y, z0});
    }
    for (float x : {x0, x1})
        for (float z : {z0, z1}) DrawEditorLine(kCursorColour, {x, floor, z}, {x, top, z});
}

} // namespace

void DrawEditorView()
{
    // Has to come before the blend and the aspect override, as both write globals it saves.
    const ViewSnapshot saved = TakeViewSnapshot();
    BlendTowardOverview();
    gForceUiAspect = 1;
    FillRoomColour();

    gDrawState.depthTest = 1;
    gDrawState.depthWrite = 1;
    gDrawState.alphaTest = 1;
    DrawEditorFaces(gEditorSceneFaces, false, true);
    // From here on the track still hides what lies behind it, but the grid and ghost leave no
    // depth of their own.
    gDrawState.depthWrite = 0;
    gDrawState.texture = nullptr;
    gDrawState.blendEnable = 0;
    if (gEditorGridVisible) DrawGrid();
    if (gEditorPlacing) {
        const std::vector<Face> ghost = PlacementGhost();
        if (!ghost.empty()) DrawEditorFaces(ghost, true, false);
        gDrawState.texture = nullptr;
        gDrawState.blendEnable = 0;
    }
    // Pickups and the cursor box ignore depth, so they stay visible through the track.
    gDrawState.depthTest = 0;
    DrawPickups();
    DrawCursorBox();
    RestoreViewSnapshot(saved);
}

} // namespace ks_editor
