// DrawRouteArrows: the arrows ahead of the view player's car, faded by route
// distance and by distance from the car, in one blended triangle batch of
// the current view.
#include <algorithm>
#include <cmath>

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
constexpr uint32_t kVerticesPerArrow = 48;
constexpr uint32_t kFillVertices = 12;   // the chevron's four triangles; the outline's twelve follow

// The corners of an arrow's triangles: the chevron as a fan from its tip,
// then for each side m (to n = m + 1) of the chevron the band to the
// outline, (m, n, 6 + n) and (m, 6 + n, 6 + m).
constexpr uint8_t kTriangleCorners[kVerticesPerArrow] = {
    0, 1, 2,  0, 2, 3,  0, 3, 4,  0, 4, 5,                                 //
    0, 1, 7,  0, 7, 6,  1, 2, 8,  1, 8, 7,  2, 3, 9,  2, 9, 8,             //
    3, 4, 10, 3, 10, 9, 4, 5, 11, 4, 11, 10, 5, 0, 6, 5, 6, 11,
};

// The route distance ahead of the car of every segment it reaches within
// 7100 units; kUnset elsewhere. Kept between calls.
std::vector<float> sRouteDistance;
// The triangles of one call before they join the frame's list: the first
// sVertexCount entries. It keeps its size between calls and grows when a
// call needs more.
std::vector<DrawVertex> sVertices;
uint32_t sVertexCount = 0;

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

// The share of the way to its target a fade moves in a frame of dt seconds.
float FadeSmoothing(float dt) { return 1.0f - std::exp(-std::max(dt, 0.0f) / ROUTE_FADE_TIME); }

// 48 vertices: the chevron's fan of four triangles in the colour, then the
// band to the outline, two triangles a side, in black.
void EmitArrow(const ROUTE_ARROW& arrow, uint32_t colour, uint32_t outline, uint32_t fog)
{
    if (sVertices.size() < sVertexCount + kVerticesPerArrow)
        sVertices.resize(std::max<size_t>(std::max<size_t>(sVertices.size() * 2, ROUTE_VERTEX_ROOM),
                                          sVertexCount + kVerticesPerArrow));
    DrawVertex* out = sVertices.data() + sVertexCount;
    sVertexCount += kVerticesPerArrow;
    for (uint32_t i = 0; i < kVerticesPerArrow; ++i) {
        const VECTOR3& corner = arrow.corners[kTriangleCorners[i]];
        DrawVertex& v = out[i];
        v.x = corner.x;
        v.y = corner.y;
        v.z = corner.z;
        v.w = 0.0f;   // a world position
        v.colour = i < kFillVertices ? colour : outline;
        v.u = v.v = 0.0f;
        v.fog = fog;
        v.atlas[0] = v.atlas[1] = v.atlas[2] = v.atlas[3] = 0.0f;
    }
}

void SubmitArrows()
{
    const uint32_t first = uint32_t(gFrameVertices.size());
    gFrameVertices.insert(gFrameVertices.end(), sVertices.begin(), sVertices.begin() + sVertexCount);

    CameraUniforms camera;
    FillCameraUniforms(&camera, 0.0f);
    DrawBatch batch{};
    InitBatchDescription(batch);
    batch.firstVertex = first;
    batch.vertexCount = sVertexCount;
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
    sVertexCount = 0;
    for (ROUTE_ARROW& arrow : gRouteArrows) {
        const float routeDistance = sRouteDistance[size_t(arrow.segment)];
        if (routeDistance == kUnset) {
            // Not reached from the car: its target is 0 wherever it lies.
            arrow.fade -= arrow.fade * smoothing;
            continue;
        }
        const float g = routeDistance + arrow.distance;
        const float r = VectorLength(arrow.centre - car);
        const float target = RouteSmoothStep((g + 200.0f) / 300.0f) * 0.85f * RouteSmoothStep((6500.0f - g) / 1500.0f) *
                             RouteSmoothStep((6500.0f - r) / 1500.0f);
        arrow.fade += (target - arrow.fade) * smoothing;
        // The corner test's share is at most 1: without the rest the arrow stays unseen.
        const float seen = RouteProximityFade(r) * arrow.fade * RouteSmoothStep(g / 250.0f);
        if (!(seen >= 1.0f / 255.0f)) continue;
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
