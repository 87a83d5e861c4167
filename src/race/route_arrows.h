// Route arrows: chevrons lying on the road along the racing line, ahead of
// the car of the view being drawn. The route is built once per race from the
// level's AI nodes: one cubic Bezier segment from every node's racing-line
// point to its next node's, sampled and pressed onto the ground; along the
// main route (from the AI start node, following the first next links) an
// arrow stands every 120 units, the first 60 units after the start node.
// Every frame each view tracks its car along the route and draws the arrows
// ahead of it, faded in and out by route distance and by distance from the
// car, in one triangle batch.
//
// The player's "route_arrows" and "route_arrow_color" settings switch them on
// and choose their colour; a split-screen race always shows them, in green.
// Main thread only; the geometry lives until the race state is reset.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/vector3.h"

// A point of a segment's curve pressed onto the ground, and the curve length
// from the segment's start to it.
struct ROUTE_SAMPLE {
    VECTOR3 position;
    float distance;
};

// One per AI node, in node order.
struct ROUTE_SEGMENT {
    VECTOR3 p0{}, p1{}, p2{}, p3{};     // control points: this node's line point to the next node's
    std::vector<ROUTE_SAMPLE> samples;  // t = 0 .. 1; none without a next node
    int32_t next = -1;                  // the following segment, -1 none
    int32_t prevOnRoute = -1;           // the segment before this one on the main route, -1 none
    float length = 0.0f;                // curve length (measured before the ground cast)
    uint8_t onRoute = 0;                // the segment belongs to the main route
};

constexpr int32_t ROUTE_ARROW_CORNERS = 12;

struct ROUTE_ARROW {
    int32_t segment;                    // the segment it lies on
    float distance;                     // from that segment's start along the curve
    VECTOR3 centre;
    VECTOR3 corners[ROUTE_ARROW_CORNERS];  // 0..5 the chevron, 6..11 its outline (scaled 1.18)
    float fade;                         // smoothed visibility 0..1
};

// The chevron: (side, forward) in world units around the centre, forward
// along the route, side to its right: tip, right wing, right tail, notch,
// left tail, left wing.
extern const float kRouteArrowShape[6][2];

constexpr float ROUTE_ARROW_SPACING = 120.0f;
constexpr float ROUTE_FIRST_ARROW = 60.0f;      // after the start node
constexpr float ROUTE_FAR_AHEAD = 7100.0f;      // the route distance walk stops here
// Arrow places along the main route at most: some 7.8 million units of road,
// far more than any level (the longest generated circuit has about 800).
constexpr int32_t ROUTE_MAX_ARROW_PLACES = 65536;
constexpr float ROUTE_FULL_SEARCH_JUMP = 900.0f;
constexpr float ROUTE_FADE_TIME = 0.12f;        // seconds of the fade's exponential smoothing
constexpr uint32_t ROUTE_VERTEX_ROOM = 3200;    // of the working vertex buffer before it grows
constexpr int32_t ROUTE_SPLIT_COLOUR = 2;       // Green, in split-screen races

extern std::vector<ROUTE_SEGMENT> gRouteSegments;
extern std::vector<ROUTE_ARROW> gRouteArrows;
extern std::vector<ROUTE_ARROW> gRouteArrowSnapshot;   // taken by the first TestRouteArrows of a race
extern bool gRouteBuilt;
extern int32_t gRouteCurrentSegment;   // the segment the tracked car is on, -1 unknown
extern VECTOR3 gRouteLastPoint;        // the point of the previous tracking call
extern int32_t gRouteArrowsDrawn;      // by the last DrawRouteArrows call
extern float gRouteNearestAhead;       // smallest forward distance of a drawn corner, 1e30 none

// Builds the segments and arrows from the AI nodes and sets gRouteBuilt.
// Links that do not point into the node array count as none.
void BuildRouteGeometry();
// ResetRouteArrows (race/race_services.h) empties all of it for the next race.
// The curve distance of the point of the segment's sample polyline nearest to
// `point`; its distance from `point` goes to *offset when given. With fewer
// than two samples (or a segment outside the list): 0 and 1e30.
float FindNearestOnRouteSegment(int32_t segment, const VECTOR3& point, float* offset);
// Moves gRouteCurrentSegment along the main route to follow `point` (a full
// search when it is unknown or the point jumped more than 900 units) and
// returns it.
int32_t UpdateRouteSegment(const VECTOR3& point);
// The verification checks; throws a runtime error naming the first that fails.
void TestRouteArrows();

// The pieces of the fades: v^2 (3 - 2v) of v held to 0..1, and one frame's
// step of the exponential fade towards `target` (dt in seconds; none below 0).
float RouteSmoothStep(float v);
float RouteFadeStep(float fade, float target, float dt);
// The proximity fade of an arrow `r` units from the car: 0 within 100, full
// from 500.
inline float RouteProximityFade(float r) { return RouteSmoothStep((r - 100.0f) / 400.0f); }
