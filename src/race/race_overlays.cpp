#include "race/race_overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "level/level_queries.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/hud_view.h"
#include "race/progress_flags.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_hud.h"
#include "race/session_state.h"
#include "race/view_transform.h"
#include "render/draw_list.h"
#include "scene/effect_polys.h"
#include "scene/env_mapping.h"
#include "scene/mirror_planes.h"
#include "scene/model_draw.h"
#include "scene/scene_state.h"

MODEL gCountdownModels[COUNTDOWN_MODEL_COUNT] = {};
int32_t gPracticeStarModel = -1;
int32_t gPracticeStarBlinkMs = 0;

namespace {

const char* const kCountdownModelPaths[COUNTDOWN_MODEL_COUNT] = {
    "D:\\models\\go3.m", "D:\\models\\go2.m", "D:\\models\\go1.m", "D:\\models\\gogo.m"};

constexpr int kUntextured = -1;
constexpr int kFullColour = 100;

constexpr float kOverlayFocalLength = 640.0f;
constexpr uint16_t kCountdownDrawFlags = MODEL_DRAW_ENV_CAMERA;
constexpr uint16_t kStarDrawFlags = MODEL_DRAW_ENV_CAMERA | MODEL_DRAW_GLINTS;
constexpr uint16_t kPolyTranslucent = 0x4;
constexpr int32_t kStarBlinkBit = 64;

// Camera-space drawing: the current camera's viewport with a fixed lens and
// an identity view at the origin, so positions are x right, y down, z forward.
void UseCameraSpace(const CAMERA& camera)
{
    SetProjectionViewport(camera.viewX, camera.viewY, camera.viewWidth, camera.viewHeight, kOverlayFocalLength);
    const VECTOR3 origin = {0.0f, 0.0f, 0.0f};
    SetViewTransform(&gIdentityMatrix, &origin, 0.0f);
}

// The race's own projection and view again.
void RestoreCameraView(const CAMERA& camera)
{
    SetProjectionViewport(camera.viewX, camera.viewY, camera.viewWidth, camera.viewHeight, gRaceView.zoom + 512.0f);
    SetViewTransform(&gRaceView.orientation, &gRaceView.eye, gRaceView.shake);
}

float Smooth(float x) { return x * x * (3.0f - 2.0f * x); }

bool ModelFileExists(const char* path) {
    FILE* file = OpenGameFile(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

} // namespace

void LoadCountdownModels() {
    FreeCountdownModels();
    int loaded = 0;
    for (int i = 0; i < COUNTDOWN_MODEL_COUNT; ++i) {
        // LoadModel puts the error model in for a missing file: only the
        // model's own file counts as loaded.
        if (!ModelFileExists(kCountdownModelPaths[i])) continue;
        if (LoadModel(kCountdownModelPaths[i], &gCountdownModels[i], kUntextured, 1, MODEL_SET_PAGE, kFullColour) > 0)
            ++loaded;
    }
    if (loaded < COUNTDOWN_MODEL_COUNT) ThrowLevelLoaderFatalError();
}

void FreeCountdownModels() { FreeModels(gCountdownModels, COUNTDOWN_MODEL_COUNT); }

// No game mode shows the message drum: there is nothing to load, animate,
// draw or free.
void LoadMessageDrum() {}
void UpdateMessageDrum() {}
void DrawMessageDrum() {}
void FreeMessageDrum() {}

COUNTDOWN_POSE GetCountdownPose(int32_t countdownMs, uint32_t raceTimeMs, bool timingActive, float menuSlide)
{
    const int32_t c = countdownMs;
    if (!((c != 0 || raceTimeMs <= 1000u) && timingActive && c < 3000)) return {-1, 0.0f, 0.0f, 0.0f};
    const int32_t t = c != 0 ? c + 1000 : 1000 - int32_t(raceTimeMs);
    COUNTDOWN_POSE pose = {std::clamp(t / 1000, 0, COUNTDOWN_MODEL_COUNT - 1), 0.0f, 0.0f, 256.0f};
    // Each number swings in from a quarter turn in its first 100 ms and out
    // by a quarter turn in its last; "3" does not swing in, GO not out.
    if (t >= 500 && t <= 3500) {
        const int32_t m = t % 1000;
        if (m < 100) pose.turn = float(m - 100) / 400.0f;
        else if (m > 900) pose.turn = float(m - 900) / 400.0f;
    }
    // The model flies up as the result menu comes in.
    pose.y = -32.0f - 1512.0f * Smooth(std::clamp(menuSlide, 0.0f, 1.0f));
    // It comes from 56 units to 256 in the first 200 ms, and goes back in the last.
    if (t > 3800) pose.z = 256.0f - float(t - 3800);
    else if (t < 200) pose.z = 256.0f - float(200 - t);
    return pose;
}

void DrawCountdown()
{
    const float slide = IsHudPreviewRowCurrent() ? 0.0f : gResultsMenuSlide;
    const COUNTDOWN_POSE pose = GetCountdownPose(gCountdownMs, gRaceTimeMs, gRaceTimingActive != 0, slide);
    CAMERA* camera = gCurrentCamera;
    if (pose.model < 0 || !camera) return;
    // The pose's models run 0 gogo .. 3 go3; the table holds go3 first.
    MODEL* model = &gCountdownModels[COUNTDOWN_MODEL_COUNT - 1 - pose.model];
    UseCameraSpace(*camera);
    const VECTOR3 position = {0.0f, pose.y, pose.z};
    MATRIX3 matrix;
    RotationMatrixY(&matrix, pose.turn);
    SetEnvMatrixFromCamera(&position, &matrix, 0.0f, 0x404040, 0.0f, 1.0f);
    MIRROR_PLANE saved;
    const VECTOR3 point = {1.0f, 0.0f, 0.0f};
    PushMirrorPlane(&saved, &position, &point);
    DrawModelInstance(model, &matrix, &position, kCountdownDrawFlags);
    PopMirrorPlane(&saved);
    RestoreCameraView(*camera);
}

bool StepPracticeStarBlink(float dt)
{
    gPracticeStarBlinkMs -= int32_t(std::trunc(1000.0f * dt));
    if (gPracticeStarBlinkMs < 0) {
        gPracticeStarBlinkMs = 0;
        return true;
    }
    return (gPracticeStarBlinkMs & kStarBlinkBit) == 0;
}

void DrawPracticeStar()
{
    if (!(*GetLevelProgressFlags(gSession.levelIndex) & PROGRESS_PRACTICE_STAR)) return;
    if (!StepPracticeStarBlink(gFrameDt)) return;
    CAMERA* camera = gCurrentCamera;
    if (!camera || gPracticeStarModel < 0 || gPracticeStarModel >= OBJECT_MODEL_SLOTS) return;
    MODEL* model = &gObjectModels[gPracticeStarModel].model;
    for (int32_t i = 0; i < model->polyCount; i++) {
        model->polys[i].flags |= kPolyTranslucent;
        for (uint32_t& colour : model->colours[i]) colour = (colour & 0x00ffffffu) | 0x80000000u;
    }

    UseCameraSpace(*camera);
    const float a = float(gWallTimeMs) / 2000.0f * 6.2831855f;   // one turn every 2 s
    const float cs = std::cos(a), sn = std::sin(a);
    const MATRIX3 matrix = {{{cs, 0.0f, sn}, {0.0f, 1.0f, 0.0f}, {-sn, 0.0f, cs}}};
    const VECTOR3 position = {0.0f, -30.0f, 200.0f};
    gEffectPolyCount = 0;
    SetEnvMatrixFromCamera(&position, &matrix, 0.0f, 0xffff00, 0.0f, 1.0f);
    // Without fog and over the scene.
    const uint8_t fog = gWorldDataPresent;
    gWorldDataPresent = 0;
    gOverlayNoDepth = 1;
    DrawModelInstance(model, &matrix, &position, kStarDrawFlags);
    gWorldDataPresent = fog;
    gOverlayNoDepth = 0;
    gDrawState.depthTest = 1;
    RestoreCameraView(*camera);
}
