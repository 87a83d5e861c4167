// Wave water (type 47): every vertex bobs on its own sine and the texture
// follows the bent normals.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "level/models.h"
#include "level/visiboxes.h"
#include "objects/object_frame.h"
#include "objects/water_surfaces.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"

// The row number also gives the texture page, 101 + row, so rows that name the same bitmap still
// load it into separate pages.
const WAVE_WATER_ROW WAVE_WATER_ROWS[WATER_SURFACE_ROWS] = {
    {57, 0x404040, 2.0f, "D:\\levels\\track_07\\water.bmp"},
    {68, 0xffffff, 2.0f, "D:\\levels\\track_08\\water.bmp"},
    {69, 0x606060, 0.2f, "D:\\levels\\track_08\\water.bmp"},
    {70, 0x606060, 0.2f, "D:\\levels\\track_08\\water.bmp"},
    {71, 0xffc0c0, 0.2f, "D:\\levels\\track_08\\water.bmp"},
    {72, 0xffc0c0, 0.2f, "D:\\levels\\track_08\\water.bmp"},
};

namespace {

constexpr uint32_t kRenderEnvCamera = 0x1, kRenderMirrored = 0x20;
constexpr float kTilt = 5.0f;   // texture shift per unit of normal

WAVE_WATER_DATA* WaveOf(WORLD_OBJECT* o) { return static_cast<WAVE_WATER_DATA*>(o->data); }
VECTOR3 Pos(const MODEL_VERTEX* v) { return {v->pos[0], v->pos[1], v->pos[2]}; }

} // namespace

// Takes the model first, since the size of the private block depends on its vertex count, and then
// edits its polygons in place. A bad row, a missing model or a failed allocation returns 0 before
// any polygon is changed.
int InitWaveWater(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    const int32_t row = ObjectRecordParam(record, 0);
    if (row < 0 || row >= WATER_SURFACE_ROWS) return 0;
    const WAVE_WATER_ROW& rowData = WAVE_WATER_ROWS[row];
    object->renderFlags &= ~(kRenderEnvCamera | kRenderMirrored);
    object->onFrame = UpdateWaveWater;
    object->onDraw = DrawWaveWater;
    object->onFree = FreeWaveWater;
    if (TakeObjectStockModel(object, rowData.stockModel) < 0) return 0;
    MODEL& m = gObjectModels[object->model].model;
    const int32_t n = m.vertexCount > 0 ? m.vertexCount : 0;
    // One block holds the header and the vertex records behind it, where WaveVertices finds them.
    // Four vertices take 16 + 4 x 20 = 96 bytes.
    object->data = std::calloc(1, sizeof(WAVE_WATER_DATA) + sizeof(WAVE_VERTEX) * size_t(n));
    if (!object->data) return 0;
    const int32_t page = WAVE_WATER_FIRST_PAGE + row;
    LoadTexturePage(rowData.texture, page);

    WAVE_WATER_DATA* d = WaveOf(object);
    d->vertexCount = n;
    d->amplitude = rowData.amplitude;
    WAVE_VERTEX* waves = WaveVertices(d);
    for (int32_t i = 0; i < n; ++i) {
        const MODEL_VERTEX& v = m.vertices[i];
        waves[i].restHeight = v.pos[1];
        waves[i].time = 0.0f;
        // All vertices start at rest height at time 0 and drift apart because their periods
        // differ.
        waves[i].period = ks::gPresentationRandom.Unit() * 2.0f + 1.0f;
        // Chosen so that the loaded normal gives exactly 0.5 in the update. A normal z of 0.1
        // gives a base of 0, and a bend to 0.12 then moves the texture to 0.6. U follows the
        // normal's z and V its x.
        waves[i].uBase = 0.5f - kTilt * v.normal[2];
        waves[i].vBase = 0.5f - kTilt * v.normal[0];
    }
    const VECTOR3 at = object->body.pos;
    // The model box is only moved to the object's position, not turned, and the mask is not
    // computed again later.
    const float box[6] = {m.xmin + at.x, m.xmax + at.x, m.ymin + at.y, m.ymax + at.y, m.zmin + at.z, m.zmax + at.z};
    d->zoneMask = GetVisiboxMask(box);

    m.texturedQuads = 0;
    // The counts have to agree with the flags set below: every polygon becomes a textured
    // triangle, so only its first three corners are used from here on.
    m.texturedTris = m.polyCount;
    m.plainQuads = m.plainTris = 0;
    for (int32_t i = 0; i < m.polyCount; ++i) {
        m.polys[i].flags = WATER_SURFACE_POLY_FLAGS;
        m.polys[i].texture = int16_t(page);
        for (int k = 0; k < 3; ++k) m.colours[i][k] = rowData.colour;
    }
    gWorldRevision++;
    // Undone by FreeWaveWater.
    SetDynamicModel(&m, true);
    SetObjectNoCollision(object);
    return 1;
}

