// DrawSplitScreenFrame: the race drawn once per split player into that
// player's part of the screen, then the dividing bars, the whole-screen view
// put back, the end-of-race overlays of a split race and the screen's own work.
#include "race/split_draw.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "devtools/section_profiler.h"
#include "frontend/frontend_services.h"
#include "frontend/player_settings_values.h"
#include "frontend/menu/menu_font.h"
#include "frontend/screen_fade.h"
#include "frontend/state_engine.h"
#include "level/level_load.h"
#include "level/visiboxes.h"
#include "objects/objects_services.h"
#include "objects/pickups.h"
#include "objects/weapons.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/championship.h"
#include "race/hud_colour.h"
#include "race/race_checks.h"
#include "race/race_frame.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "race/view_transform.h"
#include "render/draw_list.h"
#include "replay/replay_screens.h"
#include "replay/replay_sounds.h"
#include "scene/effect_polys.h"
#include "scene/face_preparation.h"
#include "scene/scene_services.h"
#include "scene/view_state.h"
#include "scene/world_callbacks.h"

namespace {

// These index the profiler's sections, so their order must match the names given in
// SplitViewProfiler.
enum { SECTION_SETUP, SECTION_WORLD, SECTION_OBJECTS, SECTION_TRANSPARENT, SECTION_EFFECTS, SECTION_HUD };

constexpr uint32_t kDividerColour = 0x101018u;
constexpr uint32_t kFooterColour = 0xFFEBEBEBu;
// The camera's zoom is added to this, so a zoom of 0, or no camera, gives a focal length of 512.
constexpr float kFocalBase = 512.0f;

// Built on first use and shared by the views, each of which runs its own BeginFrame and EndFrame.
SectionProfiler6& SplitViewProfiler()
{
    static SectionProfiler6 profiler("splitView", "setup", "world", "objects", "transparent", "effects", "hud");
    return profiler;
}

int32_t ViewCount() { return std::clamp(gSplitPlayerCount, 0, SPLIT_MAX_PLAYERS); }

// A 4:3 window gives 1 and a 16:9 window 0.75. An aspect of 0 or less means unknown and also gives
// 1.
float AspectFor(float windowAspect) { return windowAspect > 0.0f ? (4.0f / 3.0f) / windowAspect : 1.0f; }

// The slot is the camera's position in gCameras, so the pointer must point into that array.
// Without a camera the current slot stays.
int8_t SlotOf(const CAMERA* camera) { return camera ? static_cast<int8_t>(camera - gCameras) : gViewCameraSlot; }

// The camera's projection over the whole canvas at its focal length; the
// aspect scale narrows the focal scales.
void SetViewProjection(const CAMERA* camera)
{
    SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, (camera ? camera->zoom : 0.0f) + kFocalBase);
}

void DrawViewName(const PLAYER_SLOT* player)
{
    if (!player || !gMenuFont) return;
    wchar_t name[PLAYER_NAME_SIZE + 1] = {};
    // The cast to unsigned char keeps characters above 127 from becoming negative before they
    // widen. The array's extra element ends a name that fills all PLAYER_NAME_SIZE characters.
    for (int32_t k = 0; k < PLAYER_NAME_SIZE && player->playerName[k]; ++k)
        name[k] = wchar_t(static_cast<unsigned char>(player->playerName[k]));
    DrawText(320.0f, 8.0f, 0xFF000000u | (GetHudColour() & 0x00FFFFFFu), name, TEXT_CENTRE, 0.0f);
}

void DrawRespawnBlackout(const PLAYER_SLOT* player)
{
    if (!player) return;
    const float a = SplitRespawnBlackout(player->car.respawnTime);
    if (a <= 0.0f) return;
    // The blackout can exceed 1 and is capped before it becomes the alpha byte; the colour bytes
    // stay 0, which is black. An amount of 0.5 gives alpha 127.
    const uint32_t alpha = uint32_t(std::min(a, 1.0f) * 255.0f);
    for (DrawVertex& v : gScreenOverlayQuad) v.colour = alpha << 24;
    DrawFullScreenOverlay();
}

