/*
 * Opens, steps, draws and closes a small second view that follows a homing rocket, all through the
 * one camera record in gRocketCamera. StartRocketView sets that pointer, UpdateRocketView steps
 * the camera or lets it go, and DrawRocketView renders the scene through it over the main view.
 * Stepping and drawing both ask IsRocketViewLive first, because the record may still point at a
 * rocket that has left the object list. Drawing borrows global view state, so it has to put the
 * main view's back.
 */
#include "race/rocket_view.h"

#include <algorithm>
#include <cmath>

#include "frontend/frontend_services.h"
#include "frontend/player_settings_values.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/visiboxes.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/race_load.h"
#include "race/session_state.h"
#include "race/view_transform.h"
#include "render/draw_list.h"
#include "scene/effect_polys.h"
#include "scene/face_preparation.h"
#include "scene/scene_services.h"
#include "scene/view_state.h"
#include "scene/world_callbacks.h"

namespace {

constexpr int32_t kRocketCameraKind = 2;
constexpr float kViewX = 504.0f, kViewY = 192.0f, kViewWidth = 120.0f, kViewHeight = 90.0f;
// The frame reaches 2 units past the window on each side: 190 = 192 - 2, 124 = 120 + 4, 94 = 90 +
// 4.
constexpr float kFrameY = 190.0f, kFrameWidth = 124.0f, kFrameHeight = 94.0f;
constexpr float kInset = 3.0f, kBevel = 7.0f;

// Compares addresses and never reads the object itself, so a pointer to a removed rocket can be
// tested.
bool InActiveList(const WORLD_OBJECT* object)
{
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o == object) return true;
    return false;
}

// The clear colour of a view through the camera: its fog box's, else the level's.
uint32_t ClearColourOf(const CAMERA* camera)
{
    return camera->fogOverride ? camera->fogColour & 0x00FFFFFFu : gLevelInfo.FOGCOLOR & 0x00FFFFFFu;
}

int8_t SlotOf(const CAMERA* camera) { return static_cast<int8_t>(camera - gCameras); }

// The projection, hidden zones and view transform of a camera over a viewport.
void SetCameraView(const CAMERA* camera, float x, float y, float w, float h)
{
    SetProjectionViewport(x, y, w, h, camera->zoom + 512.0f);
    UpdateCameraVisiboxMask(camera->pos);
}

} // namespace

// With a = 0.75, fx is 0.75 and fy 1; wide is 106.67, so xr = 610, left = 537.5 and the window is
// 90 by 90 at top 192. A zero, negative or non-finite a gives the unscaled window at (504, 192).
ROCKET_VIEW_LAYOUT GetRocketViewLayout(float a)
{
    ROCKET_VIEW_LAYOUT l{};
    const bool shaped = a > 0.0f && std::isfinite(a);
    l.fx = shaped ? std::min(a, 1.0f) : 1.0f;
    l.fy = shaped ? std::min(1.0f / a, 1.0f) : 1.0f;
    const float wide = shaped ? std::max(0.0f, (640.0f / a - 640.0f) / 2.0f) : 0.0f;
    l.xr = std::floor(kViewX + wide);
    l.left = (l.xr - 320.0f) * l.fx + 320.0f;
    l.top = 240.0f - 48.0f * l.fy;
    l.width = kViewWidth * l.fx;
    l.height = kViewHeight * l.fy;
    return l;
}

bool IsRocketCameraAvailable()
{
    return gPlayerSettings.rocket_camera != 0 && !gBackgroundRaceActive && !gSplitRaceActive && gViewPlayer;
}

bool IsRocketViewLive()
{
    const CAMERA* camera = gRocketCamera;
    if (!camera || camera->inUse == 0 || !camera->target) return false;
    // The list test must stay first: the type is read only from an object found in the list.
    return InActiveList(camera->target) && camera->target->type == ROCKET_OBJECT_TYPE;
}