// The order of the passes matters: all heights move first, then the face normals are summed from
// the new positions, then they are averaged into texture coordinates, and the polygons copy these
// last.
void UpdateWaveWater(WORLD_OBJECT* object)
{
    // Time does not advance while the water is not drawn, so the waves go on from where they
    // stopped, without a jump.
    if (!IsObjectDrawn(object) || object->model < 0) return;
    WAVE_WATER_DATA* d = WaveOf(object);
    MODEL& m = gObjectModels[object->model].model;
    WAVE_VERTEX* waves = WaveVertices(d);
    // Keeps the loops inside both the private block and the model if their counts differ.
    const int32_t n = std::min<int32_t>(d->vertexCount, m.vertexCount);
    for (int32_t i = 0; i < n; ++i) {
        WAVE_VERTEX& w = waves[i];
        MODEL_VERTEX& v = m.vertices[i];
        // The loop below takes off whole periods and keeps the remainder, so the phase stays
        // continuous even when a frame lasts longer than a period.
        w.time += gFrameDt;
        while (w.time >= w.period) w.time -= w.period;
        // With amplitude 2 and a quarter of the period gone the sine is 1 and y grows by 2, which
        // is downward.
        v.pos[1] = w.restHeight + d->amplitude * std::sin(w.time / w.period * kTwoPi);
        v.spare = 0;   // the face counter; a normal is cleared by its first face
    }
    for (int32_t i = 0; i < m.polyCount; ++i) {
        MODEL_POLY& p = m.polys[i];
        const VECTOR3 a = Pos(p.v[0]), b = Pos(p.v[1]), c = Pos(p.v[2]);
        const VECTOR3 cross = CrossProduct(c - a, b - a);
        const float length = VectorLength(cross);
        // Written as a negation so that a length that is not a number is skipped too.
        if (!(length > 0.0f)) continue;   // a degenerate triangle bends nothing
        // Brought to unit length so that large and small triangles weigh the same in a vertex's
        // average.
        const VECTOR3 face = cross * (1.0f / length);
        for (int k = 0; k < 3; ++k) {
            if (p.v[k]->spare == 0) p.v[k]->normal[0] = p.v[k]->normal[1] = p.v[k]->normal[2] = 0.0f;
            p.v[k]->normal[0] += face.x;
            p.v[k]->normal[1] += face.y;
            p.v[k]->normal[2] += face.z;
            p.v[k]->spare++;
        }
    }
    // The mean is not stretched back to unit length: two faces at a right angle leave about 0.71.
    for (int32_t i = 0; i < n; ++i) {
        MODEL_VERTEX& v = m.vertices[i];
        // A vertex no face uses keeps the unit normal it had.
        if (v.spare > 0)
            for (float& c : v.normal) c /= float(v.spare);
        v.envU = kTilt * v.normal[2] + waves[i].uBase;
        v.envV = kTilt * v.normal[0] + waves[i].vBase;
    }
    for (int32_t i = 0; i < m.polyCount; ++i) {
        MODEL_POLY& p = m.polys[i];
        for (int k = 0; k < 3; ++k) {
            // Triangles that share a vertex get the same coordinates there, so the texture runs on
            // across their edge.
            p.uv[k][0] = p.v[k]->envU;
            p.uv[k][1] = p.v[k]->envV;
        }
    }
}

// Does nothing for an object that has no private block or no model.
void FreeWaveWater(WORLD_OBJECT* object)
{
    if (object->data && object->model >= 0) SetDynamicModel(&gObjectModels[object->model].model, false);
}

void DrawWaveWater(WORLD_OBJECT* object)
{
    // One bit in common is enough to hide the water.
    if (WaveOf(object)->zoneMask & gCameraVisiboxMask) return;
    DrawObjectModel(object);
}
