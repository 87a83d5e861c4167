#include "scene/face_grouping.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr FACE_EXTENT kWhole{0.0f, 0.0f, 0.0f, 0.0f, true};
constexpr float kNearestEyeDepth = 1e-4f;
constexpr float kCanvasNudge = 1.0f / 64.0f;   // the shaders' canvas nudge, up and left

struct EXTENT_BUILDER {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool whole = false;

    void Add(float x, float y)
    {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            whole = true;
            return;
        }
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    FACE_EXTENT Get() const { return whole || !(x0 <= x1) ? kWhole : FACE_EXTENT{x0, y0, x1, y1, false}; }
};

// A model-space position in world space as the shaders place it: scaled,
// through the model rows, and below a floor mirror reflected in its height.
// False for the deformed models (dents, ripples, positions of their own) and
// the models drawn with the reflection camera.
bool ModelToWorld(const ks::VulkanModelParams* params, float p[3])
{
    if (!params) return false;
    const float* m = params->data;
    const float deformation = m[44];
    if (m[MODEL_PARAMS_MODE_WORD] == MODEL_PARAMS_MODE_REFLECTION || deformation == 1.0f || deformation == 2.0f ||
        deformation == 3.0f)
        return false;
    const float s[3] = {p[0] * m[34], p[1] * m[34], p[2] * m[34]};
    for (int r = 0; r < 3; ++r) p[r] = m[4 * r] * s[0] + m[4 * r + 1] * s[1] + m[4 * r + 2] * s[2] + m[4 * r + 3];
    if (m[39] < 0.0f) p[1] = 2.0f * m[36] - p[1];
    return true;
}

} // namespace

FACE_EXTENT GetFaceExtent(const DrawBatch& batch, const DrawVertex* vertices)
{
    if (!vertices || batch.vertexCount == 0 || batch.geometry != 0 || batch.drawPacket != 0 ||
        batch.retainedDraw != 0)
        return kWhole;
    EXTENT_BUILDER e;
    const ks::VulkanModelParams* params = batch.parameters;
    if (params && params->data[MODEL_PARAMS_MODE_WORD] == MODEL_PARAMS_MODE_CANVAS) {
        const float sx = params->data[2], sy = params->data[3];
        for (uint32_t k = 0; k < batch.vertexCount && !e.whole; ++k) {
            const DrawVertex& v = vertices[k];
            if (v.w < 0.0f) return kWhole;
            e.Add(320.0f + (v.x + 0.5f - 320.0f) * sx - kCanvasNudge, 240.0f + (v.y + 0.5f - 240.0f) * sy - kCanvasNudge);
        }
        return e.Get();
    }
    const CameraUniforms* c = batch.camera;
    // Eye-space corners in front of half the near distance are projected;
    // triangles reaching behind it are cut there, which keeps all of the part
    // the back-end's near plane leaves.
    const float k = c ? c->projection[2] : 0.0f, d = c ? c->projection[3] : 0.0f;
    const float cut = k > 0.0f && d > 0.0f ? 0.5f * d / k : 0.0f;
    auto project = [&](float ex, float ey, float ez) { e.Add(ex / ez + c->projection[0], ey / ez + c->projection[1]); };
    for (uint32_t t = 0; t + 3 <= batch.vertexCount && !e.whole; t += 3) {
        float eye[3][3];
        int behind = 0;
        for (int j = 0; j < 3; ++j) {
            const DrawVertex& v = vertices[t + uint32_t(j)];
            if (v.w > 0.0f) {
                e.Add(v.x, v.y);
                eye[j][2] = INFINITY;
                continue;
            }
            if (!c || !(cut > kNearestEyeDepth)) return kWhole;   // nothing to project with
            float p[3] = {v.x, v.y, v.z};
            if (v.w < 0.0f && !ModelToWorld(params, p)) return kWhole;
            eye[j][0] = c->rowX[0] * p[0] + c->rowX[1] * p[1] + c->rowX[2] * p[2] + c->rowX[3];
            eye[j][1] = c->rowY[0] * p[0] + c->rowY[1] * p[1] + c->rowY[2] * p[2] + c->rowY[3];
            eye[j][2] = c->rowZ[0] * p[0] + c->rowZ[1] * p[1] + c->rowZ[2] * p[2] + c->rowZ[3];
            if (!std::isfinite(eye[j][0]) || !std::isfinite(eye[j][1]) || !std::isfinite(eye[j][2])) return kWhole;
            behind += eye[j][2] < cut;
        }
        for (int j = 0; j < 3; ++j) {
            const float* a = eye[j];
            if (a[2] == INFINITY) continue;   // projected already
            if (a[2] >= cut) project(a[0], a[1], a[2]);
            if (behind == 0) continue;
            // Where the edges to the other corners cross the cut.
            for (int o = j + 1; o < 3; ++o) {
                const float* b = eye[o];
                if (b[2] == INFINITY || (a[2] >= cut) == (b[2] >= cut)) continue;
                const float f = (cut - a[2]) / (b[2] - a[2]);
                project(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, cut);
            }
        }
    }
    if (batch.vertexCount % 3 != 0) return kWhole;
    return e.Get();
}

