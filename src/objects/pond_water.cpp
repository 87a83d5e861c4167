/*
 * Animates a pond by rewriting the vertices and polygons of its shared model in place.
 * InitPondWater stores each vertex's resting height and a random period in a WATER_MESH.
 * WaterFrame then works in passes that must keep their order: move the vertices and clear their
 * normals, add up face normals, average them into environment co-ordinates and alpha, and copy
 * those to the polygon corners. The vertex field spare carries two things in turn, first the
 * number of faces met and then the alpha.
 */
#include "objects/pond_water.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "level/models.h"
#include "objects/object_frame.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "platform/random.h"
#include "scene/texture_pages.h"

namespace {

constexpr int32_t kPondModel = 20;
constexpr float kAmplitude = 5.0f;
constexpr uint16_t kSeeThroughTriangle = 4;
constexpr float kEnvScale = 6.0f;
constexpr float kAlphaScale = 11000.0f, kAlphaBase = 192.0f;

VECTOR3 VertexPos(const MODEL_VERTEX* v) { return {v->pos[0], v->pos[1], v->pos[2]}; }

// The unit normal of a face, zero for a face of no area.
VECTOR3 FaceNormal(VECTOR3 a, VECTOR3 b, VECTOR3 c)
{
    // The order of the factors makes a face seen from above point along -y, which is up here: a =
    // (0,0,0), b = (0,0,1), c = (1,0,0) gives (0,-1,0).
    const VECTOR3 n = CrossProduct(c - a, b - a);
    const float length = std::sqrt(DotProduct(n, n));
    return length > 0.0f ? n * (1.0f / length) : VECTOR3{0, 0, 0};
}

// Each poly's first three vertices, while they are vertices of the model.
bool PolyCorners(const MODEL& m, const MODEL_POLY& p, int32_t out[3])
{
    for (int k = 0; k < 3; ++k) {
        if (!p.v[k]) return false;
        const ptrdiff_t i = p.v[k] - m.vertices;
        if (i < 0 || i >= m.vertexCount) return false;
        out[k] = int32_t(i);
    }
    return true;
}

// The four counts must agree with the flags, so all polygons are counted as textured triangles.
// Running it again for another pond on the same model gives the same result.
void RewriteSharedModel(MODEL& m)
{
    m.texturedQuads = 0;
    m.texturedTris = m.polyCount;
    m.plainQuads = 0;
    m.plainTris = 0;
    for (int32_t i = 0; i < m.polyCount; ++i) {
        m.polys[i].flags = kSeeThroughTriangle;
        m.polys[i].texture = POND_WATER_PAGE;
        for (int k = 0; k < 3; ++k) m.colours[i][k] = POND_WATER_CORNER_COLOUR;
    }
}

} // namespace

size_t WaterMeshBytes(int32_t vertexCount)
{
    // The struct already contains one vertex, so the size is counted from the start of the array:
    // 100 vertices take 8 + 12 * 100 = 1208 bytes.
    return offsetof(WATER_MESH, vertices) + sizeof(WATER_VERTEX) * size_t(vertexCount > 0 ? vertexCount : 0);
}

int InitPondWater(WORLD_OBJECT* o, const OBJECT_INIT_RECORD*)
{
    o->renderFlags &= ~(OBJECT_RENDER_CAMERA_ENV | OBJECT_RENDER_MIRRORED);
    o->onFrame = WaterFrame;
    if (TakeObjectStockModel(o, kPondModel) < 0) return 0;
    SetObjectNoCollision(o);
    MODEL& m = gObjectModels[o->model].model;
    WATER_MESH* mesh = static_cast<WATER_MESH*>(std::malloc(WaterMeshBytes(m.vertexCount)));
    if (!mesh) return 0;
    o->data = mesh;   // freed with the object
    LoadTexturePage(POND_WATER_PICTURE, POND_WATER_PAGE);
    mesh->vertexCount = m.vertexCount;
    mesh->amplitude = kAmplitude;
    // All vertices start at time 0, level with their resting height, and drift apart through their
    // differing periods of 1 to 3 seconds.
    for (int32_t i = 0; i < m.vertexCount; ++i)
        mesh->vertices[i] = {m.vertices[i].pos[1], 0.0f, 1.0f + 2.0f * ks::gPresentationRandom.Unit()};
    RewriteSharedModel(m);
    return 1;
}

