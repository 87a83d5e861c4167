// DrawRouteArrows: the arrows ahead of the view player's car, faded by route
// distance and by distance from the car, in one blended triangle batch of
// the current view.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/route_data.h"
#include "frontend/player_settings_values.h"
#include "physics/player_slots.h"
#include "physics/rigid_body.h"
#include "objects/world_object.h"
#include "race/hud_colour.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/route_arrows.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "scene/face_preparation.h"

namespace {

constexpr float kUnset = -1e30f;

// The route distance ahead of the car of every segment it reaches within
// 7100 units; kUnset elsewhere. Kept between calls.
std::vector<float> sRouteDistance;
// The triangles of one call before they join the frame's list.
std::vector<DrawVertex> sVertices;

bool ShowsArrows(int32_t mode)
{
    return mode == GAME_MODE_TIME_TRIAL || mode == GAME_MODE_SINGLE_RACE || mode == GAME_MODE_TINDREL_FERRAGO ||
           mode == GAME_MODE_MULTIPLAYER || mode == GAME_MODE_CHAMPIONSHIP;
}

// World vertex colours are stored as the bytes red, green, blue, alpha.
uint32_t VertexColour(uint32_t rgb, uint32_t alpha)
{
    return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16) | (alpha << 24);
}

void FillRouteDistances(int32_t start, const VECTOR3& car)
{
    sRouteDistance.assign(gRouteSegments.size(), kUnset);
    float along = -FindNearestOnRouteSegment(start, car, nullptr);
    int32_t s = start;
    for (size_t steps = 0; s >= 0 && steps < gRouteSegments.size() && along < ROUTE_FAR_AHEAD; ++steps) {
        if (sRouteDistance[size_t(s)] != kUnset) break;
        sRouteDistance[size_t(s)] = along;
        along += gRouteSegments[size_t(s)].length;
        s = gRouteSegments[size_t(s)].next;
    }
}

void EmitTriangle(const VECTOR3* corners, int a, int b, int c, uint32_t colour, uint32_t fog)
{
    for (int k : {a, b, c}) {
        DrawVertex v{};
        v.x = corners[k].x;
        v.y = corners[k].y;
        v.z = corners[k].z;
        v.w = 0.0f;   // a world position
        v.colour = colour;
        v.fog = fog;
        sVertices.push_back(v);
    }
}

// The share of the way to its target a fade moves in a frame of dt seconds.
float FadeSmoothing(float dt) { return 1.0f - std::exp(-std::max(dt, 0.0f) / ROUTE_FADE_TIME); }

// 48 vertices: the chevron's fan of four triangles in the colour, then the
// band to the outline, two triangles a side, in black.
void EmitArrow(const ROUTE_ARROW& arrow, uint32_t colour, uint32_t outline, uint32_t fog)
{
    const VECTOR3* c = arrow.corners;
    for (int k = 1; k <= 4; ++k) EmitTriangle(c, 0, k, k + 1, colour, fog);
    for (int m = 0; m < 6; ++m) {
        const int n = (m + 1) % 6;
        EmitTriangle(c, m, n, 6 + n, outline, fog);
        EmitTriangle(c, m, 6 + n, 6 + m, outline, fog);
    }
}

void SubmitArrows()
{
    const uint32_t count = uint32_t(sVertices.size());
    uint32_t first = 0;
    DrawVertex* out = ReserveDrawVertices(count, &first);
    std::memcpy(out, sVertices.data(), count * sizeof(DrawVertex));

    CameraUniforms camera;
    FillCameraUniforms(&camera, 0.0f);
    DrawBatch batch{};
    InitBatchDescription(batch);
    batch.firstVertex = first;
    batch.vertexCount = count;
    batch.texture = 0;
    batch.blendMode = BLEND_MODE_ALPHA;
    batch.depthTest = 1;
    batch.depthWrite = 0;
    batch.alphaReference = 0.0f;
    batch.useVertexAlpha = 1;
    batch.cullMode = 0;
    batch.camera = InternCameraUniforms(camera);
    SubmitBatchWithHook(batch);
}

} // namespace

float RouteSmoothStep(float v)
{
    v = std::clamp(v, 0.0f, 1.0f);
    return v * v * (3.0f - 2.0f * v);
}

float RouteFadeStep(float fade, float target, float dt)
{
    return fade + (target - fade) * FadeSmoothing(dt);
}

void DrawRouteArrows()
{
    gRouteArrowsDrawn = 0;
    gRouteNearestAhead = 1e30f;
    const bool split = gSplitRaceActive != 0;
    if (!split && !gPlayerSettings.route_arrows) return;
    const PLAYER_SLOT* player = gViewPlayer;
    if (!player || !player->body) return;
    if (!gAiNodes || gAiNodeCount < 2 || !ShowsArrows(gSession.gameMode)) return;
    if (player->finishTimeMs != 0) return;
    if (!gRouteBuilt) BuildRouteGeometry();

    const int32_t colourIndex = split ? ROUTE_SPLIT_COLOUR : std::clamp(gPlayerSettings.route_arrow_color, 0, 5);
    const RIGID_BODY& body = player->body->body;
    const VECTOR3 car = body.pos;
    VECTOR3 forward{body.matrix.m[2][0], 0.0f, body.matrix.m[2][2]};
    const float forwardLength = std::sqrt(forward.x * forward.x + forward.z * forward.z);
    if (forwardLength > 0.001f) forward = forward * (1.0f / forwardLength);

    const int32_t start = UpdateRouteSegment(car);
    if (start < 0) return;
    FillRouteDistances(start, car);

    // The same step for every arrow: the fade's exponential smoothing over this frame.
    const float smoothing = FadeSmoothing(gRaceFrameDt);
    const uint32_t rgb = kColourValues[colourIndex];
    const uint32_t fog = VertexColour(gDrawState.fogColour, 0);   // the fog's colour, no fog of its own
    if (sVertices.capacity() < ROUTE_VERTEX_ROOM) sVertices.reserve(ROUTE_VERTEX_ROOM);
    sVertices.clear();
    for (ROUTE_ARROW& arrow : gRouteArrows) {
        const float g = sRouteDistance[size_t(arrow.segment)] + arrow.distance;
        const VECTOR3 toCentre = arrow.centre - car;
        const float r = VectorLength(toCentre);
        const float target = RouteSmoothStep((g + 200.0f) / 300.0f) * 0.85f * RouteSmoothStep((6500.0f - g) / 1500.0f) *
                             RouteSmoothStep((6500.0f - r) / 1500.0f);
        arrow.fade += (target - arrow.fade) * smoothing;
        float ahead = 1e30f;
        for (const VECTOR3& corner : arrow.corners)
            ahead = std::min(ahead, (corner.x - car.x) * forward.x + (corner.z - car.z) * forward.z);
        const float alpha =
            RouteProximityFade(r) * arrow.fade * RouteSmoothStep(ahead / 180.0f) * RouteSmoothStep(g / 250.0f);
        if (!(alpha >= 1.0f / 255.0f)) continue;
        const uint32_t alphaByte = uint32_t(std::min(alpha, 1.0f) * 255.0f);
        EmitArrow(arrow, VertexColour(rgb, alphaByte), VertexColour(0, alphaByte), fog);
        ++gRouteArrowsDrawn;
        gRouteNearestAhead = std::min(gRouteNearestAhead, ahead);
    }
    if (gRouteArrowsDrawn > 0) SubmitArrows();
}