bool SameFaceState(const DrawBatch& a, const DrawBatch& b)
{
    return a.drawPacket == 0 && b.drawPacket == 0 && a.clear == 0 && b.clear == 0 && a.geometry == b.geometry &&
           a.texture == b.texture && a.blendMode == b.blendMode && a.depthTest == b.depthTest &&
           a.depthWrite == b.depthWrite && a.useVertexAlpha == b.useVertexAlpha && a.cullMode == b.cullMode &&
           a.repeatUv == b.repeatUv && a.camera == b.camera && a.parameters == b.parameters &&
           a.alphaReference == b.alphaReference;
}

namespace {

// Two grids over the canvas: fine cells of FACE_GROUP_CELL units for small
// faces, coarse ones eight times as wide for every face.
constexpr int kCoarse = 8;
constexpr int kFineColumns = int(640.0f / FACE_GROUP_CELL), kFineRows = int(480.0f / FACE_GROUP_CELL);
constexpr int kCoarseColumns = kFineColumns / kCoarse, kCoarseRows = kFineRows / kCoarse;
constexpr int kSmallSpan = 8;   // a small face's fine cells, at most, across and down

struct CELL_RANGE {
    int x0, y0, x1, y1;

    CELL_RANGE Coarse() const { return {x0 / kCoarse, y0 / kCoarse, x1 / kCoarse, y1 / kCoarse}; }
};

int CellOf(float v, int cells)
{
    const float c = v * (1.0f / FACE_GROUP_CELL);
    return c < 1.0f ? 0 : c >= float(cells) ? cells - 1 : int(c);   // int() is floor from 1 on
}

// The fine cells a rectangle grown by `grow` touches; one beyond the canvas
// takes the cells at its edge.
CELL_RANGE CellsOf(const FACE_EXTENT& e, float grow)
{
    return {CellOf(e.x0 - grow, kFineColumns), CellOf(e.y0 - grow, kFineRows), CellOf(e.x1 + grow, kFineColumns),
            CellOf(e.y1 + grow, kFineRows)};
}

bool Small(const CELL_RANGE& r) { return r.x1 - r.x0 < kSmallSpan && r.y1 - r.y0 < kSmallSpan; }

// Per cell, one more than the latest group holding a face that touches it (0: none).
struct CELL_GRID {
    std::vector<uint32_t> cells;
    int columns;

    uint32_t Latest(const CELL_RANGE& r, uint32_t from) const
    {
        for (int y = r.y0; y <= r.y1; ++y) {
            const uint32_t* row = cells.data() + size_t(y) * size_t(columns);
            for (int x = r.x0; x <= r.x1; ++x) from = std::max(from, row[x]);
        }
        return from;
    }
    void Mark(const CELL_RANGE& r, uint32_t mark)
    {
        for (int y = r.y0; y <= r.y1; ++y) {
            uint32_t* row = cells.data() + size_t(y) * size_t(columns);
            for (int x = r.x0; x <= r.x1; ++x) row[x] = std::max(row[x], mark);
        }
    }
};

} // namespace