void WaterFrame(WORLD_OBJECT* o)
{
    if (!IsObjectDrawn(o) || o->model < 0) return;
    WATER_MESH* mesh = static_cast<WATER_MESH*>(o->data);
    MODEL& m = gObjectModels[o->model].model;
    // The smaller count keeps the loops inside both the mesh and the model.
    const int32_t count = mesh->vertexCount < m.vertexCount ? mesh->vertexCount : m.vertexCount;

    for (int32_t i = 0; i < count; ++i) {
        WATER_VERTEX& w = mesh->vertices[i];
        w.time += gFrameDt;
        // A frame longer than a period needs several subtractions: 2.5 s with a period of 1 leaves
        // 0.5. The test on the period prevents an endless loop at 0.
        if (w.period > 0.0f)
            while (w.time >= w.period) w.time -= w.period;
        MODEL_VERTEX& v = m.vertices[i];
        v.pos[1] = w.baseY + mesh->amplitude * std::sin(kTwoPi * w.time / w.period);
        v.normal[0] = v.normal[1] = v.normal[2] = 0.0f;
        v.spare = 0;
    }

    int32_t corners[3];
    for (int32_t i = 0; i < m.polyCount; ++i) {
        if (!PolyCorners(m, m.polys[i], corners)) continue;
        MODEL_VERTEX* a = &m.vertices[corners[0]];
        MODEL_VERTEX* b = &m.vertices[corners[1]];
        MODEL_VERTEX* c = &m.vertices[corners[2]];
        // The normals have unit length, so large and small faces weigh the same. A face of no area
        // adds nothing to the sum but still raises the count.
        const VECTOR3 n = FaceNormal(VertexPos(a), VertexPos(b), VertexPos(c));
        for (MODEL_VERTEX* v : {a, b, c}) {
            v->normal[0] += n.x;
            v->normal[1] += n.y;
            v->normal[2] += n.z;
            v->spare++;
        }
    }

    for (int32_t i = 0; i < count; ++i) {
        MODEL_VERTEX& v = m.vertices[i];
        if (v.spare > 0) {
            const float inv = 1.0f / float(v.spare);
            // The mean is not brought back to unit length, so its y stays at or above -1, which
            // the alpha below relies on.
            for (float& c : v.normal) c *= inv;
        } else {
            // No face uses it: it faces straight up.
            v.normal[0] = 0.0f;
            v.normal[1] = -1.0f;
            v.normal[2] = 0.0f;
        }
        // Level water maps to the middle of the picture, (0.5, 0.5); a normal x of 0.05 moves u to
        // 0.8.
        v.envU = kEnvScale * v.normal[0] + 0.5f;
        v.envV = kEnvScale * v.normal[2] + 0.5f;
        // To the nearest integer; the value is never negative.
        v.spare = int32_t((v.normal[1] + 1.0f) * kAlphaScale + kAlphaBase + 0.5f);
    }

    for (int32_t i = 0; i < m.polyCount; ++i) {
        MODEL_POLY& p = m.polys[i];
        if (!PolyCorners(m, p, corners)) continue;
        for (int k = 0; k < 3; ++k) {
            const MODEL_VERTEX& v = m.vertices[corners[k]];
            p.uv[k][0] = v.envU;
            p.uv[k][1] = v.envV;
            // Only the low byte of the alpha is kept, so it wraps on steeper water: a normal y of
            // -1 gives 192, -0.995 gives 247, and -0.99 gives 302, stored as 46. The colour bits
            // stay as they were.
            m.colours[i][k] = (m.colours[i][k] & 0x00FFFFFFu) | (uint32_t(v.spare) & 0xFFu) << 24;
        }
    }
}
