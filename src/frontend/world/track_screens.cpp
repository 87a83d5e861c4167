// The big and the small track screen, and the fade that hides a model as the
// eye comes near it.
#include <algorithm>
#include <cmath>

#include "frontend/menu/menu_controller.h"
#include "frontend/screens/select_track_screen.h"
#include "frontend/screens/track_preview_strip.h"
#include "frontend/world/frontend_objects.h"
#include "level/models.h"
#include "objects/object_frame.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "scene/scene_state.h"
#include "scene/view_state.h"

// The page the small screen draws. UpdateTrackScreen sets it when a switch ends, so the small
// screen has no sliding phase of its own.
int32_t gTrackScreenPage = TRACK_SCREEN_PAGE_A;

namespace {

// Corners in the object's frame (x right, y down, z forward).
constexpr VECTOR3 kBigCorners[4] = {
    {-299.0f, -726.4f, -75.2f}, {299.0f, -726.4f, -75.2f}, {299.0f, -291.6f, 5.0f}, {-299.0f, -291.6f, 5.0f}};
constexpr VECTOR3 kSmallCorners[4] = {
    {-129.0f, -326.6f, -23.1f}, {132.0f, -326.6f, -23.1f}, {132.0f, -133.5f, -23.1f}, {-129.0f, -133.5f, -23.1f}};
constexpr float kRestUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
constexpr uint32_t kSmallScreenColour = 0xFFA0A0A0u;
constexpr float kFadeNear = 80.0f, kFadeSpan = 160.0f;

int32_t OtherPage(int32_t page) { return page == TRACK_SCREEN_PAGE_A ? TRACK_SCREEN_PAGE_B : TRACK_SCREEN_PAGE_A; }

MODEL* ObjectModel(const WORLD_OBJECT* object) { return &gObjectModels[object->model].model; }

int32_t DrawWithObjectLook(const WORLD_OBJECT* object, MODEL* model) {
    return gFrontendObjectServices.DrawModelCulled(&object->body.matrix, &object->body.pos, model,
                                                   object->envColour, object->envOffsetU, object->envOffsetV,
                                                   object->envScale, object->renderFlags, false);
}

void SetQuadHeader(SCREEN_QUAD& quad, int32_t page) { quad = SCREEN_QUAD{4, page, 0, -1}; }

void SetRestCoordinates(DrawVertex (&vertices)[4], uint32_t colour) {
    for (int k = 0; k < 4; ++k) {
        vertices[k] = DrawVertex{};
        vertices[k].colour = colour;
        vertices[k].u = kRestUv[k][0];
        vertices[k].v = kRestUv[k][1];
    }
}

// The picture of the level into the page not shown; the switch starts.
void StartSwitch(TRACK_SCREEN* screen, int32_t level) {
    screen->lastLevel = level;
    screen->switchState = 1;
    if (gMenu.currentPage == &gSelectTrackPage) gFrontendObjectServices.PlaySoundEvent(TRACK_SCREEN_SOUND, 0, nullptr, 22050, 127);
    const int32_t back = OtherPage(screen->page);
    // The back page is emptied before it is filled again. The page in view is not touched, so the
    // old picture can be drawn until the switch ends.
    gFrontendObjectServices.ReleaseTexturePage(back);
    gFrontendObjectServices.LoadTexturePage(GetTrackPreviewPath(level), back);
}

// Restores the model opacity when the draw ends, however it ends.
struct OpacityGuard {
    float saved = gModelOpacity;
    ~OpacityGuard() { gModelOpacity = std::clamp(saved, 0.0f, 1.0f); }
};

} // namespace

// Turns the corners into world space and moves them one unit against the normal of the first
// three, which keeps the picture off the screen's face. For an unrotated object at the origin the
// small screen's corners go from z -23.1 to -24.1. The inits call this once, so an object moved
// later would leave its picture behind.
void PlaceScreenCorners(const WORLD_OBJECT* object, const VECTOR3 (&local)[4], VECTOR3 (&world)[4]) {
    for (int k = 0; k < 4; ++k) world[k] = TransformPoint(object->body.matrix, object->body.pos, local[k]);
    const VECTOR3 normal = NormalizeVector(CrossProduct(world[1] - world[0], world[2] - world[0]));
    for (VECTOR3& corner : world) corner = corner - normal;
}

int InitTrackScreen(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*) {
    if (TakeFrontendModel(object, STOCK_MODEL_BIG_SCREEN) < 0) return 0;
    SetFrontendObjectLook(object, 2, TRACK_SCREEN_ENV_COLOUR);
    auto* screen = static_cast<TRACK_SCREEN*>(object->data);
    screen->switchState = 0;
    screen->switchTime = 0.0f;
    // Makes the first update with a level other than -1 start a switch; with page B in view, that
    // picture goes into page A.
    screen->lastLevel = -1;
    screen->page = TRACK_SCREEN_PAGE_B;
    SetQuadHeader(screen->quad, screen->page);
    PlaceScreenCorners(object, kBigCorners, screen->corners);
    SetRestCoordinates(screen->vertices, 0xFFFFFFFFu);
    object->onFrame = UpdateTrackScreen;
    object->onDraw = DrawTrackScreen;
    return 1;
}

int InitSmallTrackScreen(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*) {
    if (TakeFrontendModel(object, STOCK_MODEL_SMALL_SCREEN) < 0) return 0;
    SetFrontendObjectLook(object, 2, TRACK_SCREEN_ENV_COLOUR);
    auto* screen = static_cast<SMALL_TRACK_SCREEN*>(object->data);
    SetQuadHeader(screen->quad, TRACK_SCREEN_PAGE_B);
    PlaceScreenCorners(object, kSmallCorners, screen->corners);
    SetRestCoordinates(screen->vertices, kSmallScreenColour);
    object->onFrame = EmptyCallback;
    object->onDraw = DrawSmallTrackScreen;
    return 1;
}