bool FacesCommute(const DrawBatch& a, const DrawBatch& b)
{
    auto adds = [](const DrawBatch& f) {
        return f.blendMode == BLEND_MODE_ADDITIVE && f.depthWrite == 0 && f.clear == 0 && f.drawPacket == 0;
    };
    return adds(a) && adds(b);
}

namespace {

// The latest groups near a face, as one more than the group number (0: none):
// of every face, and of the faces that do not commute with additive ones.
struct FACE_MARKS {
    CELL_GRID fine{{}, kFineColumns}, coarseLarge{{}, kCoarseColumns}, coarseAll{{}, kCoarseColumns};
    uint32_t wholeGroup = 0, latestMark = 0;

    void Reset()
    {
        fine.cells.assign(size_t(kFineColumns) * kFineRows, 0);
        coarseLarge.cells.assign(size_t(kCoarseColumns) * kCoarseRows, 0);
        coarseAll.cells.assign(size_t(kCoarseColumns) * kCoarseRows, 0);
        wholeGroup = latestMark = 0;
    }
    // One more than the latest group holding a face near `extent`.
    uint32_t Latest(const FACE_EXTENT& extent, float margin) const
    {
        if (extent.whole) return latestMark;
        const CELL_RANGE reach = CellsOf(extent, margin);
        if (Small(reach)) return coarseLarge.Latest(reach.Coarse(), fine.Latest(reach, wholeGroup));
        return coarseAll.Latest(reach.Coarse(), wholeGroup);
    }
    void Mark(const FACE_EXTENT& extent, uint32_t mark)
    {
        latestMark = std::max(latestMark, mark);
        if (extent.whole) {
            wholeGroup = std::max(wholeGroup, mark);
            return;
        }
        const CELL_RANGE cells = CellsOf(extent, 0.0f);
        if (Small(cells)) fine.Mark(cells, mark);
        else coarseLarge.Mark(cells.Coarse(), mark);
        coarseAll.Mark(cells.Coarse(), mark);
    }
};

} // namespace

size_t GroupFacesByState(const std::vector<const DrawBatch*>& faces, const std::vector<FACE_EXTENT>& extents,
                         const std::vector<uint8_t>& movable, float margin, std::vector<uint32_t>& order)
{
    struct GROUP {
        uint32_t head, tail;
        bool joinable;
    };
    constexpr uint32_t kEnd = UINT32_MAX;
    // every: all faces; barriers: the faces that do not commute with the
    // additive ones, which an additive face may not pass where they are near.
    static FACE_MARKS every, barriers;
    static std::vector<GROUP> groups;
    static std::vector<uint32_t> next;
    every.Reset();
    barriers.Reset();
    groups.clear();
    next.assign(faces.size(), kEnd);
    for (uint32_t i = 0; i < uint32_t(faces.size()); ++i) {
        const FACE_EXTENT& extent = extents[i];
        const bool additive = FacesCommute(*faces[i], *faces[i]);
        // The face is drawn after every earlier face near it that it does not
        // commute with: in the latest group holding one, or later.
        uint32_t first = (additive ? barriers : every).Latest(extent, margin);
        if (first > 0) --first;   // the group itself
        size_t target = groups.size();
        if (movable[i]) {
            const size_t lowest = std::max<size_t>(first, groups.size() > FACE_GROUP_LOOK_BACK
                                                              ? groups.size() - FACE_GROUP_LOOK_BACK : 0);
            for (size_t g = groups.size(); g-- > lowest;) {
                if (groups[g].joinable && SameFaceState(*faces[groups[g].head], *faces[i])) {
                    target = g;
                    break;
                }
            }
        }
        if (target == groups.size()) {
            groups.push_back({i, i, movable[i] != 0});
        } else {
            next[groups[target].tail] = i;
            groups[target].tail = i;
        }
        const uint32_t mark = uint32_t(target) + 1;
        every.Mark(extent, mark);
        if (!additive) barriers.Mark(extent, mark);
    }
    order.clear();
    for (const GROUP& group : groups)
        for (uint32_t i = group.head; i != kEnd; i = next[i]) order.push_back(i);
    return groups.size();
}