// One player's view: steps 1 to 18 of a view, in its own rectangle.
void DrawSplitView(int32_t i, float windowAspect, float frameDt, CAMERA* keptCamera)
{
    SectionProfiler6& profiler = SplitViewProfiler();
    profiler.BeginFrame();

    // The canvas transform and the viewport must come from the same rectangle. The lower of two
    // stacked views has y 0.5 and h 0.5, so its viewport runs from 240 to 480.
    const SPLIT_VIEW_RECT r = GetSplitViewRect(i, gSplitPlayerCount, gPlayerSettings.split_screen_vertical != 0);
    gCanvasTransform[0] = r.x;
    gCanvasTransform[1] = r.y;
    gCanvasTransform[2] = r.w;
    gCanvasTransform[3] = r.h;
    SetViewport(640.0f * r.x, 480.0f * r.y, 640.0f * (r.x + r.w), 480.0f * (r.y + r.h), 0.0f, 0.0f);
    // The aspect is that of the view, not the window: two stacked views in a 16:9 window are each
    // about 3.56 wide to 1 high, which gives a scale of 0.375.
    gAspectScale = AspectFor(windowAspect * r.w / r.h);

    gViewPlayer = gSplitPlayerCars[i];
    // The race behind the menus has the kept camera in each view; a split race uses it only where
    // a player has no camera of its own.
    CAMERA* camera = gBackgroundRaceActive ? keptCamera : gSplitViewCameras[i];
    if (!camera) camera = keptCamera;
    gCurrentCamera = camera;
    // This writes into the camera itself, so it has to come before the position and matrix are
    // used for the view transform below.
    if (i == 1 && gRaceTestViews.secondViewEnabled && camera) {
        camera->pos = gRaceTestViews.secondViewEye;
        BuildLookMatrix(&gRaceTestViews.secondViewEye, &gRaceTestViews.secondViewTarget, &camera->matrix);
    }
    gSplitViewIndex = i;
    gViewCameraSlot = SlotOf(camera);
    // Only the first view passes the frame time on. The passes up to the HUD run once per view,
    // and with the time in each of them whatever they advance by gFrameDt would run at a multiple
    // of its speed.
    gFrameDt = i == 0 && !gSession.paused ? frameDt : 0.0f;

    // Both counts restart before the callbacks run, so that polys gathered for the previous view
    // are not drawn again in this one.
    gTranslucentPolyCount = 0;
    gEffectPolyCount = 0;
    RunWorldUpdateCallbacks();

    SetViewProjection(camera);
    if (camera) {
        UpdateCameraVisiboxMask(camera->pos);
        SetViewTransform(&camera->matrix, &camera->pos, camera->shake);
    }
    SetViewFogBoxFromCamera(camera);
    // The previous view ended in the UI pass, which has to be left before the world is drawn.
    SetUiPass(false);
    ClearViewport(gDrawState.fogColour & 0x00FFFFFFu, true);
    UpdateFogColour();
    profiler.EndSection(SECTION_SETUP);

    if (gRaceWorldHolder) RenderWorldPass(*gRaceWorldHolder);
    profiler.EndSection(SECTION_WORLD);

    RenderSceneObjects();
    DrawPickups();
    DrawCountdown();
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p->type != PLAYER_NONE && p->type != PLAYER_GHOST) DrawTargetLockMarker(p);
    profiler.EndSection(SECTION_OBJECTS);

    PrepareFrameFacesWithEffects();
    profiler.EndSection(SECTION_TRANSPARENT);

    DrawRouteArrows();
    DrawTranslucentPolys();
    DrawSkidMarks();
    DrawCarShadows();
    DrawSortedEffectPolys();
    DrawSparks();
    DrawTrails();
    DrawMessageDrum();
    PrepareFrameFacesPlain();
    profiler.EndSection(SECTION_EFFECTS);

    SetUiPass(true);
    // Unlike the passes above, the HUD gets the frame time in each view, and 0 while paused.
    gFrameDt = gSession.paused ? 0.0f : frameDt;
    DrawRaceHud();
    profiler.EndSection(SECTION_HUD);
    profiler.EndFrame();

    DrawViewName(gViewPlayer);
    if (gPulseFlashTime != 0.0f) DrawScreenFlash();
    // Drawn last so that a full blackout also covers the HUD and the player's name.
    DrawRespawnBlackout(gViewPlayer);
}

// A bar is just a cleared viewport. The viewport stays on the bar afterwards, so the caller must
// reset it before drawing anything else.
void DrawDivider(float left, float top, float right, float bottom)
{
    SetViewport(left, top, right, bottom, 0.0f, 0.0f);
    ClearViewport(kDividerColour, true);
}

// With three players the unused lower right quarter is filled. Two views side by side need only
// the upright bar, two stacked ones only the level bar, and three or four views get both.
void DrawDividers(int32_t players, bool sideBySide)
{
    if (players == 3) DrawDivider(320.0f, 240.0f, 640.0f, 480.0f);
    if (!(players == 2 && sideBySide)) DrawDivider(0.0f, 239.0f, 640.0f, 241.0f);
    if (players > 2 || (players == 2 && sideBySide)) DrawDivider(319.0f, 0.0f, 321.0f, 480.0f);
}

void DrawFooter(float y)
{
    if (gMenuFont) DrawText(320.0f, y, kFooterColour, L"Press Start to continue", TEXT_CENTRE, 0.0f);
}

