// Water volumes: the box, the per-frame registration and the two wobbles.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "level/models.h"
#include "level/world_file.h"
#include "objects/object_frame.h"
#include "objects/objects_services.h"
#include "objects/water_objects.h"
#include "objects/world_object.h"
#include "physics/water_volumes.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/session_state.h"
#include "scene/model_draw.h"
#include "scene/world_callbacks.h"

float gWaterWobble[9] = {};

namespace {

constexpr float kWorldLift = 6.0f;      // the world's vertices stand this much lower in water (+Y is down)
constexpr float kModelShare = 0.2f;     // models wobble by a fifth of the wave

bool Holds(const WATER_VOLUME_DATA& v, float x, float y, float z)
{
    return v.xmin <= x && x <= v.xmax && v.ymin <= y && y <= v.ymax && v.zmin <= z && z <= v.zmax;
}

// With no current camera the answer is false, so the water keeps wobbling.
bool CameraInside(const WATER_VOLUME_DATA& v)
{
    const CAMERA* c = gCurrentCamera;
    return c && Holds(v, c->pos.x, c->pos.y, c->pos.z);
}

// The wobble index of a rest position: |trunc(x z)|.
int64_t WobbleIndex(float x, float z)
{
    return std::llabs(static_cast<int64_t>(std::trunc(x * z)));
}

// The three axes read entries three apart. For x = 10.5 and z = -4 the index is 42, which picks
// entries 6, 0 and 3. The offset depends on the rest x and z alone, so vertices that coincide in
// neighbouring meshes move together and no gap opens between them.
void WobbleOffset(float x, float z, float scale, float lift, float out[3])
{
    const int64_t k = WobbleIndex(x, z);
    out[0] = gWaterWobble[k % 9] * scale;
    out[1] = gWaterWobble[(k + 3) % 9] * scale + lift;
    out[2] = gWaterWobble[(k + 6) % 9] * scale;
}

bool MeshMeetsBox(const WORLD_MESH& m, const WATER_VOLUME_DATA& v)
{
    return m.xmin <= v.xmax && v.xmin <= m.xmax && m.ymin <= v.ymax && v.ymin <= m.ymax && m.zmin <= v.zmax &&
           v.zmin <= m.zmax;
}

void WobbleWorldMesh(WORLD_MESH& mesh, const WATER_VOLUME_DATA& v)
{
    // Read once before the loop, as it holds for the whole mesh. When it is clear, vertices
    // outside the box are reset to rest as well, because the bit set at the end covers every
    // vertex.
    const bool current = (mesh.deformState & 1) != 0;
    bool any = false;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        WORLD_VERTEX& w = mesh.vertices[i];
        // Tested at the rest position, not the deformed one, so where two volumes overlap the
        // second still finds the vertex and adds its offset.
        const bool inside = Holds(v, w.pos[0], w.pos[1], w.pos[2]);
        if (!current)
            for (int a = 0; a < 3; ++a) w.deformed[a] = w.pos[a];
        if (!inside) continue;
        any = true;
        float d[3];
        WobbleOffset(w.pos[0], w.pos[2], 1.0f, kWorldLift, d);
        for (int a = 0; a < 3; ++a) w.deformed[a] += d[a];
    }
    if (any) mesh.deformState |= 1;
}

} // namespace

const WATER_VOLUME_DATA& WaterVolumeBox(const WORLD_OBJECT* volume)
{
    return *static_cast<const WATER_VOLUME_DATA*>(volume->data);
}

int InitWaterVolume(WORLD_OBJECT* volume, const OBJECT_INIT_RECORD* record)
{
    WATER_VOLUME_DATA& v = *static_cast<WATER_VOLUME_DATA*>(volume->data);
    const VECTOR3 p = volume->body.pos;
    const float hx = float(ObjectRecordParam(record, 0));
    const float hy = float(ObjectRecordParam(record, 1));
    const float hz = float(ObjectRecordParam(record, 2));
    // Worked out once, so moving the object later does not move the water. A position of 100 with
    // a half size of 30 gives 70 to 130; a negative half size gives a box that holds nothing.
    v = WATER_VOLUME_DATA{0, p.x - hx, p.x + hx, p.y - hy, p.y + hy, p.z - hz, p.z + hz};
    volume->onFrame = UpdateWaterVolume;
    volume->onDraw = nullptr;
    SetObjectNoCollision(volume);
    return 1;
}