// A switch has two halves. In state 1 the time climbs with the old picture in view; past
// TRACK_SCREEN_SWITCH_TIME the pages swap, and in state 0 the time falls back to 0 with the new
// one. Level changes are looked for only in state 0, so one made during the climb waits for the
// swap, while one made during the fall starts a new climb from the time reached.
void UpdateTrackScreen(WORLD_OBJECT* object) {
    auto* screen = static_cast<TRACK_SCREEN*>(object->data);
    if (screen->switchState == 0) {
        screen->switchTime = std::max(0.0f, screen->switchTime - gFrameDt);
        if (gTrackScreenLevel != screen->lastLevel) StartSwitch(screen, gTrackScreenLevel);
        return;
    }
    screen->switchTime += gFrameDt;
    if (screen->switchTime > TRACK_SCREEN_SWITCH_TIME) {
        screen->switchTime = TRACK_SCREEN_SWITCH_TIME;
        screen->switchState = 0;
        screen->page = OtherPage(screen->page);
        screen->quad.page = screen->page;
        gTrackScreenPage = screen->page;
    }
}

void DrawTrackScreen(WORLD_OBJECT* object) {
    auto* screen = static_cast<TRACK_SCREEN*>(object->data);
    DrawWithObjectLook(object, ObjectModel(object));

    const float t = screen->switchTime, s = 60.0f * t;
    // Dims the picture as it slides: t of 0.1 gives 255 - 128 = 127, which the product copies into
    // the three colour bytes as 0x7F7F7F.
    const uint32_t grey = uint32_t(255 - int(t * 1280.0f)) * 0x010101u;
    // Top and bottom edges slide in opposite directions, which shears the picture. For t of 0.1, s
    // is 6: u runs from -6 to -5 on top and from 6 to 7 below, and v from 0.3 to 1.9.
    float u[4] = {-s, 1.0f - s, 1.0f + s, s};
    float v[4] = {3.0f * t, 3.0f * t, 1.0f + 9.0f * t, 1.0f + 9.0f * t};
    if (gMenuRaceOptions.mirror) {
        std::swap(u[0], u[1]);
        std::swap(u[2], u[3]);
    }
    if (gMenuRaceOptions.reverse) {
        // Swapping top and bottom must take u along with v, because the two edges carry different
        // u during a slide.
        std::swap(u[0], u[3]), std::swap(u[1], u[2]);
        std::swap(v[0], v[3]), std::swap(v[1], v[2]);
    }
    for (int k = 0; k < 4; ++k) {
        DrawVertex& vertex = screen->vertices[k];
        vertex.colour = grey;
        if (t > 0.0f) {
            vertex.u = u[k];
            vertex.v = v[k];
        } else {
            // At rest the coordinates ease on from the last frame's values, so a change of mirror
            // or reverse turns the picture over gradually. A frame of 0.02 s closes a fifth of the
            // gap: from 0 towards 1 it goes to 0.2, then 0.36.
            vertex.u += (u[k] - vertex.u) * gFrameDt * 10.0f;
            vertex.v += (v[k] - vertex.v) * gFrameDt * 10.0f;
        }
    }
    gFrontendObjectServices.DrawPolygon(&screen->corners[0].x, screen->vertices, 4, screen->page, 1);
}

void DrawSmallTrackScreen(WORLD_OBJECT* object) {
    auto* screen = static_cast<SMALL_TRACK_SCREEN*>(object->data);
    MODEL* model = ObjectModel(object);
    const float fade = ModelBoxCameraFade(model, &object->body.matrix, &object->body.pos);
    if (fade <= 0.0f) return;
    OpacityGuard guard;
    gModelOpacity = std::clamp(fade, 0.0f, 1.0f);
    // When the model's draw returns 0 the picture is left out too, so it does not float without
    // its screen.
    if (DrawWithObjectLook(object, model))
        gFrontendObjectServices.DrawPolygon(&screen->corners[0].x, screen->vertices, 4, gTrackScreenPage, 0);
}

// Works in the model's own frame, where the box around its vertices is aligned with the axes. The
// box is found anew on each call. A model without vertices has no box to measure from and gets 1,
// no fade.
float ModelBoxCameraFade(const MODEL* model, const MATRIX3* matrix, const VECTOR3* position) {
    if (!model || model->vertexCount <= 0 || !model->vertices) return 1.0f;
    const VECTOR3 eye = WorldToLocal(*matrix, gViewEye - *position);
    const float p[3] = {eye.x, eye.y, eye.z};
    float outside[3];
    for (int axis = 0; axis < 3; ++axis) {
        float lo = model->vertices[0].pos[axis], hi = lo;
        for (int i = 1; i < model->vertexCount; ++i) {
            lo = std::min(lo, model->vertices[i].pos[axis]);
            hi = std::max(hi, model->vertices[i].pos[axis]);
        }
        // The gap on an axis is 0 between lo and hi, so an eye inside the box has distance 0 and
        // the result is 0.
        outside[axis] = std::max({lo - p[axis], p[axis] - hi, 0.0f});
    }
    const float d = std::sqrt(outside[0] * outside[0] + outside[1] * outside[1] + outside[2] * outside[2]);
    // The result is 0 up to 80 units and 1 from 240 on. At 160, t is 0.5 and the smooth curve
    // gives 0.25 * 2 = 0.5.
    const float t = std::clamp((d - kFadeNear) / kFadeSpan, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