// The end-of-race overlays over the whole screen.
void DrawSplitRaceOverlays()
{
    if (!gSplitRaceActive || !gSplitRaceOver) return;
    if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP) {
        DrawCupStandings();
        if (gSplitResultsTimer >= 3.0f) DrawFooter(440.0f);
    }
    const int32_t mode = gSplitGameMode;
    // A championship leaves here too, with its standings already drawn.
    if (mode != GAME_MODE_SINGLE_RACE && mode != GAME_MODE_STUNT_ARENA && mode != GAME_MODE_BATTLE_TAG) return;
    const float p = std::clamp(GetSplitResultMenuRamp(), 0.0f, 1.0f);
    // A smooth slide from 0 at ramp 0 through -300 at 0.5 to -600 at 1, where the table is no
    // longer drawn. The negated test below also stops on a ramp that is no number.
    const float o = (3.0f - 2.0f * p) * (-600.0f * p * p);
    if (!(o > -600.0f)) return;
    const SPLIT_RESULTS_PLACEMENT placement = GetSplitResultsPlacement(gRaceSetup.entryCount, gPlayerCount);
    DrawResultsTable(placement.tableOffset + o);
    if (gSplitResultsTimer >= 3.0f && gReplayRecording && !gReplayRecordingFinished)
        DrawFooter(placement.top + placement.height + 16.0f);
}

// A current state engine takes precedence; the open menu page is updated only when there is none.
void RunScreenWork()
{
    if (gCurrentStateEngine) gCurrentStateEngine->Process();
    else if (IsMenuPageOpen()) UpdateMenu(gMenu);
}

} // namespace


float GetSplitResultMenuRamp() { return gResultFade; }

// Fractions of the screen. `sideBySide` matters only for two players; other counts get quarters,
// filled left to right and then down, so view 2 is the lower left one.
SPLIT_VIEW_RECT GetSplitViewRect(int32_t view, int32_t players, bool sideBySide)
{
    if (players == 2 && !sideBySide) return {0.0f, 0.5f * float(view), 1.0f, 0.5f};
    if (players == 2) return {0.5f * float(view % 2), 0.0f, 0.5f, 1.0f};
    return {0.5f * float(view % 2), 0.5f * float(view / 2), 0.5f, 0.5f};
}

// Rises from 0 at t = 1.5 to 1 at 1.25 and goes on towards 2 just above t = 1. From there down it
// starts at 1, reaches 0 at 0.75 and turns negative below. The caller caps the top and skips
// values of 0 or less.
float SplitRespawnBlackout(float t)
{
    if (t > 1.0f && t < 1.5f) return (1.5f - t) * 4.0f;
    if (t > 0.0f && t <= 1.0f) return 1.0f - (1.0f - t) * 4.0f;
    return 0.0f;
}

// The active players decide the number of columns, but the height of a single column follows the
// entries. Eight of both give a height of 208, a top of 136 and an offset of -14; sixteen active
// players make 8 rows, so 165, 157.5 and 41.5.
SPLIT_RESULTS_PLACEMENT GetSplitResultsPlacement(int32_t entries, int32_t activePlayers)
{
    SPLIT_RESULTS_PLACEMENT out{};
    const bool oneColumn = activePlayers < 13;
    out.height = oneColumn ? 20.0f * float(entries) + 48.0f : 15.0f * float((activePlayers + 1) / 2) + 45.0f;
    out.top = (480.0f - out.height) / 2.0f;
    out.tableOffset = out.top - (oneColumn ? 150.0f : 116.0f);
    return out;
}

void DrawSplitScreenFrame()
{
    // DrawSplitView overwrites the camera, slot, player and frame time, so they are kept here and
    // put back after the loop.
    CAMERA* const keptCamera = gCurrentCamera;
    const int8_t keptSlot = gViewCameraSlot;
    PLAYER_SLOT* const keptPlayer = gViewPlayer;
    const float frameDt = gFrameDt;
    // Undoes AspectFor to get the window's aspect back from the scale: 0.75 gives 16:9. It must be
    // read before the first view changes gAspectScale.
    const float windowAspect = gAspectScale > 0.0f ? (4.0f / 3.0f) / gAspectScale : 0.0f;
    // Stands outside the loop so that it runs once per frame, not once per view.
    UpdateHudSlides();

    const int32_t players = ViewCount();
    for (int32_t i = 0; i < players; ++i) DrawSplitView(i, windowAspect, frameDt, keptCamera);

    gCurrentCamera = keptCamera;
    gViewCameraSlot = keptSlot;
    gViewPlayer = keptPlayer;
    gFrameDt = frameDt;
    // -1 means that no split view is being drawn.
    gSplitViewIndex = -1;
    std::fill(std::begin(gCanvasTransform), std::end(gCanvasTransform), 0.0f);
    ResetViewport();
    gAspectScale = AspectFor(windowAspect);

    DrawDividers(players, gPlayerSettings.split_screen_vertical != 0);

    // The dividers leave their own viewport set, so it is reset a second time before the
    // whole-screen drawing.
    ResetViewport();
    SetViewProjection(keptCamera);
    if (keptCamera) SetViewTransform(&keptCamera->matrix, &keptCamera->pos, 0.0f);
    SetViewFogBoxFromCamera(keptCamera);
    SetUiPass(true);
    DrawSplitRaceOverlays();
    RunScreenWork();
}

// The split views are drawn, each with its own respawn blackout.
void RequireSplitRaceDraw() {}
void RequireSplitResetFade() {}
