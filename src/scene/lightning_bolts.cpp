// Lightning bolts and arcs: ribbons of additive screen quads in the effect list.
#include "scene/lightning_bolts.h"

#include <cmath>

#include "platform/maths.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/effect_polys.h"
#include "scene/view_state.h"

VECTOR3 gBoltJitter[BOLT_JITTER_COUNT];
int32_t gBoltJitterStart = 0;
float gArcWaveDivisor = 12.0f;

namespace {

constexpr uint32_t kNoTick = 0xFFFFFFFFu;
uint32_t sLastJitterTick = kNoTick;   // gWallTimeMs / 20 when gBoltJitterStart was drawn
uint32_t sLastWaveTick = kNoTick;     // gWallTimeMs / 500 when gArcWaveDivisor was drawn

constexpr int32_t kRibbonPage = 85;
constexpr float kRibbonDepthBias = -128.0f;

// What both writers share: the segments, the sideways direction of the wave,
// its amplitude and the projected points with their screen normals.
struct RIBBON {
    int n;                    // segments (1..64); n + 1 points
    float span;               // |to - from|
    VECTOR3 step;             // (to - from) / n
    VECTOR3 side;             // the view's up row without its part along the ribbon, unit or zero
    float time;               // gWallTimeMs as a float
    float amplitude;          // sin(t / 300) + 3
    int jitter;               // jitter entry of the first point
    SCREEN_POINT points[LIGHTNING_MAX_SEGMENTS + 1];
    float a[LIGHTNING_MAX_SEGMENTS];   // screen normal of each segment: (b, a) is its offset
    float b[LIGHTNING_MAX_SEGMENTS];
};

// Steps 1..4 of both writers: the segment count, the jitter tick, the
// sideways direction and the amplitude. False when the span is too short for
// one segment (nothing is drawn, nothing is drawn from the random stream).
bool BeginRibbon(const VECTOR3& from, const VECTOR3& to, RIBBON* r)
{
    const VECTOR3 d = to - from;
    r->span = VectorLength(d);
    float segments = r->span / 8.0f;
    if (!(segments > 0.5f)) return false;   // 0.5 rounds to 0; also a span that is not a number
    if (segments > float(LIGHTNING_MAX_SEGMENTS)) segments = float(LIGHTNING_MAX_SEGMENTS);
    r->n = int(std::nearbyint(segments));   // halves to the even neighbour

    const uint32_t tick = gWallTimeMs / 20u;
    if (tick != sLastJitterTick) {
        sLastJitterTick = tick;
        gBoltJitterStart = ks::gPresentationRandom.Next() % BOLT_JITTER_COUNT;
    }
    r->jitter = gBoltJitterStart;

    const float n = float(r->n);
    r->step = {d.x / n, d.y / n, d.z / n};
    // A ribbon along the view's up row has no sideways direction: it gets no
    // wave instead of a direction that is not a number.
    const VECTOR3 up = MatrixRow(gViewCameraMatrix, 1);
    const VECTOR3 across = CrossProduct(CrossProduct(r->step, up), r->step);
    r->side = {0.0f, 0.0f, 0.0f};
    if (VectorLength(across) > 0.0f) {
        const VECTOR3 unit = NormalizeVector(across);
        if (std::isfinite(unit.x) && std::isfinite(unit.y) && std::isfinite(unit.z)) r->side = unit;
    }
    r->time = float(gWallTimeMs);
    r->amplitude = std::sin(r->time / 300.0f) + 3.0f;
    return true;
}

int NextJitter(int i) { return (i + 1) % BOLT_JITTER_COUNT; }

void ProjectRibbonPoint(const VECTOR3& q, SCREEN_POINT* out)
{
    ProjectToScreenWithView(&gViewMatrix, &gViewTranslation, &q, out, 0.0f);
}

// The screen normal of every segment, 4 units wide at the segment's start. A
// segment whose ends project to the same place gets none.
void SegmentNormals(RIBBON* r)
{
    const float s = gFocalLength;
    for (int k = 0; k < r->n; ++k) {
        const SCREEN_POINT& p = r->points[k];
        const SCREEN_POINT& q = r->points[k + 1];
        const float dx = q.x - p.x, dy = q.y - p.y;
        const float l = std::sqrt(dx * dx + dy * dy);
        if (!(l > 0.0f) || !std::isfinite(l)) {
            r->a[k] = r->b[k] = 0.0f;
            continue;
        }
        r->a[k] = dx * (4.0f / l) * p.rhw * s * gViewScale.x;
        r->b[k] = -dy * (4.0f / l) * p.rhw * s * gViewScale.y;
    }
}

struct OFFSET {
    float x, y;
};

// The offset across the ribbon where segment k meets segment k + 1: the two
// normals averaged and scaled to `thickness` at point k + 1. None at a hairpin
// whose normals cancel.
OFFSET JointOffset(const RIBBON& r, int k, float thickness)
{
    const float sa = r.a[k] + r.a[k + 1], sb = r.b[k] + r.b[k + 1];
    const float length = std::sqrt(sa * sa + sb * sb);
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f};
    const float w = r.points[k + 1].rhw, s = gFocalLength;
    return {thickness / length * w * s * gViewScale.x * sb, thickness / length * w * s * gViewScale.y * sa};
}