CAMERA* StartRocketView(WORLD_OBJECT* rocket, const WORLD_OBJECT* homingTarget)
{
    if (!rocket || !homingTarget || !IsRocketCameraAvailable() || gRocketCamera) return nullptr;
    const PLAYER_SLOT* view = gViewPlayer;
    // A null body cannot match here, since homingTarget was checked above.
    if (rocket->owner != view && homingTarget != view->body) return nullptr;
    CAMERA* camera = AllocCamera(kRocketCameraKind, kViewX, kViewY, kViewWidth, kViewHeight);
    if (!camera) return nullptr;
    gRocketCamera = camera;
    SetFollowCamera(camera, rocket, FOLLOW_ROW_ROCKET);
    return camera;
}

// Clearing the pointer lets the next rocket open a view; without a view the call changes nothing.
void ReleaseRocketView()
{
    if (CAMERA* camera = gRocketCamera) {
        camera->inUse = 0;
        camera->target = nullptr;
    }
    gRocketCamera = nullptr;
}

void UpdateRocketView()
{
    if (!gRocketCamera) return;
    if (gPlayerSettings.rocket_camera && IsRocketViewLive()) StepCamera(gRocketCamera);
    else ReleaseRocketView();
}

void DrawRocketView()
{
    CAMERA* rocket = gRocketCamera;
    const CAMERA* main = gCurrentCamera;
    if (!rocket || !main || gSession.paused || !IsRocketViewLive()) return;
    const ROCKET_VIEW_LAYOUT l = GetRocketViewLayout(gAspectScale);

    const float frameDt = gFrameDt;
    const int8_t slot = gViewCameraSlot;
    const uint8_t fogBox = gViewInFogBox;
    // The scene is drawn a second time in this frame, so code reading gFrameDt meanwhile sees no
    // time pass.
    gFrameDt = 0.0f;
    gViewCameraSlot = SlotOf(rocket);

    // The lens of the unscaled window; the rectangle and centre of the scaled one.
    SetCameraView(rocket, l.left, l.top, kViewWidth, kViewHeight);
    const float right = l.left + l.width - 1.0f, bottom = l.top + l.height - 1.0f;
    // Right and bottom are the last units inside: unscaled, x runs from 504 to 623 and y from 192
    // to 281.
    const float rect[8] = {l.left, bottom, l.left, right, l.top, right, l.top, bottom};
    std::copy(std::begin(rect), std::end(rect), gViewRect);
    gScreenCentre = {l.left + l.width * 0.5f, l.top + l.height * 0.5f};
    SetViewTransform(&rocket->matrix, &rocket->pos, 0.0f);   // the rocket view never shakes

    SetViewport(l.left + kInset * l.fx, l.top + kInset * l.fy, l.left + l.width - kInset * l.fx,
                l.top + l.height - kInset * l.fy, kBevel * l.fx, kBevel * l.fy);
    const uint32_t clear = ClearColourOf(rocket);
    gDrawState.fogColour = clear;
    ClearViewport(clear, true);
    SetViewFogBoxFromCamera(rocket);
    DrawViewSky();

    // Drops the effect polygons counted so far, so this view starts with an empty list.
    gEffectPolyCount = 0;
    if (gRaceWorldHolder) RenderWorldPass(*gRaceWorldHolder);
    RenderSceneObjects();
    DrawPickups();
    PrepareFrameFacesWithEffects();
    DrawTranslucentPolys();
    DrawSkidMarks();
    DrawCarShadows();
    DrawSortedEffectPolys();
    DrawSparks();
    DrawTrails();
    PrepareFrameFaces(false);
    ResetViewport();

    gFrameDt = frameDt;
    gViewCameraSlot = slot;
    gViewInFogBox = fogBox;
    gDrawState.fogColour = ClearColourOf(main);
    SetCameraView(main, 0.0f, 0.0f, 640.0f, 480.0f);
    SetViewTransform(&main->matrix, &main->pos, 0.0f);

    // The frame, in the 4:3 UI pass.
    const DrawState kept = gDrawState;
    SetUiPass(true);
    DrawBox(1, l.xr - 2.0f, kFrameY, kFrameWidth, kFrameHeight, 0.0f, 0.0f);
    // The copy was taken after the main view's fog colour was set, so this undoes the box's draw
    // state and keeps that colour.
    gDrawState = kept;
    SetUiPass(false);
}
