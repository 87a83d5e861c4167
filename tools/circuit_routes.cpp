// Finish line, starting grids and route files of the generated circuits.
#include "circuit_routes.h"

#include <algorithm>
#include <cmath>

#include "ai/route_file_format.h"
#include "race/camera_node_file.h"
#include "platform/maths.h"

namespace content {
namespace {

constexpr float kSampleSpacing = 300;
constexpr float kGridFront = 250;      // the front row stands this far behind the line
constexpr int kCellsPerZone = 4;       // AI zone ids count about every 1200 units
// Trackside cameras: a station every 8 samples (about 2400 units), above and
// beyond the wall on the outside of the bend; its tracking segment runs along
// the road from 3 samples before it to 3 after.
constexpr int kCameraStationSpacing = 8;
constexpr int kCameraSegmentHalf = 3;
constexpr float kCameraSetback = 350;
constexpr float kCameraHeight = 420;
constexpr int32_t kCameraZoom = 600;         // x 1000: the lens closes in on a car that drives away
constexpr int32_t kCameraSegmentZoom = 450;
constexpr int32_t kCameraSegmentIdBase = 1000;

// A point of a closed polyline at arc length s (wrapped), given the
// cumulative lengths acc (acc[0] = 0, acc[n] = the whole loop).
Vec3 LoopPoint(const std::vector<Vec3>& pts, const std::vector<float>& acc, float s)
{
    const size_t n = pts.size();
    const float total = acc[n];
    s = std::fmod(s, total);
    if (s < 0) s += total;
    size_t j = size_t(std::upper_bound(acc.begin(), acc.end(), s) - acc.begin());
    j = std::min(std::max<size_t>(j, 1), n) - 1;
    const float seg = acc[j + 1] - acc[j];
    const float f = seg > 0 ? (s - acc[j]) / seg : 0;
    return pts[j] + (pts[(j + 1) % n] - pts[j]) * f;
}

// How far the points from s0 + sign * 250 to s0 + sign * 1950 stray sideways
// from the chord between the two ends: the width a straight grid there needs
// beyond its own.
float GridSpread(const std::vector<Vec3>& pts, const std::vector<float>& acc, float s0, float sign)
{
    const Vec3 a = LoopPoint(pts, acc, s0 + sign * 250), b = LoopPoint(pts, acc, s0 + sign * 1950);
    const Vec3 dir = Normalise(a - b);
    float lo = 0, hi = 0;
    for (int k = 0; k <= 17; ++k) {
        const Vec3 p = LoopPoint(pts, acc, s0 + sign * (250 + 100.0f * float(k)));
        const float d = (p.x - b.x) * -dir.z + (p.z - b.z) * dir.x;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return hi - lo;
}

// Nearest point of the sampled centreline: its distance from sample 0 and its
// signed offset to the right of the road.
struct RoadPosition {
    float along;
    float lateral;
};

RoadPosition LocateOnRoad(const std::vector<Sample>& S, Vec3 p)
{
    const size_t n = S.size();
    const float lap = CircuitLapLength(S);
    RoadPosition best{0, 0};
    float bestDist = 3.4e38f;
    for (size_t i = 0; i < n; ++i) {
        const Vec3 a = S[i].c, b = S[(i + 1) % n].c;
        const Vec3 ab{b.x - a.x, 0, b.z - a.z};
        const float len = Length(ab);
        if (len <= 0) continue;
        const Vec3 dir = ab * (1 / len);
        const float u = std::clamp((p.x - a.x) * dir.x + (p.z - a.z) * dir.z, 0.0f, len);
        const float lateral = (p.x - a.x) * dir.z - (p.z - a.z) * dir.x;   // right of dir is (dir.z, -dir.x)
        const Vec3 q = a + dir * u;
        const float dist = (p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z);
        if (dist < bestDist) {
            bestDist = dist;
            best.along = S[i].dist + u;
            if (best.along >= lap) best.along -= lap;
            best.lateral = lateral;
        }
    }
    return best;
}

// The centreline point at a distance from sample 0.
Vec3 RoadPoint(const std::vector<Sample>& S, float along)
{
    std::vector<Vec3> pts;
    std::vector<float> acc;
    for (const Sample& s : S) {
        pts.push_back(s.c);
        acc.push_back(s.dist);
    }
    acc.push_back(CircuitLapLength(S));
    return LoopPoint(pts, acc, along);
}

AI_ZONE_RECORD ZoneBox(int32_t id, const Sample& at, const Vec3* corners, int count)
{
    // Bounds of the cell's corners in the sample's own frame, with a little to
    // spare along the road and beyond the walls.
    float f0 = 3.4e38f, f1 = -3.4e38f, s0 = 3.4e38f, s1 = -3.4e38f;
    for (int k = 0; k < count; ++k) {
        const Vec3 d = corners[k] - at.c;
        const float f = Dot(d, at.t), s = Dot(d, at.s);
        f0 = std::min(f0, f); f1 = std::max(f1, f);
        s0 = std::min(s0, s); s1 = std::max(s1, s);
    }
    f0 -= 25; f1 += 25; s0 -= 60; s1 += 60;
    const Vec3 centre = at.c + at.t * ((f0 + f1) * 0.5f) + at.s * ((s0 + s1) * 0.5f);
    AI_ZONE_RECORD r{};
    r.id = id;
    r.centre[0] = centre.x; r.centre[1] = at.c.y - 200; r.centre[2] = centre.z;
    const Vec3 axes[3] = {at.t, {0, 1, 0}, at.s};
    for (int a = 0; a < 3; ++a) {
        r.axis[a][0] = axes[a].x; r.axis[a][1] = axes[a].y; r.axis[a][2] = axes[a].z;
    }
    r.halfSize[0] = (f1 - f0) * 0.5f;
    r.halfSize[1] = 600;
    r.halfSize[2] = (s1 - s0) * 0.5f;
    return r;
}

} // namespace

std::vector<Sample> ResampleCircuit(const std::vector<Vec3>& loop)
{
    const size_t dense = loop.size();
    std::vector<float> acc(dense + 1, 0);
    for (size_t i = 0; i < dense; ++i) acc[i + 1] = acc[i] + Length(loop[(i + 1) % dense] - loop[i]);
    const float total = acc[dense];

    // The finish line goes where a straight grid fits best on both sides of it.
    size_t lineIndex = 0;
    float bestSpread = 3.4e38f;
    for (size_t i = 0; i < dense; i += 4) {
        const float spread = std::max(GridSpread(loop, acc, acc[i], -1), GridSpread(loop, acc, acc[i], 1));
        if (spread < bestSpread) {
            bestSpread = spread;
            lineIndex = i;
        }
    }

    const int n = std::max(64, int(total / kSampleSpacing));
    std::vector<Sample> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[size_t(i)].c = LoopPoint(loop, acc, acc[lineIndex] + total * float(i) / float(n));
    float along = 0;
    for (int i = 0; i < n; ++i) {
        Sample& s = out[size_t(i)];
        s.dist = along;
        along += Length(out[size_t((i + 1) % n)].c - s.c);
        s.t = Normalise(out[size_t((i + 1) % n)].c - out[size_t((i + n - 1) % n)].c);
        s.s = {s.t.z, 0, -s.t.x};
    }
    return out;
}

float CircuitLapLength(const std::vector<Sample>& S)
{
    return S.back().dist + Length(S.front().c - S.back().c);
}

std::vector<Sample> ReverseCircuit(const std::vector<Sample>& S)
{
    const size_t n = S.size();
    const float lap = CircuitLapLength(S);
    std::vector<Sample> R(n);
    for (size_t m = 0; m < n; ++m) {
        const Sample& s = S[(n - m) % n];
        R[m].c = s.c;
        R[m].t = s.t * -1.0f;
        R[m].s = s.s * -1.0f;
        R[m].dist = m == 0 ? 0.0f : lap - s.dist;
    }
    return R;
}

Vec3 GridSlotPosition(Vec3 start, float headingTurns, int slot)
{
    const int row = slot / 3, col = slot % 3;
    const float x = 256.0f * float(col), z = -300.0f * float(row) - (col == 1 ? 40.0f : 0.0f);
    const float theta = -headingTurns * kTwoPi;
    const float c = std::cos(theta), s = std::sin(theta);
    return {start.x + x * c - z * s, start.y, start.z + x * s + z * c};
}

StartGrid PlaceStartGrid(const std::vector<Sample>& S)
{
    const float lap = CircuitLapLength(S);
    const float back = kGridFront + 300.0f * float((kGridSlots - 1) / 3) + 40.0f;
    const Vec3 front = RoadPoint(S, lap - kGridFront), rear = RoadPoint(S, lap - back);
    const Vec3 ahead = Normalise(front - rear);
    const Vec3 right{ahead.z, 0, -ahead.x};
    StartGrid g;
    g.heading = std::atan2(ahead.x, ahead.z) / kTwoPi;
    if (g.heading < 0) g.heading += 1;
    // Columns at -256, 0 and +256 from the centreline, then the whole grid
    // moved across so that it keeps the same room to both walls.
    g.pos = front + right * -256.0f;
    g.pos.y = front.y - 40;   // 40 above the road
    float lo = 3.4e38f, hi = -3.4e38f;
    for (int k = 0; k < kGridSlots; ++k) {
        const float lateral = LocateOnRoad(S, GridSlotPosition(g.pos, g.heading, k)).lateral;
        lo = std::min(lo, lateral);
        hi = std::max(hi, lateral);
    }
    g.pos = g.pos + right * (-(lo + hi) * 0.5f);
    g.depth = 0;
    for (int k = 0; k < kGridSlots; ++k)
        g.depth = std::max(g.depth, lap - LocateOnRoad(S, GridSlotPosition(g.pos, g.heading, k)).along);
    return g;
}

std::vector<float> RacingLine(const std::vector<Sample>& S)
{
    const int n = int(S.size());
    std::vector<float> line(size_t(n), 0.5f);
    for (int i = 0; i < n; ++i) {
        Vec3 t0 = S[size_t((i + n - 3) % n)].t, t1 = S[size_t((i + 3) % n)].t;
        float turn = Cross(t0, t1).y;   // > 0 bends one way, < 0 the other
        line[size_t(i)] = 0.5f + std::max(-0.3f, std::min(0.3f, turn * 1.5f));
    }
    for (int pass = 0; pass < 6; ++pass) {
        std::vector<float> sm(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            sm[size_t(i)] = (line[size_t((i + n - 1) % n)] + 2 * line[size_t(i)] + line[size_t((i + 1) % n)]) * 0.25f;
        line = sm;
    }
    return line;
}

void WriteCircuitCameraNodes(Output& out, const std::string& dir, const std::string& f, const std::vector<Sample>& S,
                             float halfSurface)
{
    const int n = int(S.size());
    auto at = [&](int i) -> const Sample& { return S[size_t(((i % n) + n) % n)]; };
    std::vector<CAMERA_NODE_RECORD> nodes;
    auto node = [&](int32_t kind, Vec3 p, int32_t zoom, int32_t link, int32_t dirMode, int32_t id) {
        CAMERA_NODE_RECORD r{};
        r.kind = kind;
        r.x = p.x; r.y = p.y; r.z = p.z;
        r.zoom = zoom;
        r.link = link;
        r.dirMode = dirMode;
        r.id = id;
        nodes.push_back(r);
    };
    for (int i = kCameraStationSpacing / 2, k = 0; i + kCameraStationSpacing / 2 <= n; i += kCameraStationSpacing, ++k) {
        // The outside of the bend: away from where the road before and after bends to.
        const Vec3 inward = (at(i - kCameraSegmentHalf).c + at(i + kCameraSegmentHalf).c) * 0.5f - at(i).c;
        const float bend = Dot(inward, at(i).s);
        const float side = std::fabs(bend) > 1.0f ? (bend > 0 ? -1.0f : 1.0f) : (k % 2 ? 1.0f : -1.0f);
        auto beside = [&](int j) {
            return at(j).c + at(j).s * (side * (halfSurface + kCameraSetback)) + Vec3{0, -kCameraHeight, 0};
        };
        node(CAMERA_NODE_KIND_CUT, beside(i), kCameraZoom, -1, CAMERA_NODE_DIR_RANDOM, k);
        const int32_t first = int32_t(nodes.size());
        node(0, beside(i - kCameraSegmentHalf), kCameraSegmentZoom, first + 1, CAMERA_NODE_DIR_FORWARD,
             kCameraSegmentIdBase + k);
        node(0, beside(i + kCameraSegmentHalf), kCameraSegmentZoom, first, CAMERA_NODE_DIR_FORWARD,
             kCameraSegmentIdBase + k);
    }
    ks::ByteWriter w;
    WriteCameraNodeFile(w, nodes);
    out.Bytes(dir + "/" + f + ".cam", w);
}

void WriteRouteFiles(Output& out, const std::string& dir, const std::string& f, const std::vector<Sample>& S,
                     const std::vector<float>& line, float halfRoad, float halfSurface, const StartGrid& grid)
{
    const int n = int(S.size());
    const float lap = CircuitLapLength(S);
    auto at = [&](int i) -> const Sample& { return S[size_t(((i % n) + n) % n)]; };

    // AI nodes: one cross-section of the tarmac per sample, edge A on the left.
    AI_NODE_FILE_DATA nodes;
    for (int i = 0; i < n; ++i) {
        AI_NODE_RECORD r{};
        const Vec3 A = S[size_t(i)].c + S[size_t(i)].s * -halfRoad, B = S[size_t(i)].c + S[size_t(i)].s * halfRoad;
        r.racingLine = line[size_t(i)];
        r.attackLine = 0.5f + (line[size_t(i)] - 0.5f) * 0.5f;
        r.prev[0] = (i + n - 1) % n; r.prev[1] = -1;
        r.next[0] = (i + 1) % n; r.next[1] = -1;
        r.edgeA[0] = A.x; r.edgeA[1] = A.y; r.edgeA[2] = A.z;
        r.edgeB[0] = B.x; r.edgeB[1] = B.y; r.edgeB[2] = B.z;
        nodes.nodes.push_back(r);
    }
    nodes.startNode = 0;
    ks::ByteWriter fan;
    WriteAiNodeFile(fan, nodes);
    out.Bytes(dir + "/" + f + ".fan", fan);

    // Position nodes on every second sample; the start node on the line.
    POSITION_NODE_FILE_DATA pan;
    pan.startNode = 0;
    pan.lapLength = lap;
    const int pn = n / 2;
    for (int k = 0; k < pn; ++k) {
        const Sample& s = S[size_t(2 * k)];
        POSITION_NODE_RECORD r{};
        r.pos[0] = s.c.x; r.pos[1] = s.c.y; r.pos[2] = s.c.z;
        r.remaining = k == 0 ? 0.0f : lap - s.dist;
        r.prev[0] = (k + pn - 1) % pn; r.next[0] = (k + 1) % pn;
        for (int j = 1; j < 4; ++j) r.prev[j] = r.next[j] = -1;
        pan.nodes.push_back(r);
    }
    ks::ByteWriter pw;
    WritePositionNodeFile(pw, pan);
    out.Bytes(dir + "/" + f + ".pan", pw);

    // AI zones: one box per sample around the road between the half-way
    // cross-sections to its neighbours, wall to wall. Ids count groups of four
    // boxes from the line; the last id takes every box from where the grid
    // begins, so that the whole grid lies in it.
    int lastZoneStart = n;
    while (lastZoneStart > 0 && at(lastZoneStart - 1).dist >= lap - grid.depth - 450) --lastZoneStart;
    lastZoneStart = lastZoneStart / kCellsPerZone * kCellsPerZone;
    std::vector<AI_ZONE_RECORD> zones;
    for (int i = 0; i < n; ++i) {
        Vec3 corners[6];
        int k = 0;
        for (float side : {-halfSurface, halfSurface}) {
            const Vec3 before = at(i - 1).c + at(i - 1).s * side, here = at(i).c + at(i).s * side,
                       after = at(i + 1).c + at(i + 1).s * side;
            corners[k++] = (before + here) * 0.5f;
            corners[k++] = here;
            corners[k++] = (here + after) * 0.5f;
        }
        const int id = (std::min(i, lastZoneStart)) / kCellsPerZone;
        zones.push_back(ZoneBox(id, S[size_t(i)], corners, 6));
    }
    ks::ByteWriter zw;
    WriteAiZoneFile(zw, zones);
    out.Bytes(dir + "/" + f + ".taz", zw);

    WriteCircuitCameraNodes(out, dir, f, S, halfSurface);
}

void WriteCircuitRoutes(Output& out, const std::string& f, const std::vector<Sample>& S, float halfRoad,
                        float halfSurface, StartGrid* forward, StartGrid* reversed)
{
    const std::string dir = "levels/" + f;
    const std::vector<Sample> R = ReverseCircuit(S);
    const std::vector<float> line = RacingLine(S);
    // The reversed line is the same line: A and B change places.
    const size_t n = S.size();
    std::vector<float> reversedLine(n);
    for (size_t m = 0; m < n; ++m) reversedLine[m] = 1.0f - line[(n - m) % n];

    *forward = PlaceStartGrid(S);
    *reversed = PlaceStartGrid(R);
    WriteRouteFiles(out, dir, f, S, line, halfRoad, halfSurface, *forward);
    WriteRouteFiles(out, dir + "/reversed", f, R, reversedLine, halfRoad, halfSurface, *reversed);
}

} // namespace content