void UpdateWaterVolume(WORLD_OBJECT* volume)
{
    // Seen from inside one screen's water the surface stands still; a split
    // screen keeps the wobble for the other views.
    if (!gSplitRaceActive && CameraInside(WaterVolumeBox(volume))) return;
    // Registered anew in every frame, so leaving early above is enough to stop the wobble for that
    // frame.
    AddWorldUpdateCallback(UpdateWaterWobble, volume);
    AddWorldRenderCallback(ApplyWaterWobbleToMesh, volume);
}

void UpdateWaterWobble(WORLD_OBJECT* volume)
{
    const WATER_VOLUME_DATA& v = WaterVolumeBox(volume);
    // Asked again here because a split race registers the callbacks without the camera test, and
    // the current camera is the one that counts when the callback runs.
    if (CameraInside(v)) return;
    const float t = float(gWallTimeMs);
    // Each entry stays within -6 to 6. Every volume recomputes the whole table from the clock
    // alone, so their order does not matter.
    for (int i = 0; i < 9; ++i) gWaterWobble[i] = 6.0f * std::sin(t / (200.0f + 10.0f * float(i)));
    for (int32_t m = 0; m < gWorldMeshCount; ++m)
        if (MeshMeetsBox(gWorldMeshes[m], v)) WobbleWorldMesh(gWorldMeshes[m], v);
}

// Works on the one model in gWorldRenderContext and writes to the model's own alternate positions,
// which every placement of that model shares. They are therefore valid for the current draw only.
void ApplyWaterWobbleToMesh(WORLD_OBJECT* volume)
{
    const WATER_VOLUME_DATA& v = WaterVolumeBox(volume);
    if (CameraInside(v)) return;
    MODEL* model = gWorldRenderContext.model;
    const VECTOR3* position = gWorldRenderContext.position;
    uint16_t* flags = gWorldRenderContext.flags;
    if (!model || !position || !flags) return;
    const VECTOR3 p = *position;
    const float r = model->radius;
    // A quick rejection with the cube around the model's radius, which holds the model however it
    // is turned.
    if (v.xmin > p.x + r || v.xmax < p.x - r || v.ymin > p.y + r || v.ymax < p.y - r || v.zmin > p.z + r ||
        v.zmax < p.z - r)
        return;

    // The box in the model's frame, moved but not turned.
    const WATER_VOLUME_DATA local{0, v.xmin - p.x, v.xmax - p.x, v.ymin - p.y, v.ymax - p.y, v.zmin - p.z, v.zmax - p.z};
    // Set when another volume has already moved this model for the draw. Its offsets are then kept
    // and added to, not reset to rest.
    const bool current = (*flags & MODEL_DRAW_DEFORMED) != 0;
    bool any = false;
    for (int32_t i = 0; i < model->vertexCount; ++i) {
        MODEL_VERTEX& mv = model->vertices[i];
        const bool inside = Holds(local, mv.pos[0], mv.pos[1], mv.pos[2]);
        if (!current)
            for (int a = 0; a < 3; ++a) mv.altPos[a] = mv.pos[a];
        if (!inside) continue;
        any = true;
        float d[3];
        // The index comes from model coordinates, so two placements of one model wobble alike
        // wherever they stand.
        WobbleOffset(mv.pos[0], mv.pos[2], kModelShare, 0.0f, d);
        for (int a = 0; a < 3; ++a) mv.altPos[a] += d[a];
    }
    // Set only when a vertex moved; otherwise the draw is left with the flags it came with.
    if (any) *flags |= MODEL_DRAW_DEFORMED;
}
