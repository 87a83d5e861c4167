// Ripple water (type 69): the field set-up over the model, the drops, the
// fountain and the cars' wakes.
#include <algorithm>
#include <cmath>

#include "level/models.h"
#include "level/visiboxes.h"
#include "objects/object_frame.h"
#include "objects/water_surfaces.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/ripple_water.h"
#include "scene/scene_services.h"

// Indexed by the first parameter of the level record, which InitRippleWater checks against
// WATER_SURFACE_ROWS before the lookup.
const RIPPLE_WATER_ROW RIPPLE_WATER_ROWS[WATER_SURFACE_ROWS] = {
    {57, 90, 1, 0, 0}, {68, 90, 1, 0, 0}, {69, 90, 1, 0, 0},
    {70, 90, 0, 0, 96}, {71, 91, 0, 64, 0}, {72, 91, 1, 0, 0},
};

namespace {

constexpr uint32_t kRenderEnvCamera = 0x1, kRenderMirrored = 0x20;
constexpr float kDropHeight = -0.2f;
constexpr float kFountainHeight = -1.0f;
constexpr int32_t kFountainPeriod = 8, kFountainBeats = 4;

RIPPLE* RippleOf(WORLD_OBJECT* o) { return static_cast<RIPPLE*>(o->data); }

bool Inside(const BOUND_BOX& b, const VECTOR3& p)
{
    return p.x >= b.xmin && p.x <= b.xmax && p.y >= b.ymin && p.y <= b.ymax && p.z >= b.zmin && p.z <= b.zmax;
}

// With a unit normal this is the signed distance of v from the plane, in world units. Wakes relies
// on that to turn a position into cells.
float PlaneValue(const PLANE& p, const VECTOR3& v) { return p.nx * v.x + p.ny * v.y + p.nz * v.z + p.d; }

// Choosing d as minus the dot product makes PlaneValue 0 at the given point and growing along the
// normal.
PLANE PlaneThrough(const VECTOR3& normal, const VECTOR3& point)
{
    return {normal.x, normal.y, normal.z, -DotProduct(normal, point)};
}

// Every polygon becomes a triangle of its first three corners on the ripple
// texture, its corners at their place in the field.
void MapModelOntoField(MODEL& m, float f, const RIPPLE& ripple)
{
    // The counts must agree with the loop below, which leaves every polygon a textured triangle,
    // whatever it was before.
    m.texturedQuads = 0;
    m.texturedTris = m.polyCount;
    m.plainQuads = m.plainTris = 0;
    for (int32_t i = 0; i < m.polyCount; ++i) {
        MODEL_POLY& p = m.polys[i];
        p.flags = WATER_SURFACE_POLY_FLAGS;
        p.texture = int16_t(ripple.slot);
        for (int k = 0; k < 3; ++k) {
            const MODEL_VERTEX* v = p.v[k];
            // f is 1 over the longer side, so that side spans 0 to 1 in texture space and the
            // shorter one proportionally less. The offsets are in cells, hence the division by
            // RIPPLE_SIZE.
            p.uv[k][0] = (v->pos[0] - m.xmin) * f + float(ripple.uOffset) / float(RIPPLE_SIZE);
            p.uv[k][1] = (v->pos[2] - m.zmin) * f + float(ripple.vOffset) / float(RIPPLE_SIZE);
            m.colours[i][k] = RIPPLE_CORNER_COLOUR;
        }
    }
    gWorldRevision++;
}

// Presses one cell of the field down under each car that touches something inside the grown box.
// It writes straight into the current heights, so of two cars over one cell the later in the list
// wins.
void Wakes(RIPPLE& r)
{
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p->type == 0 || !p->body) continue;
        if (p->body->body.bodyContacts <= 0 && p->car.contactCount <= 0) continue;
        const VECTOR3 at = p->body->body.pos;
        if (!Inside(r.box, at)) continue;
        // Distance from the field's corner along its right axis, in cells. The added half makes
        // the later truncation round to the nearest cell: 3.6 cells becomes 4.1 and lands in
        // column 4.
        const float column = PlaneValue(r.uPlane, at) * r.cellsPerUnit + 0.5f;
        const float row = PlaneValue(r.vPlane, at) * r.cellsPerUnit + 0.5f;
        // Tested before the cast, so the cell written is at least 1 and at most size - 2 on both
        // axes, and the border cells are left alone.
        if (column < 1.0f || column > float(r.width - 2) || row < 1.0f || row > float(r.height - 2)) continue;
        r.current[int32_t(row) * RIPPLE_SIZE + int32_t(column)] = RippleWakeHeight(VectorLength(p->body->body.vel));
    }
}

} // namespace

// Negative heights push the surface down. A speed of 250 gives -0.2, and from 625 upward the depth
// stays at -0.5.
float RippleWakeHeight(float speed)
{
    return std::max(-0.5f, -0.0008f * speed);
}