// Queues the ribbon's quads. Bolts have blunt ends (0.75 of the end segment's
// normal) and fade from black at both ends; arcs close to a point at both ends.
void EmitRibbon(const RIBBON& r, bool bolt, float thickness, uint32_t colour, float uBase)
{
    const float u0 = uBase / 256.0f, u1 = (uBase + (bolt ? 6.0f : 7.0f)) / 256.0f;
    const float v0 = 33.0f / 256.0f, v1 = 47.0f / 256.0f;
    OFFSET start = bolt ? OFFSET{0.75f * r.b[0], 0.75f * r.a[0]} : OFFSET{0.0f, 0.0f};
    for (int k = 0; k < r.n; ++k) {
        if (gEffectPolyCount >= EFFECT_POLY_LIMIT) return;
        const bool last = k == r.n - 1;
        OFFSET end{0.0f, 0.0f};
        if (!last) end = JointOffset(r, k, thickness);
        else if (bolt) end = {0.75f * r.b[k], 0.75f * r.a[k]};

        EFFECT_POLY& poly = gEffectPolys[gEffectPolyCount++];
        poly.vertexCount = 4;
        poly.texturePage = kRibbonPage;
        poly.fogFlag = 0;
        poly.effectMode = EFFECT_ADDITIVE;
        poly.depthBias = kRibbonDepthBias;
        poly.next = nullptr;
        const SCREEN_POINT& p = r.points[k];
        const SCREEN_POINT& q = r.points[k + 1];
        const struct {
            const SCREEN_POINT* at;
            OFFSET offset;
            float sign, u, v;
        } corners[4] = {{&p, start, -1.0f, u0, v0}, {&q, end, -1.0f, u1, v0}, {&q, end, 1.0f, u1, v1},
                        {&p, start, 1.0f, u0, v1}};
        uint32_t startColour = colour, endColour = colour;
        if (bolt && k == 0) startColour = 0;
        else if (bolt && last) endColour = 0;
        for (int c = 0; c < 4; ++c) {
            DrawVertex& v = poly.vertices[c];
            v = DrawVertex{};
            v.x = corners[c].at->x + corners[c].sign * corners[c].offset.x;
            v.y = corners[c].at->y + corners[c].sign * corners[c].offset.y;
            v.z = corners[c].at->depth;
            v.w = corners[c].at->rhw;
            v.colour = (c == 0 || c == 3) ? startColour : endColour;
            v.u = corners[c].u;
            v.v = corners[c].v;
        }
        start = end;
    }
}

} // namespace

void FillBoltJitter()
{
    for (VECTOR3& j : gBoltJitter) {
        j.x = ks::gPresentationRandom.Unit() * 4.0f - 2.0f;
        j.y = ks::gPresentationRandom.Unit() * 4.0f - 2.0f;
        j.z = ks::gPresentationRandom.Unit() * 4.0f - 2.0f;
    }
}

void ResetLightningTicks()
{
    sLastJitterTick = kNoTick;
    sLastWaveTick = kNoTick;
}

void AddLightningBolt(const VECTOR3* from, const VECTOR3* to, const VECTOR3* fromBend, const VECTOR3* toBend,
                      int32_t style)
{
    RIBBON r;
    if (!BeginRibbon(*from, *to, &r)) return;
    const VECTOR3 shift = r.side * std::sin(r.time / 100.0f) * r.amplitude;

    // One bolt in eight is a wide, strongly shaken one.
    ks::RandomStream& random = ks::gPresentationRandom;
    const bool wide = (random.Next() & 7) == 0;
    const float gain = wide ? random.Unit() * 2.0f + 3.0f : random.Unit() * 4.0f + 6.0f;

    const VECTOR3 p0 = *from, p1 = *from + *fromBend, p2 = *to + *toBend, p3 = *to;
    const float dt = 1.0f / float(r.n);
    float f = 0.0f;
    int jitter = r.jitter;
    for (int k = 0; k <= r.n; ++k) {
        const float g = 1.0f - f;
        const VECTOR3 curve = p0 * (g * g * g) + p1 * (3.0f * g * g * f) + p2 * (3.0f * g * f * f) + p3 * (f * f * f);
        const VECTOR3 point = curve + gBoltJitter[jitter] * gain + shift;
        ProjectRibbonPoint(point, &r.points[k]);
        jitter = NextJitter(jitter);
        f += dt;
    }
    SegmentNormals(&r);

    const uint32_t grey = uint32_t(random.Next() & 0xE0) | 0x1Fu;
    const float thickness = wide ? random.Unit() * 5.0f + 10.0f : random.Unit() * 4.0f + 2.0f;
    EmitRibbon(r, true, thickness, grey | grey << 8 | grey << 16, style == 0 ? 216.0f : 209.0f);
}

void AddLightningArc(const VECTOR3* from, const VECTOR3* to)
{
    RIBBON r;
    if (!BeginRibbon(*from, *to, &r)) return;
    const uint32_t tick = gWallTimeMs / 500u;
    if (tick != sLastWaveTick) {
        sLastWaveTick = tick;
        gArcWaveDivisor = ks::gPresentationRandom.Unit() * 6.0f + 9.0f;
    }

    float phase = r.time / 100.0f;
    const float phaseStep = (r.span / float(r.n)) / gArcWaveDivisor;
    VECTOR3 along = *from;
    int jitter = r.jitter;
    for (int k = 0; k <= r.n; ++k) {
        const VECTOR3 point = along + gBoltJitter[jitter] + r.side * std::sin(phase) * r.amplitude;
        ProjectRibbonPoint(point, &r.points[k]);
        along = along + r.step;
        jitter = NextJitter(jitter);
        phase += phaseStep;
    }
    SegmentNormals(&r);
    EmitRibbon(r, false, 4.0f, 0xFFFFFFu, 216.0f);
}
