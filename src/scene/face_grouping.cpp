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
    for (uint32_t k = 0; k < batch.vertexCount && !e.whole; ++k) {
        const DrawVertex& v = vertices[k];
        if (v.w > 0.0f) {
            e.Add(v.x, v.y);
            continue;
        }
        if (v.w < 0.0f || !c) return kWhole;   // model space, or nothing to project with
        const float ex = c->rowX[0] * v.x + c->rowX[1] * v.y + c->rowX[2] * v.z + c->rowX[3];
        const float ey = c->rowY[0] * v.x + c->rowY[1] * v.y + c->rowY[2] * v.z + c->rowY[3];
        const float ez = c->rowZ[0] * v.x + c->rowZ[1] * v.y + c->rowZ[2] * v.z + c->rowZ[3];
        if (!(ez > kNearestEyeDepth)) return kWhole;   // clipped against the eye: may reach anywhere
        e.Add(ex / ez + c->projection[0], ey / ez + c->projection[1]);
    }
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

constexpr int kGridColumns = int(640.0f / FACE_GROUP_CELL), kGridRows = int(480.0f / FACE_GROUP_CELL);

struct CELL_RANGE {
    int x0, y0, x1, y1;
};

int CellOf(float v, int cells)
{
    const float c = std::floor(v / FACE_GROUP_CELL);
    return c < 0.0f ? 0 : c >= float(cells) ? cells - 1 : int(c);
}

// The grid cells a rectangle grown by `grow` touches; one beyond the canvas
// takes the cells at its edge.
CELL_RANGE CellsOf(const FACE_EXTENT& e, float grow)
{
    return {CellOf(e.x0 - grow, kGridColumns), CellOf(e.y0 - grow, kGridRows), CellOf(e.x1 + grow, kGridColumns),
            CellOf(e.y1 + grow, kGridRows)};
}

} // namespace

size_t GroupFacesByState(const std::vector<DrawBatch>& faces, const std::vector<FACE_EXTENT>& extents,
                         const std::vector<uint8_t>& movable, float margin, std::vector<uint32_t>& order)
{
    struct GROUP {
        uint32_t head, tail;
        bool joinable;
    };
    constexpr uint32_t kEnd = UINT32_MAX;
    // Per grid cell, one more than the latest group holding a face that
    // touches the cell (0: none); a face that may cover anything counts for
    // every cell.
    static std::vector<uint32_t> cellGroup;
    static std::vector<GROUP> groups;
    static std::vector<uint32_t> next;
    cellGroup.assign(size_t(kGridColumns) * kGridRows, 0);
    uint32_t wholeGroup = 0, latestMark = 0;
    groups.clear();
    next.assign(faces.size(), kEnd);
    for (uint32_t i = 0; i < uint32_t(faces.size()); ++i) {
        const FACE_EXTENT& extent = extents[i];
        // The face is drawn after every earlier face near it: in the latest
        // group holding one, or later.
        uint32_t first = wholeGroup;
        if (extent.whole) {
            first = latestMark;
        } else {
            const CELL_RANGE r = CellsOf(extent, margin);
            for (int y = r.y0; y <= r.y1; ++y)
                for (int x = r.x0; x <= r.x1; ++x) first = std::max(first, cellGroup[size_t(y) * kGridColumns + x]);
        }
        if (first > 0) --first;   // the group itself
        size_t target = groups.size();
        if (movable[i]) {
            const size_t lowest = std::max<size_t>(first, groups.size() > FACE_GROUP_LOOK_BACK
                                                              ? groups.size() - FACE_GROUP_LOOK_BACK : 0);
            for (size_t g = groups.size(); g-- > lowest;) {
                if (groups[g].joinable && SameFaceState(faces[groups[g].head], faces[i])) {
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
        latestMark = std::max(latestMark, mark);
        if (extent.whole) {
            wholeGroup = std::max(wholeGroup, mark);
        } else {
            const CELL_RANGE r = CellsOf(extent, 0.0f);
            for (int y = r.y0; y <= r.y1; ++y)
                for (int x = r.x0; x <= r.x1; ++x) {
                    uint32_t& cell = cellGroup[size_t(y) * kGridColumns + x];
                    cell = std::max(cell, mark);
                }
        }
    }
    order.clear();
    for (const GROUP& group : groups)
        for (uint32_t i = group.head; i != kEnd; i = next[i]) order.push_back(i);
    return groups.size();
}