int InitRippleWater(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    const int32_t row = ObjectRecordParam(record, 0);
    if (row < 0 || row >= WATER_SURFACE_ROWS) return 0;
    const RIPPLE_WATER_ROW& rowData = RIPPLE_WATER_ROWS[row];
    object->renderFlags &= ~(kRenderEnvCamera | kRenderMirrored);
    object->onFrame = UpdateRippleWater;
    object->onDraw = DrawRippleWater;
    if (TakeObjectStockModel(object, rowData.stockModel) < 0) return 0;
    MODEL& m = gObjectModels[object->model].model;

    RIPPLE& r = *RippleOf(object);
    const float sizeX = m.xmax - m.xmin, sizeZ = m.zmax - m.zmin;
    const float longest = std::max(sizeX, sizeZ);
    if (!(longest > 0.0f) || !std::isfinite(longest)) return 0;   // a flat or empty box
    const float f = 1.0f / longest;
    // The longer side takes about RIPPLE_SIZE cells and the other its share: a 1000 by 500 model
    // gets a field half as high as it is wide.
    r.width = int32_t(f * sizeX * float(RIPPLE_SIZE));
    r.height = int32_t(f * sizeZ * float(RIPPLE_SIZE));
    r.slot = rowData.slot;
    r.mode = rowData.mode;
    r.uOffset = rowData.uOffset;
    r.vOffset = rowData.vOffset;
    // Drops fall on the inner cells, and every inner cell shades its own
    // texel of the atlas (the last one at offset + size - 2).
    if (r.width < 3 || r.height < 3) return 0;
    if (r.uOffset + r.width - 2 >= RIPPLE_SIZE || r.vOffset + r.height - 2 >= RIPPLE_SIZE) return 0;
    r.cellsPerUnit = float(RIPPLE_SIZE) * f;
    r.stepTimer = 0.0f;
    // Clears both height fields in one run, which relies on the second following the first in
    // memory.
    std::fill(&r.heights[0][0], &r.heights[0][0] + 2 * RIPPLE_CELLS, 0.0f);
    r.current = r.heights[0];
    r.previous = r.heights[1];

    const VECTOR3 at = object->body.pos;
    r.box = BOUND_BOX{m.xmin + at.x, m.xmax + at.x, m.ymin + at.y, m.ymax + at.y, m.zmin + at.z, m.zmax + at.z};
    // The mask is taken from the tight box. The growth that follows serves the car test in Wakes
    // and must not widen the zones.
    r.zoneMask = GetVisiboxMask(&r.box.xmin);
    r.box = BOUND_BOX{r.box.xmin - RIPPLE_BOX_GROWTH, r.box.xmax + RIPPLE_BOX_GROWTH, r.box.ymin - RIPPLE_BOX_GROWTH,
                      r.box.ymax + RIPPLE_BOX_GROWTH, r.box.zmin - RIPPLE_BOX_GROWTH, r.box.zmax + RIPPLE_BOX_GROWTH};
    // The corner goes through the object's matrix, so the two planes measure columns and rows
    // along the surface's own axes even when it is placed turned.
    const VECTOR3 corner = TransformPoint(object->body.matrix, at, {m.xmin, m.ymin, m.zmin});
    r.uPlane = PlaneThrough(MatrixRow(object->body.matrix, 0), corner);
    r.vPlane = PlaneThrough(MatrixRow(object->body.matrix, 2), corner);
    r.fountain = rowData.stockModel == RIPPLE_FOUNTAIN_MODEL;
    r.fountainCounter = 0;
    UploadRippleTexture(r);
    MapModelOntoField(m, f, r);
    SetObjectNoCollision(object);
    return 1;
}

void UpdateRippleWater(WORLD_OBJECT* object)
{
    if (!IsObjectDrawn(object)) return;
    RIPPLE& r = *RippleOf(object);
    r.stepTimer -= gFrameDt;
    // At most one step runs in a frame. Adding the step length instead of resetting the timer
    // carries the remainder over, so a long frame is made up by steps in the frames after it.
    if (r.stepTimer >= 0.0f) return;
    r.stepTimer += RIPPLE_STEP_SECONDS;

    // Init refuses fields under 3 cells, so the divisor is at least 1. A width of 64 gives 0 to
    // 61, which the + 1 below moves onto the inner columns 1 to 62.
    const int32_t column = ks::gPresentationRandom.Next() % (r.width - 2);
    const int32_t row = ks::gPresentationRandom.Next() % (r.height - 2);
    r.current[(row + 1) * RIPPLE_SIZE + column + 1] = kDropHeight;
    if (r.fountain) {
        // From 0 the counter goes 1, 2, 3 with the jet held, 4 to 7 with it released, then 0 with
        // it held again: four steps on and four off.
        r.fountainCounter = (r.fountainCounter + 1) % kFountainPeriod;
        if (r.fountainCounter < kFountainBeats)
            r.current[RIPPLE_FOUNTAIN_ROW * RIPPLE_SIZE + RIPPLE_FOUNTAIN_COLUMN] = kFountainHeight;
    }
    // Drops are written before the swap, so they sit in previous when the simulation runs. Wakes
    // are written after it, so the step just taken does not spread them.
    std::swap(r.current, r.previous);
    StepRippleSimulation(r);
    Wakes(r);
}

void DrawRippleWater(WORLD_OBJECT* object)
{
    // One bit in common with the camera's mask is enough to skip the draw.
    if (RippleOf(object)->zoneMask & gCameraVisiboxMask) return;
    DrawObjectModel(object);
}
