// DrawRaceFrame, DrawBackgroundRaceFrame and UpdateFogColour: what a race
// view draws after the world pass, and the fog colour it is cleared to.
#include "devtools/devtools_services.h"
#include "devtools/section_profiler.h"
#include "frontend/frontend_services.h"
#include "frontend/state_engine.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "objects/objects_services.h"
#include "scene/world_callbacks.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_frame.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "race/rocket_view.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "replay/replay_services.h"
#include "scene/face_preparation.h"
#include "scene/scene_services.h"
#include "scene/view_state.h"

namespace {

// The values index the section names given to the profiler below, so both lists must keep the same
// order: DRAW_POLYS is 2, and so is "polys".
enum { DRAW_OBJECTS, DRAW_TRANSPARENCY, DRAW_POLYS, DRAW_SKIDS, DRAW_SHADOWS, DRAW_SPARKS, DRAW_HUD };
enum { EFFECTS_SEMI, EFFECTS_SPARKS, EFFECTS_TRAILS, EFFECTS_FLUSH, EFFECTS_WEAPON };

SectionProfiler7& DrawProfiler()
{
    // Built on the first call and kept from frame to frame, so every user shares the same timings.
    static SectionProfiler7 profiler("raceDraw", "objects", "transparency", "polys", "skids", "shadows", "sparks",
                                     "hud");
    return profiler;
}

SectionProfiler5& EffectsProfiler()
{
    static SectionProfiler5 profiler("raceEffects", "semi", "sparks", "trails", "flush", "weapon");
    return profiler;
}

int32_t MenuAction() { return gRaceMenuAction ? *gRaceMenuAction : RACE_ACTION_NONE; }

// The pause, results and championship screens after the HUD.
void RunRaceScreens()
{
    const bool championship = gSession.gameMode == GAME_MODE_CHAMPIONSHIP;
    if (championship) {
        // The state is compared with its value before the update. On the frame it enters 3 or 5
        // the menu action is cleared, so the press that caused the change is not read again by the
        // screen that follows.
        const int32_t before = gChampionship.raceEndState;
        UpdateChampionshipResults(MenuAction() != RACE_ACTION_NONE);
        const int32_t state = gChampionship.raceEndState;
        if (state != before && (state == 3 || state == 5) && gRaceMenuAction) *gRaceMenuAction = RACE_ACTION_NONE;
        // Opens the menu only when no state engine runs, so one that is already up is not
        // replaced. An engine started here is processed further down in this same frame.
        if (state == 5 && !gCurrentStateEngine) {
            OpenInGameMenu();
            gSession.paused = 1;
        }
    }
    // A running engine owns the frame, and returning keeps the plain menu from also handling the
    // input.
    if (gCurrentStateEngine) {
        gCurrentStateEngine->Process();
        return;
    }
    if (championship && gChampionship.raceEndState == 3) {
        UpdateMenu(gMenu);
        // UpdateMenu may have started an engine, so the pointer is read again and the new screen
        // is processed now instead of one frame later.
        if (gCurrentStateEngine) {
            gCurrentStateEngine->Process();
            return;
        }
    }
    if (IsMenuPageOpen() && !gSession.paused) UpdateMenu(gMenu);
}

} // namespace

void DrawRaceFrame()
{
    // Both clocks are overridden below for replays and photos and put back on the last lines, so
    // an early return must not be added in between.
    const float frameDt = gFrameDt;
    const uint32_t wallTimeMs = gWallTimeMs;
    if (gReplayViewing) {
        // Drawing code that reads the globals sees the moment being replayed, and with a zero
        // frame time its animations do not advance.
        gWallTimeMs = gReplayWallTimeMs;
        gFrameDt = 0.0f;
    }
    const bool photo = gPhotoModeActive;
    if (photo) gFrameDt = 0.0f;

    UpdateHudSlides();
    SectionProfiler7& profiler = DrawProfiler();
    profiler.BeginFrame();

    RenderSceneObjects();
    DrawPickups();
    if (!photo) {
        DrawCountdown();
        // Empty slots and ghosts get no lock marker.
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
            if (p->type != PLAYER_NONE && p->type != PLAYER_GHOST) DrawTargetLockMarker(p);
    }
    profiler.EndSection(DRAW_OBJECTS);

    PrepareFrameFacesWithEffects();
    if (!photo) DrawRouteArrows();
    profiler.EndSection(DRAW_TRANSPARENCY);
    DrawTranslucentPolys();
    profiler.EndSection(DRAW_POLYS);
    DrawSkidMarks();
    profiler.EndSection(DRAW_SKIDS);
    DrawCarShadows();
    profiler.EndSection(DRAW_SHADOWS);

    // This second profiler splits up the time that the outer one books as "sparks". Its frame must
    // open and close inside that section.
    SectionProfiler5& effects = EffectsProfiler();
    effects.BeginFrame();
    DrawSortedEffectPolys();
    effects.EndSection(EFFECTS_SEMI);
    DrawSparks();
    effects.EndSection(EFFECTS_SPARKS);
    DrawTrails();
    DrawMessageDrum();
    if (gSession.gameMode == GAME_MODE_PRACTICE && !photo) DrawPracticeStar();
    effects.EndSection(EFFECTS_TRAILS);
    PrepareFrameFacesPlain();
    effects.EndSection(EFFECTS_FLUSH);
    // The rocket view needs a race world to draw, and a photo leaves it out along with the
    // countdown, route arrows and practice star.
    if (gRaceWorldHolder && !photo) DrawRocketView();
    effects.EndSection(EFFECTS_WEAPON);
    effects.EndFrame();
    profiler.EndSection(DRAW_SPARKS);

    // World drawing is finished here; what follows lies on top as overlay. A photo gets its own
    // overlay in place of the HUD and also skips RunRaceScreens, so the menus do not run.
    SetUiPass(true);
    if (photo) {
        DrawPhotoOverlay();
    } else {
        if (gReplayViewing) DrawReplayHud();
        else DrawRaceHud();
        if (gSession.gameMode == GAME_MODE_CHAMPIONSHIP && gChampionship.raceEndState == 4) DrawCupStandings();
        DrawBattleBotDebugOverlay();
        DrawBotDebugOverlay();
        DrawStarCaptureNotice();
        if (gPulseFlashTime != 0.0f) DrawScreenFlash();
        RunRaceScreens();
    }

    profiler.EndSection(DRAW_HUD);
    profiler.EndFrame();
    // Later code in the frame must see the real clock again, not the replay's.
    gWallTimeMs = wallTimeMs;
    gFrameDt = frameDt;
}

void DrawBackgroundRaceFrame()
{
    // Runs the world passes in the order DrawRaceFrame uses, without the countdown, markers, route
    // arrows, HUD and menus. A change of pass order there belongs here too.
    RenderSceneObjects();
    DrawPickups();
    PrepareFrameFacesWithEffects();
    DrawTranslucentPolys();
    DrawSkidMarks();
    DrawCarShadows();
    DrawSortedEffectPolys();
    DrawSparks();
    DrawTrails();
    DrawMessageDrum();
    PrepareFrameFacesPlain();
}

void UpdateFogColour()
{
    // A camera's own fog colour comes with the cameras (race/cameras.h); until
    // then every view takes the level's: its FOGCOLOR clears the frame and
    // fogs the 2-D state, and the sky is drawn behind everything.
    ApplyLevelFogColour();
}
